#include "operation_error.h"

#include "currency.h"
#include "messages.h"

void ReportFailure(Messenger &messenger, const OperationError &error)
{
    messenger.failure(error.operation(), error.detail(), error.technical());
}

bool Attempt(Messenger &messenger, const std::function<void()> &operation)
{
    try {
        operation();
        return true;
    } catch (const OperationError &e) {
        ReportFailure(messenger, e);
    } catch (const CurrencyOverflow &) {
        messenger.ShowError(AmountRangeError);
    }
    return false;
}
