#pragma once

#include "shell/rows.h"
#include "store_error.h"

#include <QString>
#include <QtGlobal>
#include <vector>

struct EstimateState;
class Store;

class EstimateChangedElsewhere : public StoreError {
public:
    EstimateChangedElsewhere(bool deleted)
        : StoreError(QStringLiteral("見積の上書保存"),
                     deleted ? QStringLiteral("この見積は、開いた後にほかのパソコンで削除されました。")
                             : QStringLiteral("この見積は、開いた後にほかのパソコンで変更されて保存されました。")),
          mDeleted(deleted) {}
    bool deleted() const { return mDeleted; }

private:
    bool mDeleted;
};

// Moving the open estimate between memory (HeaderRecord, LineTable) and マスタ / 見積内容 / 入力DATA.
// Every write is one transaction: on failure it rolls back and throws StoreError, leaving
// CurMSTID and the stored rows as they were.
void ReadEstimateHeader(Store &store, EstimateState &state);
void ReadEstimateLines(Store &store, EstimateState &state);

// A stored sheet line whose 行番号 is not a whole number from 1 to 23: the sheet has no row for it,
// so it is not read into LineTable, and 上書保存 leaves it as stored.
struct StrayEstimateLine {
    QString 行番号;  // as stored
    QString 名称;
};
std::vector<StrayEstimateLine> StrayEstimateLines(Store &store, qint32 mstid);
// The message telling the user about such lines when the estimate is opened; empty when none.
QString StrayEstimateLinesText(const std::vector<StrayEstimateLine> &lines);

// 開く of estimate CurMSTID: its breakdown rows into the work table, HeaderRecord and LineTable
// filled afresh (left as they were when the read fails), in one round trip on a server. Gives the
// stored lines the sheet has no row for.
std::vector<StrayEstimateLine> OpenStoredEstimate(Store &store, EstimateState &state);

// Takes CurMSTID from the high-water mark of the numbers given (above every stored one too), so
// a number is never given twice, not even after its estimate was deleted; the estimate gets an
// identity of its own.
void SaveNewEstimate(Store &store, EstimateState &state);
// Refused with EstimateChangedElsewhere when the stored header's 版 is no longer the one read
// (someone saved it since) or the estimate is gone (deleted, or its number another estimate's);
// nothing is written then.
void OverwriteEstimate(Store &store, EstimateState &state);
void DeleteEstimate(Store &store, EstimateState &state);

