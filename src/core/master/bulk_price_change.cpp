/*
 * Plans and applies a change, by percentage or by amount, to the unit price and/or cost of a
 * chosen set of 分類小 rows. PlanBulkChange reads the scope, computes each new value in exact 128-bit
 * integers rounded to a unit, and marks any row whose result would fall outside 0 to 99,999,999
 * yen. The caller shows the plan and then passes it to ApplyBulkChange. That function writes
 * nothing while any row is refused, and otherwise updates each changed row in one transaction only
 * if the row still holds the values it was planned from. Each write is recorded in the price
 * history, and the function can capture the rows as they were before and after.
 */
#include "bulk_price_change.h"

#include "master_rows.h"
#include "price_history.h"
#include "price_list.h"
#include "store/cost_value.h"
#include "store/database.h"
#include "store/transaction.h"

#include <QRegularExpression>
#include <algorithm>
#include <tuple>
#include <QSqlError>
#include <QVariant>

namespace {
const QString Operation = QStringLiteral("単価の一括変更");
// The editor takes a price of up to eight characters: 99999999 yen.
constexpr qint64 LargestYen = 99999999;

using Wide = __int128;

// a / b rounded by the rule; b > 0.
Wide divideRounded(Wide a, Wide b, RoundingRule rule)
{
    // C++ division truncates toward zero, so for a negative a the quotient q is one above the
    // floor whenever the remainder is not zero.
    Wide q = a / b, r = a % b;
    if (r == 0) return q;
    const bool negative = a < 0;
    switch (rule) {
    case RoundingRule::Down:
        // Down gives the floor of a / b and Up gives the ceiling, on either side of zero. For
        // example, -7 / 2 gives -4 with Down and -3 with Up.
        return negative ? q - 1 : q;
    case RoundingRule::Up:
        return negative ? q : q + 1;
    case RoundingRule::Nearest:
        if (r < 0) r = -r;
        // Ties are rounded away from zero: 7 / 2 gives 4 and -7 / 2 gives -4.
        return 2 * r >= b ? (negative ? q - 1 : q + 1) : q;
    }
    return q;
}

QString halfWidth(const QString &text)
{
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Only full-width digits and the full-width period are converted, which is all that
        // ParsePercent's pattern needs.
        if (u >= u'０' && u <= u'９') c = QChar(u'0' + (u - u'０'));
        else if (u == u'．') c = u'.';
        out += c;
    }
    return out.trimmed();
}

std::vector<MinorClass> readScope(Store &store, const BulkScope &scope)
{
    QSqlDatabase db = store.PriceMasterDb();
    const QString columns = QStringLiteral("SELECT DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法, 原価単価 FROM 分類小");
    auto item = [](const QSqlQuery &q) {
        MinorClass m;
        m.DCODE = qint16(q.value(0).toInt());
        m.CCODE = qint16(q.value(1).toInt());
        m.SCODE = qint16(q.value(2).toInt());
        m.名称 = q.value(3).toString();
        m.数量書式 = q.value(4).toString();
        m.単価 = Currency::fromRaw(q.value(5).toLongLong());
        m.種別 = q.value(6).toString();
        m.形状寸法 = q.value(7).toString();
        m.原価単価 = CostFrom(q.value(8));
        return m;
    };
    std::vector<MinorClass> items;
    // A scope that names a DCODE takes precedence over a list of items. The SQL ORDER BY already
    // returns those rows in code order.
    if (scope.dcode) {
        QSqlQuery q = scope.ccode ? Select(db, Operation, columns + QStringLiteral(" WHERE DCODE = ? AND CCODE = ? ORDER BY SCODE"),
                                           {*scope.dcode, *scope.ccode})
                                  : Select(db, Operation, columns + QStringLiteral(" WHERE DCODE = ? ORDER BY CCODE, SCODE"),
                                           {*scope.dcode});
        while (q.next()) items.push_back(item(q));
        return items;
    }
    for (const auto &[d, c, s] : scope.items) {
        QSqlQuery q = Select(db, Operation, columns + QStringLiteral(" WHERE DCODE = ? AND CCODE = ? AND SCODE = ?"), {d, c, s});
        // Listed items that are no longer stored are skipped, and the rest are sorted by code to
        // match the DCODE path.
        if (q.next()) items.push_back(item(q));
    }
    std::sort(items.begin(), items.end(), [](const MinorClass &a, const MinorClass &b) {
        return std::tie(a.DCODE, a.CCODE, a.SCODE) < std::tie(b.DCODE, b.CCODE, b.SCODE);
    });
    return items;
}
}

