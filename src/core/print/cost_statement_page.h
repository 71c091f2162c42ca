#pragma once

#include "page_layout.h"

struct CostStatement;

// The page numbers of the statement of costs (材料費等内訳書) among the printed pages: after the
// estimate page (0) and the breakdown pages (the lines 1 to 23), the statement itself, then the
// pages of its detail (the composed rows with their 歩掛 and trade), as many as they fill.
inline constexpr qint16 CostStatementPage = 24;
inline bool IsCostStatementPage(qint16 page) { return page >= CostStatementPage; }

// How many pages the statement takes: 1, and the pages of the detail when any row is composed.
int CostStatementPageCount(const EstimateState &state);

std::vector<qint16> PrintedPages(const EstimateState &state, PrintScope scope);

// The statement of the open estimate with its settings and the labour rates read now.
// Throws StoreError, CurrencyOverflow.
CostStatement StatementOf(Store &store, const EstimateState &state);

// The statement of costs on A4 portrait pages. The first holds the columns of the ministry's
// form: per line 金額, 材料費, 労務費 (with the worker-days and rate of each trade under it), 人工,
// 法定福利費, 安全衛生経費, 建退共掛金, その他, 区分なし, 作業日数 and 準備日数, all before tax; the
// total; the employer's share of each insurance; what the marks mean; the issuer. The following
// pages give every composed row of each work kind: its material, and its labour beside the 歩掛,
// worker-days, trade and rate it is made of, and the work kind's sums, equal to the first page's.
void DrawCostStatementPage(Store &store, const EstimateState &state, const ProgramSettings &program, DrawTarget &target, OutputMode mode,
                           qint16 page = CostStatementPage);
// Wipes the preview surface and draws a page of the statement; a failure is reported, false then.
bool PreviewCostStatementPage(Store &store, const EstimateState &state, const ProgramSettings &program, DrawTarget &surface, Messenger &messenger,
                              qint16 page = CostStatementPage);
