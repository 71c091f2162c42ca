#pragma once

#include <QString>

// What the print scheduler says about a queue. Qt hands a job to CUPS and drops its answer, so a
// refused or lost job would pass unnoticed; these ask before a job is sent and read the answer
// to the job afterwards.

// Why the queue `printerName` ("queue" or "queue/instance") cannot take a job now, in the
// user's words and naming the printer; empty when it can.
QString QueueRefusal(const QString &printerName);

// Why the scheduler refused the last job handed to it from this thread; empty when it took it.
QString LastJobRefusal(const QString &printerName);
