#pragma once

#include "page_layout.h"

struct CostStatement;

// The page number of the statement of costs (材料費等内訳書) among the printed pages: after the
// estimate page (0) and the breakdown pages (the lines 1 to 23).
inline constexpr qint16 CostStatementPage = 24;

std::vector<qint16> PrintedPages(const AppState &state, PrintScope scope);

// The statement of the open estimate with the company's settings and labour rates read now.
// Throws StoreError, CurrencyOverflow.
CostStatement StatementOf(Store &store, const AppState &state);

// The statement of costs on one A4 portrait page, in the columns of the ministry's form: per line
// 金額, 材料費, 労務費 (with the worker-days and the rate of each trade under it), 人工, 法定福利費,
// 安全衛生経費, 建退共掛金, その他, 区分なし, 作業日数 and 準備日数; the total; the employer's share
// of each insurance; what the marks mean.
void DrawCostStatementPage(Store &store, const AppState &state, DrawTarget &target, OutputMode mode);
// Wipes the preview surface and draws the statement; a failure is reported, false then.
bool PreviewCostStatementPage(Store &store, const AppState &state, DrawTarget &surface, Messenger &messenger);
