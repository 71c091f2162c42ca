// Opening a lost server connection again, without blocking, while the wait is told.
#pragma once

#include "server_session.h"

#include <QDeadlineTimer>

namespace serverlink {
// Opens a lost connection again before the deadline, its statements to be prepared afresh;
// true when it is open. A connection that is not lost is left as it is.
bool reopen(QSqlDatabase db, const WaitScope &scope, const QDeadlineTimer &deadline);
}