bool ParsePercent(const QString &text, qint64 &hundredths)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,4})(?:\\.(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = pattern.match(halfWidth(text));
    if (!m.hasMatch()) return false;
    QString fraction = m.captured(2);
    while (fraction.size() < 2) fraction += u'0';
    const qint64 v = m.captured(1).toLongLong() * 100 + fraction.toLongLong();
    // The limit of 100000 hundredths is 1000.00 %.
    if (v > 100000) return false;
    hundredths = v;
    return true;
}

std::optional<Currency> ChangedValue(Currency value, const BulkChange &change)
{
    // Exact in integers: the value in ten-thousandths of a yen, scaled by the percentage in
    // hundredths of a percent (so in units of 10^-8 yen), then rounded to the unit.
    const Wide unitRaw = Wide(change.unitYen) * Currency::Scale;
    Wide rounded;
    if (change.byPercent) {
        const Wide factor = 10000 + (change.up ? change.percentHundredths : -change.percentHundredths);
        // The divisor is the unit scaled by the same 10000. For example, 1,234 yen raised 10 % to
        // the nearest 10 yen is 1,234 × 11000 / 100000 = 135.74 units, which rounds to 136 units,
        // or 1,360 yen.
        rounded = divideRounded(Wide(value.raw()) * factor, unitRaw * 10000, change.rule);
    } else {
        const Wide moved = Wide(value.raw()) + (change.up ? Wide(change.amount.raw()) : -Wide(change.amount.raw()));
        // In amount mode the amount is added or subtracted before rounding, and the result is
        // rounded to whole units of unitYen.
        rounded = divideRounded(moved, unitRaw, change.rule);
    }
    const Wide yen = rounded * change.unitYen;
    // This limit matches the largest price the editor accepts. A negative result is also refused.
    if (yen < 0 || yen > LargestYen) return std::nullopt;
    return Currency::fromYen(qint64(yen));
}

int BulkPlan::refusedCount() const
{
    return int(std::count_if(rows.begin(), rows.end(), [](const BulkRow &r) { return !r.refusal.isEmpty(); }));
}

int BulkPlan::changedCount() const
{
    return int(std::count_if(rows.begin(), rows.end(), [](const BulkRow &r) { return r.changed(); }));
}

BulkPlan PlanBulkChange(Store &store, const BulkScope &scope, const BulkChange &change)
{
    BulkPlan plan;
    plan.change = change;
    for (MinorClass &m : readScope(store, scope)) {
        BulkRow row{m, m, {}};
        if (change.target != BulkTarget::Cost) {
            const std::optional<Currency> v = ChangedValue(m.単価, change);
            if (v) row.after.単価 = *v;
            else row.refusal = QStringLiteral("単価が0円未満か8桁を超えます");
        }
        // An unknown cost stays unknown: there is nothing to change it from.
        if (change.target != BulkTarget::Price && m.原価単価 && row.refusal.isEmpty()) {
            const std::optional<Currency> v = ChangedValue(*m.原価単価, change);
            if (v) row.after.原価単価 = v;
            else row.refusal = QStringLiteral("原価単価が0円未満か8桁を超えます");
        }
        // A refused row is put back to the values as read, so it carries no partial change.
        if (!row.refusal.isEmpty()) row.after = m;
        plan.rows.push_back(std::move(row));
    }
    return plan;
}

void ApplyBulkChange(Store &store, const BulkPlan &plan, const std::function<void(int)> &afterRow, ClassRowChange *change)
{
    if (plan.refusedCount() > 0)
        throw StoreError(Operation, QStringLiteral("変更できない材料が%1件あります。条件を変えてください。").arg(plan.refusedCount()));
    Transaction t(store.PriceMasterDb(), Operation);
    LockForAllocation(t, {QStringLiteral("分類大"), QStringLiteral("分類中"), QStringLiteral("分類小")});
    PriceHistoryWriter history(t, PriceChangeHow::Bulk);
    ClassRows keys;
    if (change) {
        for (const BulkRow &row : plan.rows)
            if (row.changed()) keys.add(row.before);
        // Only the keys of changed rows are read, so the before and after snapshots cover exactly
        // the rows written.
        change->before = ReadClassRows(t, keys);
    }
    // Only a row still as it was shown is changed; one changed meanwhile stops the whole change.
    RepeatedStatement update(t, QStringLiteral("UPDATE 分類小 SET 単価 = ?, 原価単価 = ?, 版 = 版 + 1 WHERE DCODE = ? AND CCODE = ? AND SCODE = ? "
                                               "AND 単価 = ? AND COALESCE(原価単価, -1) = ?"));
    int written = 0;
    for (const BulkRow &row : plan.rows) {
        if (!row.changed()) continue;
        const MinorClass &b = row.before, &a = row.after;
        const QVariantList values{a.単価.raw(), CostValue(a.原価単価), b.DCODE, b.CCODE, b.SCODE, b.単価.raw(),
                                  qlonglong(b.原価単価 ? b.原価単価->raw() : -1)};
        // If the price or cost changed, or the row was deleted, after planning, no row matches.
        // The throw then leaves before the commit.
        if (update.run(values) != 1)
            throw StoreError(Operation, QStringLiteral("「%1」が確認の後に変わったか削除されました。もう一度やり直してください。")
                                            .arg(b.名称));
        history.recordChange(b, a);
        // afterRow receives the number of rows written so far, starting at 1, so it can report
        // progress.
        if (afterRow) afterRow(++written);
    }
    // The after snapshot is read inside the same transaction, before the commit.
    if (change) change->after = ReadClassRows(t, keys);
    t.commit();
}
