/*
 * Lets the user pick, for the next start, either the SQLite files in the running store's data
 * folder or a PostgreSQL server, and can test a server or move the files onto it. The constructor
 * builds the sections in order, wires them into one column, then fills them from the settings
 * file. serverFromFields is the single gate that turns the typed fields into a ServerSetting, and
 * the test, the move and OK all go through it. Outcomes are written to one scrolling result box
 * through showResult. OK writes the choice to the settings file and leaves the running store's
 * connections as they are.
 */
#include "frm_database.h"
#include "design_units.h"
#include "frm_password.h"
#include "ok_cancel_row.h"
#include "wait_progress.h"

#include "shell/messages.h"
#include "store/database.h"
#include "store/migration.h"
#include "store/statement_batch.h"
#include "store/store_error.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// The encryption choices, in the words of the user and of libpq.
const std::pair<const char *, const char *> SslModes[] = {
    {"prefer", "サーバーが対応していれば暗号化する（prefer）"},
    {"require", "必ず暗号化する（require）"},
    {"verify-ca", "暗号化し、サーバーの証明書を確かめる（verify-ca）"},
    {"verify-full", "暗号化し、証明書とサーバー名を確かめる（verify-full）"},
    {"allow", "暗号化しない接続を先に試す（allow）"},
    {"disable", "暗号化しない（disable）"},
};

// The wording for the message OK shows; an empty optional stands for the local files.
QString described(const std::optional<ServerSetting> &server)
{
    return server ? QStringLiteral("サーバーのデータベース ") + server->display()
                  : QStringLiteral("このパソコンのファイル（SQLite）");
}

// Small, wrapping, selectable note text, used for the data folder, settings file, environment and
// password lines.
QLabel *smallLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 8));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}
}

frmDatabase::frmDatabase(Store &store, Messenger &messenger, QWidget *parent)
    : QDialog(parent), mStore(store), mMessenger(messenger)
{
    setObjectName(QStringLiteral("frmDatabase"));
    setWindowTitle(QStringLiteral("データベースの設定"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));

    // The build calls must run before the layout below, because they create the members it adds.
    QLabel *dataDir = buildChoice();
    buildServerFields();
    buildResultBox();

    auto *file = smallLabel(QStringLiteral("設定ファイル：") + QDir::toNativeSeparators(DatabaseSettingsFile()), "lblSettingsFile", this);
    QLabel *environment = nullptr;
    // Only a value with something other than blanks counts; a variable set to spaces gets no note.
    if (!qEnvironmentVariable("CORVASSA_DATABASE").trimmed().isEmpty())
        // The value itself is not shown: it is not this dialog's, and may hold what should not be.
        environment = smallLabel(QStringLiteral("環境変数 CORVASSA_DATABASE があるため、起動のときはそちらが使われます。"),
                                 "lblEnvironment", this);

    QPushButton *ok = nullptr;
    // The move step later finds these buttons by the object names "cmdOK" and "cmdCancel", so
    // OkCancelRow must keep giving them those names.
    QHBoxLayout *buttons = OkCancelRow(this, &ok);
    connect(ok, &QPushButton::clicked, this, &frmDatabase::cmdOK_Click);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(240), px(240), px(240), px(180));
    layout->setSpacing(px(90));
    layout->addWidget(mFiles);
    dataDir->setContentsMargins(px(360), 0, 0, 0);
    layout->addWidget(dataDir);
    layout->addSpacing(px(60));
    layout->addWidget(mServer);
    layout->addWidget(mServerFields);
    layout->addWidget(mResultBox);
    layout->addWidget(file);
    if (environment) layout->addWidget(environment);
    layout->addSpacing(px(60));
    layout->addLayout(buttons);
    // Only the width is fixed; the height follows the contents, which include a result box of
    // fixed height.
    setFixedWidth(px(8700));

    // Connected before the saved setting is shown. Because the two buttons are grouped, unchecking
    // mServer also emits toggled(false), and that disables the fields again.
    connect(mServer, &QRadioButton::toggled, this, &frmDatabase::serverChosen);
    showSavedSetting();
}

