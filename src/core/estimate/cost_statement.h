#pragma once

#include "master/labour_rates.h"
#include "shell/currency.h"
#include "shell/rows.h"

#include <QList>
#include <QString>
#include <array>
#include <vector>

// The statement of costs of an estimate (材料費等内訳書): for every line with an amount, how much of
// it is material, labour (per trade, with the worker-days and the rate per worker-day it comes to),
// the employer's share of the insurances on that labour, safety and health costs, the retirement
// mutual aid contribution and the rest; rows priced without a composition apart. Each figure is
// whole yen, truncated where it is computed, and the line's figures always add up to its amount
// as the estimate prints it: what is left over is the rest (その他).
//
// Rules (each truncated toward zero to whole yen):
//  - 材料費: Σ 数量 × 材料単価 of the composed rows, per line.
//  - 労務費: per trade Σ 数量 × 歩掛 × 労務単価 (the rate each row was priced with); the line's is
//    the sum of its trades'.
//  - 法定福利費: per insurance 労務費 × the employer's rate, then summed. Inside the amount unless
//    the company adds it on top (then it stands beside the amount, and as a line of its own).
//  - 安全衛生経費: the line's amount × a rate, or an amount; 建退共掛金: worker-days × a daily
//    contribution, or an amount.
//  - 区分なし: the amounts of the rows without a composition (a line with an amount and no rows is
//    all 区分なし).

struct TradeLabour {
    QString 職種;
    Currency 人工;       // worker-days, four places
    Currency 労務費;     // whole yen
    Currency exactCost;  // before truncation, for the check
    Currency 単価;       // what the labour cost comes to per worker-day, whole yen
    Currency 基準;       // the standard per worker-day (design rate × share); zero when the trade has none
    bool below = false;  // the labour cost (before truncation) is below worker-days × the standard
    bool unknownTrade = false;  // the trade is not in the company's table
};

struct WorkKindCost {
    int row = 0;            // the sheet line
    QString 名称;
    bool workKind = true;   // a work-kind line; other lines with an amount are all その他 (or 法定福利費)
    Currency 金額;          // the line's amount in whole yen, as printed
    Currency 材料費, 労務費;
    std::vector<TradeLabour> trades;
    Currency 人工;
    std::array<Currency, InsuranceCount> 保険{};
    Currency 法定福利費;
    Currency 安全衛生経費, 建退共掛金, その他;
    Currency 区分なし;
    QList<int> 区分なし行;  // the breakdown rows without a composition
    qint32 作業日数 = 0, 準備日数 = 0;
    bool below = false;     // a trade's labour cost is below the standard
};

struct CostStatement {
    std::vector<WorkKindCost> lines;
    WorkKindCost total;        // sums; trades merged by name
    bool welfareOnTop = false;
    int welfareLine = 0;       // the sheet line named 法定福利費, when there is one
    Currency welfareComputed;  // the work kinds' 法定福利費 from their labour
    qint32 standardShare = 100;
    bool anyBelow() const;
    int unclassifiedRows() const;
    // What the user should look at before printing, one sentence a line; empty when nothing.
    QStringList notices() const;
};

// The name of the estimate line that carries 法定福利費 when it is added on top.
const QString &WelfareLineName();

// Throws CurrencyOverflow when a figure is beyond the range.
CostStatement ComputeCostStatement(const std::array<EstimateLine, 24> &lines, const std::array<BreakdownRows, 24> &breakdowns,
                                   const std::array<WorkKindCostEntry, 24> &entries, const CostSettings &settings,
                                   const std::vector<LabourRate> &rates);

// What the rows of one breakdown are made of, for the sheet's line under its total: material,
// labour and worker-days of the composed rows (truncated as the statement does), the rest of
// their amounts, and the rows without a composition apart. Throws CurrencyOverflow.
struct RowsSummary {
    Currency material, labour, rest, days, unclassified;
    int unclassifiedRows = 0;
    bool anyComposed = false;
};
RowsSummary SummariseRows(const BreakdownRows &rows);
QString RowsSummaryText(const RowsSummary &summary);

// The statement's columns, in the order of the ministry's form; the window, the page and the
// workbook show them alike.
QStringList CostStatementHeadings();
// The texts of one statement row by those columns (figures formatted, worker-days to two places,
// ▲ on labour below the standard, ※ on 法定福利費 added on top).
QStringList CostStatementCells(const WorkKindCost &line, bool welfareOnTop);

// What the marks and figures of the printed statement mean, one sentence a line (the page and the
// workbook print them under the statement).
QStringList CostStatementNotes(const CostStatement &statement);

// A rate in thousandths of a percent as the windows show it: "4.955", "11".
QString RateText(qint32 thousandthsOfPercent);
bool ParseRate(const QString &text, qint32 &thousandthsOfPercent);
