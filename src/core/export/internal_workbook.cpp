/*
 * Builds the estimate's internal cost workbook with the xlsxwriter C API: one sheet listing each
 * priced breakdown row with its price, cost and margin, a summary row after each line and one for
 * the whole estimate. `Sheet` wraps the worksheet with its number and bold formats and turns every
 * xlsxwriter error into PrintError. `writeBook` lays the sheet out into a file in a temporary
 * folder; `WriteInternalWorkbook` then reads that file back and saves its bytes under the chosen
 * name, so the target is written only after the build succeeded. `AskAndExportInternalWorkbook`
 * asks for the name and reports any failure through the messenger.
 */
#include "internal_workbook.h"

#include "workbook_file.h"
#include "xlsx_functions.h"
#include "estimate/margins.h"
#include "print/draw_target.h"
#include "shell/estimate_state.h"
#include "shell/file_names.h"
#include "shell/messages.h"
#include "shell/operation_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// Names the operation in every error this file raises.
const QString Operation = QStringLiteral("Excel出力（社内用・原価付き）");

class Sheet {
public:
    Sheet(lxw_workbook *book, lxw_worksheet *ws) : mWs(ws)
    {
        // Both formats belong to the workbook; the number format shows thousands separators and at
        // most two decimals.
        mNumber = Xlsxwriter().workbook_add_format(book);
        Xlsxwriter().format_set_num_format(mNumber, "#,##0.##");
        mBold = Xlsxwriter().workbook_add_format(book);
        Xlsxwriter().format_set_bold(mBold);
    }
    void text(int row, int col, const QString &t, bool bold = false)
    {
        // Empty text writes nothing, so the cell stays blank.
        if (!t.isEmpty())
            check(Xlsxwriter().worksheet_write_string(mWs, lxw_row_t(row), lxw_col_t(col), t.toUtf8().constData(),
                                                      bold ? mBold : nullptr));
    }
    void number(int row, int col, const std::optional<Currency> &v)
    {
        // A value that is not known is shown as the text 不明 instead of a number.
        if (v) check(Xlsxwriter().worksheet_write_number(mWs, lxw_row_t(row), lxw_col_t(col), v->toDouble(), mNumber));
        else text(row, col, QStringLiteral("不明"));
    }
    static void check(lxw_error e)
    {
        if (e != LXW_NO_ERROR) throw PrintError(Operation, WorkbookFailureWords(e), QString::fromUtf8(Xlsxwriter().lxw_strerror(e)));
    }

private:
    lxw_worksheet *mWs;
    lxw_format *mNumber, *mBold;
};

// A line's or the estimate's figures: amount, cost, 粗利, 粗利率, and the rows of unknown cost.
void summaryRow(Sheet &s, int r, const QString &caption, const MarginSummary &m)
{
    // Caption in the name column, amount in the amount column, cost, margin and rate beside it,
    // and a note on unknown rows in the last column.
    s.text(r, 3, caption, true);
    s.number(r, 8, m.amount);
    // The cost is shown only when the margin is known; otherwise the cost column reads 不明.
    s.number(r, 10, m.margin() ? std::optional<Currency>(m.cost) : std::nullopt);
    s.number(r, 11, m.margin());
    s.text(r, 12, MarginRateText(m.rateTenths()));
    if (m.unknownRows > 0) s.text(r, 13, QStringLiteral("原価不明 %1 行を除く").arg(m.unknownRows));
}