QLabel *frmDatabase::buildChoice()
{
    mFiles = new QRadioButton(QStringLiteral("このパソコンのファイル（SQLite）"), this);
    mFiles->setObjectName(QStringLiteral("optFiles"));
    mServer = new QRadioButton(QStringLiteral("データベースサーバー（PostgreSQL）"), this);
    mServer->setObjectName(QStringLiteral("optServer"));
    // A QButtonGroup is exclusive by default, so checking one choice unchecks the other.
    auto *choice = new QButtonGroup(this);
    choice->addButton(mFiles);
    choice->addButton(mServer);
    // The folder shown is the running store's own, which is where a move reads from.
    return smallLabel(QStringLiteral("データフォルダ：") + QDir::toNativeSeparators(QDir::cleanPath(mStore.paths().dir)),
                      "lblDataDir", this);
}

void frmDatabase::buildServerFields()
{
    mServerFields = new QWidget(this);
    mServerFields->setObjectName(QStringLiteral("fraServer"));
    // Each edit is a child of mServerFields, so disabling that container disables every field at
    // once.
    auto edit = [this](const char *name, const QString &caption) {
        auto *e = new QLineEdit(mServerFields);
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(caption);
        return e;
    };
    mHost = edit("txtHost", QStringLiteral("サーバー"));
    mPort = new QSpinBox(mServerFields);
    mPort->setObjectName(QStringLiteral("txtPort"));
    mPort->setAccessibleName(QStringLiteral("ポート"));
    // The range is the valid TCP ports. 5432 is PostgreSQL's usual port and is what the fields
    // show when no server is saved.
    mPort->setRange(1, 65535);
    mPort->setValue(5432);
    mPort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    mPort->setMinimumWidth(px(900));
    mDatabase = edit("txtDatabase", QStringLiteral("データベース"));
    mUser = edit("txtUser", QStringLiteral("ユーザー"));
    mSslMode = new QComboBox(mServerFields);
    mSslMode->setObjectName(QStringLiteral("cboSslMode"));
    mSslMode->setAccessibleName(QStringLiteral("暗号化"));
    // The item text is the Japanese caption and the item data is the libpq mode string;
    // showSetting looks up by data, and serverFromFields reads the data back.
    for (const auto &[mode, caption] : SslModes) mSslMode->addItem(QString::fromUtf8(caption), QLatin1String(mode));
    mPassword = edit("txtPassword", QStringLiteral("パスワード"));
    mPassword->setEchoMode(QLineEdit::Password);
    mPassword->setAttribute(Qt::WA_InputMethodEnabled, false);

    auto *grid = new QGridLayout(mServerFields);
    grid->setContentsMargins(px(360), 0, 0, 0);
    grid->setHorizontalSpacing(px(120));
    grid->setVerticalSpacing(px(75));
    auto caption = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, mServerFields);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(caption(QStringLiteral("サーバー"), mHost), 0, 0);
    grid->addWidget(mHost, 0, 1);
    grid->addWidget(caption(QStringLiteral("ポート"), mPort), 0, 2);
    grid->addWidget(mPort, 0, 3);
    grid->addWidget(caption(QStringLiteral("データベース"), mDatabase), 1, 0);
    grid->addWidget(mDatabase, 1, 1, 1, 3);
    grid->addWidget(caption(QStringLiteral("ユーザー"), mUser), 2, 0);
    grid->addWidget(mUser, 2, 1, 1, 3);
    grid->addWidget(caption(QStringLiteral("暗号化"), mSslMode), 3, 0);
    grid->addWidget(mSslMode, 3, 1, 1, 3);
    grid->addWidget(caption(QStringLiteral("パスワード"), mPassword), 4, 0);
    grid->addWidget(mPassword, 4, 1, 1, 3);
    grid->addWidget(smallLabel(QStringLiteral("パスワードは接続テストと移行にだけ使い、保存しません。"
                                              "起動のときはホームフォルダの .pgpass から読むか、そのつど尋ねます。"),
                               "lblPasswordNote", mServerFields),
                    5, 1, 1, 3);
    // Column 1 takes the spare width, so the host field grows while the port field keeps its size.
    grid->setColumnStretch(1, 1);
    buildServerButtons(grid);
}

