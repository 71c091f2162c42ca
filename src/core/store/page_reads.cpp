#include "page_reads.h"
#include "database.h"
#include "transaction.h"

#include <QVariant>

namespace {
bool flag(const QSqlQuery &q, const char *column) { return q.value(QLatin1String(column)).toInt() != 0; }
double number(const QSqlQuery &q, const char *column) { return q.value(QLatin1String(column)).toDouble(); }
QString text(const QSqlQuery &q, const QString &column) { return q.value(column).toString(); }
}

std::vector<PrintSettingRow> ReadPrintSettingRows(Store &store)
{
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("会社設定の読み込み"),
                         QStringLiteral("SELECT * FROM 緒言 ORDER BY ID"));
    std::vector<PrintSettingRow> rows;
    while (q.next()) {
        PrintSettingRow r;
        r.ID = qint16(q.value(QStringLiteral("ID")).toInt());
        r.文字 = text(q, QStringLiteral("文字"));
        r.数値 = qint16(q.value(QStringLiteral("数値")).toInt());
        r.フォント = text(q, QStringLiteral("フォント")).trimmed();
        r.サイズ = qint16(q.value(QStringLiteral("サイズ")).toInt());
        r.太文字 = q.value(QStringLiteral("太文字")).toInt() != 0;
        r.斜体 = q.value(QStringLiteral("斜体")).toInt() != 0;
        r.X1 = number(q, "X1");
        r.Y1 = number(q, "Y1");
        rows.push_back(r);
    }
    return rows;
}

std::vector<PageItem> ReadPageItems(Store &store, PageTable table)
{
    const bool cover = table == PageTable::Cover;
    QSqlQuery q = Select(store.PriceMasterDb(),
                         cover ? QStringLiteral("印刷表紙の読み込み") : QStringLiteral("印刷内訳書の読み込み"),
                         cover ? QStringLiteral("SELECT * FROM 印刷表紙 ORDER BY LINE_NO")
                               : QStringLiteral("SELECT * FROM 印刷内訳書 ORDER BY LINE_NO"));
    std::vector<PageItem> items;
    while (q.next()) {
        PageItem it;
        it.LINE_NO = qint16(q.value(QStringLiteral("LINE_NO")).toInt());
        it.種別 = text(q, QStringLiteral("種別"));
        // A NULL Text1 stays a null string: such a text item draws nothing.
        const QVariant t = q.value(QStringLiteral("Text1"));
        it.Text1 = t.isNull() ? QString() : (t.toString().isNull() ? QStringLiteral("") : t.toString());
        it.FontName = text(q, QStringLiteral("FontName"));
        it.FontSize = number(q, "FontSize");
        it.FontBold = flag(q, "FontBold");
        it.FontItalic = flag(q, "FontItalic");
        it.FontUnderline = flag(q, "FontUnderline");
        it.X1 = number(q, "X1");
        it.Y1 = number(q, "Y1");
        it.X2 = number(q, "X2");
        it.Y2 = number(q, "Y2");
        items.push_back(it);
    }
    return items;
}
