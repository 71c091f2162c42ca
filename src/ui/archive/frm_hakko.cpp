/*
 * A dialog for searching the archive of issued documents and acting on the records it finds. The
 * search row fills an IssuedQuery, and Com_Search runs it and keeps the results in mFound. The
 * RowListModel holds no data of its own: it calls cell() with a row index into mFound, so mFound
 * and the model's row count must always change together. Open, withdraw and verify act on the
 * record under the current index, while export works on every record in mFound. Each store call
 * runs inside Attempt with the Messenger, and the code after it goes on only when Attempt returns
 * true.
 */
#include "frm_hakko.h"

#include "archive/issued_archive.h"
#include "archive/issued_chain.h"
#include "archive/issued_export.h"
#include "archive/issued_slip.h"
#include "estimate/estimate_search.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "shell/row_list_model.h"
#include "shell/text_rules.h"
#include "print/printer_sink.h"
#include "store/issued_documents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// This order is the model's column order. The heading list given to RowListModel, the widths array
// and the switch in cell() are all indexed by these values, and ColumnCount (12) sizes the widths
// array.
enum Column { Record, Date, Kind, Number, Counterparty, Amount, How, To, Made, Pc, Person, Note, ColumnCount };
const QString Title = QStringLiteral("発行書類");

// Only the Amount column goes through this, using FormatAmount's Zero pattern.
QString money(Currency c) { return FormatAmount(c, AmountPattern::Zero); }

// Each search text box gets an object name to be found by, an accessible name equal to its
// caption, and a fixed width in pixels.
QLineEdit *box(const char *name, const QString &caption, int width)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setAccessibleName(caption);
    e->setFixedWidth(width);
    return e;
}

// Date boxes start disabled because they only count while 取引日 is checked. The toggled connections
// in buildSearch enable them.
QDateEdit *dateBox(const char *name, const QString &caption, const QDate &date)
{
    auto *d = new QDateEdit(date);
    d->setObjectName(QLatin1String(name));
    d->setAccessibleName(caption);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setEnabled(false);
    return d;
}

// An amount typed as yen, with or without separators and the yen sign; nothing when empty.
bool amountOf(const QLineEdit *e, std::optional<Currency> &out)
{
    QString t = e->text().trimmed();
    // Separators, the yen sign in both widths, a backslash and 円 are removed before parsing. For
    // example, "¥100,000円" becomes "100000".
    t.remove(u',').remove(u'，').remove(u'¥').remove(u'￥').remove(u'\\').remove(QStringLiteral("円"));
    // NFKC folds full-width digits to ASCII, so "１００" parses as "100".
    t = t.normalized(QString::NormalizationForm_KC);
    // An empty box means no bound at all: out is cleared and true is returned. Only text that
    // tryParse refuses makes readQuery fail.
    if (t.isEmpty()) {
        out.reset();
        return true;
    }
    Currency c;
    if (!Currency::tryParse(t, c)) return false;
    out = c;
    return true;
}
}

