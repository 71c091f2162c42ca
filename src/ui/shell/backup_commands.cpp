#include "backup_commands.h"

#include "estimate/estimate_session.h"
#include "shell/estimate_state.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "store/backup.h"
#include "store/restore.h"
#include "store/database.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <optional>

namespace {
const QString Filter = QStringLiteral("バックアップ (*.zip)");

QString startFolder(const QString &folder) { return folder.isEmpty() ? QDir::homePath() : folder; }

QString counted(qint64 n) { return QLocale(QLocale::Japanese, QLocale::Japan).toString(n); }

QString when(const QDateTime &at) { return at.toString(QStringLiteral("yyyy年M月d日 H:mm")); }

// The archives hold this PC's two files: on a server they would miss everything that matters.
bool refusedOnServer(EstimateSession &session)
{
    if (session.store().engine() != Engine::PostgreSQL) return false;
    session.messenger().information(QStringLiteral("Corvassa"), ServerBackupText());
    return true;
}
}

QString ServerBackupText()
{
    return QStringLiteral("データベースサーバーを使っているときは、バックアップと復元はサーバーで行います"
                          "（pg_dump と pg_restore）。");
}

QString RestoreQuestion(const BackupManifest &m)
{
    return QStringLiteral("このバックアップで今のデータを置き換えます。\n\n"
                          "作成日時：%1\n見積：%2 件\n材料：%3 件\n\n"
                          "今のデータはデータフォルダの backup に残します。\nよろしいですか？")
        .arg(when(m.created), counted(m.estimates), counted(m.masterItems));
}

bool CreateBackupCommand(EstimateSession &session, const QString &folder)
{
    if (refusedOnServer(session)) return false;
    Messenger &messenger = session.messenger();
    const QString suggested = QDir(startFolder(folder)).filePath(BackupFileName(QDateTime::currentDateTime()));
    QString path = messenger.saveFileName(QStringLiteral("バックアップ作成"), suggested, Filter);
    if (path.isEmpty()) return false;
    if (QFileInfo(path).suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) != 0) path += QStringLiteral(".zip");
    BackupManifest m;
    if (!Attempt(messenger, [&] { m = CreateBackup(session.store().paths(), path); })) return false;
    QString text = QStringLiteral("バックアップを作成しました。\n%1\n\n見積：%2 件\n材料：%3 件")
                       .arg(QDir::toNativeSeparators(path), counted(m.estimates), counted(m.masterItems));
    // The copy holds what is stored; what is only on the screen is not in it.
    if (session.isOpen() && session.state().DataChanged == 1)
        text += QStringLiteral("\n\n開いている見積の保存していない変更は含まれません。");
    messenger.information(QStringLiteral("Corvassa"), text);
    return true;
}

bool RestoreBackupCommand(EstimateSession &session, const std::function<void()> &beforeReplace, const QString &folder)
{
    if (refusedOnServer(session)) return false;
    Messenger &messenger = session.messenger();
    const QString path = messenger.openFileName(QStringLiteral("バックアップから復元"), startFolder(folder), Filter);
    if (path.isEmpty()) return false;
    std::optional<PreparedRestore> prepared;
    if (!Attempt(messenger, [&] { prepared = PrepareRestore(session.store().paths(), path); })) return false;
    if (messenger.questionBox(RestoreQuestion(prepared->manifest())) != Messenger::Yes) return false;
    // The open estimate goes first, through its own question about unsaved changes.
    if (session.isOpen() && !session.close()) return false;
    if (beforeReplace) beforeReplace();
    QString kept;
    const bool ok = Attempt(messenger, [&] {
        kept = CommitRestore(session.store(), *prepared);
        session.resetProgramState();
    });
    if (!ok) return false;
    session.printSettingsEdited();
    session.coverTextsEdited();
    QString text = QStringLiteral("バックアップから復元しました（%1 作成）。\n\n復元前のデータは次のファイルに残しました。\n%2")
                       .arg(when(prepared->manifest().created), QDir::toNativeSeparators(kept));
    if (const QString issued = IssuedRestoreText(prepared->issued()); !issued.isEmpty()) text += QStringLiteral("\n\n") + issued;
    // An archive of an older version was brought up to date on the way.
    if (prepared->upgradedFrom() >= 0) text += QStringLiteral("\n\n") + UpgradedNotice(prepared->upgradedFrom(), QString(), prepared->upgradeNotes());
    messenger.information(QStringLiteral("Corvassa"), text);
    return true;
}

void WriteGenerationAtExit(EstimateSession &session)
{
    // The server keeps the office's data; the files in the data directory are no longer written.
    // Data that may only be read has not changed, and its folder cannot take a generation.
    if (session.store().engine() == Engine::PostgreSQL || session.store().readOnly()) return;
    Attempt(session.messenger(), [&] { WriteGenerationIfChanged(session.store().paths()); });
}
