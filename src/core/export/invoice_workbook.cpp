/*
 * Builds the invoice as a one-sheet .xlsx in memory through libxlsxwriter. InvoiceWorkbookBytes
 * makes a scratch folder and opens a Book there. It writes the sheet in order: page set-up,
 * header, the boxed rows with their totals, the rate and net block, then the bank and mark lines.
 * It then closes the Book so the file is written, and reads it back. Sheet turns the layout's
 * 1-based rows and columns into the library's 0-based ones and takes formats from the Book's
 * cache, and every library status passes through check, so a failure becomes a PrintError.
 */
#include "invoice_workbook.h"
#include "workbook_file.h"
#include "xlsx_functions.h"

#include "invoice/invoice_rules.h"
#include "print/draw_target.h"
#include "print/invoice_page.h"
#include "shell/text_rules.h"
#include "shell/honorific.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

namespace L = InvoiceWorkbookLayout;

namespace {
const QString Operation = QStringLiteral("Excel出力");
const QString PageFont = QStringLiteral("ＭＳ 明朝");
const char *const Money = "#,##0";
// Unlike Money, the yen figure carries a literal backslash (the yen sign in Japanese fonts) before
// and a hyphen after; zero still shows as 0.
const char *const YenFigure = "\\\\#,##0\\-";
// The rate cell holds 10 or 8, shown as 10% and 8%※ (the mark of the reduced rate).
const char *const RateFormat = "[=8]0\"%※\";0\"%\"";

// Any status other than LXW_NO_ERROR throws, with the user's wording from WorkbookFailureWords and
// the library's own message as the technical detail.
void check(lxw_error e)
{
    if (e != LXW_NO_ERROR) throw PrintError(Operation, WorkbookFailureWords(e), QString::fromUtf8(Xlsxwriter().lxw_strerror(e)));
}

// A cell's look as this sheet varies it; the font and vertical centring are the same for every
// format, so they are not part of it.
struct Style {
    double size = 10;
    bool bold = false;
    const char *number = nullptr;
    uint8_t align = LXW_ALIGN_NONE;
    bool border = false;
};

// One workbook being written into a folder of its own; its formats made once per style.
class Book {
public:
    // mPath and mTmp are declared before mBook, so they hold their bytes when the body hands
    // pointers to them; the library's scratch files go into the output file's folder.
    explicit Book(const QString &path) : mPath(QFile::encodeName(path)), mTmp(QFile::encodeName(QFileInfo(path).absolutePath()))
    {
        lxw_workbook_options options{};
        options.tmpdir = mTmp.data();
        mBook = Xlsxwriter().workbook_new_opt(mPath.constData(), &options);
        if (!mBook) throw PrintError(Operation, QStringLiteral("作業用のファイルを作れません。"));
    }
    // Closes a workbook left open when writing stopped with an exception; after close() mBook is
    // null and nothing happens.
    ~Book()
    {
        if (mBook) Xlsxwriter().workbook_close(mBook);
    }
    Book(const Book &) = delete;
    Book &operator=(const Book &) = delete;
    lxw_workbook *get() const { return mBook; }
    lxw_format *format(const Style &s)
    {
        // Every field goes into the key, so equal styles share one lxw_format within a Book and
        // only a new combination adds a format to the workbook.
        const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(s.size).arg(s.bold).arg(QLatin1String(s.number ? s.number : ""))
                                .arg(s.align).arg(s.border);
        if (lxw_format *f = mFormats.value(key)) return f;
        lxw_format *f = Xlsxwriter().workbook_add_format(mBook);
        Xlsxwriter().format_set_font_name(f, PageFont.toUtf8().constData());
        Xlsxwriter().format_set_font_size(f, s.size);
        if (s.bold) Xlsxwriter().format_set_bold(f);
        if (s.number) Xlsxwriter().format_set_num_format(f, s.number);
        if (s.align != LXW_ALIGN_NONE) Xlsxwriter().format_set_align(f, s.align);
        Xlsxwriter().format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (s.border) {
            Xlsxwriter().format_set_left(f, LXW_BORDER_THIN);
            Xlsxwriter().format_set_right(f, LXW_BORDER_THIN);
            Xlsxwriter().format_set_top(f, LXW_BORDER_THIN);
            Xlsxwriter().format_set_bottom(f, LXW_BORDER_THIN);
        }
        mFormats.insert(key, f);
        return f;
    }
    void close()
    {
        // mBook is cleared before check, so a failed close that throws leaves nothing for the
        // destructor to close again.
        const lxw_error e = Xlsxwriter().workbook_close(mBook);
        mBook = nullptr;
        check(e);
    }

private:
    QByteArray mPath, mTmp;
    lxw_workbook *mBook = nullptr;
    QHash<QString, lxw_format *> mFormats;
};

class Sheet {
public:
    Sheet(Book &book, lxw_worksheet *ws) : mBook(book), mWs(ws) {}
    lxw_worksheet *ws() const { return mWs; }
    // Rows and columns 1-based, as the layout names them.
    void text(int row, int col, const QString &value, const Style &s = {})
    {
        lxw_format *f = mBook.format(s);
        // An empty value writes a blank cell that still carries the format, so the borders of
        // empty boxes show.
        if (value.isEmpty()) check(Xlsxwriter().worksheet_write_blank(mWs, lxw_row_t(row - 1), lxw_col_t(col - 1), f));
        else check(Xlsxwriter().worksheet_write_string(mWs, lxw_row_t(row - 1), lxw_col_t(col - 1), value.toUtf8().constData(), f));
    }
    void number(int row, int col, double value, const Style &s)
    {
        check(Xlsxwriter().worksheet_write_number(mWs, lxw_row_t(row - 1), lxw_col_t(col - 1), value, mBook.format(s)));
    }
    void money(int row, int col, Currency value, Style s = {})
    {
        // money and formula default to #,##0 and right-align whatever alignment the style gave.
        if (!s.number) s.number = Money;
        s.align = LXW_ALIGN_RIGHT;
        number(row, col, value.toDouble(), s);
    }
    void formula(int row, int col, const QString &f, Currency cached, Style s = {})
    {
        if (!s.number) s.number = Money;
        s.align = LXW_ALIGN_RIGHT;
        // The cached figure is the program's own amount, stored as the formula's result.
        check(Xlsxwriter().worksheet_write_formula_num(mWs, lxw_row_t(row - 1), lxw_col_t(col - 1), f.toUtf8().constData(), mBook.format(s),
                                          cached.toDouble()));
    }

private:
    Book &mBook;
    lxw_worksheet *mWs;
};

// One letter per column, so only columns 1 to 26 work; cell(43, 7) is "G43".
QString cell(int row, int col) { return QString(QChar(u'A' + col - 1)) + QString::number(row); }
// A column's block of invoice rows, FirstRow 16 to FirstRow + Rows - 1 = 38: range(5) is
// "E16:E38".
QString range(int col) { return cell(L::FirstRow, col) + u':' + cell(L::FirstRow + L::Rows - 1, col); }

QString eraDate(const QString &iso)
{
    const QDate d = QDate::fromString(iso, Qt::ISODate);
    // Text that is not an ISO date is shown as it is.
    return d.isValid() ? MakeEraDate(d).display : iso;
}

QString roundingFunction(TaxRounding r)
{
    switch (r) {
    case TaxRounding::HalfUp: return QStringLiteral("ROUND");
    case TaxRounding::Up: return QStringLiteral("ROUNDUP");
    case TaxRounding::Down: break;
    }
    // Down and any value outside the three cases end here, as ROUNDDOWN.
    return QStringLiteral("ROUNDDOWN");
}

void writeHeader(Sheet &s, const InvoicePrintData &data, const InvoiceTotals &t)
{
    const InvoiceHeader &h = data.record.header;
    s.text(1, 3, QStringLiteral("御　請　求　書"), {20, true});
    // An invoice with no ID yet (0) shows （未採番） instead of a number.
    s.text(2, 6, QStringLiteral("請求番号：") + (h.請求ID ? InvoiceNumberText(h.請求ID) : QStringLiteral("（未採番）")));
    s.text(3, 6, QStringLiteral("請求日：") + eraDate(h.請求日));
    // Right-hand lines from row 4: the transaction dates take row 4 only when present, and the
    // correction note takes the next free row, 4 or 5.
    int right = 4;
    if (const QString dates = TransactionDatesText(h); !dates.isEmpty()) s.text(right++, 6, dates);
    if (h.訂正元ID) s.text(right, 6, QStringLiteral("（請求書 %1 の訂正）").arg(InvoiceNumberText(h.訂正元ID)));
    s.text(4, 1, AddressedName(h.宛名, h.敬称), {14, true});
    s.text(5, 1, QStringLiteral("下記の通り御請求申し上げます。"));
    s.text(6, 1, QStringLiteral("件　　名：") + h.件名);
    s.text(7, 1, QStringLiteral("工事場所：") + h.現場名称);
    s.text(8, 1, QStringLiteral("支払期限：") + eraDate(h.支払期限));
    s.text(L::TotalFigureRow, 1, QStringLiteral("御請求金額："), {14, true});
    // With FirstRow 16 and 23 rows, NetRow is 41, so the amount to pay is =G43, the taxed total,
    // and the tax line below is =G42.
    s.formula(L::TotalFigureRow, 2, QStringLiteral("=") + cell(L::NetRow + 2, 7), t.total(), {14, true, YenFigure});
    s.text(L::TotalFigureRow + 1, 1, QStringLiteral("内消費税："));
    s.formula(L::TotalFigureRow + 1, 2, QStringLiteral("=") + cell(L::NetRow + 1, 7), t.tax(), {10, false, YenFigure});

    // Company lines go down column 5 from row 5, skipping IDs of 8 or more and blank text; the ID
    // 2 line is larger and is followed by the registration number, which pushes later lines down
    // by one.
    int row = 5;
    for (const PrintSettingRow &r : data.company) {
        if (r.ID >= 8 || r.文字.trimmed().isEmpty()) continue;
        s.text(row++, 5, r.文字, {r.ID == 2 ? 12.0 : 9.0, r.太文字});
        if (r.ID == 2) s.text(row++, 5, QStringLiteral("登録番号　") + data.registrationNumber, {9});
    }
}

void writeRows(Sheet &s, const std::vector<InvoiceRow> &rows, const InvoiceTotals &t)
{
    // The headings sit on row 15, just above the first invoice row.
    const int head = L::FirstRow - 1;
    const QString heads[7] = {QStringLiteral("工事名称"), QStringLiteral("税率"), QStringLiteral("御契約金額"), QStringLiteral("前回まで"),
                              QStringLiteral("今回御請求"), QStringLiteral("累計"), QStringLiteral("残額")};
    for (int c = 0; c < 7; ++c) s.text(head, c + 1, heads[c], {9, false, nullptr, LXW_ALIGN_CENTER, true});
    // Exactly Rows lines are written: invoice rows fill from the top, while text rows and the
    // unused lines get boxed blank cells, so the grid is always complete.
    for (int n = 0; n < L::Rows; ++n) {
        const int row = L::FirstRow + n;
        const InvoiceRow *r = size_t(n) < rows.size() ? &rows[size_t(n)] : nullptr;
        s.text(row, 1, r ? r->名称 : QString(), {10, false, nullptr, LXW_ALIGN_NONE, true});
        if (!r || r->isText()) {
            for (int c = 2; c <= 7; ++c) s.text(row, c, QString(), {10, false, nullptr, LXW_ALIGN_NONE, true});
            continue;
        }
        // The rate is a number, 10 or 8, so the SUMIF in writeRates can match it; exempt rows get
        // the text 対象外 instead.
        if (r->税区分 == qint16(TaxCategory::Exempt)) s.text(row, L::RateColumn, QStringLiteral("対象外"), {10, false, nullptr, LXW_ALIGN_CENTER, true});
        else s.number(row, L::RateColumn, r->税区分, {10, false, RateFormat, LXW_ALIGN_CENTER, true});
        const Style boxed{10, false, nullptr, LXW_ALIGN_NONE, true};
        s.money(row, L::ContractColumn, r->契約金額, boxed);
        s.money(row, L::PreviousColumn, r->前回金額, boxed);
        s.money(row, L::CurrentColumn, r->今回金額, boxed);
        // On row 16, for example, F16 is =D16+E16 and G16 is =C16-F16.
        s.formula(row, L::CumulativeColumn, QStringLiteral("=%1+%2").arg(cell(row, L::PreviousColumn), cell(row, L::CurrentColumn)),
                  r->累計(), boxed);
        s.formula(row, L::RestColumn, QStringLiteral("=%1-%2").arg(cell(row, L::ContractColumn), cell(row, L::CumulativeColumn)),
                  r->残(), boxed);
    }
    s.text(L::TotalRow, 1, QStringLiteral("合　　　計"), {10, false, nullptr, LXW_ALIGN_CENTER, true});
    s.text(L::TotalRow, 2, QString(), {10, false, nullptr, LXW_ALIGN_NONE, true});
    // sums lines up with columns 3 to 7 through c − ContractColumn, so the net amount falls under
    // the current column; column 2 of the total row stays blank but boxed.
    const Currency sums[5] = {t.contract, t.previous, t.net(), t.cumulative, t.remaining};
    for (int c = L::ContractColumn; c <= L::RestColumn; ++c)
        s.formula(L::TotalRow, c, QStringLiteral("=SUM(%1)").arg(range(c)), sums[c - L::ContractColumn], {10, false, nullptr, LXW_ALIGN_NONE, true});
}

void writeRates(Sheet &s, const InvoiceTotals &t, TaxRounding rounding)
{
    const QString round = roundingFunction(rounding);
    const QString rates = range(L::RateColumn), current = range(L::CurrentColumn);
    const Style boxed{10, false, nullptr, LXW_ALIGN_NONE, true};
    s.text(L::RateRow - 1, 1, QStringLiteral("区分"), {9, false, nullptr, LXW_ALIGN_CENTER, true});
    s.text(L::RateRow - 1, 3, QStringLiteral("対象金額（税抜）"), {9, false, nullptr, LXW_ALIGN_CENTER, true});
    s.text(L::RateRow - 1, 4, QStringLiteral("消費税額"), {9, false, nullptr, LXW_ALIGN_CENTER, true});
    struct Rate {
        QString caption, criterion;
        int percent;
        Currency base, tax;
    };
    // Each line sums column 5 where column 2 equals its criterion: 10 and 8 match the numbers, and
    // "対象外" matches the text of exempt rows.
    const Rate lines[3] = {{QStringLiteral("10%対象"), QStringLiteral("10"), 10, t.base10, t.tax10},
                           {QStringLiteral("8%対象※"), QStringLiteral("8"), 8, t.base8, t.tax8},
                           {QStringLiteral("対象外"), QStringLiteral("\"対象外\""), 0, t.exempt, Currency()}};
    for (int i = 0; i < 3; ++i) {
        const int row = L::RateRow + i;
        s.text(row, 1, lines[i].caption, boxed);
        s.formula(row, 3, QStringLiteral("=SUMIF(%1,%2,%3)").arg(rates, lines[i].criterion, current), lines[i].base, boxed);
        // Tax is rounded once per rate from the summed base: with 12345 in C41 and ROUNDDOWN, D41
        // is =ROUNDDOWN(C41*10/100,0), which gives 1234. The exempt line has no tax and shows a
        // dash.
        if (lines[i].percent)
            s.formula(row, 4, QStringLiteral("=%1(%2*%3/100,0)").arg(round, cell(row, 3)).arg(lines[i].percent), lines[i].tax, boxed);
        else
            s.text(row, 4, QStringLiteral("―"), {10, false, nullptr, LXW_ALIGN_CENTER, true});
    }
    s.text(L::RateRow + 3, 1, QStringLiteral("※印は軽減税率（8%）の対象。消費税は%1、税率ごとに1回").arg(TaxRoundingText(rounding)), {8});

    const QString captions[3] = {QStringLiteral("今回御請求額（税抜）"), QStringLiteral("消費税額合計"), QStringLiteral("今回御請求額（税込）")};
    // In column 7, G41 adds the three bases, G42 adds only the 10% and 8% taxes, and G43 is G41 +
    // G42.
    const QString formulas[3] = {QStringLiteral("=%1+%2+%3").arg(cell(L::RateRow, 3), cell(L::RateRow + 1, 3), cell(L::RateRow + 2, 3)),
                                 QStringLiteral("=%1+%2").arg(cell(L::RateRow, 4), cell(L::RateRow + 1, 4)),
                                 QStringLiteral("=%1+%2").arg(cell(L::NetRow, 7), cell(L::NetRow + 1, 7))};
    const Currency values[3] = {t.net(), t.tax(), t.total()};
    for (int i = 0; i < 3; ++i) {
        s.text(L::NetRow + i, 5, captions[i], {10, i == 2, nullptr, LXW_ALIGN_NONE, true});
        s.text(L::NetRow + i, 6, QString(), boxed);
        s.formula(L::NetRow + i, 7, formulas[i], values[i], {10, i == 2, nullptr, LXW_ALIGN_NONE, true});
    }
}

void writeBank(Sheet &s, const InvoicePrintData &data)
{
    const int row = L::RateRow + 5;
    s.text(row, 1, QStringLiteral("お振込先：") + data.bankAccount);
    s.text(row + 1, 1, QStringLiteral("お支払期限：") + eraDate(data.record.header.支払期限));
    if (!data.record.header.備考.trimmed().isEmpty()) s.text(row + 2, 1, QStringLiteral("備考：") + data.record.header.備考.trimmed());
    // A draft or cancelled mark goes in A1, to the left of the title in column 3.
    if (data.mark == InvoicePrintData::Mark::Draft) s.text(1, 1, QStringLiteral("（下書き）"), {14, true});
    if (data.mark == InvoicePrintData::Mark::Cancelled) s.text(1, 1, QStringLiteral("（取消）"), {14, true});
}

void pageSetUp(lxw_worksheet *ws)
{
    Xlsxwriter().worksheet_set_paper(ws, 9);  // A4
    Xlsxwriter().worksheet_set_portrait(ws);
    // One page wide, with as many pages down as needed (0).
    Xlsxwriter().worksheet_fit_to_pages(ws, 1, 0);
    Xlsxwriter().worksheet_set_margins(ws, 0.5, 0.3, 0.35, 0.35);
    // 0-based: rows 1 to 49 and columns A to G, ending one row below the remark line.
    Xlsxwriter().worksheet_print_area(ws, 0, 0, lxw_row_t(L::RateRow + 7), 6);
    Xlsxwriter().worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
    const double widths[7] = {34, 8, 13, 13, 13, 13, 13};
    for (int c = 0; c < 7; ++c) Xlsxwriter().worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
}
}

QByteArray InvoiceWorkbookBytes(const InvoicePrintData &data)
{
    // The folder is declared first so it outlives the Book and the read-back; it is removed when
    // the function returns or throws.
    QTemporaryDir dir;
    if (!dir.isValid()) throw PrintError(Operation, QStringLiteral("作業用のフォルダを作れません。"));
    const QString path = dir.filePath(QStringLiteral("invoice.xlsx"));
    const InvoiceTotals t = InvoiceTotalsOf(data.record);
    {
        Book book(path);
        lxw_worksheet *ws = Xlsxwriter().workbook_add_worksheet(book.get(), "請求書");
        if (!ws) throw PrintError(Operation, QStringLiteral("シート「請求書」を作れません。"));
        Sheet sheet(book, ws);
        pageSetUp(ws);
        writeHeader(sheet, data, t);
        writeRows(sheet, data.record.rows, t);
        writeRates(sheet, t, TaxRounding(data.record.header.端数処理));
        writeBank(sheet, data);
        // Closing is what writes invoice.xlsx; if an exception leaves the scope first, the Book's
        // destructor closes the workbook instead.
        book.close();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw PrintError(Operation, QStringLiteral("作業用のファイルを読めません。"));
    return f.readAll();
}