// Builds the search grid, the list and the button row, then runs one search so the dialog opens
// already filled with the results of the default query.
frmHakko::frmHakko(Store &store, Messenger &messenger, QWidget *parent)
    : QDialog(parent), mStore(store), mMessenger(messenger), mFolding(std::make_unique<SearchFolding>())
{
    setObjectName(QStringLiteral("frmHakko"));
    setWindowTitle(Title);
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));

    QGridLayout *search = buildSearch();

    mList = new QTreeView;
    mList->setObjectName(QStringLiteral("ListView1"));
    mList->setAccessibleName(QStringLiteral("発行書類の一覧"));
    mList->setRootIsDecorated(false);
    mList->setUniformRowHeights(true);
    mList->setAllColumnsShowFocus(true);
    mList->setSelectionBehavior(QAbstractItemView::SelectRows);
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model asks cell() for every row, column and role through this lambda. It learns the row
    // count only through setRows.
    mModel = new RowListModel({QStringLiteral("記録"), QStringLiteral("取引日"), QStringLiteral("種類"), QStringLiteral("番号"),
                               QStringLiteral("取引先"), QStringLiteral("金額（税込）"), QStringLiteral("方法"), QStringLiteral("送付先"),
                               QStringLiteral("作成日時"), QStringLiteral("端末"), QStringLiteral("担当者"), QStringLiteral("備考")},
                              [this](int row, int column, int role) { return cell(row, column, role); }, this);
    // These heading alignments match the right alignment that cell() returns for the same two
    // columns.
    mModel->setHeadingAlignment(Amount, Qt::AlignRight | Qt::AlignVCenter);
    mModel->setHeadingAlignment(Record, Qt::AlignRight | Qt::AlignVCenter);
    mList->setModel(mModel);
    // Widths are given in Column order, one for each of the ColumnCount columns.
    const int widths[ColumnCount] = {46, 84, 84, 84, 140, 96, 50, 110, 126, 70, 80, 160};
    for (int c = 0; c < ColumnCount; ++c) mList->setColumnWidth(c, widths[c]);
    // Com_Open reads the current index, not the index passed by the signal.
    connect(mList, &QTreeView::doubleClicked, this, [this] { Com_Open(); });

    mCount = new QLabel;
    mCount->setObjectName(QStringLiteral("Lbl_Count"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(mCount, 1);
    // Action buttons are not auto-default, so Enter keeps going to 検索, which is the one default
    // button.
    auto button = [this, buttons](const char *name, const QString &caption, void (frmHakko::*slot)()) {
        auto *b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button("Com_Open", QStringLiteral("開く"), &frmHakko::Com_Open);
    button("Com_Withdraw", QStringLiteral("取消"), &frmHakko::Com_Withdraw);
    button("Com_Export", QStringLiteral("書出し"), &frmHakko::Com_Export);
    button("Com_Verify", QStringLiteral("検証"), &frmHakko::Com_Verify);
    auto *close = new QPushButton(QStringLiteral("閉じる"));
    close->setObjectName(QStringLiteral("Com_Close"));
    close->setAutoDefault(false);
    // Closing accepts the dialog; it has no other result.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(search);
    outer->addWidget(mList, 1);
    outer->addLayout(buttons);

    // Runs only after mModel and mCount exist, because Com_Search fills both.
    Com_Search();
    resize(1160, 640);
}

// The views leave their models first: hiding them as the dialog closes may still ask for rows,
// and the rows go with this object's members before the dialog's own destructor runs.
frmHakko::~frmHakko()
{
    mList->setModel(nullptr);
}

QGridLayout *frmHakko::buildSearch()
{
    // Lays out two rows: the period and amount range on the first; counterparty, kind, number,
    // person and 検索 on the second. Column 12 takes the spare width, so the fixed-width boxes stay
    // packed at the left.
    auto *grid = new QGridLayout;
    auto label = [grid](const QString &caption, QWidget *buddy, int row, int column) {
        auto *l = new QLabel(caption);
        l->setBuddy(buddy);
        grid->addWidget(l, row, column);
    };
    mPeriod = new QCheckBox(QStringLiteral("取引日"));
    mPeriod->setObjectName(QStringLiteral("Chk_Period"));
    // The period defaults to the first of January of the current year through today.
    const QDate today = QDate::currentDate();
    mFrom = dateBox("Dat_From", QStringLiteral("取引日（から）"), QDate(today.year(), 1, 1));
    mTo = dateBox("Dat_To", QStringLiteral("取引日（まで）"), today);
    // Unchecking disables both date boxes again, and readQuery then ignores their dates.
    connect(mPeriod, &QCheckBox::toggled, mFrom, &QWidget::setEnabled);
    connect(mPeriod, &QCheckBox::toggled, mTo, &QWidget::setEnabled);
    mMin = box("Txt_MinAmount", QStringLiteral("金額（から）"), 110);
    mMax = box("Txt_MaxAmount", QStringLiteral("金額（まで）"), 110);
    mWho = box("Txt_Counterparty", QStringLiteral("取引先"), 220);
    mNumber = box("Txt_Number", QStringLiteral("番号"), 110);
    mPerson = box("Txt_Person", QStringLiteral("担当者"), 110);
    mKind = new QComboBox;
    mKind->setObjectName(QStringLiteral("Cmb_Kind"));
    mKind->setAccessibleName(QStringLiteral("種類"));
    // Index 0, すべて, means no kind filter. readQuery depends on it staying first.
    mKind->addItems({QStringLiteral("すべて"), IssuedKind::Estimate, IssuedKind::Invoice, IssuedKind::CostStatement});
    auto *find = new QPushButton(QStringLiteral("検索"));
    find->setObjectName(QStringLiteral("Com_Search"));
    find->setDefault(true);
    connect(find, &QPushButton::clicked, this, &frmHakko::Com_Search);
    // Enter in any text box searches; the date boxes and the kind combo have no such connection.
    for (QLineEdit *e : {mMin, mMax, mWho, mNumber, mPerson}) connect(e, &QLineEdit::returnPressed, this, &frmHakko::Com_Search);

    grid->addWidget(mPeriod, 0, 0);
    grid->addWidget(mFrom, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("～")), 0, 2);
    grid->addWidget(mTo, 0, 3);
    label(QStringLiteral("金額"), mMin, 0, 4);
    grid->addWidget(mMin, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("～")), 0, 6);
    grid->addWidget(mMax, 0, 7);
    grid->addWidget(new QLabel(QStringLiteral("円")), 0, 8);
    label(QStringLiteral("取引先"), mWho, 1, 0);
    grid->addWidget(mWho, 1, 1, 1, 3);
    label(QStringLiteral("種類"), mKind, 1, 4);
    grid->addWidget(mKind, 1, 5);
    label(QStringLiteral("番号"), mNumber, 1, 6);
    grid->addWidget(mNumber, 1, 7);
    label(QStringLiteral("担当者"), mPerson, 1, 9);
    grid->addWidget(mPerson, 1, 10);
    grid->addWidget(find, 1, 11);
    grid->setColumnStretch(12, 1);
    return grid;
}

