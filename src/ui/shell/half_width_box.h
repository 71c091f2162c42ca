#pragma once

#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>

#include "shell/numeric_text.h"

// Boxes for half-width input (numbers, the estimate number): the input method is off, and
// full-width forms that arrive anyway are turned into their half-width forms as they are typed.
// With a pattern, only text that matches it is taken.
class HalfWidthValidator : public QValidator {
public:
    explicit HalfWidthValidator(QObject *parent, QRegularExpression allowed = {})
        : QValidator(parent), mAllowed(std::move(allowed)) {}

    State validate(QString &input, int &) const override
    {
        input = ToHalfWidth(input);
        if (!mAllowed.pattern().isEmpty() && !mAllowed.match(input).hasMatch()) return Invalid;
        return Acceptable;
    }

private:
    QRegularExpression mAllowed;
};

inline void MakeHalfWidthBox(QLineEdit *box, const QRegularExpression &allowed = {})
{
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    box->setInputMethodHints(box->inputMethodHints() | Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    box->setValidator(new HalfWidthValidator(box, allowed));
}
