#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// Steps of compacting one file, for tests that stop the work at each of them as a crash would.
enum class CompactStep { RemoveStaleScratch, WriteScratch, FlushScratch, ReplaceOriginal };
using CompactHook = std::function<void(CompactStep, const QString &file)>;

// What start-up is doing, for the splash window to show between the steps.
enum class StartupStep { Create, Check, Compact, Upgrade, Open };
// Called between the steps, and now and then while a large file is copied; must not throw.
using StartupProgress = std::function<void(StartupStep, const QString &fileName)>;
// The words for a step, as the splash window shows them ("見積情報.dat を最適化しています…").
QString StartupStepText(StartupStep step, const QString &fileName);

// Compacts one database file in place: into "Tmp.mdb" beside the file (beside a link's target),
// which then replaces it in one rename, with the file's mode and group. A file with nothing to
// reclaim is left alone. Compaction is housekeeping: when it cannot or must not be done (too
// little room, a read-only file or folder, another user's file, damage, any failure on the way)
// the scratch file and its journal are removed, the file stays as it was and the reason comes
// back as a notice for the user. A CompactHook that throws stops the work where it stands, as a
// crash would. Throws StoreError only when the file itself cannot be read.
QStringList CompactDatabaseFile(const QString &path, const CompactHook &hook = {},
                                const StartupProgress &progress = {});

// A connection of the store's own for maintenance work, closed and removed on scope exit.
class MaintenanceConnection {
public:
    explicit MaintenanceConnection(const QString &path, bool readOnly = false);
    ~MaintenanceConnection();
    MaintenanceConnection(const MaintenanceConnection &) = delete;
    MaintenanceConnection &operator=(const MaintenanceConnection &) = delete;
    QSqlDatabase db() const { return QSqlDatabase::database(mName, false); }

private:
    QString mName;
};

// True when the program may write the file: its owner may write it and so may we, and we may write
// its folder, where every save makes its journal (and whence a cut-off save's journal is played
// back). A file without write permission is read-only to the program even where the system
// would let it write.
bool WritableDataFile(const QString &path);