// Dates are copied only while the period is checked; otherwise q.from and q.to keep their
// defaults. On a bad amount the function shows an error and returns false, leaving q partly
// filled, and Com_Search then drops it.
bool frmHakko::readQuery(IssuedQuery &q)
{
    if (mPeriod->isChecked()) {
        q.from = mFrom->date();
        q.to = mTo->date();
    }
    // Short-circuit: a bad minimum leaves the maximum unread. Both cases give the same message.
    if (!amountOf(mMin, q.minAmount) || !amountOf(mMax, q.maxAmount)) {
        mMessenger.errorBox(QStringLiteral("金額は数字で入力してください（例: 100000）。"));
        return false;
    }
    q.counterparty = mWho->text();
    q.kind = mKind->currentIndex() == 0 ? QString() : mKind->currentText();
    q.number = mNumber->text();
    q.person = mPerson->text();
    return true;
}

void frmHakko::Com_Search()
{
    IssuedQuery q;
    if (!readQuery(q)) return;
    std::vector<IssuedDocument> found;
    // The counterparty text is turned into folded query words by mFolding and passed beside the
    // query. Results go into a local first, so a failed search keeps the previous mFound and model
    // rows.
    if (!Attempt(mMessenger, [&] { found = SearchIssuedDocuments(mStore, q, mFolding->queryWords(q.counterparty)); })) return;
    mFound = std::move(found);
    // mFound must be replaced before setRows, because the model may call cell() for the new rows
    // at once.
    mModel->setRows(int(mFound.size()));
    mCount->setText(QStringLiteral("%1 件").arg(mFound.size()));
}

