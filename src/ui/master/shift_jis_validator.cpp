/*
 * Accepts a box's text while its ShiftJisLength stays within the byte limit given at construction,
 * and refuses longer text outright.
 */
#include "shift_jis_validator.h"

#include "shell/text_rules.h"

ShiftJisValidator::ShiftJisValidator(int maxBytes, QObject *parent) : QValidator(parent), mMaxBytes(maxBytes) {}

QValidator::State ShiftJisValidator::validate(QString &input, int &) const
{
    return ShiftJisLength(input) <= mMaxBytes ? Acceptable : Invalid;
}
