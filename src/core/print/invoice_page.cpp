#include "invoice_page.h"

#include "draw_target.h"
#include "page_plan.h"
#include "invoice/invoice_rules.h"
#include "shell/honorific.h"
#include "shell/text_rules.h"
#include "store/invoice_store.h"
#include "store/page_reads.h"

#include <QColor>
#include <algorithm>

namespace L = InvoicePageLayout;

namespace {
const QString Mincho = QStringLiteral("ＭＳ 明朝");
constexpr double Left = 14.0, Right = 190.0;
// Columns of the table of rows: name, rate, then contract, previous, this time, cumulative, rest.
constexpr double NameRight = 69.0, RateRight = 81.0;
constexpr double MoneyRight[5] = {102.0, 124.0, 146.0, 168.0, 190.0};
// The room of a figure in money column c, between the rules with a little air at both ends.
double moneyRoom(int c) { return MoneyRight[c] - (c == 0 ? RateRight : MoneyRight[c - 1]) - 1.6; }

class Page {
public:
    Page(DrawTarget &t, OutputMode mode, int thick) : mT(t), mMode(mode), mThick(thick) {}

    void font(double size, bool bold = false, const QString &name = Mincho)
    {
        mT.setFontName(name);
        mT.setFontSize(size);
        mT.setFontBold(bold);
        mT.setFontItalic(false);
        mT.setFontUnderline(false);
        mT.setFontStrikethru(false);
    }
    void text(double x, double y, const QString &s)
    {
        mT.setPosition(x, y);
        mT.printText(s);
    }
    // A figure (half-width characters) whose right end is at `right`, in `size` points, made
    // smaller when it would not fit `room` millimetres: a figure is never cut, and never reaches
    // into the column before it.
    void figure(double right, double y, const QString &s, double room, double size)
    {
        const double needed = s.size() * halfWidth(size);
        const double fitted = needed > room ? std::max(5.0, size * room / needed) : size;
        mT.setFontSize(fitted);
        text(right - s.size() * halfWidth(fitted), y, s);
        mT.setFontSize(size);
    }
    static double halfWidth(double points) { return points * 25.4 / 72 / 2; }
    // The width of a text in the page's fixed-pitch fonts: a half-width character is half of a
    // full-width one.
    static double textWidth(const QString &s, double points)
    {
        double halves = 0;
        for (const QChar c : s) halves += c.unicode() < 0x80 || (c.unicode() >= 0xff61 && c.unicode() <= 0xff9f) ? 1 : 2;
        return halves * halfWidth(points);
    }
    // A text whose right end is at `right`.
    void rightText(double right, double y, const QString &s, double size) { text(right - textWidth(s, size), y, s); }
    // Width code 1 thin, 2 medium, 3 thick, as the page items of the estimate page.
    void line(double x1, double y1, double x2, double y2, int code = 1)
    {
        mT.setDrawStyle(0);
        if (mMode == OutputMode::Printer) mT.setDrawWidth(code == 3 ? mThick : 2);
        else mT.setDrawWidth(code);
        mT.drawLine(x1, y1, x2, y2);
    }
    void box(double x1, double y1, double x2, double y2, int code = 1)
    {
        line(x1, y1, x2, y1, code);
        line(x1, y2, x2, y2, code);
        line(x1, y1, x1, y2, code);
        line(x2, y1, x2, y2, code);
    }

private:
    DrawTarget &mT;
    OutputMode mMode;
    int mThick;
};

QString money(Currency c) { return FormatAmount(c, AmountPattern::Zero); }

QString eraDate(const QString &iso)
{
    const QDate d = QDate::fromString(iso, Qt::ISODate);
    return d.isValid() ? MakeEraDate(d).display : iso;
}

void drawHeader(Page &p, const InvoicePrintData &data, const InvoiceTotals &totals)
{
    const InvoiceHeader &h = data.record.header;
    p.font(24, true);
    p.text(72.4, 12, QStringLiteral("御　請　求　書"));
    p.line(70.0, 22.3, 134.0, 22.3);
    p.line(70.0, 23.1, 134.0, 23.1);

    // Number, date, the transactions' dates (a period's end on a line of its own) and what this
    // invoice corrects: one column ending where the tables end.
    constexpr double HeadRight = Right - 0.8;
    p.font(11);
    p.rightText(HeadRight, 26.2, QStringLiteral("請求番号：") + (h.請求ID ? InvoiceNumberText(h.請求ID) : QStringLiteral("（未採番）")), 11);
    p.rightText(HeadRight, 32.2, QStringLiteral("請求日：") + eraDate(h.請求日), 11);
    p.font(9);
    double y = 38.2;
    const QString dates = TransactionDatesText(h);
    const qsizetype tilde = dates.indexOf(u'～');
    for (const QString &line : tilde < 0 ? QStringList{dates} : QStringList{dates.left(tilde), dates.mid(tilde)}) {
        if (line.isEmpty()) continue;
        p.rightText(HeadRight, y, line, 9);
        y += 4.0;
    }
    if (h.訂正元ID) p.rightText(HeadRight, y, QStringLiteral("（請求書 %1 の訂正）").arg(InvoiceNumberText(h.訂正元ID)), 9);

    // The recipient, with the honorific once, at the end of the line it stands on.
    p.font(14, true);
    p.text(15.6, 44.2, h.宛名);
    const QString honorific = HonorificFor(h.宛名, h.敬称);
    p.text(101.0 - Page::textWidth(honorific, 14), 44.2, honorific);
    p.line(14.6, 50.4, 102.0, 50.4);
    p.font(11);
    p.text(15.6, 53.4, QStringLiteral("下記の通り御請求申し上げます。"));
    const QString captions[3] = {QStringLiteral("件　　名："), QStringLiteral("工事場所："), QStringLiteral("支払期限：")};
    const QString values[3] = {h.件名, h.現場名称, eraDate(h.支払期限)};
    for (int i = 0; i < 3; ++i) {
        const double y = 60.2 + 6.0 * i;
        p.text(15.6, y, captions[i]);
        p.text(35.6, y, values[i]);
        p.line(14.6, y + 4.8, 106.0, y + 4.8);
    }

    p.font(14, true);
    p.text(15.6, 80.2, QStringLiteral("御請求金額："));
    p.figure(100.0, 80.2, FormatAmount(totals.total(), AmountPattern::Yen), 54.0, 14);
    p.line(14.6, 86.2, 102.0, 86.2, 3);
    p.font(12);
    p.text(15.6, 87.4, QStringLiteral("内消費税："));
    p.figure(100.0, 87.4, FormatAmount(totals.tax(), AmountPattern::Yen), 54.0, 12);
    p.line(14.6, 92.6, 102.0, 92.6);
}

// The company particulars where the estimate page has them, with the registration number put in
// under the company name and whatever stands below the name moved down to make room for it.
void drawCompany(Page &p, const InvoicePrintData &data)
{
    const PrintSettingRow *name = nullptr;
    for (const PrintSettingRow &r : data.company)
        if (r.ID == 2) name = &r;
    const double nameBottom = name ? name->Y1 + name->サイズ * 25.4 / 72 * 1.2 : 0;
    constexpr double Gap = 4.6;
    for (const PrintSettingRow &r : data.company) {
        if (r.ID >= 8) continue;
        p.font(r.サイズ, r.太文字, r.フォント);
        const double shift = name && r.ID != 2 && r.Y1 > name->Y1 ? Gap : 0;
        p.text(r.X1, r.Y1 + shift, r.文字);
    }
    if (name) {
        p.font(10);
        p.text(name->X1, nameBottom + 0.2, QStringLiteral("登録番号　") + data.registrationNumber);
    }
}

void drawProgress(Page &p, const InvoiceTotals &t)
{
    p.font(9);
    p.text(Left, 96.2, QStringLiteral("工事代金の出来高（税抜）"));
    const QString captions[5] = {QStringLiteral("御契約金額"), QStringLiteral("前回までの御請求額"), QStringLiteral("今回御請求額（税抜）"),
                                 QStringLiteral("御請求累計"), QStringLiteral("残　　額")};
    const Currency values[5] = {t.contract, t.previous, t.net(), t.cumulative, t.remaining};
    constexpr double Width = (Right - Left) / 5;
    p.box(Left, 100.0, Right, 113.0, 2);
    p.line(Left, 106.0, Right, 106.0);
    for (int i = 0; i < 5; ++i) {
        const double x = Left + Width * i;
        if (i) p.line(x, 100.0, x, 113.0);
        p.font(9);
        p.text(x + 1.2, 101.5, captions[i]);
        p.font(10);
        p.figure(x + Width - 1.2, 107.6, money(values[i]), Width - 2.4, 10);
    }
}

void drawRows(Page &p, const std::vector<InvoiceRow> &rows, const InvoiceTotals &t)
{
    const double top = L::RowsTop - 6.0;
    p.box(Left, top, Right, L::RowsTop + L::RowPitch * (L::Rows + 1), 2);
    p.line(Left, L::RowsTop, Right, L::RowsTop, 2);
    for (double x : {NameRight, RateRight, MoneyRight[0], MoneyRight[1], MoneyRight[2], MoneyRight[3]})
        p.line(x, top, x, L::RowsTop + L::RowPitch * (L::Rows + 1));
    p.font(9);
    p.text(30.0, top + 1.6, QStringLiteral("工　事　名　称"));
    p.text(NameRight + 1.2, top + 1.6, QStringLiteral("税率"));
    const QString heads[5] = {QStringLiteral("御契約金額"), QStringLiteral("前回まで"), QStringLiteral("今回御請求"),
                              QStringLiteral("累　　計"), QStringLiteral("残　　額")};
    for (int i = 0; i < 5; ++i) p.text(MoneyRight[i] - 19.5, top + 1.6, heads[i]);

    for (int n = 1; n <= L::Rows + 1; ++n) p.line(Left, L::RowsTop + L::RowPitch * n, Right, L::RowsTop + L::RowPitch * n);
    for (size_t i = 0; i < rows.size() && i < size_t(L::Rows); ++i) {
        const InvoiceRow &r = rows[i];
        const double y = L::RowsTop + L::RowPitch * double(i) + 1.1;
        p.text(Left + 1.2, y, r.名称);
        if (r.isText()) continue;
        p.text(NameRight + 0.8, y, TaxCategoryText(r.税区分));
        const Currency cells[5] = {r.契約金額, r.前回金額, r.今回金額, r.累計(), r.残()};
        for (int c = 0; c < 5; ++c) p.figure(MoneyRight[c] - 0.8, y, money(cells[c]), moneyRoom(c), 9);
    }
    const double y = L::RowsTop + L::RowPitch * L::Rows + 1.1;
    p.text(30.0, y, QStringLiteral("合　　　計"));
    const Currency sums[5] = {t.contract, t.previous, t.net(), t.cumulative, t.remaining};
    for (int c = 0; c < 5; ++c) p.figure(MoneyRight[c] - 0.8, y, money(sums[c]), moneyRoom(c), 9);
}

// The table a customer's accountant reads: each rate's sum and its tax, and what is not taxed.
void drawRates(Page &p, const InvoiceTotals &t)
{
    struct Line {
        QString caption;
        Currency base, tax;
        bool taxed;
    };
    std::vector<Line> lines{{QStringLiteral("10%対象"), t.base10, t.tax10, true}};
    if (t.hasReduced) lines.push_back({QStringLiteral("8%対象※"), t.base8, t.tax8, true});
    if (t.hasExempt) lines.push_back({QStringLiteral("対象外"), t.exempt, Currency(), false});
    const double top = L::RateTableTop;
    const double bottom = top + L::RatePitch * double(lines.size() + 1);
    p.box(Left, top, 118.0, bottom, 2);
    for (size_t i = 1; i <= lines.size(); ++i) p.line(Left, top + L::RatePitch * double(i), 118.0, top + L::RatePitch * double(i));
    p.line(40.0, top, 40.0, bottom);
    p.line(80.0, top, 80.0, bottom);
    p.font(9);
    p.text(Left + 4.0, top + 1.6, QStringLiteral("区　分"));
    p.text(44.0, top + 1.6, QStringLiteral("対象金額（税抜）"));
    p.text(84.0, top + 1.6, QStringLiteral("消費税額"));
    p.font(10);
    for (size_t i = 0; i < lines.size(); ++i) {
        const double y = top + L::RatePitch * double(i + 1) + 1.4;
        p.text(Left + 1.5, y, lines[i].caption);
        p.figure(78.5, y, QStringLiteral("\\") + money(lines[i].base), 37.0, 10);
        if (lines[i].taxed) p.figure(116.5, y, QStringLiteral("\\") + money(lines[i].tax), 35.0, 10);
        else p.text(112.0, y, QStringLiteral("―"));
    }
    if (t.hasReduced) {
        p.font(8);
        p.text(Left, bottom + 0.8, QStringLiteral("※印は軽減税率（8%）の対象です。"));
    }

    const QString captions[3] = {QStringLiteral("今回御請求額（税抜）"), QStringLiteral("消費税額合計"), QStringLiteral("今回御請求額（税込）")};
    const Currency values[3] = {t.net(), t.tax(), t.total()};
    p.box(122.0, top, Right, top + 3 * L::RatePitch, 2);
    for (int i = 0; i < 3; ++i) {
        const double y = top + L::RatePitch * i;
        if (i) p.line(122.0, y, Right, y);
        p.font(i == 2 ? 11 : 10, i == 2);
        p.text(123.5, y + 1.3, captions[i]);
        p.figure(Right - 1.5, y + 1.3, QStringLiteral("\\") + money(values[i]), 26.0, i == 2 ? 11 : 10);
    }
}

void drawBank(Page &p, const InvoicePrintData &data)
{
    const InvoiceHeader &h = data.record.header;
    p.font(10);
    p.text(Left, L::BankTop, QStringLiteral("お振込先：") + data.bankAccount);
    p.text(Left, L::BankTop + 5.0, QStringLiteral("お支払期限：") + eraDate(h.支払期限));
    if (!h.備考.trimmed().isEmpty()) p.text(Left, L::BankTop + 10.0, QStringLiteral("備考：") + h.備考.trimmed());
}

void drawMark(DrawTarget &t, InvoicePrintData::Mark mark)
{
    if (mark == InvoicePrintData::Mark::None) return;
    // Across the page, over everything, in a grey that leaves the figures readable.
    t.setForeColor(QColor(160, 160, 160));
    t.setFontName(Mincho);
    t.setFontSize(60);
    t.setFontBold(true);
    t.setFontItalic(false);
    t.setFontUnderline(false);
    t.setFontStrikethru(false);
    t.setTextStretch(1);
    t.setPosition(mark == InvoicePrintData::Mark::Draft ? 50.0 : 62.0, 160.0);
    t.printText(mark == InvoicePrintData::Mark::Draft ? QStringLiteral("（下書き）") : QStringLiteral("（取消）"));
    t.setForeColor(Qt::black);
}
}