QVariant frmHakko::cell(int row, int column, int role) const
{
    // row must lie within mFound; setRows keeps the model's count equal to mFound.size().
    const IssuedDocument &r = mFound[size_t(row)];
    if (role == Qt::TextAlignmentRole)
        return column == Amount || column == Record ? QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    // Only display text is answered, plus the same text as a tooltip for the Note column. Every
    // other role gets an empty value.
    if (role != Qt::DisplayRole && !(role == Qt::ToolTipRole && column == Note)) return {};  // a long note is read whole without scrolling
    switch (column) {
    case Record: return QString::number(r.記録ID);
    case Date: return r.取引日;
    case Kind: return r.種類;
    case Number: return r.番号;
    case Counterparty: return r.取引先;
    case Amount: return money(r.金額);
    case How: return r.方法;
    case To: return r.送付先;
    // Keeps the first 19 characters of a yyyy-MM-ddTHH:mm:ss style text, which drops anything
    // after the seconds, and shows the T as a space.
    case Made: return r.作成日時.left(19).replace(u'T', u' ');
    case Pc: return r.端末;
    case Person: return r.担当者;
    case Note:
        // A withdrawal's note names the record it withdraws and the reason. For example, 取消対象 12
        // with 理由 誤記 shows as "記録 12 の取消: 誤記".
        if (r.方法 == IssuedHow::Withdrawn) return QStringLiteral("記録 %1 の取消: %2").arg(r.取消対象).arg(r.理由);
        return r.理由;  // where a record taken over at a restore came from
    default: return {};
    }
}

QString frmHakko::shownText(int position, int column) const
{
    // Goes through the model, so it returns exactly the DisplayRole text that cell() gives the
    // view.
    return mModel->data(mModel->index(position, column)).toString();
}

qint64 frmHakko::selectedId() const
{
    // A negative row means no current row, which becomes 0. Every caller treats 0 as "do nothing".
    const int row = mModel->rowAt(mList->currentIndex());
    return row < 0 ? 0 : mFound[size_t(row)].記録ID;
}

