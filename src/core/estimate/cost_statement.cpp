/*
 * Computes an estimate's cost statement: each work-kind line's amount is split, from its breakdown
 * rows' material price, 歩掛 and trade, into material, labour, worker-days, statutory welfare,
 * safety and 建退共 costs and a remainder, and each trade's labour rate is checked against a share of
 * the design labour rate. Other priced lines join the total as welfare or other costs. The
 * statement then gives notices, table cells and notes; its rates come from settings kept in the
 * estimate header or from the store for the estimate's prefecture and date.
 */
#include "cost_statement.h"

#include "master/prefectures.h"
#include "estimate_search.h"
#include "shell/estimate_state.h"
#include "shell/row_amount.h"
#include "shell/text_rules.h"

#include <QHash>
#include <QRegularExpression>

namespace {
// value × thousandths of a percent, truncated to whole yen.
Currency share(Currency value, qint64 thousandthsOfPercent)
{
    // The product is taken in 128 bits so a large amount times a rate cannot overflow before
    // dividing; 100000 thousandths make 100%, so 1,000,000 yen at 15000 gives 150,000 yen.
    const __int128 raw = __int128(value.raw()) * thousandthsOfPercent / 100000;
    if (raw > std::numeric_limits<qint64>::max() || raw < std::numeric_limits<qint64>::min()) throw CurrencyOverflow();
    return Currency::fromRaw(qint64(raw)).truncated();
}

Currency wholeYen(Currency value) { return Currency::fromYen(value.roundedYen()); }

// Whole yen of an exact product given in units of 1 / `scale` yen, cut toward zero.
Currency yenOf(__int128 product, __int128 scale)
{
    // Cut toward zero; the bound is checked in yen so the conversion to the scaled raw value
    // cannot overflow.
    const __int128 yen = product / scale;
    if (yen > std::numeric_limits<qint64>::max() / Currency::Scale || yen < std::numeric_limits<qint64>::min() / Currency::Scale)
        throw CurrencyOverflow();
    return Currency::fromYen(qint64(yen));
}

constexpr __int128 Scale2 = __int128(Currency::Scale) * Currency::Scale;

void addTrade(std::vector<TradeLabour> &trades, const TradeLabour &t)
{
    // Labour of the same trade at the same rate merges into one entry; the same trade at another
    // rate stays separate.
    for (TradeLabour &known : trades) {
        if (known.職種 != t.職種 || known.労務単価 != t.労務単価) continue;
        known.人工 += t.人工;
        known.労務費 += t.労務費;
        known.below = known.below || t.below;
        return;
    }
    trades.push_back(t);
}

Currency standardOf(const QHash<QString, Currency> &design, const QString &trade, qint32 standardShare)
{
    // standardShare is a percent: a design rate of 20,000 yen at 90 gives a standard of 18,000
    // yen; a trade missing from the table gives zero.
    return design.contains(trade) ? share(design.value(trade), qint64(standardShare) * 1000) : Currency();
}

// The check of one trade at one rate: below when the rate it was priced with is under the standard.
void checkTrade(TradeLabour &t, const QHash<QString, Currency> &design, qint32 standardShare)
{
    t.unknownTrade = !design.contains(t.職種);
    t.基準 = standardOf(design, t.職種, standardShare);
    // Only a trade the table knows, with some worker-days, can be below its standard.
    t.below = !t.unknownTrade && !t.人工.isZero() && t.労務単価 < t.基準;
}

void addInto(WorkKindCost &sum, const WorkKindCost &c)
{
    sum.金額 += c.金額;
    sum.材料費 += c.材料費;
    sum.労務費 += c.労務費;
    sum.人工 += c.人工;
    for (int i = 0; i < InsuranceCount; ++i) sum.保険[size_t(i)] += c.保険[size_t(i)];
    sum.介護対象 += c.介護対象;
    sum.法定福利費 += c.法定福利費;
    sum.安全衛生経費 += c.安全衛生経費;
    sum.建退共掛金 += c.建退共掛金;
    sum.その他 += c.その他;
    sum.区分なし += c.区分なし;
    for (const TradeLabour &t : c.trades) addTrade(sum.trades, t);
    sum.below = sum.below || c.below;
}

WorkKindCost workKindCost(int n, const EstimateLine &line, const BreakdownRows &rows, const WorkKindCostEntry &entry,
                          const CostSettings &settings, const QHash<QString, Currency> &design)
{
    WorkKindCost c;
    c.row = n;
    c.名称 = line.名称;
    c.金額 = wholeYen(line.金額);
    c.作業日数 = entry.作業日数;
    c.準備日数 = entry.準備日数;
    bool anyRow = false;
    for (int i = 1; i <= 39; ++i) {
        const InputLine &r = rows[size_t(i)];
        // Rows without quantity add nothing and do not count as rows.
        if (r.数量.isZero()) continue;
        anyRow = true;
        if (!r.構成) {
            // Rows without a composition count whole as unclassified, with their row number kept
            // for the notices.
            c.区分なし += RowAmount(r.数量, r.単価);
            c.区分なし行 << i;
            continue;
        }
        ComposedRow composed = ComposeRow(i, r);
        c.材料費 += composed.材料費;
        // A row with no 歩掛 adds material only, no trade or labour.
        if (composed.歩掛 != 0) {
            TradeLabour t;
            t.職種 = composed.職種;
            t.労務単価 = composed.労務単価;
            t.人工 = composed.人工;
            t.労務費 = composed.労務費;
            checkTrade(t, design, settings.standardShare);
            composed.below = t.below;
            addTrade(c.trades, t);
            c.労務費 += composed.労務費;
            c.人工 += composed.人工;
            c.below = c.below || t.below;
        }
        c.rows.push_back(std::move(composed));
    }
    // A work kind with no quantified breakdown row is unclassified for its whole amount.
    if (!anyRow) c.区分なし = c.金額;
    // Care insurance is charged on the careShare percent of labour, so 1,000,000 yen of labour at
    // 40 gives a base of 400,000 yen; every other insurance is charged on the whole labour.
    c.介護対象 = share(c.労務費, qint64(settings.careShare) * 1000);
    for (int i = 0; i < InsuranceCount; ++i) {
        const Currency base = Insurance(i) == Insurance::Care ? c.介護対象 : c.労務費;
        c.保険[size_t(i)] = share(base, settings.insuranceRates[size_t(i)]);
        c.法定福利費 += c.保険[size_t(i)];
    }
    // 方式 2 takes a fixed amount from the entry, 1 the entry's own rate on the amount, and any
    // other value the settings' rate.
    c.安全衛生経費 = entry.安全衛生方式 == 2 ? Currency::fromRaw(entry.安全衛生値).truncated()
                                             : share(c.金額, entry.安全衛生方式 == 1 ? entry.安全衛生値 : settings.safetyRate);
    // Likewise for 建退共: a fixed amount, or worker-days times the entry's or the settings' daily
    // amount, truncated to whole yen.
    c.建退共掛金 = entry.建退共方式 == 2 ? Currency::fromRaw(entry.建退共値).truncated()
                                         : (c.人工 * (entry.建退共方式 == 1 ? Currency::fromRaw(entry.建退共値) : settings.kentaikyoDaily))
                                               .truncated();
    // The rest of the amount; it can go negative, which notices() reports.
    c.その他 = c.金額 - c.区分なし - c.材料費 - c.労務費 - c.安全衛生経費 - c.建退共掛金;
    // With welfare added on top it is carried beside the amount, so it is not taken out of it.
    if (!settings.welfareOnTop) c.その他 = c.その他 - c.法定福利費;
    return c;
}
}

