#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class Messenger;

// A failed operation of the store, the printer or a file: what the user was doing, and the
// engine's own words. The errors of each area derive from it, so one catch reports them all.
class OperationError : public std::runtime_error {
public:
    OperationError(const QString &operation, const QString &detail)
        : std::runtime_error((operation + QStringLiteral(": ") + detail).toStdString()),
          mOperation(operation), mDetail(detail) {}
    const QString &operation() const { return mOperation; }
    const QString &detail() const { return mDetail; }

private:
    QString mOperation;
    QString mDetail;
};

// Tells the user that an operation failed, naming it.
void ReportFailure(Messenger &messenger, const OperationError &error);

// Runs an operation; a failed operation or an amount beyond the currency range is reported
// through the messenger and gives false. Anything else passes through. What the operation left to
// be told (LeaveNote) is told once it went through.
bool Attempt(Messenger &messenger, const std::function<void()> &operation);

// Something an operation that went through still has to tell the user, from deep inside it (a
// save the server's answer to which was lost, found saved when asked again). Kept for the
// thread's operation under way until Attempt tells it; TakeNotes gives and forgets them.
void LeaveNote(const QString &text);
QStringList TakeNotes();
