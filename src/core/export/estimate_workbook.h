#pragma once

#include "shell/output_recorder.h"

#include <QString>
#include <QStringList>

class Messenger;
class Store;
struct EstimateState;
struct ProgramSettings;

// The open estimate as an Excel workbook for customers and general contractors: a sheet 見積書
// laid out as the printed estimate page, a sheet per breakdown laid out as its printed page, and
// last the statement of costs (材料費等内訳書) as its page has it.
// Figures are numbers in the program's formats; line amounts and totals are formulas whose
// stored results are the program's own figures, so the workbook opens showing them and stays
// right when someone changes a quantity in it.

// Where the figures stand (rows and columns 1-based, as a spreadsheet program counts them).
namespace EstimateWorkbookLayout {
inline constexpr int FirstLineRow = 16;   // 見積書: estimate line n is on row FirstLineRow + n - 1
inline constexpr int SumRow = 39;         // 小計, 消費税, 合計 on three rows from here
inline constexpr int TotalFigureRow = 11; // 見積金額 (and 内消費税 below it), column 2
inline constexpr int LineQuantityColumn = 4, LineUnitColumn = 5, LineAmountColumn = 6;
inline constexpr int LineTaxColumn = 7;     // 8%※ or 対象外 beside a line not at the estimate's rate
inline constexpr int FirstItemRow = 4;    // a breakdown sheet: row k of the breakdown on row FirstItemRow + k - 1
inline constexpr int ItemTotalRow = 43;
inline constexpr int ItemAmountColumn = 6;  // 名称, 形状・寸法, 数量, 単位, 単価, 金額, 摘要 from column 1
// The statement: the columns of CostStatementHeadings() from column 1 on the heading row; each
// line of the statement on the rows below, followed by a row per trade of its labour (the trade's
// name indented in column 1, its labour cost and worker-days in their columns); then 合計, whose
// figures are formulas over the lines' rows.
inline constexpr int StatementHeadingRow = 7;
}

// The name of the statement's sheet; a breakdown of that name gets another.
QString CostStatementSheetName();

// Names of the sheets before the statement's: 見積書, then one per line of kind 1, in line order
// (the line's name, made a valid and distinct sheet name).
QStringList EstimateWorkbookSheets(const EstimateState &state);

// Writes the workbook; the file appears whole or not at all. Throws PrintError when it cannot be
// written, StoreError when a read fails, CurrencyOverflow for an amount beyond the range.
// The bytes are made first and handed to the recorder, when there is one, before the file is written.
void WriteEstimateWorkbook(Store &store, const EstimateState &state, const ProgramSettings &settings, const QString &fileName, const OutputRecorder &recorder = {});
// The workbook's bytes, in memory.
QByteArray EstimateWorkbookBytes(Store &store, const EstimateState &state, const ProgramSettings &settings);
// The same, reporting a failure through the messenger; true when the file was written.
bool ExportEstimateWorkbook(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, const QString &fileName,
                            const OutputRecorder &recorder = {});
// Excel出力: asks for the file through the messenger (named after the estimate number, in the
// home folder) and writes the workbook; false when cancelled or failed (reported). The recorder
// is made for the file chosen.
bool AskAndExportEstimateWorkbook(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger,
                                  const std::function<OutputRecorder(const QString &fileName)> &recorderFor = {});