ComposedRow ComposeRow(int slot, const InputLine &r)
{
    ComposedRow c;
    c.row = slot;
    c.名称 = r.名称;
    c.形状寸法 = r.形状寸法;
    c.数量書式 = r.数量書式;
    c.数量 = r.数量;
    c.金額 = RowAmount(r.数量, r.単価);
    c.材料単価 = r.材料単価;
    // Material is quantity times material price, computed exactly and cut to whole yen per row.
    c.材料費 = yenOf(__int128(r.数量.raw()) * r.材料単価.raw(), Scale2);
    c.歩掛 = r.歩掛;
    if (r.歩掛 == 0) return c;
    c.職種 = r.職種;
    c.労務単価 = r.労務単価;
    // 数量 (ten-thousandths) × 歩掛 (thousandths) is exact in ten-millionths of a worker-day.
    const __int128 days = __int128(r.数量.raw()) * r.歩掛;
    // Rounded half away from zero to the quantity's precision: quantity 2.5 with 歩掛 0.125 gives
    // 0.3125 worker-days.
    const __int128 roundedDays = (days + (days >= 0 ? 500 : -500)) / 1000;
    if (roundedDays > std::numeric_limits<qint64>::max() || roundedDays < std::numeric_limits<qint64>::min()) throw CurrencyOverflow();
    c.人工 = Currency::fromRaw(qint64(roundedDays));
    // Labour uses the unrounded days, so it can differ slightly from 人工 times the rate.
    c.労務費 = yenOf(days * r.労務単価.raw(), Scale2 * 1000);
    return c;
}

