// The master read as a price list, and written out as one.
#include "price_list.h"
#include "store/data_file.h"

#include "shell/spreadsheet_text.h"
#include "shell/text_rules.h"
#include "store/cost_value.h"
#include "store/database.h"
#include "store/transaction.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <limits>
#include <tuple>

namespace {
const QString OutOperation = QStringLiteral("単価表の書出し");

QString textAt(const QSqlQuery &q, int column)
{
    const QVariant v = q.value(column);
    // Keeps a NULL column as a null text rather than an empty one.
    return v.isNull() ? QString() : v.toString();
}
}

// Reads the three class tables and the newest trades, and hashes the class rows in code order into
// stamp. Two reads give the same stamp only when every class row's codes and content match.
// Neither 版 nor the trades go into the hash.
PriceMaster ReadPriceMaster(QSqlDatabase db, const QString &operation)
{
    PriceMaster s;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    auto feed = [&hash](const QString &text) {
        // Each text goes in as its UTF-16 bytes followed by a zero byte, so neighbouring fields
        // cannot run together: "ab" + "c" and "a" + "bc" hash differently.
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
        hash.addData(QByteArrayView("\0", 1));
    };
    // Each number goes in as its raw bytes, and qint16 codes widen to qint64 first, so each takes
    // 8 bytes.
    auto feedNumber = [&hash](qint64 v) { hash.addData(QByteArrayView(reinterpret_cast<const char *>(&v), sizeof v)); };

    QSqlQuery q = Select(db, operation, QStringLiteral("SELECT DCODE, 名称 FROM 分類大 ORDER BY DCODE"));
    while (q.next()) {
        const qint16 d = qint16(q.value(0).toInt());
        s.majors[d] = textAt(q, 1);
        feedNumber(d);
        feed(s.majors[d]);
    }
    // The separator keeps the rows of one table from hashing like the rows of the next.
    hash.addData("|");
    q = Select(db, operation, QStringLiteral("SELECT DCODE, CCODE, 名称 FROM 分類中 ORDER BY DCODE, CCODE"));
    while (q.next()) {
        const PriceMaster::MiddleKey k{qint16(q.value(0).toInt()), qint16(q.value(1).toInt())};
        s.middles[k] = textAt(q, 2);
        feedNumber(k.first);
        feedNumber(k.second);
        feed(s.middles[k]);
    }
    hash.addData("|");
    q = Select(db, operation,
               QStringLiteral("SELECT DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法, 構成, 材料単価, 歩掛, 職種, 原価単価"
                              " FROM 分類小 ORDER BY DCODE, CCODE, SCODE"));
    while (q.next()) {
        MinorClass m;
        m.DCODE = qint16(q.value(0).toInt());
        m.CCODE = qint16(q.value(1).toInt());
        m.SCODE = qint16(q.value(2).toInt());
        m.名称 = textAt(q, 3);
        m.数量書式 = textAt(q, 4);
        m.単価 = Currency::fromRaw(q.value(5).toLongLong());
        m.種別 = textAt(q, 6);
        m.形状寸法 = textAt(q, 7);
        m.構成 = q.value(8).toInt() != 0;
        m.材料単価 = Currency::fromRaw(q.value(9).toLongLong());
        m.歩掛 = q.value(10).toInt();
        m.職種 = textAt(q, 11);
        m.原価単価 = CostFrom(q.value(12));
        feedNumber(m.DCODE);
        feedNumber(m.CCODE);
        feedNumber(m.SCODE);
        feed(m.名称);
        feed(m.数量書式);
        feedNumber(m.単価.raw());
        feed(m.種別);
        feed(m.形状寸法);
        feedNumber(m.構成);
        feedNumber(m.材料単価.raw());
        feedNumber(m.歩掛);
        feed(m.職種);
        // A missing cost goes in as -1, which keeps it apart from a cost of 0.
        feedNumber(m.原価単価 ? m.原価単価->raw() : -1);
        s.items.emplace(PriceMaster::ItemKey{m.DCODE, m.CCODE, m.SCODE}, std::move(m));
    }
    q = Select(db, operation,
               QStringLiteral("SELECT 職種 FROM 会社労務単価 WHERE 適用日 = (SELECT MAX(適用日) FROM 会社労務単価) ORDER BY ID"));
    while (q.next()) s.trades << textAt(q, 0);
    s.stamp = hash.result();
    return s;
}