void frmDatabase::buildServerButtons(QGridLayout *grid)
{
    mTest = new QPushButton(QStringLiteral("接続テスト"), mServerFields);
    mTest->setObjectName(QStringLiteral("cmdTest"));
    // With auto-default off, giving focus to these buttons does not make them the button that
    // Enter presses.
    mTest->setAutoDefault(false);
    connect(mTest, &QPushButton::clicked, this, &frmDatabase::cmdTest_Click);
    mMigrate = new QPushButton(QStringLiteral("SQLiteから移行"), mServerFields);
    mMigrate->setObjectName(QStringLiteral("cmdMigrate"));
    mMigrate->setAutoDefault(false);
    mMigrate->setToolTip(QStringLiteral("このパソコンのファイルの単価マスタと見積を、見積のないサーバーのデータベースに移します。"));
    connect(mMigrate, &QPushButton::clicked, this, &frmDatabase::cmdMigrate_Click);
    for (QPushButton *b : {mTest, mMigrate}) b->setMinimumWidth(px(1800));
    auto *serverButtons = new QHBoxLayout;
    serverButtons->addWidget(mTest);
    serverButtons->addWidget(mMigrate);
    serverButtons->addStretch();
    // Placed at row 6, under the password note in row 5.
    grid->addLayout(serverButtons, 6, 1, 1, 3);
}

void frmDatabase::buildResultBox()
{
    mResult = new QLabel(this);
    mResult->setObjectName(QStringLiteral("lblResult"));
    mResult->setAccessibleName(QStringLiteral("結果"));
    mResult->setWordWrap(true);
    mResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mResult->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mResult->setMargin(px(60));
    // A box of its own height: a long result (a refused move naming many rows) scrolls in it
    // instead of squeezing the fields above.
    mResultBox = new QScrollArea(this);
    mResultBox->setObjectName(QStringLiteral("scrResult"));
    mResultBox->setWidget(mResult);
    // The label is sized to the box's width and the horizontal bar is off, so a long result wraps
    // and scrolls only up and down.
    mResultBox->setWidgetResizable(true);
    mResultBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mResultBox->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    mResultBox->setFixedHeight(px(1500));
}

// If SavedServer throws, saved stays empty and the dialog opens on the files choice with the error
// shown in red. If only SavedLimits throws, the server is still shown, but mLimits keeps its
// default value.
void frmDatabase::showSavedSetting()
{
    // The dialog edits the file, whatever CORVASSA_DATABASE says: the file is what OK writes.
    std::optional<ServerSetting> saved;
    QString problem;
    try {
        saved = SavedServer();
        // The limits are kept as the file has them: the dialog has no fields for them.
        mLimits = SavedLimits();
    } catch (const StoreError &e) {
        problem = e.detail();
    }
    showSetting(saved);
    // Shown after showSetting, so the error is what the box holds when the dialog opens.
    if (!problem.isEmpty()) showResult(problem, false);
}

void frmDatabase::showSetting(const std::optional<ServerSetting> &server)
{
    if (server) {
        mHost->setText(server->host);
        mPort->setValue(server->port);
        mDatabase->setText(server->database);
        mUser->setText(server->user);
        // A mode missing from SslModes falls back to index 0, "prefer".
        const int i = mSslMode->findData(server->sslmode);
        mSslMode->setCurrentIndex(i >= 0 ? i : 0);
    }
    (server ? mServer : mFiles)->setChecked(true);
    // Called directly because setChecked emits toggled only on a change. When the files choice is
    // checked from the start, mServer stays false, no signal fires, and the fields would otherwise
    // stay enabled.
    serverChosen(server.has_value());
}

void frmDatabase::serverChosen(bool on)
{
    mServerFields->setEnabled(on);
}

