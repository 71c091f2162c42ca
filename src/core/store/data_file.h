#pragma once

#include "store_error.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

struct sqlite3;
struct stat;

// The store's dealings with the files under its databases, in one place: which file a data path
// stands for, making files with the right mode, flushing them and their folder, the words for a
// failed system call, and the engine's own handle under a Qt connection.

// Words for a failed system call, as the user reads them ("ディスクがいっぱいです"); never the
// system's own English text.
QString PlainReason(int errnum);
// Words for a failure of the engine under a data file, by its result code (primary or extended)
// and, for a failed read or write, the system's error number behind it (0 when unknown).
QString EngineReason(int resultCode, int systemErrno = 0);
// The same for a failure on the engine's own connection (its last result and system error).
QString EngineReason(sqlite3 *db);
// The same for a failure QtSql reports of a SQLite connection.
QString EngineReason(const QSqlError &error);
// Whether such a failure is a lasting state of the place the file is in (it may only be read,
// or its disk is full) rather than a fault of the operation.
StoreCause EngineCause(int resultCode, int systemErrno = 0);
StoreCause ErrnoCause(int errnum);

// The room the disk under `path` (a file or a folder, there or not yet) has free for this user,
// in bytes; -1 when it cannot be told.
qint64 FreeSpace(const QString &path);
// A size as the user reads it: kilobytes below a megabyte, megabytes below a gigabyte, one
// decimal below ten of either.
// Rounded up or down, so that a size that is less never reads as much as one that is more.
QString SizeText(qint64 bytes, bool up);
// The words for a disk without room, naming the place and, when known, how much a write needs:
// "ディスクの空きが足りません（/home の空き 約0KB。少なくとも約40KBの空きが要ります）".
QString DiskFullWords(const QString &path, qint64 needed = -1);

// The file a database path stands for: the path itself, or for a link the file it points to, so
// that whatever is written reaches the link's target and the link stays a link. A link whose
// target cannot be reached throws StoreError naming the target: nothing is ever created or
// renamed over such a link, by a start, a compaction or a restore.
QString ResolveDataFile(const QString &path);

// Flushes a file to the disk; false with errno set when it cannot.
bool FlushFile(const QString &path);
// The same, throwing StoreError(operation, "name: reason").
void SyncFile(const QString &path, const QString &operation);
// Flushes a folder, so that a rename in it survives a power cut. Some file systems refuse it;
// that is no reason to fail.
void SyncFolder(const QString &dir);

// Writes `bytes` as the whole of a file the user chose, replacing it in one rename (a file
// replaced keeps its mode; a new one gets the umask's). Empty when written; otherwise the words
// for the failure ("「/mnt/usb/見積書.pdf」に書き込めません（ディスクがいっぱいです）。"), with the
// system's own text in `technical`.
QString SaveUserFile(const QString &path, const QByteArray &bytes, QString *technical = nullptr);

// Renames `from` over `to` (replacing it); throws StoreError(operation, "name: reason").
void RenameOver(const QString &from, const QString &to, const QString &operation);

// Makes a new, empty file (never over anything already there) that is not more readable than
// it should be before a byte is written to it: with the mode and group of `like` when given (a
// copy that will replace that file), otherwise readable and writable by its owner only (the
// files hold the business's figures). Gives the open descriptor, or -1 with errno set.
int CreateDataFile(const QString &path, const struct stat *like = nullptr);

// Makes the folder and any folder above it that is missing, each readable by its owner only:
// what the program keeps in them is the business's figures. A folder already there is left as it
// is. False with errno set when one cannot be made.
bool MakePrivateFolder(const QString &path);

// The engine's own connection under a QtSql one, for the few things QtSql cannot do (a
// progress callback, statements stepped in a tight loop). Null when the connection is not open,
// not SQLite's, or Qt's driver runs a SQLite library other than ours, whose structures our
// calls would misread.
sqlite3 *SqliteHandle(QSqlDatabase db);
