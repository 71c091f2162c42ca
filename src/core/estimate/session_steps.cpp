/*
 * Undo steps of the estimate session. Each step keeps its before and after values, and
 * apply(forward) passes one or the other to the session's own apply methods, so undo and redo
 * follow the same paths as editing. Steps that write the stored breakdown rows return false when
 * that write fails, and they write before touching the sheet. Step names come from the one field
 * that changed, or from a general word when there are several.
 */
#include "session_steps.h"

#include "shell/estimate_state.h"
#include "shell/program_settings.h"

#include <QStringList>

// The caller gives the name, because the same step records outline edits, tax rate changes and
// statement settings.
EstimateSession::HeaderStep::HeaderStep(EstimateSession &session, const EstimateHeader &before, const EstimateHeader &after,
                                        const QString &name)
    : Step(session, name), mBefore(before), mAfter(after) {}

// applyHeader recomputes the totals when the tax rate differs.
bool EstimateSession::HeaderStep::apply(bool forward)
{
    mSession.applyHeader(forward ? mAfter : mBefore);
    return true;
}

// droppedRows holds a value only when registerLine cleared the line's breakdown.
EstimateSession::LineStep::LineStep(EstimateSession &session, int row, const EstimateLine &before,
                                    const EstimateLine &after, std::optional<BreakdownRows> droppedRows)
    : Step(session, LineStepName(row, before, after)), mRow(row), mBefore(before), mAfter(after),
      mDropped(std::move(droppedRows)) {}

bool EstimateSession::LineStep::apply(bool forward)
{
    // Forward clears the stored rows again; backward writes the kept rows back. A failed write
    // leaves the line untouched.
    if (mDropped && !mSession.writeStoredRows(qint16(mRow), forward ? BreakdownRows{} : *mDropped)) return false;
    mSession.applyLine(mRow, forward ? mAfter : mBefore);
    return true;
}

EstimateSession::RowStep::RowStep(EstimateSession &session, int row, const InputLine &before, const InputLine &after)
    : Step(session, RowStepName(row, before, after)), mRow(row), mBefore(before), mAfter(after) {}

bool EstimateSession::RowStep::apply(bool forward)
{
    mSession.applyBreakdownRow(mRow, forward ? mAfter : mBefore);
    return true;
}

// The rows shown and the stored rows are kept apart because an open breakdown can hold edits that
// are not yet stored. Undo restores each of them to its own place.
EstimateSession::ClearStep::ClearStep(EstimateSession &session, qint16 line, const BreakdownRows &shown,
                                      const BreakdownRows &stored)
    : Step(session, QStringLiteral("入力データの全消去")), mLine(line), mShown(shown), mStored(stored) {}

bool EstimateSession::ClearStep::apply(bool forward)
{
    // Clearing and its undo both go through the store before the table on screen changes.
    if (!mSession.writeStoredRows(mLine, forward ? BreakdownRows{} : mStored)) return false;
    mSession.applyBreakdownRows(forward ? BreakdownRows{} : mShown);
    return true;
}

EstimateSession::ImportStep::ImportStep(EstimateSession &session, const BreakdownRows &before, const BreakdownRows &after)
    : Step(session, QStringLiteral("縦断面図からの取込")), mBefore(before), mAfter(after) {}

// Only the table on screen changes; the store is written later when the breakdown is stored.
bool EstimateSession::ImportStep::apply(bool forward)
{
    mSession.applyBreakdownRows(forward ? mAfter : mBefore);
    return true;
}

EstimateSession::StoreStep::StoreStep(EstimateSession &session, int row, qint16 line, const BreakdownRows &rowsBefore,
                                      const BreakdownRows &rowsAfter, Currency amountBefore, Currency amountAfter)
    : Step(session, QStringLiteral("項目 %1 の内訳").arg(row)), mRow(row), mLine(line), mRowsBefore(rowsBefore),
      mRowsAfter(rowsAfter), mAmountBefore(amountBefore), mAmountAfter(amountAfter) {}

// The store is written only when the rows differ; a step that changes only the amount leaves the
// store as it is. Only the line's amount is replaced, and its other fields stay as they are now.
bool EstimateSession::StoreStep::apply(bool forward)
{
    if (mRowsBefore != mRowsAfter && !mSession.writeStoredRows(mLine, forward ? mRowsAfter : mRowsBefore)) return false;
    // With no sheet row, the step carries only the stored rows.
    if (mRow >= 1 && mRow <= 23) {
        EstimateLine line = mSession.mState.LineTable[size_t(mRow)];
        line.金額 = forward ? mAmountAfter : mAmountBefore;
        mSession.applyLine(mRow, line);
    }
    return true;
}

