#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class Messenger;

// A failed operation of the store, the printer or a file: what the user was doing, why in the
// user's words, and what the engine or library itself said (English, for whoever is asked to
// help; shown only under 詳細). The errors of each area derive from it, so one catch reports
// them all.
class OperationError : public std::runtime_error {
public:
    OperationError(const QString &operation, const QString &detail, const QString &technical = QString())
        : std::runtime_error((operation + QStringLiteral(": ") + detail).toStdString()),
          mOperation(operation), mDetail(detail), mTechnical(technical) {}
    const QString &operation() const { return mOperation; }
    const QString &detail() const { return mDetail; }
    const QString &technical() const { return mTechnical; }

private:
    QString mOperation;
    QString mDetail;
    QString mTechnical;
};

// Tells the user that an operation failed, naming it; the technical text goes under 詳細.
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
