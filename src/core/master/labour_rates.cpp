/*
 * Looks up the dated cost tables at a date and turns an estimate's kept rates into text and back.
 * Table dates are held as yyyy-MM-dd text, so comparing them as text orders them by date. inForce
 * and designAt use that to pick the version in force, and statementAt joins the rates in force
 * with the undated policy through SettingsOf. StatementRatesText writes the JSON form;
 * ParseStatementRatesText also reads the older semicolon form and reports whether design rates
 * came with it. MissingYearTables uses FiscalYear and the era captions to word what a fiscal year
 * still lacks.
 */
#include "labour_rates.h"

#include "prefectures.h"
#include "shell/text_rules.h"
#include "store/database.h"
#include "store/engine.h"
#include "store/transaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// Walks every version and keeps the last one dated on or before `date`, so the vector must be in
// ascending 適用日 order. Example: with versions 2025-04-01 and 2026-04-01, a date of 2026-03-31
// gives the first. A date of 2024-01-01 matches none, so the front stays.
template <class T> const T *inForce(const std::vector<T> &versions, const QString &date)
{
    if (versions.empty()) return nullptr;
    const T *found = &versions.front();
    for (const T &v : versions)
        if (v.適用日 <= date) found = &v;
    return found;
}

// Keeps MakeEraDate's display text minus its last nine characters, then appends the era year,
// month and day in full-width digits followed by 年, 月 and 日.
QString eraText(const QDate &date)
{
    const EraDate e = MakeEraDate(date);
    const QString era = e.display.left(e.display.size() - 9);
    return era + ToFullWidthDigits(QString::number(e.YY.toInt())) + u'年' + ToFullWidthDigits(QString::number(date.month())) + u'月'
           + ToFullWidthDigits(QString::number(date.day())) + u'日';
}

// Captions April 1 of the fiscal year and cuts the text just after 年, so only the year is left.
QString eraYear(int fiscalYear)
{
    const QString date = eraText(QDate(fiscalYear, 4, 1));
    return date.left(date.indexOf(u'年') + 1);
}
}  // namespace

const QString &InsuranceName(Insurance insurance)
{
    // Indexed by the enum's value, so this order must stay that of Insurance and the count must
    // stay InsuranceCount.
    static const QString names[InsuranceCount] = {QStringLiteral("健康保険"), QStringLiteral("介護保険"),
                                                  QStringLiteral("厚生年金"), QStringLiteral("子ども・子育て拠出金"),
                                                  QStringLiteral("雇用保険"), QStringLiteral("子ども・子育て支援金")};
    return names[int(insurance)];
}

