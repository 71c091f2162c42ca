#pragma once

#include <QString>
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
// through the messenger and gives false. Anything else passes through.
bool Attempt(Messenger &messenger, const std::function<void()> &operation);
