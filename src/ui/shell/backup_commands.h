#pragma once

#include <QString>
#include <functional>

class EstimateSession;

// Both commands work on the data directory's files only: on a server they say so and do nothing.

// バックアップ作成: asks where to write the archive (a name with the date and time is offered in
// `folder`), writes it and says what it holds. False when cancelled or failed (reported).
bool CreateBackupCommand(EstimateSession &session, const QString &folder = QString());

// バックアップから復元: asks for an archive, checks it, shows its date and counts and asks before
// replacing; an open estimate is closed first through the session (which asks about unsaved
// changes), then `beforeReplace` runs (the windows that show master data go), the data is
// replaced and the program state is loaded again from the restored files. False when cancelled,
// refused or failed (reported; nothing changed).
bool RestoreBackupCommand(EstimateSession &session, const std::function<void()> &beforeReplace = {},
                          const QString &folder = QString());

// 終了: a generation in the data directory's "backup" folder when the data changed since the
// last one (none on a server). A failure is reported and does not keep the program from ending.
void WriteGenerationAtExit(EstimateSession &session);

// Where the backups are on a server: the server's own tools.
QString ServerBackupText();

// The question asked before a restore, from what the archive says of itself.
struct BackupManifest;
QString RestoreQuestion(const BackupManifest &manifest);
