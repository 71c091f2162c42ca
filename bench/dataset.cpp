/*
 * Builds large SQLite data sets for benchmarks. It creates the master and estimate files from the
 * SQL resource scripts, fills the master with classified items, then fills the estimate file with
 * estimates whose breakdowns draw only on the items that survive. Optionally it deletes evenly
 * spread blocks of what it wrote, which leaves free pages behind. CachedLargeDataSet keys a folder
 * by a hash of the scripts, the versions and the options, builds the set elsewhere and renames it
 * in, and marks it with a "complete" file holding the last MSTID. CopyDataSet gives each benchmark
 * its own working pair of files, and DataSetFigures reduces each table to counts and column totals
 * so two sets can be compared.
 */
#include "dataset.h"

#include "shell/currency.h"
#include "shell/text_rules.h"
#include "store/database.h"
#include "store/store_error.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <vector>

namespace {
// Bump when the generated contents change, so cached data sets are made afresh.
constexpr int GeneratorVersion = 1;

// Scripts run in this order to make the master file; their bytes also go into the cache key, so
// editing any of them makes a new set.
const QStringList MasterSql = {QStringLiteral(":/sql/master_schema.sql"), QStringLiteral(":/sql/master_rows.sql"),
                               QStringLiteral(":/sql/master_layout.sql")};
const QStringList EstimateSql = {QStringLiteral(":/sql/estimate_schema.sql")};

// Every failure here becomes a std::runtime_error, including store errors, so a benchmark sees a
// single kind of exception.
[[noreturn]] void fail(const QString &what) { throw std::runtime_error(what.toStdString()); }

// One QSQLITE connection per object, named with a fresh UUID so that the master and estimate
// connections, or those of concurrent builders, never share a name.
class Connection {
public:
    explicit Connection(const QString &path)
        : mName(QStringLiteral("corvassa-dataset-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mName);
        db.setDatabaseName(path);
        if (!db.open()) fail(path + QStringLiteral(": ") + db.lastError().text());
        // The set is thrown away if the run dies half-way, so no journal and no syncing while writing.
        run(QStringLiteral("PRAGMA journal_mode=OFF"));
        run(QStringLiteral("PRAGMA synchronous=OFF"));
    }
    ~Connection()
    {
        {
            // The handle is scoped so that no QSqlDatabase copy is still alive when removeDatabase
            // runs.
            QSqlDatabase db = QSqlDatabase::database(mName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(mName);
    }
    // The false argument looks the connection up without opening it again.
    QSqlDatabase db() const { return QSqlDatabase::database(mName, false); }
    void run(const QString &sql)
    {
        QSqlQuery q(db());
        if (!q.exec(sql)) fail(sql + QStringLiteral(": ") + q.lastError().text());
    }
    QSqlQuery prepare(const QString &sql)
    {
        QSqlQuery q(db());
        if (!q.prepare(sql)) fail(sql + QStringLiteral(": ") + q.lastError().text());
        return q;
    }

private:
    QString mName;
};

// Binds the values positionally, in the order they are given, so they must match the placeholders
// of the prepared statement one for one.
void execBound(QSqlQuery &q, std::initializer_list<QVariant> values)
{
    int i = 0;
    for (const QVariant &v : values) q.bindValue(i++, v);
    if (!q.exec()) fail(q.lastQuery() + QStringLiteral(": ") + q.lastError().text());
}

// Cuts a text to a Shift_JIS byte limit, as the editor's boxes would have.
QString fit(const QString &text, int bytes)
{
    // Drops trailing characters one at a time until the text fits the byte count that
    // ShiftJisLength reports.
    QString t = text;
    while (ShiftJisLength(t) > bytes) t.chop(1);
    return t;
}

// A pattern for the small classes of one middle class; the sizes cycle, and each later pass
// through them is a further round with a suffix and a higher price.
struct ItemTemplate {
    const char16_t *kind;   // 種別, also the middle class name
    const char16_t *unit;
    qint64 basePriceYen;
    std::vector<const char16_t *> sizes;
};

const std::vector<ItemTemplate> &itemTemplates()
{
    static const std::vector<ItemTemplate> t = {
        {u"硬質塩化ビニル管VP", u"m", 380, {u"φ13", u"φ20", u"φ25", u"φ30", u"φ40", u"φ50", u"φ65", u"φ75", u"φ100"}},
        {u"耐衝撃性塩ビ管HIVP", u"m", 520, {u"φ13", u"φ20", u"φ25", u"φ30", u"φ40", u"φ50"}},
        {u"水道用ポリエチレン管", u"m", 450, {u"φ13", u"φ20", u"φ25", u"φ30", u"φ40", u"φ50"}},
        {u"架橋ポリエチレン管", u"m", 600, {u"10A", u"13A", u"16A", u"20A"}},
        {u"塩ビ管VU", u"m", 900, {u"φ50", u"φ65", u"φ75", u"φ100", u"φ125", u"φ150", u"φ200"}},
        {u"HIエルボ", u"個", 240, {u"φ13", u"φ20", u"φ25", u"φ30", u"φ40", u"φ50"}},
        {u"HIチーズ", u"個", 320, {u"φ13", u"φ20", u"φ25", u"φ30", u"φ40", u"φ50"}},
        {u"DV90°大曲りエルボ", u"個", 1100, {u"φ50", u"φ65", u"φ75", u"φ100", u"φ125", u"φ150"}},
        {u"塩ビ小口径桝", u"ヶ所", 14000, {u"φ150", u"φ200", u"φ300"}},
        {u"コンクリート桝", u"ヶ所", 28000, {u"300角", u"350角", u"400角", u"450角", u"500角"}},
        {u"鋳鉄製防護蓋", u"個", 12000, {u"φ150", u"φ200", u"φ300"}},
        {u"洋風便器", u"台", 68000, {u"床排水", u"壁排水", u"リモデル"}},
        {u"洗面化粧台", u"台", 85000, {u"W600", u"W750", u"W900"}},
        {u"混合水栓", u"個", 24000, {u"台付", u"壁付", u"サーモ"}},
        {u"ガス給湯器", u"台", 180000, {u"16号", u"20号", u"24号"}},
        {u"止水栓", u"個", 3200, {u"φ13", u"φ20", u"φ25"}},
        {u"配管工", u"人", 25000, {u"普通作業", u"夜間"}},
        {u"根切り", u"m3", 3800, {u"人力", u"機械"}},
        {u"埋戻し", u"m3", 2600, {u"人力", u"機械", u"砂"}},
        {u"アスファルト舗装復旧", u"m2", 6500, {u"t=50", u"t=100"}},
    };
    return t;
}

const std::vector<const char16_t *> &majorNames()
{
    static const std::vector<const char16_t *> n = {u"給水管材", u"給水継手", u"排水管材", u"排水継手", u"桝・蓋",
                                                    u"衛生器具", u"給湯機器", u"労務", u"土工", u"舗装"};
    return n;
}

struct Item {
    QString name, kind, size, unit;
    Currency price;
};

// A major class therefore holds at most 10 × 50 = 500 items.
constexpr int ItemsPerMiddle = 50;
constexpr int MiddlesPerMajor = 10;

// Which of the units written are deleted again: blocks of `block` units spread evenly, about
// freeShare of the kept count, so whole pages fall free as when a user deletes old work.
std::vector<bool> doomedMask(int keep, double freeShare, int block)
{
    // Worked example: keep 1200, freeShare 0.1, block 500 gives keepBlocks 3 and extra max(1,
    // int(0.24 + 0.5)) = 1, so total 4. The mask comes out as 1000 kept, then 500 doomed, then 200
    // kept: 1700 units in all, of which 1200 are kept.
    const int keepBlocks = (keep + block - 1) / block;
    // Whenever freeShare is positive at least one block is doomed, even when keep is zero.
    const int extra = freeShare > 0 ? std::max(1, int(keep * freeShare / block + 0.5)) : 0;
    const int total = keepBlocks + extra;
    std::vector<bool> doomedBlock(std::size_t(total), false);
    // Block k goes at the middle of the k-th of extra equal stretches; with total 10 and extra 3
    // the blocks chosen are 1, 4 and 7.
    for (int k = 0; k < extra; ++k) doomedBlock[std::size_t((qint64(k) * total) / extra + total / (2 * extra))] = true;
    std::vector<bool> doomed;
    int left = keep;
    for (bool d : doomedBlock) {
        // A doomed block is always full size, while a kept block takes only what is left of keep,
        // so only the last kept block can be short.
        const int n = d ? block : std::min(block, left);
        if (!d) left -= n;
        doomed.insert(doomed.end(), std::size_t(n), d);
    }
    return doomed;
}

std::vector<Item> writeMaster(Connection &c, const LargeDataSetOptions &o)
{
    // A block of 500 lines up with one major class, so a doomed block empties whole classes rather
    // than scattering holes through them.
    const std::vector<bool> doomed = doomedMask(o.masterItems, o.freeShare, ItemsPerMiddle * MiddlesPerMajor);
    const int total = int(doomed.size());
    const int middles = (total + ItemsPerMiddle - 1) / ItemsPerMiddle;
    const int majors = (middles + MiddlesPerMajor - 1) / MiddlesPerMajor;
    // The data set is refused when more than 32767 major classes would be needed.
    if (majors > 32767) fail(QStringLiteral("too many master items"));
    const auto &tpl = itemTemplates();

    std::vector<Item> kept;
    c.run(QStringLiteral("BEGIN"));
    c.run(QStringLiteral("DELETE FROM 分類小"));
    c.run(QStringLiteral("DELETE FROM 分類中"));
    c.run(QStringLiteral("DELETE FROM 分類大"));
    QSqlQuery major = c.prepare(QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (?, ?)"));
    QSqlQuery middle = c.prepare(QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (?, ?, ?)"));
    QSqlQuery minor = c.prepare(QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery drop = c.prepare(QStringLiteral("DELETE FROM 分類小 WHERE DCODE = ? AND CCODE = ? AND SCODE = ?"));
    std::vector<std::array<int, 3>> toDrop;
    int n = 0;
    for (int d = 1; d <= majors; ++d) {
        QString dname = QString::fromUtf16(majorNames()[std::size_t(d - 1) % majorNames().size()]);
        // After the ten base names the names repeat with a pass number, so d = 11 becomes "給水管材2".
        if (d > int(majorNames().size())) dname += QString::number((d - 1) / int(majorNames().size()) + 1);
        execBound(major, {d, dname});
        for (int cc = 1; cc <= MiddlesPerMajor && n < total; ++cc) {
            // Template choice runs on across major classes, so the 20 templates cycle through the
            // middle classes in order.
            const ItemTemplate &t = tpl[std::size_t((d - 1) * MiddlesPerMajor + cc - 1) % tpl.size()];
            const QString kind = QString::fromUtf16(t.kind);
            execBound(middle, {d, cc, kind});
            for (int s = 1; s <= ItemsPerMiddle && n < total; ++s, ++n) {
                const std::size_t sizeIndex = std::size_t(s - 1) % t.sizes.size();
                // With nine sizes, s = 10 gives sizeIndex 0 and round 1, so the name takes the
                // suffix "-2".
                const int round = (s - 1) / int(t.sizes.size());
                Item it;
                it.kind = fit(kind, 24);
                it.size = QString::fromUtf16(t.sizes[sizeIndex]);
                const QString suffix = round ? QLatin1Char('-') + QString::number(round + 1) : QString();
                // The kind is cut so that kind, suffix, a space and the size together stay within
                // 24 Shift_JIS bytes.
                it.name = fit(kind, 24 - ShiftJisLength(suffix) - 1 - ShiftJisLength(it.size)) + suffix + QLatin1Char(' ') + it.size;
                it.unit = QString::fromUtf16(t.unit);
                // Larger sizes cost more; later rounds stand for other makers' prices.
                it.price = Currency::fromYen(t.basePriceYen * (10 + 3 * qint64(sizeIndex)) / 10 + 10 * round);
                // Under the rule above, a VP pipe of the third size in its second round costs 380
                // × 16 / 10 + 10 = 618 yen. Each row is inserted even when it is doomed, so that
                // deleting it later frees real pages.
                execBound(minor, {d, cc, s, it.name, it.unit, it.price.raw(), it.kind, it.size});
                // Only kept items are returned, so estimates never refer to a deleted master row.
                if (doomed[std::size_t(n)])
                    toDrop.push_back({d, cc, s});
                else
                    kept.push_back(it);
            }
        }
    }
    c.run(QStringLiteral("COMMIT"));
    // Deletions run in their own transaction after the inserts, and then every middle class and
    // major class left without children is removed.
    if (!toDrop.empty()) {
        c.run(QStringLiteral("BEGIN"));
        for (const auto &k : toDrop) execBound(drop, {k[0], k[1], k[2]});
        c.run(QStringLiteral("DELETE FROM 分類中 WHERE NOT EXISTS (SELECT 1 FROM 分類小 s"
                             " WHERE s.DCODE = 分類中.DCODE AND s.CCODE = 分類中.CCODE)"));
        c.run(QStringLiteral("DELETE FROM 分類大 WHERE NOT EXISTS (SELECT 1 FROM 分類中 m WHERE m.DCODE = 分類大.DCODE)"));
        c.run(QStringLiteral("COMMIT"));
    }
    return kept;
}

const std::vector<const char16_t *> WorkKinds = {u"給水設備工事", u"排水設備工事", u"衛生器具設備工事", u"給湯設備工事",
                                                 u"屋外排水工事", u"公共桝接続工事", u"土工事", u"舗装復旧工事"};
const std::vector<const char16_t *> Expenses = {u"諸経費", u"運搬費", u"発生材処分費"};
const std::vector<const char16_t *> Comments = {u"※既設配管の状況により変更となる場合があります。", u"※申請手数料は別途となります。",
                                                u"（以下余白）"};
const std::vector<const char16_t *> Places = {u"見本市見本町", u"見本市緑町", u"見本市本町", u"見本郡見本村"};
const std::vector<const char16_t *> Customers = {u"見本　太郎", u"見本　花子", u"見本不動産株式会社", u"見本　一郎"};

qint32 writeEstimates(Connection &c, const LargeDataSetOptions &o, const std::vector<Item> &items)
{
    // Lines per estimate must be between 1 and 23, and breakdown rows require at least one
    // surviving master item.
    if (o.linesPerEstimate < 1 || o.linesPerEstimate > 23) fail(QStringLiteral("lines per estimate must be 1 to 23"));
    if (o.breakdownRowsPerEstimate > 0 && items.empty()) fail(QStringLiteral("breakdown rows need master items"));
    const int rows = std::max(0, o.breakdownRowsPerEstimate);
    // Work-kind lines are at least ceil(rows / 39) and at least min(4, lines), capped at lines.
    // For 100 rows and 10 lines that gives 4, and for 100 rows and 2 lines it gives 2, which the
    // next check rejects because 100 > 78.
    const int workKinds = rows == 0 ? 0 : std::min(o.linesPerEstimate, std::max((rows + 38) / 39, std::min(4, o.linesPerEstimate)));
    if (rows > workKinds * 39) fail(QStringLiteral("too many breakdown rows for the lines of an estimate"));

    // Estimates are written and deleted in blocks of 10, and the number written includes the
    // doomed blocks.
    const std::vector<bool> doomed = doomedMask(o.estimates, o.freeShare, 10);
    // A seeded generator, so the same options always give the same rows.
    std::mt19937 rng(o.seed);
    auto pick = [&rng](int n) { return int(rng() % quint32(n)); };

    c.run(QStringLiteral("BEGIN"));
    // Work and summary tables are emptied too, so the file holds only the generated estimates.
    for (const char *t : {"入力DATA", "入力TEMP", "見積内容", "マスタ", "集計"})
        c.run(QStringLiteral("DELETE FROM ") + QString::fromUtf8(t));
    QSqlQuery header = c.prepare(QStringLiteral("INSERT INTO マスタ (MSTID, YY, MM, DD, 日付, 現場名称, 件名, 設置者名, 見積番号, 期限, F_Size) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery line = c.prepare(QStringLiteral("INSERT INTO 見積内容 (MSTID, 行番号, 種別, 名称, 数量, 数量書式, 金額) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery input = c.prepare(QStringLiteral("INSERT INTO 入力DATA (MSTID, 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDate start(2019, 5, 1);
    qint32 last = 0;
    std::vector<qint32> toDrop;
    for (std::size_t e = 0; e < doomed.size(); ++e) {
        const qint32 id = qint32(e + 1);
        // MSTIDs run over every estimate written, including doomed ones; last is the highest kept
        // id and stays 0 if none is kept.
        if (doomed[e]) toDrop.push_back(id); else last = id;
        // Dates cycle through 2400 days from the start date, and the number is "R" followed by the
        // id padded to 7 digits.
        const EraDate date = MakeEraDate(start.addDays(qint64(e % 2400)));
        const QString number = QStringLiteral("R%1").arg(id, 7, 10, QLatin1Char('0'));
        const QString customer = QString::fromUtf16(Customers[e % Customers.size()]);
        execBound(header, {id, date.YY, date.MM, date.DD, date.display,
                           QString::fromUtf16(Places[e % Places.size()]) + ToFullWidthDigits(QStringLiteral("%1－%2").arg(e % 9 + 1).arg(e % 30 + 1)),
                           customer + QStringLiteral("様邸　給排水衛生設備工事"), customer, number,
                           QStringLiteral("お見積り後３ヶ月"), 11});

        Currency workSum;
        for (int k = 1; k <= workKinds; ++k) {
            // Rows are shared out evenly, with the remainder going to the first lines, so 101 rows
            // over 4 lines give 26, 25, 25, 25.
            const int count = rows / workKinds + (k <= rows % workKinds ? 1 : 0);
            Currency lineSum;
            for (int r = 1; r <= count; ++r) {
                const Item &it = items[std::size_t(pick(int(items.size())))];
                // Items sold by "m" get a raw quantity of 5000 times 1 to 80; other items get a
                // whole count of 1 to 12, or 1 to 2 when the raw price exceeds 500,000,000.
                const Currency qty = it.unit == u"m" ? Currency::fromRaw(qint64(1 + pick(80)) * 5000)
                                                     : Currency::fromYen(1 + pick(it.price.raw() > 500000000 ? 2 : 12));
                lineSum += (qty * it.price).truncated();
                execBound(input, {id, k, r, it.kind, it.size.isEmpty() ? QStringLiteral("  ") : it.size, qty.raw(),
                                  it.unit, it.price.raw(), r == 1 ? QStringLiteral("既設撤去含む") : QStringLiteral("   ")});
            }
            workSum += lineSum;
            // Each work-kind line is type 1 and carries the truncated sum of its breakdown rows.
            execBound(line, {id, k, 1, QString::fromUtf16(WorkKinds[std::size_t(k - 1) % WorkKinds.size()]), QStringLiteral("1"),
                             QStringLiteral("式"), lineSum.raw()});
        }
        // Lines after the work kinds are first up to three expenses (type 2), then comment lines
        // (type 3) with amount 0.
        for (int n = workKinds + 1; n <= o.linesPerEstimate; ++n) {
            const std::size_t x = std::size_t(n - workKinds - 1);
            if (x < Expenses.size()) {
                // The x-th expense is the work sum divided by 10(x + 1); a raw work sum of
                // 1,200,000 gives 120,000, then 60,000, then 40,000.
                const Currency amount = Currency::fromRaw(workSum.raw() / qint64(10 * (x + 1))).truncated();
                execBound(line, {id, n, 2, QString::fromUtf16(Expenses[x]), QStringLiteral("1"), QStringLiteral("式"), amount.raw()});
            } else {
                execBound(line, {id, n, 3, QString::fromUtf16(Comments[x % Comments.size()]), QString(), QString(), 0});
            }
        }
    }
    c.run(QStringLiteral("COMMIT"));
    // Doomed estimates lose their breakdown rows, their lines and their header, all in one
    // transaction.
    if (!toDrop.empty()) {
        c.run(QStringLiteral("BEGIN"));
        QSqlQuery d1 = c.prepare(QStringLiteral("DELETE FROM 入力DATA WHERE MSTID = ?"));
        QSqlQuery d2 = c.prepare(QStringLiteral("DELETE FROM 見積内容 WHERE MSTID = ?"));
        QSqlQuery d3 = c.prepare(QStringLiteral("DELETE FROM マスタ WHERE MSTID = ?"));
        for (qint32 id : toDrop)
            for (QSqlQuery *q : {&d1, &d2, &d3}) execBound(*q, {id});
        c.run(QStringLiteral("COMMIT"));
    }
    return last;
}

void replaceFile(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite an existing file, so the target is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to)) fail(QStringLiteral("cannot copy ") + from + QStringLiteral(" to ") + to);
}

QByteArray cacheKey(const LargeDataSetOptions &o)
{
    // The key covers the script contents, the generator and schema versions and every option, with
    // freeShare to 10 significant digits, so any change leads to a different cache folder.
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString &res : MasterSql + EstimateSql) {
        QFile f(res);
        if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("missing ") + res);
        h.addData(f.readAll());
    }
    h.addData(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                  .arg(GeneratorVersion)
                  .arg(CurrentSchemaVersion())
                  .arg(o.estimates)
                  .arg(o.linesPerEstimate)
                  .arg(o.breakdownRowsPerEstimate)
                  .arg(o.masterItems)
                  .arg(o.freeShare, 0, 'g', 10)
                  .arg(o.seed)
                  .toUtf8());
    // Only the first 16 hex digits are used in the folder name.
    return h.result().toHex().left(16);
}

LargeDataSet describe(const QString &dir, qint32 lastMSTID)
{
    const DataPaths p = DataPathsFor(dir);
    return {p.dir, p.master, p.estimate, lastMSTID};
}
}

LargeDataSet GenerateLargeDataSet(const QString &dir, const LargeDataSetOptions &options)
{
    // Negative counts or shares are refused before any file is touched.
    if (options.estimates < 0 || options.masterItems < 0 || options.freeShare < 0)
        fail(QStringLiteral("negative data set size"));
    if (!QDir().mkpath(dir)) fail(QStringLiteral("cannot create ") + dir);
    const DataPaths p = DataPathsFor(dir);
    // Old files, including the scratch file, are removed so the set starts from newly created
    // files.
    QFile::remove(p.master);
    QFile::remove(p.estimate);
    QFile::remove(p.scratch);
    try {
        CreateDeliveredFile(p.master, DataFileKind::Master, MasterSql);
        CreateDeliveredFile(p.estimate, DataFileKind::Estimate, EstimateSql);
    } catch (const StoreError &e) {
        fail(QString::fromUtf8(e.what()));
    }
    std::vector<Item> items;
    {
        // Each Connection closes when its block ends; the master's surviving items are carried
        // into the estimate pass.
        Connection m(p.master);
        items = writeMaster(m, options);
    }
    qint32 last = 0;
    {
        Connection e(p.estimate);
        last = writeEstimates(e, options, items);
    }
    return describe(dir, last);
}

LargeDataSet CachedLargeDataSet(const LargeDataSetOptions &options)
{
    // The CORVASSA_BENCH_CACHE environment variable chooses the cache root, and the temporary
    // folder is used when it is unset or empty.
    QString root = QString::fromLocal8Bit(qgetenv("CORVASSA_BENCH_CACHE"));
    if (root.isEmpty()) root = QDir::tempPath();
    const QString dir = QDir(root).filePath(QStringLiteral("corvassa-bench-") + QString::fromLatin1(cacheKey(options)));
    const QString done = QDir(dir).filePath(QStringLiteral("complete"));
    if (QFileInfo::exists(done)) {
        QFile f(done);
        // If the marker cannot be opened, the set is built again rather than trusted.
        if (f.open(QIODevice::ReadOnly)) return describe(dir, f.readAll().trimmed().toInt());
    }
    // Built beside the cache folder and renamed in, so a half-made set is never taken for a whole one.
    const QString building = dir + QStringLiteral(".building-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const LargeDataSet made = GenerateLargeDataSet(building, options);
    {
        QFile f(QDir(building).filePath(QStringLiteral("complete")));
        if (!f.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot write ") + f.fileName());
        f.write(QByteArray::number(made.lastMSTID));
    }
    // rename fails when the folder already exists; that is accepted only if the existing folder
    // carries the completion marker.
    if (!QDir().rename(building, dir)) {
        // Another run finished the same set first; its copy is as good as ours.
        QDir(building).removeRecursively();
        if (!QFileInfo::exists(done)) fail(QStringLiteral("cannot move the data set into ") + dir);
    }
    return describe(dir, made.lastMSTID);
}

LargeDataSet CopyDataSet(const LargeDataSet &from, const QString &toDir)
{
    // The working folder receives copies, so benchmarks that change the data never touch the
    // cached set.
    if (!QDir().mkpath(toDir)) fail(QStringLiteral("cannot create ") + toDir);
    const LargeDataSet to = describe(toDir, from.lastMSTID);
    replaceFile(from.master, to.master);
    replaceFile(from.estimate, to.estimate);
    // Any scratch file left from an earlier use of the folder is removed, so only the copied pair
    // remains.
    QFile::remove(DataPathsFor(toDir).scratch);
    return to;
}

QStringList DataSetFigures(const QString &dir)
{
    const DataPaths paths = DataPathsFor(dir);
    QStringList out;
    // One aggregate query per table that is not server-only, run against whichever file the table
    // belongs to.
    for (const TableShape &t : ExpectedObjects(CurrentSchemaVersion()).tables) {
        if (t.serverOnly) continue;
        QStringList parts{QStringLiteral("count(*)")};
        for (const ColumnShape &c : t.columns)
            parts << (c.kind == ColumnKind::Text ? QStringLiteral("total(length(\"%1\"))") : QStringLiteral("total(\"%1\")")).arg(c.name);
        MaintenanceConnection c(t.file == DataFileKind::Master ? paths.master : paths.estimate, true);
        QSqlQuery q(c.db());
        if (!q.exec(QStringLiteral("SELECT %1 FROM \"%2\"").arg(parts.join(u','), t.name)) || !q.next())
            throw std::runtime_error("cannot read " + t.name.toStdString());
        QStringList values;
        for (int i = 0; i < parts.size(); ++i) values << q.value(i).toString();
        // One line per table, "name count totals…", so two folders with equal lists match in every
        // count and sum, though not necessarily row by row.
        out << t.name + u' ' + values.join(u' ');
    }
    return out;
}
