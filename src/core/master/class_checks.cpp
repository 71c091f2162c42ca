/*
 * Turns the classification editor's checks into error numbers, with 0 meaning go ahead: name and
 * delete checks by level, a small class's field checks, and the check of a typed price, which is
 * read before those field checks run.
 */
#include "class_checks.h"

#include "shell/messages.h"
#include "shell/numeric_text.h"
#include "shell/text_rules.h"

int ClassNameError(ClassLevel level, const QString &name)
{
    if (!name.isEmpty()) return 0;
    return level == ClassLevel::Large ? 39 : level == ClassLevel::Middle ? 37 : 31;
}

int ClassDeleteError(ClassLevel level, qint16 code)
{
    if (code != 0) return 0;
    return level == ClassLevel::Large ? 40 : level == ClassLevel::Middle ? 38 : 36;
}

int SmallClassError(const MinorClass &entry)
{
    if (entry.名称.isEmpty()) return 31;
    if (entry.種別.isEmpty()) return 32;
    if (entry.数量書式.isEmpty()) return 33;
    if (ShiftJisLength(entry.数量書式) > 4) return 34;
    return 0;
}

bool sho_check(const MinorClass &entry, Messenger &messenger)
{
    const int error = SmallClassError(entry);
    if (error != 0) messenger.ShowError(error);
    return error == 0;
}

int SmallClassEntryError(const QString &price, MinorClass &entry)
{
    if (price.isEmpty()) return 35;
    if (!IsNumericText(price)) return 19;
    Currency value;
    // A number too large for Currency throws CurrencyOverflow, which is reported as
    // AmountRangeError.
    try {
        value = LeadingNumber(price);
    } catch (const CurrencyOverflow &) {
        return AmountRangeError;
    }
    // The price goes into a copy so that `entry` is left as it was when a later check fails; only
    // an entry that passes is written back.
    MinorClass checked = entry;
    checked.単価 = value;
    if (const int error = SmallClassError(checked)) return error;
    entry = checked;
    return 0;
}