QString WorkerDaysText(Currency days)
{
    // Four decimals, with trailing zeros dropped while more than two decimals remain: 1.2500 gives
    // "1.25", 2.0000 gives "2.00", and 0.3125 stays.
    QString text = QString::number(days.toDouble(), 'f', 4);
    while (text.endsWith(u'0') && text.indexOf(u'.') < text.size() - 3) text.chop(1);
    return text;
}

namespace {
// "東京都" or "都道府県の指定なし" as the notices name a design table's place.
QString designPlace(const DesignRates &d)
{
    return d.都道府県 ? PrefectureName(d.都道府県) : QStringLiteral("都道府県の指定なし");
}

// "設計労務単価（東京都・令和８年３月１日から）".
QString designName(const DesignRates &d)
{
    return QStringLiteral("設計労務単価（%1・%2）").arg(designPlace(d), TableDateCaption(d.適用日));
}

Currency welfareLineAmount(const CostStatement &s)
{
    for (const WorkKindCost &c : s.lines)
        if (c.row == s.welfareLine) return c.法定福利費;
    return {};
}
}

const QString &WelfareLineName()
{
    static const QString name = QStringLiteral("法定福利費");
    return name;
}

// addInto ors each line's below into the total, so this is true when any trade of any work kind is
// below its standard.
bool CostStatement::anyBelow() const { return total.below; }

int CostStatement::unclassifiedRows() const
{
    int n = 0;
    for (const WorkKindCost &c : lines) n += int(c.区分なし行.size());
    return n;
}

