#pragma once

#include "estimate_session.h"
#include "store/input_lines.h"

#include <QUndoCommand>
#include <optional>
#include <vector>

// The undo steps of the open estimate. The session makes a change first and then pushes its step;
// undo and redo go back and forth between the step's two sides. A side that cannot be reached
// (the work table refused a write) has been reported, and the stack stays where it was.

class EstimateSession::Step : public Document::Step {
public:
    Step(EstimateSession &session, const QString &text) : Document::Step(session, text), mSession(session) {}

protected:
    EstimateSession &mSession;
};

// The header: 工事概要, or the estimate's tax rate following the company's.
class EstimateSession::HeaderStep : public Step {
public:
    HeaderStep(EstimateSession &session, const EstimateHeader &before, const EstimateHeader &after, const QString &name);

protected:
    bool apply(bool forward) override;

private:
    EstimateHeader mBefore, mAfter;
};

// One line of the sheet registered or deleted; with the rows of its breakdown, when they went.
class EstimateSession::LineStep : public Step {
public:
    LineStep(EstimateSession &session, int row, const EstimateLine &before, const EstimateLine &after,
             std::optional<BreakdownRows> droppedRows);

protected:
    bool apply(bool forward) override;

private:
    int mRow;
    EstimateLine mBefore, mAfter;
    std::optional<BreakdownRows> mDropped;
};

// One row of the open breakdown.
class EstimateSession::RowStep : public Step {
public:
    RowStep(EstimateSession &session, int row, const InputLine &before, const InputLine &after);

protected:
    bool apply(bool forward) override;

private:
    int mRow;
    InputLine mBefore, mAfter;
};

// 入力データの全消去: the rows shown and the rows stored in the work table.
class EstimateSession::ClearStep : public Step {
public:
    ClearStep(EstimateSession &session, qint16 line, const BreakdownRows &shown, const BreakdownRows &stored);

protected:
    bool apply(bool forward) override;

private:
    qint16 mLine;
    BreakdownRows mShown, mStored;
};

// The rows of a workbook import in place of the breakdown's.
class EstimateSession::ImportStep : public Step {
public:
    ImportStep(EstimateSession &session, const BreakdownRows &before, const BreakdownRows &after);

protected:
    bool apply(bool forward) override;

private:
    BreakdownRows mBefore, mAfter;
};

// A breakdown stored: its rows in the work table and its total as the line's amount.
class EstimateSession::StoreStep : public Step {
public:
    StoreStep(EstimateSession &session, int row, qint16 line, const BreakdownRows &rowsBefore,
              const BreakdownRows &rowsAfter, Currency amountBefore, Currency amountAfter);

protected:
    bool apply(bool forward) override;

private:
    int mRow;
    qint16 mLine;
    BreakdownRows mRowsBefore, mRowsAfter;
    Currency mAmountBefore, mAmountAfter;
};

// Re-pricing: the unit prices of stored rows, the amounts of their lines and the tax rate.
class EstimateSession::RepriceStep : public Step {
public:
    RepriceStep(EstimateSession &session, std::vector<WorkRow> before, std::vector<WorkRow> after,
                const std::array<EstimateLine, 24> &linesBefore, const std::array<EstimateLine, 24> &linesAfter,
                qint16 rateBefore, qint16 rateAfter);

protected:
    bool apply(bool forward) override;

private:
    std::vector<WorkRow> mBefore, mAfter;
    std::array<EstimateLine, 24> mLinesBefore, mLinesAfter;
    qint16 mRateBefore, mRateAfter;
};

// The days and costs one work-kind line adds to the statement of costs.
class EstimateSession::CostStep : public Step {
public:
    CostStep(EstimateSession &session, int row, const WorkKindCostEntry &before, const WorkKindCostEntry &after)
        : Step(session, QStringLiteral("項目 %1 の材料費等").arg(row)), mRow(row), mBefore(before), mAfter(after) {}

protected:
    bool apply(bool forward) override
    {
        mSession.applyWorkKindCost(mRow, forward ? mAfter : mBefore);
        return true;
    }

private:
    int mRow;
    WorkKindCostEntry mBefore, mAfter;
};

// The names of steps as the 編集 menu shows them: "項目 3 の名称", "行 3 の数量".
QString LineStepName(int row, const EstimateLine &before, const EstimateLine &after);
QString RowStepName(int row, const InputLine &before, const InputLine &after);
