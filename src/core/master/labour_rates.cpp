#include "labour_rates.h"

#include "store/database.h"
#include "store/engine.h"
#include "store/transaction.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace {
// The rows of 材料費等設定 by ID.
enum SettingId { HealthId = 1, WelfareOnTopId = 6, SafetyId = 7, KentaikyoId = 8, ShareId = 9 };
}

const QString &InsuranceName(Insurance insurance)
{
    static const QString names[InsuranceCount] = {QStringLiteral("健康保険"), QStringLiteral("介護保険"),
                                                  QStringLiteral("厚生年金"), QStringLiteral("子ども・子育て拠出金"),
                                                  QStringLiteral("雇用保険")};
    return names[int(insurance)];
}

namespace {
std::vector<LabourRate> ratesFrom(QSqlQuery &q)
{
    std::vector<LabourRate> rates;
    while (q.next())
        rates.push_back({qint16(q.value(0).toInt()), q.value(1).toString(), Currency::fromRaw(q.value(2).toLongLong()),
                         Currency::fromRaw(q.value(3).toLongLong())});
    return rates;
}
const QString RatesQuery = QStringLiteral("SELECT ID, 職種, 単価, 設計単価 FROM 労務単価 ORDER BY ID");

CostSettings settingsFrom(QSqlQuery &q)
{
    CostSettings s;
    while (q.next()) {
        const int id = q.value(0).toInt();
        const qint64 v = q.value(1).toLongLong();
        if (id >= HealthId && id < HealthId + InsuranceCount) s.insuranceRates[size_t(id - HealthId)] = qint32(v);
        else if (id == WelfareOnTopId) s.welfareOnTop = v != 0;
        else if (id == SafetyId) s.safetyRate = qint32(v);
        else if (id == KentaikyoId) s.kentaikyoDaily = Currency::fromYen(v);
        else if (id == ShareId) s.standardShare = qint32(v);
    }
    return s;
}
const QString SettingsQuery = QStringLiteral("SELECT ID, 数値 FROM 材料費等設定");

void checkRates(const QString &op, const std::vector<LabourRate> &rates)
{
    QSet<QString> names;
    for (const LabourRate &r : rates) {
        const QString name = r.職種.trimmed();
        if (name.isEmpty()) throw StoreError(op, QStringLiteral("職種の名前がない行があります。"));
        if (names.contains(name)) throw StoreError(op, QStringLiteral("職種「%1」が二つあります。").arg(name));
        if (r.単価 < Currency() || r.設計単価 < Currency())
            throw StoreError(op, QStringLiteral("職種「%1」の単価がマイナスです。").arg(name));
        names.insert(name);
    }
}

void writeRates(Transaction &t, const std::vector<LabourRate> &rates)
{
    t.exec(QStringLiteral("DELETE FROM 労務単価"));
    int id = 0;
    for (const LabourRate &r : rates)
        t.exec(QStringLiteral("INSERT INTO 労務単価 (ID, 職種, 単価, 設計単価) VALUES (?, ?, ?, ?)"),
               {++id, r.職種.trimmed(), r.単価.raw(), r.設計単価.raw()});
}

void writeSettings(Transaction &t, const CostSettings &s)
{
    auto set = [&t](int id, qint64 value) {
        t.exec(QStringLiteral("UPDATE 材料費等設定 SET 数値 = ? WHERE ID = ?"), {value, id});
    };
    for (int i = 0; i < InsuranceCount; ++i) set(HealthId + i, s.insuranceRates[size_t(i)]);
    set(WelfareOnTopId, s.welfareOnTop ? 1 : 0);
    set(SafetyId, s.safetyRate);
    set(KentaikyoId, s.kentaikyoDaily.roundedYen());
    set(ShareId, s.standardShare);
}
}  // namespace

std::vector<LabourRate> ReadLabourRates(Store &store)
{
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("労務単価の読み込み"), RatesQuery);
    return ratesFrom(q);
}

void SaveLabourRates(Store &store, const std::vector<LabourRate> &rates)
{
    const QString op = QStringLiteral("労務単価の保存");
    checkRates(op, rates);
    Transaction t(store.PriceMasterDb(), op);
    writeRates(t, rates);
    t.commit();
}

CostSettings ReadCostSettings(Store &store)
{
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("材料費等の設定の読み込み"), SettingsQuery);
    return settingsFrom(q);
}

QString CostSettingsText(const CostSettings &s)
{
    QStringList parts{QStringLiteral("1")};
    for (const qint32 rate : s.insuranceRates) parts << QString::number(rate);
    parts << QString::number(s.welfareOnTop ? 1 : 0) << QString::number(s.safetyRate) << QString::number(s.kentaikyoDaily.raw())
          << QString::number(s.standardShare);
    return parts.join(u';');
}

bool ParseCostSettingsText(const QString &text, CostSettings &settings)
{
    const QStringList parts = text.split(u';');
    if (parts.size() != 2 + InsuranceCount + 3 || parts[0] != QStringLiteral("1")) return false;
    std::array<qint64, 2 + InsuranceCount + 2> n{};
    for (size_t i = 0; i < n.size(); ++i) {
        bool ok = false;
        n[i] = parts[qsizetype(i) + 1].toLongLong(&ok);
        if (!ok || n[i] < 0) return false;
    }
    CostSettings s;
    for (int i = 0; i < InsuranceCount; ++i) {
        if (n[size_t(i)] > 100000) return false;
        s.insuranceRates[size_t(i)] = qint32(n[size_t(i)]);
    }
    const qint64 onTop = n[InsuranceCount], safety = n[InsuranceCount + 1], daily = n[InsuranceCount + 2],
                 share = n[InsuranceCount + 3];
    if (onTop > 1 || safety > 100000 || daily > 100000LL * Currency::Scale || share > 1000) return false;
    s.welfareOnTop = onTop == 1;
    s.safetyRate = qint32(safety);
    s.kentaikyoDaily = Currency::fromRaw(daily);
    s.standardShare = qint32(share);
    settings = s;
    return true;
}

CostSettings EstimateCostSettings(Store &store, const EstimateHeader &header)
{
    CostSettings own;
    if (!header.材料費等設定.isEmpty() && ParseCostSettingsText(header.材料費等設定, own)) return own;
    return ReadCostSettings(store);
}

void SaveCostSettings(Store &store, const CostSettings &s)
{
    Transaction t(store.PriceMasterDb(), QStringLiteral("材料費等の設定の保存"));
    writeSettings(t, s);
    t.commit();
}

CostTables ReadCostTables(Store &store) { return {ReadLabourRates(store), ReadCostSettings(store)}; }

void SaveCostTables(Store &store, const CostTables &read, const CostTables &wanted)
{
    const QString op = QStringLiteral("労務単価・材料費等の設定の保存");
    checkRates(op, wanted.rates);
    Transaction t(store.PriceMasterDb(), op);
    // The tables have no count of changes of their own: what they hold now, read under the lock
    // that keeps other writers out until the commit, is compared with what was shown.
    LockForAllocation(t, {QStringLiteral("労務単価"), QStringLiteral("材料費等設定")});
    CostTables now;
    {
        QSqlQuery q = t.exec(RatesQuery);
        now.rates = ratesFrom(q);
    }
    {
        QSqlQuery q = t.exec(SettingsQuery);
        now.settings = settingsFrom(q);
    }
    if (!(now == read)) throw RowChangedElsewhere(op, QStringLiteral("労務単価・材料費等の設定"), false);
    writeRates(t, wanted.rates);
    writeSettings(t, wanted.settings);
    t.commit();
}