void frmDatabase::showResult(const QString &text, bool good)
{
    // An empty style sheet puts the label back to the normal colour after a red message.
    mResult->setStyleSheet(good ? QString() : QStringLiteral("QLabel { color: #a00000; }"));
    mResult->setText(text);
    // Each new message starts scrolled to the top, even if the last one was read further down.
    mResultBox->verticalScrollBar()->setValue(0);
    // setText alone would only schedule a paint; repaint draws the text before the blocking call
    // that follows.
    mResult->repaint();
}

// Fields are trimmed before they are checked. The host and the database must not be empty, while
// the user may be. The final check is that the URI the setting would be saved as reads back to the
// same setting.
std::optional<ServerSetting> frmDatabase::serverFromFields(QString *problem) const
{
    ServerSetting s;
    s.host = mHost->text().trimmed();
    s.port = mPort->value();
    s.database = mDatabase->text().trimmed();
    s.user = mUser->text().trimmed();
    s.sslmode = mSslMode->currentData().toString();
    // The limits read from the file are carried along unchanged, because the dialog has no fields
    // for them.
    s.limits = mLimits;
    if (s.host.isEmpty()) {
        if (problem) *problem = QStringLiteral("サーバーの名前かアドレスを入れてください。");
        return std::nullopt;
    }
    if (s.database.isEmpty()) {
        if (problem) *problem = QStringLiteral("データベースの名前を入れてください。");
        return std::nullopt;
    }
    // What is saved is the URI: a field it cannot carry as typed is refused here, not at the next start.
    std::optional<ServerSetting> read = ParseServerUri(s.uri());
    // The limits are copied onto the read-back setting, so they can never cause the comparison to
    // fail; only the URI's fields are really compared.
    if (read) read->limits = s.limits;
    if (!read || !(*read == s)) {
        if (problem) *problem = QStringLiteral("サーバー、データベース、ユーザーの名前に使えない文字があります。");
        return std::nullopt;
    }
    return s;
}

