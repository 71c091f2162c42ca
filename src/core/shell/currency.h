#pragma once

#include <QString>
#include <QtGlobal>
#include <compare>
#include <stdexcept>

// What the user is told of an amount beyond the range, wherever it turns up: one wording.
inline constexpr const char *CurrencyOverflowText = "金額が扱える範囲を超えています。数量・単価・金額を確かめてください。";

// Exact fixed-point money and quantities: a signed 64-bit count of ten-thousandths.
// Every operation refuses to wrap: a result outside the range throws CurrencyOverflow.
class CurrencyOverflow : public std::overflow_error {
public:
    CurrencyOverflow() : std::overflow_error(CurrencyOverflowText) {}
};

class Currency {
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(qint64 tenThousandths) { Currency c; c.mRaw = tenThousandths; return c; }
    static Currency fromYen(qint64 yen);
    // Nearest representable value; halves go to even as the engine's conversion does.
    static Currency fromDouble(double value);
    // Plain decimal text ("1500", "-2.5"); false when the text is not such a number or too large.
    static bool tryParse(const QString &text, Currency &out);

    constexpr qint64 raw() const { return mRaw; }
    double toDouble() const { return double(mRaw) / double(Scale); }
    bool isZero() const { return mRaw == 0; }

    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    Currency operator-() const;
    Currency &operator+=(Currency o) { return *this = *this + o; }
    // Product of two four-place values, rounded back to four places (halves to even).
    Currency operator*(Currency o) const;

    // Whole yen toward zero (amounts of entered breakdown rows, tax).
    Currency truncated() const;
    // Whole yen, halves away from zero (display).
    qint64 roundedYen() const;

    constexpr auto operator<=>(const Currency &) const = default;

private:
    qint64 mRaw = 0;
};