EstimateSession::RepriceStep::RepriceStep(EstimateSession &session, std::vector<WorkRow> before, std::vector<WorkRow> after,
                                          const std::array<EstimateLine, 24> &linesBefore,
                                          const std::array<EstimateLine, 24> &linesAfter, qint16 rateBefore,
                                          qint16 rateAfter)
    : Step(session, QStringLiteral("単価の見直し")), mBefore(std::move(before)), mAfter(std::move(after)),
      mLinesBefore(linesBefore), mLinesAfter(linesAfter), mRateBefore(rateBefore), mRateAfter(rateAfter) {}

// Backward re-writes the old prices to the store and restores the old lines and tax rate.
bool EstimateSession::RepriceStep::apply(bool forward)
{
    return mSession.applyRepricedRows(forward ? mAfter : mBefore, forward ? mLinesAfter : mLinesBefore,
                                      forward ? mRateAfter : mRateBefore);
}

namespace {
// The one field that differs, named as its window names it; empty when none or several do.
template <typename Row, size_t N>
QString changedField(const Row &before, const Row &after, const std::pair<const char16_t *, bool (*)(const Row &, const Row &)> (&fields)[N])
{
    // The name of the first differing field is taken; a second difference returns an empty name.
    // For example, if only the quantity changed the result is that field's name, and if both name
    // and quantity changed it is empty.
    QString name;
    for (const auto &[field, same] : fields) {
        if (same(before, after)) continue;
        if (!name.isEmpty()) return QString();
        name = QString::fromUtf16(field);
    }
    return name;
}
}

QString LineStepName(int row, const EstimateLine &before, const EstimateLine &after)
{
    const QString item = QStringLiteral("項目 %1 の").arg(row);
    // 種別 0 marks an empty line. Going from in use to 0 is a deletion, and starting from 0 is a
    // registration.
    if (after.種別 == 0 && before.種別 != 0) return item + QStringLiteral("削除");
    if (before.種別 == 0) return item + QStringLiteral("登録");
    using Same = bool (*)(const EstimateLine &, const EstimateLine &);
    static const std::pair<const char16_t *, Same> fields[] = {
        {u"種類", [](const EstimateLine &a, const EstimateLine &b) { return a.種別 == b.種別; }},
        {u"名称", [](const EstimateLine &a, const EstimateLine &b) { return a.名称 == b.名称; }},
        {u"数量", [](const EstimateLine &a, const EstimateLine &b) { return a.数量 == b.数量; }},
        {u"単位", [](const EstimateLine &a, const EstimateLine &b) { return a.数量書式 == b.数量書式; }},
        {u"金額", [](const EstimateLine &a, const EstimateLine &b) { return a.金額 == b.金額; }},
    };
    // When no field or several fields differ, the step is named as a registration.
    const QString field = changedField(before, after, fields);
    return item + (field.isEmpty() ? QStringLiteral("登録") : field);
}

QString RowStepName(int row, const InputLine &before, const InputLine &after)
{
    const QString item = QStringLiteral("行 %1 の").arg(row);
    // A row counts as empty when it has no name and a zero quantity.
    auto empty = [](const InputLine &l) { return l.名称.isEmpty() && l.数量.isZero(); };
    if (empty(after) && !empty(before)) return item + QStringLiteral("削除");
    if (empty(before)) return item + QStringLiteral("入力");
    using Same = bool (*)(const InputLine &, const InputLine &);
    static const std::pair<const char16_t *, Same> fields[] = {
        {u"名称", [](const InputLine &a, const InputLine &b) { return a.名称 == b.名称; }},
        // Blanks are what an empty shape or remark is stored as.
        {u"形状・寸法", [](const InputLine &a, const InputLine &b) { return a.形状寸法.trimmed() == b.形状寸法.trimmed(); }},
        {u"数量", [](const InputLine &a, const InputLine &b) { return a.数量 == b.数量; }},
        {u"単位", [](const InputLine &a, const InputLine &b) { return a.数量書式 == b.数量書式; }},
        {u"単価", [](const InputLine &a, const InputLine &b) { return a.単価 == b.単価; }},
        {u"摘要", [](const InputLine &a, const InputLine &b) { return a.備考.trimmed() == b.備考.trimmed(); }},
    };
    // When no field or several fields differ, the step gets the general word for a change.
    const QString field = changedField(before, after, fields);
    return item + (field.isEmpty() ? QStringLiteral("変更") : field);
}