QStringList CostStatement::notices() const
{
    QStringList out = rateNotices;
    // No table date and no prefecture means none was chosen; a prefecture without a date means its
    // table is missing.
    if (design.適用日.isEmpty() && design.都道府県 == 0)
        out << QStringLiteral("工事の都道府県が選ばれていないため、労務費を設計労務単価と比べられません。工事概要で都道府県を選んでください。");
    else if (design.適用日.isEmpty())
        out << QStringLiteral("%1の設計労務単価の表がないため、労務費を基準と比べられません。"
                              "労務単価・材料費等の設定で国土交通省の表を読み込んでください。")
                   .arg(designPlace(design));
    for (const WorkKindCost &c : lines) {
        // Only work kinds get these notices; other lines have no breakdown.
        if (!c.workKind) continue;
        const QString item = QStringLiteral("項目 %1「%2」").arg(c.row).arg(c.名称.trimmed());
        if (!c.区分なし行.isEmpty()) {
            QStringList rows;
            for (int r : c.区分なし行) rows << QString::number(r);
            out << item + QStringLiteral("：内訳の行 %1 に単価の内訳（材料単価・歩掛・職種）がありません（区分なし %2 行）。")
                              .arg(rows.join(QStringLiteral("、")))
                              .arg(c.区分なし行.size());
        } else if (c.区分なし.raw() != 0) {
            out << item + QStringLiteral("：内訳の行がなく、金額の全体が区分なしです。");
        }
        QStringList namedUnknown;
        for (const TradeLabour &t : c.trades) {
            // Each unknown trade is named once per work kind, though it may appear at several
            // rates.
            if (t.unknownTrade && !namedUnknown.contains(t.職種)) {
                namedUnknown << t.職種;
                out << item + QStringLiteral("：%1に職種「%2」の設計労務単価がないため、労務費の基準と比べられません。")
                                  .arg(designName(design), t.職種);
            }
            if (t.below)
                out << item + QStringLiteral("：%1の労務費が１人工あたり %2 円で、基準の %3 円（設計労務単価の %4％）を下回っています。"
                                             "基準を著しく下回る労務費の見積は建設業法に反するおそれがあります。")
                                  .arg(t.職種, FormatAmount(t.労務単価, AmountPattern::Zero), FormatAmount(t.基準, AmountPattern::Zero))
                                  .arg(standardShare);
        }
        if (c.その他 < Currency())
            out << item + QStringLiteral("：その他の経費がマイナスです（材料費・労務費などが金額を超えています）。");
    }
    // With welfare on top, the estimate should carry the computed welfare as its own line: a
    // notice comes when it has none, or when that line differs from the work kinds' total.
    if (welfareOnTop && !welfareLine && !welfareComputed.isZero())
        out << QStringLiteral("法定福利費 %1 円を見積に計上していません（「法定福利費を見積に計上」で行を作れます）。")
                   .arg(FormatAmount(welfareComputed, AmountPattern::Zero));
    else if (welfareOnTop && welfareLine && total.法定福利費 != welfareComputed)
        out << QStringLiteral("見積の「法定福利費」の行（%1 円）が、労務費から計算した %2 円と違います。")
                   .arg(FormatAmount(total.法定福利費, AmountPattern::Zero), FormatAmount(welfareComputed, AmountPattern::Zero));
    return out;
}

CostStatement ComputeCostStatement(const std::array<EstimateLine, 24> &lines, const std::array<BreakdownRows, 24> &breakdowns,
                                   const std::array<WorkKindCostEntry, 24> &entries, const CostSettings &settings,
                                   const DesignRates &rates)
{
    QHash<QString, Currency> design;
    for (auto it = rates.単価.cbegin(); it != rates.単価.cend(); ++it) design.insert(it.key(), it.value());
    CostStatement s;
    s.welfareOnTop = settings.welfareOnTop;
    s.standardShare = settings.standardShare;
    s.careShare = settings.careShare;
    s.ratesFrom = settings.ratesFrom;
    s.design = rates;
    s.total.名称 = QStringLiteral("合計");
    for (int n = 1; n <= 23; ++n) {
        const EstimateLine &line = lines[size_t(n)];
        // Lines of 種別 0 and 3 are left out of the statement.
        if (line.種別 == 0 || line.種別 == 3) continue;
        WorkKindCost c;
        if (line.種別 == 1) {
            // A work kind's breakdown is found by its 行番号 when that is 1 to 23, else by the line's
            // own position.
            const int key = line.行番号 >= 1 && line.行番号 <= 23 ? line.行番号 : n;
            c = workKindCost(n, line, breakdowns[size_t(key)], entries[size_t(n)], settings, design);
        } else {
            // Other lines count only with an amount; the first one named 法定福利費 becomes the welfare
            // line, and later ones are still counted as welfare.
            if (line.金額.isZero()) continue;
            c.row = n;
            c.名称 = line.名称;
            c.workKind = false;
            c.金額 = wholeYen(line.金額);
            if (line.名称.trimmed() == WelfareLineName()) {
                c.法定福利費 = c.金額;
                if (!s.welfareLine) s.welfareLine = n;
            } else {
                c.その他 = c.金額;
            }
        }
        addInto(s.total, c);
        s.lines.push_back(std::move(c));
    }
    // welfareComputed sums the work kinds only, for comparison with the welfare line.
    for (const WorkKindCost &c : s.lines)
        if (c.workKind) s.welfareComputed += c.法定福利費;
    // Added on top, the work kinds' welfare is beside their amounts, and the estimate carries it
    // as its own line: the total counts that line once.
    if (s.welfareOnTop && s.welfareLine) s.total.法定福利費 = welfareLineAmount(s);
    return s;
}