QString TableDateText(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }
QDate TableDate(const QString &text) { return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")); }

QString TableDateCaption(const QString &date)
{
    const QDate d = TableDate(date);
    // An empty or unreadable date gives an invalid QDate, and so the caption saying there is no
    // table.
    return d.isValid() ? eraText(d) + QStringLiteral("から") : QStringLiteral("（表がありません）");
}

// Copies the dated rates together with the policy's way of working; the policy's prefecture is not
// part of the result.
CostSettings SettingsOf(const CostRates &rates, const CostPolicy &policy)
{
    CostSettings s;
    s.insuranceRates = rates.insuranceRates;
    s.safetyRate = rates.safetyRate;
    s.kentaikyoDaily = rates.kentaikyoDaily;
    s.ratesFrom = rates.適用日;
    s.welfareOnTop = policy.welfareOnTop;
    s.standardShare = policy.standardShare;
    s.careShare = policy.careShare;
    return s;
}

const LabourRates *CostTables::labourAt(const QDate &date) const { return inForce(labour, TableDateText(date)); }
const CostRates *CostTables::ratesAt(const QDate &date) const { return inForce(rates, TableDateText(date)); }

DesignRates CostTables::designAt(qint16 prefecture, const QDate &date) const
{
    const QString when = TableDateText(date);
    QString latest, earliest;
    // Works in two passes. The first looks only at this prefecture's rows and finds the latest
    // date on or before `when` and the earliest date overall; the second gathers every trade of
    // the chosen date. An empty `latest` sorts below any date text, so the first qualifying row
    // replaces it. Example: with tables of 2025-03-01 and 2026-03-01 and a date of 2025-01-10,
    // none qualifies, so the earliest, 2025-03-01, is taken.
    for (const DesignRate &d : design) {
        if (d.都道府県 != prefecture) continue;
        if (d.適用日 <= when && d.適用日 > latest) latest = d.適用日;
        if (earliest.isEmpty() || d.適用日 < earliest) earliest = d.適用日;
    }
    // A prefecture with no rows leaves the chosen date empty, so the result has an empty 適用日 and
    // no rates.
    const QString chosen = latest.isEmpty() ? earliest : latest;
    DesignRates out;
    out.都道府県 = prefecture;
    out.適用日 = chosen;
    for (const DesignRate &d : design)
        if (d.都道府県 == prefecture && d.適用日 == chosen) out.単価.insert(d.職種, d.単価);
    return out;
}

StatementRates CostTables::statementAt(qint16 prefecture, const QDate &date) const
{
    StatementRates s;
    const CostRates *r = ratesAt(date);
    // With no rate table, the CostRates defaults are used and ratesFrom is left empty, which shows
    // that no table was taken.
    s.settings = SettingsOf(r ? *r : CostRates(), policy);
    if (!r) s.settings.ratesFrom.clear();
    s.design = designAt(prefecture, date);
    return s;
}

QStringList CostTables::designDates(int prefecture) const
{
    QStringList dates;
    for (const DesignRate &d : design)
        if ((prefecture < 0 || d.都道府県 == prefecture) && !dates.contains(d.適用日)) dates << d.適用日;
    std::sort(dates.begin(), dates.end());
    return dates;
}


QString StatementRatesText(const StatementRates &r)
{
    const CostSettings &s = r.settings;
    QJsonArray insurance;
    for (const qint32 rate : s.insuranceRates) insurance.append(rate);
    QJsonObject rates{{QStringLiteral("適用日"), s.ratesFrom},
                      {QStringLiteral("率"), insurance},
                      {QStringLiteral("介護割合"), s.careShare},
                      {QStringLiteral("別計上"), s.welfareOnTop},
                      {QStringLiteral("安全衛生"), s.safetyRate},
                      {QStringLiteral("建退共"), s.kentaikyoDaily.raw()},
                      {QStringLiteral("基準"), s.standardShare}};
    QJsonObject design{{QStringLiteral("適用日"), r.design.適用日}, {QStringLiteral("都道府県"), r.design.都道府県}};
    QJsonObject byTrade;
    for (auto it = r.design.単価.cbegin(); it != r.design.単価.cend(); ++it) byTrade.insert(it.key(), it.value().raw());
    design.insert(QStringLiteral("単価"), byTrade);
    // The 版 value 2 is what ParseStatementRatesText checks for this form. Money is written as its
    // raw Currency integer, which the parser takes back with Currency::fromRaw.
    const QJsonObject all{{QStringLiteral("版"), 2}, {QStringLiteral("料率"), rates}, {QStringLiteral("設計"), design}};
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

namespace {
// Reads the first form: ten fields split by ';', the first being "1", then nine non-negative
// integers. In order these are five insurance rates (each at most 100000), welfareOnTop as 0 or 1,
// the safety rate, the 建退共 raw amount and the standard share (at most 1000). Any other shape
// returns false and leaves `settings` untouched.
bool parseFirstForm(const QString &text, CostSettings &settings)
{
    const QStringList parts = text.split(u';');
    if (parts.size() != 10 || parts[0] != QStringLiteral("1")) return false;
    std::array<qint64, 9> n{};
    for (size_t i = 0; i < n.size(); ++i) {
        bool ok = false;
        n[i] = parts[qsizetype(i) + 1].toLongLong(&ok);
        if (!ok || n[i] < 0) return false;
    }
    CostSettings s;
    for (int i = 0; i < 5; ++i) {
        if (n[size_t(i)] > 100000) return false;
        s.insuranceRates[size_t(i)] = qint32(n[size_t(i)]);
    }
    // The first five fields fill Health through Employment; this form has no field for 子ども・子育て支援金,
    // so its rate is zero.
    s.insuranceRates[size_t(Insurance::Support)] = 0;
    if (n[5] > 1 || n[6] > 100000 || n[7] > 100000LL * Currency::Scale || n[8] > 1000) return false;
    s.welfareOnTop = n[5] == 1;
    s.safetyRate = qint32(n[6]);
    s.kentaikyoDaily = Currency::fromRaw(n[7]);
    s.standardShare = qint32(n[8]);
    // As the statement was then worked: 介護保険 on all of the labour.
    s.careShare = 100;
    settings = s;
    return true;
}

bool whole(const QJsonValue &v, qint64 low, qint64 high, qint64 &out)
{
    // JSON numbers arrive as doubles. A value passes only if it is a number with no fraction that
    // lies within [low, high]: 12.5, -1 or a string all fail.
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    if (d != std::floor(d) || d < double(low) || d > double(high)) return false;
    out = qint64(d);
    return true;
}
}

// The first form is tried before JSON, and a match writes only rates.settings, leaving
// rates.design as the caller had it. For JSON, everything is built in `r` and copied out only
// after every check has passed, so a false result leaves `rates` and `designKept` as they were.
bool ParseStatementRatesText(const QString &text, StatementRates &rates, bool &designKept)
{
    StatementRates r;
    if (parseFirstForm(text, r.settings)) {
        rates.settings = r.settings;
        designKept = false;
        return true;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject all = doc.object();
    if (all.value(QStringLiteral("版")).toInt() != 2) return false;
    // A missing 料率 or 設計 object reads as empty, so the checks below fail on it instead of taking
    // defaults.
    const QJsonObject s = all.value(QStringLiteral("料率")).toObject();
    const QJsonArray insurance = s.value(QStringLiteral("率")).toArray();
    // Exactly one rate is needed for each Insurance, in the enum's order.
    if (insurance.size() != InsuranceCount) return false;
    qint64 v = 0;
    for (int i = 0; i < InsuranceCount; ++i) {
        if (!whole(insurance[i], 0, 100000, v)) return false;
        r.settings.insuranceRates[size_t(i)] = qint32(v);
    }
    if (!whole(s.value(QStringLiteral("介護割合")), 0, 100, v)) return false;
    r.settings.careShare = qint32(v);
    if (!s.value(QStringLiteral("別計上")).isBool()) return false;
    r.settings.welfareOnTop = s.value(QStringLiteral("別計上")).toBool();
    if (!whole(s.value(QStringLiteral("安全衛生")), 0, 100000, v)) return false;
    r.settings.safetyRate = qint32(v);
    if (!whole(s.value(QStringLiteral("建退共")), 0, 100000LL * Currency::Scale, v)) return false;
    r.settings.kentaikyoDaily = Currency::fromRaw(v);
    if (!whole(s.value(QStringLiteral("基準")), 0, 1000, v)) return false;
    r.settings.standardShare = qint32(v);
    // Both 適用日 texts are taken as they stand, with no check of their form.
    r.settings.ratesFrom = s.value(QStringLiteral("適用日")).toString();
    const QJsonObject d = all.value(QStringLiteral("設計")).toObject();
    r.design.適用日 = d.value(QStringLiteral("適用日")).toString();
    if (!whole(d.value(QStringLiteral("都道府県")), 0, PrefectureCount, v)) return false;
    r.design.都道府県 = qint16(v);
    const QJsonObject byTrade = d.value(QStringLiteral("単価")).toObject();
    for (auto it = byTrade.constBegin(); it != byTrade.constEnd(); ++it) {
        if (!whole(it.value(), 0, 10000000LL * Currency::Scale, v)) return false;
        r.design.単価.insert(it.key(), Currency::fromRaw(v));
    }
    rates = r;
    designKept = true;
    return true;
}

// April to December belong to the calendar year itself, and January to March to the year before:
// 2027-03-15 gives 2026.
int FiscalYear(const QDate &date) { return date.month() >= 4 ? date.year() : date.year() - 1; }

QStringList MissingYearTables(const CostTables &tables, qint16 prefecture, const QDate &today)
{
    // Example: a `today` of 2026-05-10 gives fiscal year 2026. Rates then count only when dated
    // 2026-03-01 or later, and design rates only when dated 2026-02-01 or later.
    const int year = FiscalYear(today);
    QStringList missing;
    const QString ratesFrom = TableDateText(QDate(year, 3, 1));
    if (std::none_of(tables.rates.begin(), tables.rates.end(), [&](const CostRates &r) { return r.適用日 >= ratesFrom; }))
        missing << QStringLiteral("%1度の保険料率などの表（料率）がありません。公表された率で新しい適用日の表を作ってください。").arg(eraYear(year));
    const QString designFrom = TableDateText(QDate(year, 2, 1));
    const bool design = std::any_of(tables.design.begin(), tables.design.end(), [&](const DesignRate &d) {
        // A prefecture of 0 accepts a design table of any prefecture.
        return d.適用日 >= designFrom && (prefecture == 0 || d.都道府県 == prefecture);
    });
    if (!design)
        missing << QStringLiteral("%1度の設計労務単価（%2）がありません。国土交通省の表を読み込んでください。")
                       .arg(eraYear(year), prefecture ? PrefectureName(prefecture) : QStringLiteral("都道府県を問わず"));
    return missing;
}
