#pragma once

#include <QString>

// What the print scheduler says about a queue. Qt hands a job to CUPS and drops its answer, so a
// refused or lost job would pass unnoticed; these ask before a job is sent and read the answer
// to the job afterwards.

// Why the print scheduler cannot be asked at all (the printing service is not running, or the
// print server is out of reach), in the user's words (one sentence); empty when it answers. Without it libcups
// says of every queue that it does not exist, and Qt's printer set-up lists none.
QString SchedulerProblem();

// Why the queue `printerName` ("queue" or "queue/instance") cannot take a job now, in the
// user's words and naming the printer; empty when it can.
QString QueueRefusal(const QString &printerName);

// Why the scheduler refused the last job handed to it from this thread; empty when it took it.
QString LastJobRefusal(const QString &printerName);