QString RateText(qint32 thousandthsOfPercent) { return BukakeText(thousandthsOfPercent); }

bool ParseRate(const QString &text, qint32 &thousandthsOfPercent)
{
    // Up to three digits before the point and three after: "15.5" and "100.125" pass, "1000" and
    // "1.2345" are refused before ParseBukake reads them.
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,3}(\\.\\d{0,3})?$"));
    if (!pattern.match(text.trimmed()).hasMatch()) return false;
    return ParseBukake(text, thousandthsOfPercent);
}

RowsSummary SummariseRows(const BreakdownRows &rows)
{
    RowsSummary s;
    Currency composed;
    for (int i = 1; i <= 39; ++i) {
        const InputLine &r = rows[size_t(i)];
        if (r.数量.isZero()) continue;
        if (!r.構成) {
            s.unclassified += RowAmount(r.数量, r.単価);
            ++s.unclassifiedRows;
            continue;
        }
        s.anyComposed = true;
        const ComposedRow c = ComposeRow(i, r);
        composed += c.金額;
        s.material += c.材料費;
        s.labour += c.労務費;
        s.days += c.人工;
    }
    // The rest comes from composed rows only, their amount less material and labour; unclassified
    // amounts stay apart.
    s.rest = composed - s.material - s.labour;
    return s;
}

QString RowsSummaryText(const RowsSummary &s)
{
    // Empty when the breakdown has no quantified rows; a plain message when every such row is
    // unclassified.
    if (!s.anyComposed) return s.unclassifiedRows ? QStringLiteral("単価の内訳のある行がありません") : QString();
    QString text = QStringLiteral("材料 %1　労務 %2（%3人工）　経費 %4")
                       .arg(FormatAmount(s.material, AmountPattern::Zero), FormatAmount(s.labour, AmountPattern::Zero),
                            QString::number(s.days.toDouble(), 'f', 2), FormatAmount(s.rest, AmountPattern::Zero));
    if (s.unclassifiedRows)
        text += QStringLiteral("　区分なし %1（%2行）").arg(FormatAmount(s.unclassified, AmountPattern::Zero)).arg(s.unclassifiedRows);
    return text;
}

namespace {
QString figure(Currency v) { return FormatAmount(v, AmountPattern::Zero); }
}

QStringList CostStatementHeadings()
{
    return {QStringLiteral("工種"),     QStringLiteral("金額（税抜）"),     QStringLiteral("材料費"),   QStringLiteral("労務費"),
            QStringLiteral("人工"),     QStringLiteral("法定福利費"), QStringLiteral("安全衛生経費"), QStringLiteral("建退共掛金"),
            QStringLiteral("その他"),   QStringLiteral("区分なし"), QStringLiteral("作業日数"), QStringLiteral("準備日数")};
}

QStringList CostStatementNotes(const CostStatement &s)
{
    QStringList notes{
        QStringLiteral("・金額はすべて税抜です。材料費・労務費は行ごとに円未満を切り捨てた計、その他経費は残りです。"),
        QStringLiteral("・労務費は 数量×歩掛×労務単価、人工は 数量×歩掛 の計です。法定福利費は保険ごとに切り捨てています。"),
        QStringLiteral("・区分なしは、単価の内訳（材料単価・歩掛・職種）のない行の金額です。"),
        s.design.適用日.isEmpty() ? QStringLiteral("・設計労務単価の表がないため、労務費を基準と比べていません。")
                                : QStringLiteral("・▲ 労務単価が基準（%1の%2％）を下回っています。").arg(designName(s.design)).arg(s.standardShare),
        QStringLiteral("・介護保険は、労務費のうち40〜64歳の労働者の分（%1％）に掛けています。").arg(s.careShare)};
    if (s.welfareOnTop) notes << QStringLiteral("・※ 法定福利費は金額に含まず、見積書に別に計上しています。");
    return notes;
}