void writeBook(const EstimateState &state, const QString &path, const QString &tmpDir)
{
    lxw_workbook_options options{};
    // Kept in a variable because `options.tmpdir` points into its bytes until the workbook is
    // closed.
    QByteArray tmp = QFile::encodeName(tmpDir);
    options.tmpdir = tmp.data();
    lxw_workbook *book = Xlsxwriter().workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!book) throw PrintError(Operation, QStringLiteral("作業用のファイルを作れません。"));
    lxw_worksheet *ws = Xlsxwriter().workbook_add_worksheet(book, "社内用_原価と粗利");
    if (!ws) {
        // The workbook is closed before throwing so that it is released.
        Xlsxwriter().workbook_close(book);
        throw PrintError(Operation, QStringLiteral("シートを作れません。"));
    }
    Sheet s(book, ws);
    // Fourteen widths for columns 0 to 13; the last column holds notes and has no heading.
    const double widths[] = {6, 20, 5, 22, 14, 9, 6, 11, 12, 11, 12, 12, 8, 20};
    for (int c = 0; c < 14; ++c) Xlsxwriter().worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    s.text(0, 0, QStringLiteral("社内用（原価付き）　お客様に渡さないでください"), true);
    s.text(1, 0, QStringLiteral("見積番号 %1　%2　%3").arg(state.HeaderRecord.見積番号, state.HeaderRecord.設置者名, state.HeaderRecord.件名));
    const QStringList headings{QStringLiteral("項目"), QStringLiteral("項目名称"), QStringLiteral("行"), QStringLiteral("名称"),
                               QStringLiteral("形状寸法"), QStringLiteral("数量"), QStringLiteral("単位"), QStringLiteral("単価"),
                               QStringLiteral("金額"), QStringLiteral("原価単価"), QStringLiteral("原価"), QStringLiteral("粗利"),
                               QStringLiteral("粗利率")};
    // Headings on row 3, data from row 4.
    for (int c = 0; c < headings.size(); ++c) s.text(3, c, headings[c], true);
    const EstimateMargins margins = ComputeEstimateMargins(state.LineTable, state.StoredBreakdowns);
    int r = 4;
    for (int n = 1; n <= 23; ++n) {
        const EstimateLine &line = state.LineTable[size_t(n)];
        if (line.種別 == 0 || line.種別 == 3) continue;
        if (line.種別 == 1) {
            for (int k = 1; k <= 39; ++k) {
                const InputLine &row = state.StoredBreakdowns[size_t(n)][size_t(k)];
                const RowMargin m = MarginOfRow(row);
                // Rows without a price are left out.
                if (!m.priced) continue;
                // Line and row numbers go in as numbers through Currency so they take the same
                // number format.
                s.number(r, 0, Currency::fromYen(n));
                s.text(r, 1, line.名称);
                s.number(r, 2, Currency::fromYen(k));
                s.text(r, 3, row.名称);
                s.text(r, 4, row.形状寸法.trimmed());
                s.number(r, 5, row.数量);
                s.text(r, 6, row.数量書式);
                s.number(r, 7, row.単価);
                s.number(r, 8, row.数量 * row.単価);
                s.number(r, 9, row.原価単価);
                s.number(r, 10, m.cost);
                // The margin cell stays empty when the margin is unknown.
                if (m.margin) s.number(r, 11, m.margin);
                if (m.belowCost) s.text(r, 13, QStringLiteral("原価を下回っています"));
                ++r;
            }
        }
        summaryRow(s, r, QStringLiteral("%1 %2 計").arg(n).arg(line.名称), margins.lines[size_t(n)]);
        // One blank row after each line's summary.
        r += 2;
    }
    summaryRow(s, r, QStringLiteral("見積全体"), margins.total);
    // Closing writes the file; a failure there throws like any other write.
    Sheet::check(Xlsxwriter().workbook_close(book));
}
}

void WriteInternalWorkbook(const EstimateState &state, const QString &fileName)
{
    // The folder and the scratch file in it are removed when `work` goes out of scope, whether the
    // build succeeded or threw.
    QTemporaryDir work;
    if (!work.isValid()) throw PrintError(Operation, QStringLiteral("作業用のフォルダを作れません。"));
    const QString scratch = work.filePath(QStringLiteral("book.xlsx"));
    writeBook(state, scratch, work.path());
    SaveWorkbookBytes(ReadBuiltWorkbook(scratch, Operation), fileName, Operation);
}

bool AskAndExportInternalWorkbook(const EstimateState &state, Messenger &messenger)
{
    // The customer's name for the file, with what says it is not for the customer before the extension.
    QString name = EstimateFileName(state.HeaderRecord.見積番号, QStringLiteral("xlsx"));
    // sizeof counts the terminating zero, so 5 characters are stepped back: "見積書_123.xlsx" becomes
    // "見積書_123_社内用_原価付き.xlsx".
    name.insert(name.size() - int(sizeof(".xlsx") - 1), QStringLiteral("_社内用_原価付き"));
    const QString suggested = QDir::home().filePath(name);
    QString file = messenger.saveFileName(Operation, suggested, QStringLiteral("Excel ブック (*.xlsx)"));
    if (file.isEmpty()) return false;
    // A name returned without the extension gets it, compared ignoring case.
    if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) file += QStringLiteral(".xlsx");
    // Attempt runs the write and reports a failure; its result is the function's.
    return Attempt(messenger, [&] { WriteInternalWorkbook(state, file); });
}