void frmHakko::openFile(const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void frmHakko::Com_Open()
{
    const qint64 id = selectedId();
    if (!id) return;
    Attempt(mMessenger, [&] {
        const IssuedDocument r = ReadIssuedDocument(mStore, id);
        // A record without a file name has no document to show; the message names it as a
        // withdrawal record.
        if (r.ファイル名.isEmpty()) throw OperationError(Title, QStringLiteral("取消の記録には書類がありません。"));
        // A copy to look at, written byte for byte and read-only: the archive itself is never handed out.
        QDir dir(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
        // The folder must be both made and entered; failing either is one error.
        if (!dir.mkpath(QStringLiteral("corvassa-発行書類")) || !dir.cd(QStringLiteral("corvassa-発行書類")))
            throw OperationError(Title, QStringLiteral("作業用のフォルダを作れません。"));
        // The copy takes its name from ExportedFileName.
        const QString path = dir.filePath(ExportedFileName(r));
        // Each copy is left readable by its owner only. Making an earlier copy under the same name
        // writable first lets the save below replace it.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QSaveFile f(path);
        // Fails unless every byte of 内容 was written and the commit succeeded, so a partial copy
        // never takes the file's place.
        if (!f.open(QIODevice::WriteOnly) || f.write(r.内容) != r.内容.size() || !f.commit())
            throw OperationError(Title, QStringLiteral("「%1」に書き込めません。").arg(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        // The copy is opened only after it is complete and read-only.
        openFile(path);
    });
}

void frmHakko::Com_Withdraw()
{
    const qint64 id = selectedId();
    if (!id) return;
    const std::optional<QString> reason =
        mMessenger.textBox(QStringLiteral("取消"), QStringLiteral("記録 %1 を取り消す理由（記録は消えずに残ります）").arg(id));
    // An empty optional means the prompt was cancelled, and nothing is withdrawn.
    if (!reason) return;
    // On success the search runs again, so the list shows the added withdrawal record.
    if (Attempt(mMessenger, [&] { WithdrawIssued(mStore, id, *reason); })) Com_Search();
}

// Exports the records in mFound as they are; it does not run a new search.
void frmHakko::Com_Export()
{
    if (mFound.empty()) {
        mMessenger.errorBox(QStringLiteral("書き出す記録がありません。検索してから書出しを選んでください。"));
        return;
    }
    // 0 is a ZIP file and 1 is a folder. Any other answer leaves target empty and returns below.
    const int where = mMessenger.choiceBox(QStringLiteral("見つかった %1 件の記録を書き出します。書出し先を選んでください。").arg(mFound.size()),
                                           {QStringLiteral("ZIPファイル"), QStringLiteral("フォルダ"), QStringLiteral("キャンセル")});
    QString target;
    if (where == 0) {
        target = mMessenger.saveFileName(QStringLiteral("書出し"), QDir::home().filePath(QStringLiteral("発行書類.zip")),
                                         QStringLiteral("ZIP (*.zip)"));
        // Appends .zip when it is missing, ignoring case: "発行書類" becomes "発行書類.zip", while "a.ZIP"
        // is kept as it is.
        if (!target.isEmpty() && !target.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) target += QStringLiteral(".zip");
    } else if (where == 1) {
        // The folder is made by the export, under the name typed, so nothing already there is mixed in.
        target = mMessenger.saveFileName(QStringLiteral("書出し（新しいフォルダの名前）"),
                                         QDir::home().filePath(QStringLiteral("発行書類")), QStringLiteral("フォルダ (*)"));
    }
    if (target.isEmpty()) return;
    QString written;
    // The message shows the path that ExportIssuedDocuments returns, which may differ from target.
    if (Attempt(mMessenger, [&] { written = ExportIssuedDocuments(mStore, mFound, target); }))
        mMessenger.information(Title, QStringLiteral("%1 件の記録を書き出しました。\n%2\n一覧は 索引.csv にあります。").arg(mFound.size()).arg(written));
}

void frmHakko::Com_Verify()
{
    // 0 reads an earlier slip from a file, 1 has it typed from paper, 2 verifies without
    // comparing, and anything else cancels.
    const int how = mMessenger.choiceBox(
        QStringLiteral("発行書類の記録を検証します。\n以前の検証票と照らし合わせると、その後に記録が書き換えられたり、"
                       "最後の記録が消されたりしていないかも確かめられます。"),
        {QStringLiteral("検証票のファイルから"), QStringLiteral("紙の検証票から入力"), QStringLiteral("照らし合わせずに検証"),
         QStringLiteral("キャンセル")});
    std::optional<VerificationSlip> earlier;
    if (how == 0 || how == 1) {
        earlier = how == 0 ? slipFromFile() : slipTyped();
        // Giving up while reading or typing the slip cancels the whole check.
        if (!earlier) return;
    } else if (how != 2) {
        return;
    }
    ChainCheck check;
    // A null pointer asks for a check of the chain alone.
    if (!Attempt(mMessenger, [&] { check = VerifyIssuedChain(mStore, earlier ? &*earlier : nullptr); })) return;
    if (!check.ok()) {
        mMessenger.errorBox(ChainCheckText(check));
        return;
    }
    // A chain that held but has no records gets its text only; no slip is offered.
    if (check.records == 0) {
        mMessenger.information(QStringLiteral("検証"), ChainCheckText(check));
        return;
    }
    // Only a chain that held is worth a 検証票: one made over a broken chain would vouch for it.
    const int slip = mMessenger.choiceBox(ChainCheckText(check) + QStringLiteral("\n\n検証票を作りますか？ 印刷するか保存して、パソコンとは別の場所に保管します。"),
                                          {QStringLiteral("印刷する"), QStringLiteral("ファイルに保存する"), QStringLiteral("作らない")});
    // A slip is made from the same check in either branch; 作らない does nothing.
    if (slip == 0) printSlip(MakeVerificationSlip(check));
    else if (slip == 1) saveSlip(MakeVerificationSlip(check));
}

std::optional<VerificationSlip> frmHakko::slipFromFile()
{
    const QString file = mMessenger.openFileName(QStringLiteral("検証票を開く"), QDir::homePath(),
                                                 QStringLiteral("検証票 (*.txt);;すべてのファイル (*)"));
    if (file.isEmpty()) return std::nullopt;
    std::optional<VerificationSlip> slip;
    // A slip file that cannot be read leaves slip empty after Attempt has reported it, so
    // Com_Verify stops as if the user gave up.
    Attempt(mMessenger, [&] { slip = ReadVerificationSlip(file); });
    return slip;
}

std::optional<VerificationSlip> frmHakko::slipTyped()
{
    const QString title = QStringLiteral("紙の検証票から入力");
    VerificationSlip slip;
    // A mistyped entry is told and asked again; cancelling gives up.
    for (;;) {
        const std::optional<QString> typed = mMessenger.textBox(title, QStringLiteral("検証票の「記録件数」"));
        if (!typed) return std::nullopt;
        QString why;
        // SlipRecordsTyped sets why when it refuses the text, and that reason is shown before
        // asking again.
        if (const std::optional<qint64> n = SlipRecordsTyped(*typed, why)) {
            slip.records = *n;
            break;
        }
        mMessenger.errorBox(why);
    }
    for (;;) {
        const std::optional<QString> typed = mMessenger.textBox(
            title, QStringLiteral("検証票の「最後の記録のハッシュ」（枠の中の先頭 %1 桁以上。空白はあってもなくてもかまいません）").arg(SlipDigitsToType));
        if (!typed) return std::nullopt;
        QString why;
        // A successful hash completes the slip and returns it; cancelling here also drops the
        // count already read.
        if (const std::optional<QString> hash = SlipHashTyped(*typed, why)) {
            slip.lastHash = *hash;
            return slip;
        }
        mMessenger.errorBox(why);
    }
}

// Assumes mPrinter exists; it is called only from printSlip after the printer is created.
std::unique_ptr<PageSink> frmHakko::makePageSink() { return std::make_unique<PrinterSink>(*mPrinter); }

bool frmHakko::execPrinterSetup(QPrinter &printer)
{
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("検証票の印刷"));
    // Printing to a file and choosing page ranges are not offered in the set-up dialog.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}

void frmHakko::printSlip(const VerificationSlip &slip)
{
    // The printer is created once and then reused, so choices made in the set-up carry over to the
    // next print.
    if (!mPrinter) mPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!execPrinterSetup(*mPrinter)) return;
    const QPageLayout layout = mPrinter->pageLayout();
    // Any page size other than A4, or a layout other than portrait, is refused with error 30
    // before anything is printed.
    if (layout.pageSize().id() != QPageSize::A4 || layout.orientation() != QPageLayout::Portrait) {
        mMessenger.ShowError(30);
        return;
    }
    if (Attempt(mMessenger, [&] { PrintVerificationSlip(slip, *makePageSink()); }))
        mMessenger.information(QStringLiteral("検証票"), QStringLiteral("検証票を印刷しました。パソコンとは別の場所（事務処理規程に定めた綴り）に保管してください。"));
}

void frmHakko::saveSlip(const VerificationSlip &slip)
{
    // The suggested name comes from VerificationSlipFileName and is placed in the home folder.
    QString file = mMessenger.saveFileName(QStringLiteral("検証票の保存"), QDir::home().filePath(VerificationSlipFileName(slip)),
                                           QStringLiteral("検証票 (*.txt)"));
    if (file.isEmpty()) return;
    // Appends .txt when it is missing, ignoring case.
    if (!file.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) file += QStringLiteral(".txt");
    if (Attempt(mMessenger, [&] { WriteVerificationSlip(slip, file); }))
        mMessenger.information(QStringLiteral("検証票"), QStringLiteral("検証票を「%1」に保存しました。\nUSBメモリなど、パソコンとは別の場所に移して保管してください。")
                                                            .arg(QDir::toNativeSeparators(file)));
}
