#include "operation_error.h"

#include "currency.h"
#include "messages.h"

#include <utility>

void ReportFailure(Messenger &messenger, const OperationError &error)
{
    messenger.failure(error.operation(), error.detail(), error.technical());
}

namespace {
// The notes of the operation under way on this thread (the store works on the thread of its caller).
thread_local QStringList notes;
}

void LeaveNote(const QString &text) { notes << text; }

QStringList TakeNotes() { return std::exchange(notes, {}); }

bool Attempt(Messenger &messenger, const std::function<void()> &operation)
{
    // Told in order: a note left by an earlier step of a failed operation comes before its failure.
    auto tell = [&messenger] {
        for (const QString &note : TakeNotes()) messenger.information(QStringLiteral("Corvassa"), note);
    };
    try {
        operation();
        tell();
        return true;
    } catch (const OperationError &e) {
        tell();
        ReportFailure(messenger, e);
    } catch (const CurrencyOverflow &) {
        tell();
        messenger.ShowError(AmountRangeError);
    }
    return false;
}
