#include "line_amount_schema.h"

#include "transaction.h"
#include "shell/sheet_totals.h"
#include "shell/row_amount.h"
#include "shell/text_rules.h"

#include <QSqlQuery>
#include <QVariant>
#include <map>
#include <optional>

namespace {
struct StoredEstimate {
    QString number;
    qint16 rate = 10;
    std::array<EstimateLine, 24> lines{};
    std::map<qint16, std::optional<Currency>> rowSums;  // by line; nothing when a row overflows
};

QString yen(Currency c) { return FormatAmount(c, AmountPattern::Zero) + QStringLiteral("円"); }
}

void WorkKindLinesFromTheirRows(Transaction &t, const UpgradeContext &context)
{
    std::map<qint32, StoredEstimate> estimates;
    QSqlQuery h = t.exec(QStringLiteral("SELECT MSTID, 見積番号, 消費税率 FROM マスタ"));
    while (h.next()) {
        StoredEstimate &e = estimates[h.value(0).toInt()];
        e.number = h.value(1).toString().trimmed();
        e.rate = qint16(h.value(2).toInt());
    }
    h.finish();
    QSqlQuery l = t.exec(QStringLiteral("SELECT MSTID, 行番号, 種別, 金額, 税区分 FROM 見積内容"));
    while (l.next()) {
        const auto it = estimates.find(l.value(0).toInt());
        const QVariant number = l.value(1);
        if (it == estimates.end() || number.typeId() == QMetaType::QString) continue;
        const qint64 n = number.toLongLong();
        if (n < 1 || n > 23) continue;
        EstimateLine &line = it->second.lines[size_t(n)];
        line.行番号 = qint16(n);
        line.種別 = qint16(l.value(2).toInt());
        line.金額 = Currency::fromRaw(l.value(3).toLongLong());
        line.税区分 = qint16(l.value(4).toInt());
    }
    l.finish();
    // The rows are summed as they are read, one estimate's lines at a time held.
    QSqlQuery r = t.exec(QStringLiteral("SELECT MSTID, 工事種別, 数量, 単価 FROM 入力DATA"));
    while (r.next()) {
        const auto it = estimates.find(r.value(0).toInt());
        const qint64 line = r.value(1).toLongLong();
        if (it == estimates.end() || line < 1 || line > 23) continue;
        std::optional<Currency> &sum = it->second.rowSums.try_emplace(qint16(line), Currency()).first->second;
        if (!sum) continue;
        try {
            *sum += RowAmount(Currency::fromRaw(r.value(2).toLongLong()), Currency::fromRaw(r.value(3).toLongLong()));
        } catch (const CurrencyOverflow &) {
            sum.reset();
        }
    }
    r.finish();

    QStringList changed;
    int unnamed = 0;
    for (auto &[id, e] : estimates) {
        std::array<EstimateLine, 24> after = e.lines;
        bool any = false;
        for (const auto &[line, sum] : e.rowSums) {
            EstimateLine &l = after[size_t(line)];
            if (!sum || l.種別 != 1 || l.金額 == *sum) continue;
            l.金額 = *sum;
            any = true;
            t.exec(QStringLiteral("UPDATE 見積内容 SET 金額 = ? WHERE MSTID = ? AND 行番号 = ?"), {sum->raw(), id, line});
        }
        if (!any) continue;
        try {
            const Currency before = ComputeSheetTotals(e.lines, e.rate).total, now = ComputeSheetTotals(after, e.rate).total;
            if (before == now) continue;
            const QString name = e.number.isEmpty() ? QStringLiteral("（番号なし・No.%1）").arg(id) : e.number;
            if (changed.size() < 20) changed << QStringLiteral("%1：%2 → %3").arg(name, yen(before), yen(now));
            else ++unnamed;
        } catch (const CurrencyOverflow &) {
        }
    }
    if (changed.isEmpty() || !context.notes) return;
    QString note = QStringLiteral("内訳の行の金額の合計と合っていなかった見積の金額を、内訳書のとおりに直しました（合計、税込）：\n") +
                   changed.join(u'\n');
    if (unnamed) note += QStringLiteral("\nほか %1 件").arg(unnamed);
    note += QStringLiteral("\nすでに印刷・出力した書類は、発行書類に出したときのまま残っています。");
    *context.notes << note;
}

void SameObjects(SchemaObjects &) {}