QStringList CostStatementCells(const WorkKindCost &c, bool welfareOnTop)
{
    // ▲ marks a work kind with a trade below standard; ※ marks a work kind's welfare when it is
    // carried on top rather than in the amount.
    QStringList cells{c.名称, figure(c.金額), figure(c.材料費), figure(c.労務費) + (c.below ? QStringLiteral("▲") : QString()),
                      c.人工.isZero() ? QString() : WorkerDaysText(c.人工),
                      figure(c.法定福利費) + (welfareOnTop && c.workKind && !c.法定福利費.isZero() ? QStringLiteral("※") : QString()),
                      figure(c.安全衛生経費), figure(c.建退共掛金), figure(c.その他), figure(c.区分なし),
                      c.作業日数 ? QString::number(c.作業日数) : QString(), c.準備日数 ? QString::number(c.準備日数) : QString()};
    return cells;
}


QDate EstimateRatesDate(const EstimateHeader &header)
{
    const QDate date = EstimateDate(header.日付);
    // An estimate without a valid date takes today's rates.
    return date.isValid() ? date : QDate::currentDate();
}

StatementRates EstimateStatementRates(Store &store, const EstimateHeader &header)
{
    StatementRates own;
    bool designKept = false;
    // Rates kept in the header come first: with their design table they are used whole; with
    // settings only, those settings replace the store's while the design table is read for the
    // estimate's prefecture and date. Text that does not parse is ignored.
    const bool kept = !header.材料費等設定.isEmpty() && ParseStatementRatesText(header.材料費等設定, own, designKept);
    if (kept && designKept) return own;
    StatementRates now = ReadStatementRatesAt(store, header.都道府県, EstimateRatesDate(header));
    if (kept) now.settings = own.settings;
    return now;
}

QStringList StatementRatesNotices(const StatementRates &rates, const QDate &date)
{
    QStringList out;
    const int year = FiscalYear(date);
    // Settings without a 料率 table date mean defaults; a table from an earlier fiscal year and
    // dated before March 1 of the estimate's year gets a notice.
    if (rates.settings.ratesFrom.isEmpty())
        out << QStringLiteral("保険料率などの表（料率）がないため、既定の率で計算しています。");
    else if (FiscalYear(TableDate(rates.settings.ratesFrom)) < year && TableDate(rates.settings.ratesFrom) < QDate(year, 3, 1))
        out << QStringLiteral("見積の日付の年度の保険料率などの表がないため、%1の表を使っています。").arg(TableDateCaption(rates.settings.ratesFrom));
    // A design table dated before February 1 of the estimate's fiscal year gets a notice naming
    // the table used.
    if (!rates.design.適用日.isEmpty() && TableDate(rates.design.適用日) < QDate(year, 2, 1))
        out << QStringLiteral("見積の日付の年度の設計労務単価（%1）がないため、%2の表と比べています。")
                   .arg(designPlace(rates.design), TableDateCaption(rates.design.適用日));
    return out;
}

CostStatement ComputeEstimateStatement(Store &store, const EstimateState &state)
{
    const StatementRates rates = EstimateStatementRates(store, state.HeaderRecord);
    CostStatement s = ComputeCostStatement(state.LineTable, state.StoredBreakdowns, state.WorkKindCosts, rates.settings, rates.design);
    // The notices use the same date the rates were chosen for.
    s.rateNotices = StatementRatesNotices(rates, EstimateRatesDate(state.HeaderRecord));
    return s;
}
