#pragma once

#include "store_error.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

struct EstimateState;
class Store;

// How much room on the disk a write to a data file needs, so that a save refused for a full disk
// can say how much to free. A file's save writes the original of every page it changes into its
// journal and then the changed pages into the file, which grows by the pages it adds: the figures
// are that, counted on the generous side (a save told it needs a little more than it does is
// saved once room is made; one told too little fails again).

// The stored size of values as bound to statements, at most: texts in UTF-8, numbers as 8 bytes.
qint64 BoundBytes(const QVariantList &values);
// The room a write needs in the file of `db`: `written` bytes of rows added, `rewritten` bytes of
// rows changed or taken away, through `statements` statements; 0 for a connection that is no file
// (in memory, on a server).
qint64 SpaceForWrite(QSqlDatabase db, qint64 written, qint64 rewritten, int statements);
// The room a save of the open estimate needs (header, lines, work kinds' costs and every working
// row, which the save copies); 0 on a server.
qint64 SpaceForEstimateSave(Store &store, const EstimateState &state);

// A write refused for a full disk, said again with the room it needs; any other error as it was.
StoreError WithRoomNeeded(const StoreError &error, QSqlDatabase db, qint64 needed);
// The words of that refusal for the file `file`: the room there is and the room needed, and what
// to do.
QString RoomNeededWords(const QString &file, qint64 needed);
// The words said before an estimate is typed that could not be saved in `file`.
QString NoRoomToSaveWords(const QString &file, qint64 needed);
// Empty when the disk of the estimates has room for a save of the open estimate; otherwise what
// to tell the user before they type an estimate that could not be saved.
QString RoomForEstimateSave(Store &store, const EstimateState &state);