void frmDatabase::cmdTest_Click()
{
    QString problem;
    const std::optional<ServerSetting> server = serverFromFields(&problem);
    // showResult returns void, so "return showResult(...)" both reports the problem and ends the
    // handler.
    if (!server) return showResult(problem, false);
    // The test itself would pass without it: the server answers, the program could not use it.
    if (const QString missing = MissingServerDriver(); !missing.isEmpty()) return showResult(missing, false);
    showResult(QStringLiteral("%1 に接続しています…").arg(server->display()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The password field's text is passed even when it is empty. The override cursor stays a wait
    // cursor while this call blocks.
    const ServerCheck check = CheckServer(*server, mPassword->text());
    QApplication::restoreOverrideCursor();
    QString text = check.text;
    // This hint is added only for NeedsPassword. The text still shows in red, since only Ok counts
    // as good.
    if (check.result == ServerCheck::NeedsPassword)
        text += QStringLiteral("パスワード欄に入れてもう一度試すか、ホームフォルダの .pgpass に書いてください。");
    showResult(text, check.result == ServerCheck::Ok);
}

void frmDatabase::cmdMigrate_Click()
{
    QString problem;
    const std::optional<ServerSetting> server = serverFromFields(&problem);
    if (!server) return showResult(problem, false);
    if (const QString missing = MissingServerDriver(); !missing.isEmpty()) return showResult(missing, false);
    const DataPaths &files = mStore.paths();
    const QString dir = QDir::toNativeSeparators(QDir::cleanPath(files.dir));
    // Both the master file and the estimate file must exist; if either is missing, the move stops
    // before asking the user anything.
    if (!QFileInfo::exists(files.master) || !QFileInfo::exists(files.estimate))
        return showResult(QStringLiteral("このパソコンのデータフォルダ（%1）に、移すファイルがありません。").arg(dir), false);
    // Any answer other than Yes returns at once, and the result box is left as it was.
    if (mMessenger.questionBox(QStringLiteral("このパソコンのファイル（%1）の単価マスタと見積を、%2 に移します。\n"
                                              "サーバーの単価マスタは置き換えられます。よろしいですか？")
                                   .arg(dir, server->display())) != Messenger::Yes)
        return;
    showResult(QStringLiteral("%1 に接続しています…").arg(server->display()));
    // The buttons wait while the move runs: the progress window keeps events flowing.
    const QList<QWidget *> buttons{mTest, mMigrate, mFiles, mServer, findChild<QPushButton *>(QStringLiteral("cmdOK")),
                                   findChild<QPushButton *>(QStringLiteral("cmdCancel"))};
    for (QWidget *b : buttons) b->setEnabled(false);
    const auto enable = qScopeGuard([&] {
        for (QWidget *b : buttons) b->setEnabled(true);
    });
    try {
        // The target's own work table goes to a folder of its own, not into the running program's.
        QTemporaryDir work;
        // The UUID suffix gives each move's target store a name of its own.
        Store target(work.path(), QStringLiteral("-move-") + QUuid::createUuid().toString(QUuid::Id128), server);
        target.setPassword(mPassword->text());
        // The wait cursor is lifted while the password dialog is up and set again after it. If the
        // user cancels, AskServerPassword returns an empty string.
        target.setPasswordPrompt([this](const QString &reason) {
            QApplication::restoreOverrideCursor();
            const QString typed = AskServerPassword(reason, this);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return typed;
        });
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Declared after target, so this guard runs before target is destroyed, and it also runs
        // if OpenDatabases throws.
        const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        target.OpenDatabases();
        WaitProgress waiting(this, QStringLiteral("SQLiteから移行"));
        QStringList adjusted;
        // rows below zero means a table is being checked, zero means its copy is starting, and
        // above zero is the count so far. The answer from waiting.tell is handed back to the move.
        const TableCounts counts = MigrateFilesToServer(files, target, [&](const QString &table, qint64 rows) {
            const QString text = rows < 0    ? QStringLiteral("「%1」を確かめています…").arg(table)
                                 : rows == 0 ? QStringLiteral("「%1」を移しています…").arg(table)
                                             : QStringLiteral("「%1」を移しています…（%2 行）").arg(table).arg(rows);
            showResult(text);
            return waiting.tell(text);
        }, &adjusted);
        QString text = QStringLiteral("移行しました。\n%1\nOK を押すと、次に起動したときからこのサーバーを使います。")
                           .arg(TableCountsText(counts));
        // At most 10 adjusted values are listed. For example, with 13 adjusted values, 10 lines
        // are shown and then "ほか 3 件".
        if (!adjusted.isEmpty())
            text += QStringLiteral("\n\n次の値は、画面に出るとおりの値に直して移しました。\n・")
                    + adjusted.mid(0, 10).join(QStringLiteral("\n・"))
                    + (adjusted.size() > 10 ? QStringLiteral("\nほか %1 件").arg(adjusted.size() - 10) : QString());
        showResult(text);
    } catch (const StoreCancelled &) {
        showResult(QStringLiteral("移行を中止しました。サーバーには何も書き込んでいません。"), false);
    } catch (const StoreError &e) {
        showResult(e.operation() + QStringLiteral("に失敗しました。\n") + e.detail(), false);
    }
}

// The files choice saves an empty setting. The server choice must pass serverFromFields first. If
// the save fails, the error is shown and the dialog stays open.
void frmDatabase::cmdOK_Click()
{
    std::optional<ServerSetting> chosen;
    if (mServer->isChecked()) {
        QString problem;
        chosen = serverFromFields(&problem);
        if (!chosen) return showResult(problem, false);
    }
    try {
        SaveConfiguredServer(chosen);
    } catch (const StoreError &e) {
        return showResult(e.operation() + QStringLiteral("に失敗しました。\n") + e.detail(), false);
    }
    // The running program keeps its connections: windows hold rows read from them.
    if (chosen != mStore.server()) {
        QString text = QStringLiteral("データベースの設定を保存しました。\n次にプログラムを起動したときから、%1 を使います。")
                           .arg(described(chosen));
        if (!qEnvironmentVariable("CORVASSA_DATABASE").trimmed().isEmpty())
            text += QStringLiteral("\nただし環境変数 CORVASSA_DATABASE が設定されている間は、そちらが使われます。");
        mMessenger.information(QStringLiteral("Corvassa"), text);
    }
    accept();
}
