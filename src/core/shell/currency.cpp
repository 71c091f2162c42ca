#include "currency.h"

#include <cmath>
#include <limits>

namespace {
Currency checked(__int128 v)
{
    if (v > std::numeric_limits<qint64>::max() || v < std::numeric_limits<qint64>::min())
        throw CurrencyOverflow();
    return Currency::fromRaw(qint64(v));
}
}

Currency Currency::fromYen(qint64 yen) { return checked(__int128(yen) * Scale); }

Currency Currency::fromDouble(double value)
{
    const double scaled = std::nearbyint(value * double(Scale)); // default rounding mode: halves to even
    if (!std::isfinite(scaled) || scaled >= 9.2233720368547758e18 || scaled < -9.2233720368547758e18)
        throw CurrencyOverflow();
    return fromRaw(qint64(scaled));
}

bool Currency::tryParse(const QString &text, Currency &out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    int i = 0;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        ++i;
    }
    __int128 whole = 0, frac = 0;
    int fracDigits = 0;
    bool anyDigit = false, point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' && !point) { point = true; continue; }
        if (c < u'0' || c > u'9') return false;
        anyDigit = true;
        if (!point) {
            whole = whole * 10 + (c.unicode() - u'0');
            if (whole > std::numeric_limits<qint64>::max()) return false;
        } else if (fracDigits < 4) {
            frac = frac * 10 + (c.unicode() - u'0');
            ++fracDigits;
        } else if (fracDigits == 4) {
            // a fifth place rounds half up in magnitude; further places are ignored
            if (c >= u'5') frac += 1;
            ++fracDigits;
        }
    }
    if (!anyDigit) return false;
    for (int k = std::min(fracDigits, 4); k < 4; ++k) frac *= 10;
    __int128 v = whole * Scale + frac;
    if (negative) v = -v;
    if (v > std::numeric_limits<qint64>::max() || v < std::numeric_limits<qint64>::min()) return false;
    out = fromRaw(qint64(v));
    return true;
}

Currency Currency::operator+(Currency o) const { return checked(__int128(mRaw) + o.mRaw); }
Currency Currency::operator-(Currency o) const { return checked(__int128(mRaw) - o.mRaw); }
Currency Currency::operator-() const { return checked(-__int128(mRaw)); }

Currency Currency::operator*(Currency o) const
{
    const __int128 p = __int128(mRaw) * o.mRaw; // eight decimal places
    __int128 q = p / Scale;
    const __int128 r = p % Scale;
    const __int128 ar = r < 0 ? -r : r;
    if (ar * 2 > Scale || (ar * 2 == Scale && (q % 2) != 0))
        q += (p < 0) ? -1 : 1;
    return checked(q);
}

Currency Currency::truncated() const { return fromRaw(mRaw / Scale * Scale); }

qint64 Currency::roundedYen() const
{
    qint64 q = mRaw / Scale;
    const qint64 r = mRaw % Scale;
    if (r >= Scale / 2) ++q;
    else if (r <= -Scale / 2) --q;
    return q;
}
