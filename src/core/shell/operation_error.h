#pragma once

#include <QString>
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
// through the messenger and gives false. Anything else passes through.
bool Attempt(Messenger &messenger, const std::function<void()> &operation);
