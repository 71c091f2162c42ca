#pragma once

#include "master/labour_rates.h"
#include "shell/currency.h"
#include "shell/rows.h"

#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <vector>

struct EstimateState;
class Store;

// The statement of costs of an estimate (材料費等内訳書): for every line with an amount, how much of
// it is material, labour (per trade and rate, with the worker-days), the employer's share of the
// insurances on that labour, safety and health costs, the retirement mutual aid contribution and
// the rest; rows priced without a composition apart. Each figure is whole yen, and the line's
// figures always add up to its amount as the estimate prints it: what is left over is the rest
// (その他).
//
// Every figure starts from the rows as the breakdown page prints them: a row's amount is its
// quantity times its price cut to the yen, and its material and labour are cut to the yen the
// same way, row by row. So a row whose material and labour stay within its price never leaves a
// negative rest, however the fractions of its quantity fall, and the columns of a work kind are
// the sums of what its rows show.
//
// Rules:
//  - 区分なし: Σ of the amounts of the rows without a composition (a line with an amount and no
//    rows is all 区分なし).
//  - 材料費: Σ per composed row of 数量 × 材料単価, cut to the yen.
//  - 労務費: Σ per composed row of 数量 × 歩掛 × 労務単価 (the rate the row was priced with), cut
//    to the yen; shown by trade and rate.
//  - 法定福利費: per insurance 労務費 × the employer's rate, then summed; 介護保険 only on the share
//    of the labour earned by workers aged 40 to 64. Inside the amount unless the company adds it
//    on top (then it stands beside the amount, and as a line of its own).
//  - 安全衛生経費: the line's amount × a rate, or an amount; 建退共掛金: worker-days × a daily
//    contribution, or an amount.

// The labour of one trade at one rate within a line: the rate is the one the rows were priced
// with, printed as it is stored.
struct TradeLabour {
    QString 職種;
    Currency 労務単価;   // per worker-day, as the rows keep it
    Currency 人工;       // worker-days, four places
    Currency 労務費;     // whole yen: the sum of its rows' labour
    Currency 基準;       // the standard per worker-day (design rate × share); zero when the trade has none
    bool below = false;  // the rate is below the standard
    bool unknownTrade = false;  // the trade has no design rate to compare with
};

// One composed row of a breakdown as the statement details it: what its labour is made of beside
// the labour, and its material.
struct ComposedRow {
    int row = 0;  // the breakdown row
    QString 名称, 形状寸法, 数量書式;
    Currency 数量, 金額;     // the amount as printed
    Currency 材料単価, 材料費;
    qint32 歩掛 = 0;         // thousandths of a worker-day per unit
    QString 職種;
    Currency 人工;           // 数量 × 歩掛, four places
    Currency 労務単価, 労務費;
    bool below = false;      // its rate is below the standard
};

struct WorkKindCost {
    int row = 0;            // the sheet line
    QString 名称;
    bool workKind = true;   // a work-kind line; other lines with an amount are all その他 (or 法定福利費)
    Currency 金額;          // the line's amount in whole yen, as printed
    Currency 材料費, 労務費;
    std::vector<TradeLabour> trades;
    std::vector<ComposedRow> rows;  // the composed rows, in breakdown order
    Currency 人工;
    std::array<Currency, InsuranceCount> 保険{};
    Currency 介護対象;      // the labour 介護保険 is taken on: 労務費 × the share aged 40 to 64
    Currency 法定福利費;
    Currency 安全衛生経費, 建退共掛金, その他;
    Currency 区分なし;
    QList<int> 区分なし行;  // the breakdown rows without a composition
    qint32 作業日数 = 0, 準備日数 = 0;  // per work kind; the total has none (days of work kinds do not add up)
    bool below = false;     // a trade's labour cost is below the standard
};

struct CostStatement {
    std::vector<WorkKindCost> lines;
    WorkKindCost total;        // sums; trades merged by name
    bool welfareOnTop = false;
    int welfareLine = 0;       // the sheet line named 法定福利費, when there is one
    Currency welfareComputed;  // the work kinds' 法定福利費 from their labour
    qint32 standardShare = 100;
    qint32 careShare = 100;
    QString ratesFrom;         // the 適用日 of the insurance rates used
    DesignRates design;        // the design rates the labour was checked against
    QStringList rateNotices;   // what the rates of the estimate's date lack (StatementRatesNotices)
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
                                   const DesignRates &design);

// The date an estimate's rates are taken at: its date, or today when it has none.
QDate EstimateRatesDate(const EstimateHeader &header);
// The rates an estimate's statement uses: its own once saved, else the tables' at its date for
// its prefecture. Estimates saved before the design rates were kept take those of the tables.
// Throws StoreError.
StatementRates EstimateStatementRates(Store &store, const EstimateHeader &header);
// What the rates of an estimate dated `date` lack: tables of its fiscal year that are not there,
// so that older ones were used. One sentence each.
QStringList StatementRatesNotices(const StatementRates &rates, const QDate &date);
// The statement of an estimate with the rates it uses. Throws StoreError, CurrencyOverflow.
CostStatement ComputeEstimateStatement(Store &store, const EstimateState &state);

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

// A composed row's material and labour, each cut to the yen from the exact product (its amount
// as RowAmount gives it). Throws CurrencyOverflow.
ComposedRow ComposeRow(int slot, const InputLine &row);
// Worker-days as the statement prints them: two places, or as many as four when the figure has
// them, so that 人工 × rate can be worked again from the page ("1.3725").
QString WorkerDaysText(Currency days);

// The statement's columns, in the order of the ministry's form; the window, the page and the
// workbook show them alike.
QStringList CostStatementHeadings();
// The texts of one statement row by those columns (figures formatted, worker-days as WorkerDaysText,
// ▲ on labour below the standard, ※ on 法定福利費 added on top).
QStringList CostStatementCells(const WorkKindCost &line, bool welfareOnTop);

// What the marks and figures of the printed statement mean, one sentence a line (the page and the
// workbook print them under the statement).
QStringList CostStatementNotes(const CostStatement &statement);

// A rate in thousandths of a percent as the windows show it: "4.955", "11".
QString RateText(qint32 thousandthsOfPercent);
bool ParseRate(const QString &text, qint32 &thousandthsOfPercent);