InvoicePrintData ReadInvoicePrintData(Store &store, const InvoiceRecord &record, bool draftMark)
{
    InvoicePrintData d;
    d.record = record;
    d.company = ReadPrintSettingRows(store);
    for (const PrintSettingRow &r : d.company)
        if (r.ID == 9 && r.数値 > 0) d.thickLineWidth = r.数値;
    if (record.state() == InvoiceState::Draft) {
        const InvoiceSettings s = ReadInvoiceSettings(store);
        d.registrationNumber = s.登録番号;
        d.bankAccount = BankAccountText(s);
        d.mark = draftMark ? InvoicePrintData::Mark::Draft : InvoicePrintData::Mark::None;
    } else {
        d.registrationNumber = record.header.登録番号;
        d.bankAccount = record.header.振込先;
        if (record.state() == InvoiceState::Cancelled) d.mark = InvoicePrintData::Mark::Cancelled;
    }
    return d;
}

void DrawInvoicePage(const InvoicePrintData &data, DrawTarget &target, OutputMode mode)
{
    const InvoiceTotals totals = InvoiceTotalsOf(data.record);
    PagePlan plan;
    plan.setForeColor(Qt::black);
    Page page(plan, mode, data.thickLineWidth);
    drawHeader(page, data, totals);
    drawCompany(page, data);
    drawProgress(page, totals);
    drawRows(page, data.record.rows, totals);
    drawRates(page, totals);
    drawBank(page, data);
    plan.drawOn(target);
    drawMark(target, data.mark);
}

QString InvoiceTitle(const InvoiceRecord &record)
{
    return record.header.請求ID ? QStringLiteral("請求書 ") + InvoiceNumberText(record.header.請求ID) : QStringLiteral("請求書");
}
