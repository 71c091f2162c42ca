#pragma once

#include "xlsx_functions.h"

#include "shell/currency.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// What the sheets of the estimate's workbook are written with: the workbook and its formats, and
// cell writers that turn every error of the library into a PrintError of the Excel output.
namespace workbook {

inline const QString &PageFont()
{
    static const QString font = QStringLiteral("ＭＳ 明朝");
    return font;
}

// Formats of the page, as numbers: "#,###" leaves zero empty, "#,##0" shows it, and the large
// figures carry the yen sign (a backslash, drawn as ¥ in the Japanese fonts) and a hyphen.
inline constexpr const char *BlankZero = "#,###";
inline constexpr const char *ShowZero = "#,##0";
inline constexpr const char *YenFigure = "\\\\#,###\\-";

inline constexpr double RowPitch = 17.0;  // the page's 6 mm line pitch, in points

// Millimetres of the printed page to Excel's column width (characters of the default font:
// 7 pixels each plus 5 of padding at 96 dpi).
double columnWidth(double mm);

enum Edge : uint8_t { None = LXW_BORDER_NONE, Thin = LXW_BORDER_THIN, Medium = LXW_BORDER_MEDIUM, Thick = LXW_BORDER_THICK };

struct Style {
    QString font = PageFont();
    double size = 11;
    bool bold = false, italic = false;
    uint8_t underline = 0;
    const char *number = nullptr;
    uint8_t align = LXW_ALIGN_NONE;
    uint8_t indent = 0;
    uint8_t left = None, right = None, top = None, bottom = None;
};

// One workbook being written to a file in a scratch folder; each style's format made once.
class Book {
public:
    explicit Book(const QString &path);
    // Closing is what writes the file; one left open was abandoned on a failure.
    ~Book();
    Book(const Book &) = delete;
    Book &operator=(const Book &) = delete;

    lxw_worksheet *sheet(const QString &name);
    lxw_format *format(const Style &s);
    void properties(const QString &title, const QString &subject, const QString &company);
    void close();

private:
    lxw_workbook *mBook = nullptr;
    QByteArray mPathBytes, mTmpBytes, mTitle, mSubject, mCompany;
    QHash<QString, lxw_format *> mFormats;
};

// Cell writers: every call checks, so that a slip shows as an error and not as a broken sheet.
// Rows and columns are 0-based here, as the library counts them.
void check(lxw_error e);
void text(lxw_worksheet *ws, int row, int col, const QString &value, lxw_format *f);
void number(lxw_worksheet *ws, int row, int col, Currency value, lxw_format *f);
void formula(lxw_worksheet *ws, int row, int col, const QString &f, Currency cached, lxw_format *fmt);
void merge(lxw_worksheet *ws, int row, int firstCol, int lastCol, const QString &value, lxw_format *f);
void rowHeight(lxw_worksheet *ws, int row, double points);
// "F16" for row 15, column 5.
QString cell(int row0, int col0);
// 'name'! for a formula on another sheet.
QString sheetReference(const QString &sheet);
// A4 portrait, one page wide, the print area, no grid lines.
void pageSetUp(lxw_worksheet *ws, int lastRow0, int lastCol0);

}  // namespace workbook
