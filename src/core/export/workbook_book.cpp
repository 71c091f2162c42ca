/*
 * Implements the helpers the estimate's sheets are written with. A Book owns one libxlsxwriter
 * workbook, keeps one format per distinct Style, and must be closed for the file to be written.
 * The free functions write cells at 0-based positions and pass every library status through check,
 * so any failure becomes a PrintError of the Excel output.
 */
#include "workbook_book.h"
#include "workbook_file.h"

#include "print/draw_target.h"

#include <QFile>

namespace workbook {
namespace {
const QString Operation = QStringLiteral("Excel出力");
}

// 25.4 mm is 96 pixels at 96 dpi; 5 pixels of padding come off and the rest is divided by 7 per
// character, giving a width of 13.
double columnWidth(double mm) { return (mm * 96.0 / 25.4 - 5.0) / 7.0; }

Book::Book(const QString &path)
{
    mPathBytes = QFile::encodeName(path);
    // The library's scratch folder is the output file's folder: everything before the last slash,
    // so "/tmp/x/book.xlsx" gives "/tmp/x".
    mTmpBytes = QFile::encodeName(path.section(u'/', 0, -2));
    lxw_workbook_options options{};
    options.tmpdir = mTmpBytes.data();
    mBook = Xlsxwriter().workbook_new_opt(mPathBytes.constData(), &options);
    if (!mBook) throw PrintError(Operation, QStringLiteral("作業用のファイルを作れません。"));
}

Book::~Book()
{
    if (mBook) Xlsxwriter().workbook_close(mBook);
}

lxw_worksheet *Book::sheet(const QString &name)
{
    lxw_worksheet *ws = Xlsxwriter().workbook_add_worksheet(mBook, name.toUtf8().constData());
    if (!ws) throw PrintError(Operation, QStringLiteral("シート「%1」を作れません。").arg(name));
    return ws;
}

lxw_format *Book::format(const Style &s)
{
    // Every Style field is in the key, so equal styles share one format and each new combination
    // adds one to the workbook.
    const QString key = QStringLiteral("%1|%2|%3%4%5|%6|%7|%8%9%10%11|%12")
                            .arg(s.font).arg(s.size).arg(s.bold).arg(s.italic).arg(s.underline)
                            .arg(QLatin1String(s.number ? s.number : "")).arg(s.align)
                            .arg(s.left).arg(s.right).arg(s.top).arg(s.bottom).arg(s.indent);
    if (lxw_format *f = mFormats.value(key)) return f;
    lxw_format *f = Xlsxwriter().workbook_add_format(mBook);
    Xlsxwriter().format_set_font_name(f, s.font.toUtf8().constData());
    Xlsxwriter().format_set_font_size(f, s.size);
    if (s.bold) Xlsxwriter().format_set_bold(f);
    if (s.italic) Xlsxwriter().format_set_italic(f);
    if (s.underline) Xlsxwriter().format_set_underline(f, s.underline);
    if (s.number) Xlsxwriter().format_set_num_format(f, s.number);
    if (s.align != LXW_ALIGN_NONE) Xlsxwriter().format_set_align(f, s.align);
    if (s.indent) Xlsxwriter().format_set_indent(f, s.indent);
    // Bottom vertical alignment is set on every format, after any horizontal one.
    Xlsxwriter().format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
    if (s.left) Xlsxwriter().format_set_left(f, s.left);
    if (s.right) Xlsxwriter().format_set_right(f, s.right);
    if (s.top) Xlsxwriter().format_set_top(f, s.top);
    if (s.bottom) Xlsxwriter().format_set_bottom(f, s.bottom);
    mFormats.insert(key, f);
    return f;
}

void Book::properties(const QString &title, const QString &subject, const QString &company)
{
    // The texts are kept as members, not locals, so the pointers put into the properties stay
    // valid while the Book lives; the company is also given as the author.
    mTitle = title.toUtf8();
    mSubject = subject.toUtf8();
    mCompany = company.toUtf8();
    lxw_doc_properties p{};
    p.title = mTitle.data();
    p.subject = mSubject.data();
    p.company = mCompany.data();
    p.author = mCompany.data();
    Xlsxwriter().workbook_set_properties(mBook, &p);
}

void Book::close()
{
    const lxw_error e = Xlsxwriter().workbook_close(mBook);
    // Cleared before check, so a failed close that throws leaves nothing for the destructor to
    // close again.
    mBook = nullptr;
    check(e);
}

void check(lxw_error e)
{
    if (e != LXW_NO_ERROR) throw PrintError(Operation, WorkbookFailureWords(e), QString::fromUtf8(Xlsxwriter().lxw_strerror(e)));
}

void text(lxw_worksheet *ws, int row, int col, const QString &value, lxw_format *f)
{
    // An empty value writes a blank cell that still carries the format and its borders.
    if (value.isEmpty()) check(Xlsxwriter().worksheet_write_blank(ws, lxw_row_t(row), lxw_col_t(col), f));
    else check(Xlsxwriter().worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), value.toUtf8().constData(), f));
}

void number(lxw_worksheet *ws, int row, int col, Currency value, lxw_format *f)
{
    check(Xlsxwriter().worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), value.toDouble(), f));
}

void formula(lxw_worksheet *ws, int row, int col, const QString &f, Currency cached, lxw_format *fmt)
{
    check(Xlsxwriter().worksheet_write_formula_num(ws, lxw_row_t(row), lxw_col_t(col), f.toUtf8().constData(), fmt,
                                                   cached.toDouble()));
}

void merge(lxw_worksheet *ws, int row, int firstCol, int lastCol, const QString &value, lxw_format *f)
{
    // Merges one row from firstCol to lastCol; the value and the format go to the merged cell.
    check(Xlsxwriter().worksheet_merge_range(ws, lxw_row_t(row), lxw_col_t(firstCol), lxw_row_t(row), lxw_col_t(lastCol),
                                             value.toUtf8().constData(), f));
}

void rowHeight(lxw_worksheet *ws, int row, double points)
{
    check(Xlsxwriter().worksheet_set_row(ws, lxw_row_t(row), points, nullptr));
}

// cell(0, 0) is "A1"; one letter per column, so only columns 0 to 25 work.
QString cell(int row0, int col0) { return QString(QChar(u'A' + col0)) + QString::number(row0 + 1); }

QString sheetReference(const QString &sheet)
{
    QString quoted = sheet;
    // Single quotes inside the name are doubled, so a'b gives 'a''b'!.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + QStringLiteral("'!");
}

void pageSetUp(lxw_worksheet *ws, int lastRow0, int lastCol0)
{
    Xlsxwriter().worksheet_set_paper(ws, 9);  // A4
    Xlsxwriter().worksheet_set_portrait(ws);
    Xlsxwriter().worksheet_fit_to_pages(ws, 1, 0);
    Xlsxwriter().worksheet_set_margins(ws, 0.5, 0.3, 0.35, 0.35);
    Xlsxwriter().worksheet_print_area(ws, 0, 0, lxw_row_t(lastRow0), lxw_col_t(lastCol0));
    Xlsxwriter().worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
}

}  // namespace workbook
