#pragma once

#include <QValidator>

// Refuses input that would make a box longer than its limit in Shift_JIS bytes (a full-width
// character counts two), the length the master and the printed columns are sized for.
class ShiftJisValidator : public QValidator {
    Q_OBJECT
public:
    ShiftJisValidator(int maxBytes, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
    int maxBytes() const { return mMaxBytes; }

private:
    int mMaxBytes;
};