namespace {
// Builds the fields of one line. Codes and names are always filled, and item columns only when m
// is given; the fields are then padded to the number of headings. Columns 10 to 12 are filled only
// for a composed item, and column 13 only when a cost is known.
QStringList itemFields(qint16 d, const QString &dn, qint16 c, const QString &cn, const MinorClass *m)
{
    QStringList f{QString::number(d), SpreadsheetText(dn), QString::number(c), SpreadsheetText(cn)};
    if (m)
        f << QString::number(m->SCODE) << SpreadsheetText(m->名称) << SpreadsheetText(m->種別)
          << SpreadsheetText(m->形状寸法) << SpreadsheetText(m->数量書式) << CurrencyText(m->単価);
    while (f.size() < PriceListHeadings().size()) f << QString();
    if (m && m->構成) {
        f[10] = CurrencyText(m->材料単価);
        // A 歩掛 of 0 or less leaves both 歩掛 and 職種 blank, even for a composed item.
        f[11] = m->歩掛 > 0 ? BukakeText(m->歩掛) : QString();
        f[12] = m->歩掛 > 0 ? SpreadsheetText(m->職種) : QString();
    }
    if (m && m->原価単価) f[13] = CurrencyText(*m->原価単価);
    return f;
}

// The class or item of the price list whose line holds `character`, by its codes and name.
QString lineHolding(const QString &text, const QString &character)
{
    for (const CsvRecord &r : ParseCsv(text)) {
        if (r.line == 1 || r.fields.size() < 6 || !r.fields.join(QString()).contains(character)) continue;
        const QStringList &f = r.fields;
        // The most specific code that is filled decides the kind: SCODE in column 4, otherwise
        // CCODE in column 2, otherwise the large class.
        if (!f[4].isEmpty()) return QStringLiteral("小分類 %1-%2-%3「%4」").arg(f[0], f[2], f[4], FromSpreadsheetText(f[5]));
        if (!f[2].isEmpty()) return QStringLiteral("中分類 %1-%2「%3」").arg(f[0], f[2], FromSpreadsheetText(f[3]));
        return QStringLiteral("大分類 %1「%2」").arg(f[0], FromSpreadsheetText(f[1]));
    }
    // When no line holds the character, the whole list is named.
    return QStringLiteral("単価表");
}

} // namespace

QString PriceListText(Store &store, int *itemCount)
{
    const PriceMaster s = ReadPriceMaster(store.PriceMasterDb(), OutOperation);
    QString text;
    // Reserves about 96 characters per item plus room for the headings, so the text is not regrown
    // line by line.
    text.reserve(int(s.items.size()) * 96 + 256);
    text += CsvLine(PriceListHeadings());
    int count = 0;
    for (const auto &[d, dn] : s.majors) {
        // lower_bound from the smallest CCODE finds the first middle class of d. A large class
        // without middle classes still gets a line of its own, padded to the headings.
        auto middle = s.middles.lower_bound({d, std::numeric_limits<qint16>::min()});
        if (middle == s.middles.end() || middle->first.first != d) {
            QStringList fields{QString::number(d), SpreadsheetText(dn)};
            while (fields.size() < PriceListHeadings().size()) fields << QString();
            text += CsvLine(fields);
            continue;
        }
        for (; middle != s.middles.end() && middle->first.first == d; ++middle) {
            const qint16 c = middle->first.second;
            auto item = s.items.lower_bound({d, c, std::numeric_limits<qint16>::min()});
            // A middle class without items gets one line with only its codes and names, and that
            // line is not counted.
            if (item == s.items.end() || std::get<0>(item->first) != d || std::get<1>(item->first) != c) {
                text += CsvLine(itemFields(d, dn, c, middle->second, nullptr));
                continue;
            }
            for (; item != s.items.end() && std::get<0>(item->first) == d && std::get<1>(item->first) == c; ++item) {
                text += CsvLine(itemFields(d, dn, c, middle->second, &item->second));
                // Only item lines are counted, not lines of a lone class.
                ++count;
            }
        }
    }
    if (itemCount) *itemCount = count;
    return text;
}

int WritePriceList(Store &store, const QString &fileName, TextEncoding encoding)
{
    int count = 0;
    const QString text = PriceListText(store, &count);
    QByteArray bytes;
    QString offending;
    // A character the encoding cannot hold stops the write before anything is saved, and the error
    // names the row that holds it.
    if (!EncodeText(text, encoding, bytes, &offending))
        throw PriceListError(OutOperation, QStringLiteral("%1の「%2」はShift_JISで書けない文字です。UTF-8で書き出してください。")
                                               .arg(lineHolding(text, offending), offending));
    QString technical;
    // A non-empty text from SaveUserFile is the failure to show, and technical carries its detail.
    if (const QString why = SaveUserFile(fileName, bytes, &technical); !why.isEmpty()) throw PriceListError(OutOperation, why, technical);
    return count;
}

