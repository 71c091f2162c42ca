#pragma once

#include "price_list_csv.h"
#include "shell/operation_error.h"
#include "shell/rows.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class Store;
struct ClassRowChange;

// The unit-price master as a price list in CSV, out and back in: one line per small class with
// its large and middle class (and one per class that has nothing under it yet), so that a
// supplier's or a spreadsheet's prices can be compared and taken over. Reading never changes
// anything; it makes a plan of what applying would do, which is shown first. Applying writes the
// whole plan in one transaction or nothing, and nothing is ever deleted by it.

// A price-list file that cannot be written or read as a whole (not a row of it: rows are refused
// one by one in the plan).
class PriceListError : public OperationError {
public:
    using OperationError::OperationError;
};

// The heading line, in the order the columns are written. The last, 原価単価, may be missing from
// a list (one written before there were costs): such a list leaves the costs as they are.
const QStringList &PriceListHeadings();

// Byte limits of the texts in Shift_JIS, as the classification editor's boxes take them.
namespace PriceListLimits {
inline constexpr int ClassName = 24;  // 大分類名称, 中分類名称, 小分類名称
inline constexpr int ItemName = 24;   // 種別
inline constexpr int Shape = 15;      // 形状寸法
inline constexpr int Unit = 4;        // 数量書式
inline constexpr int Price = 8;       // 単価 (and 原価単価) as typed in the editor
}

// The whole master as the text of a price list, heading line first, in code order.
QString PriceListText(Store &store, int *itemCount = nullptr);
// Writes the price list to `fileName` in `encoding`; the file appears whole or not at all.
// Returns the number of small classes written. Throws StoreError, or PriceListError when the
// file cannot be written or a text has no Shift_JIS form (then nothing is written).
int WritePriceList(Store &store, const QString &fileName, TextEncoding encoding);

// One class of the plan: a new large or middle class, or a renamed one.
struct ClassChange {
    int line = 0;              // file line that asked for it
    qint16 dcode = 0, ccode = 0;  // ccode 0 for a large class
    bool codeAllocated = false;   // the file named it without a code: the next free code is used
    QString name;
    QString oldName;           // renamed classes only
};

// One small class of the plan: new, or changed in its texts, its price or both.
struct ItemChange {
    int line = 0;
    MinorClass item;                 // as it will be
    std::optional<MinorClass> old;   // as it is; none for a new item
    bool codeAllocated = false;
    bool textsChanged() const;
    bool priceChanged() const;
    bool costChanged() const;
    bool compositionChanged() const;  // 構成, 材料単価, 歩掛 or 職種
};

struct RefusedRow {
    int line = 0;
    QString reason;
};

struct PriceImportPlan {
    TextEncoding encoding = TextEncoding::ShiftJis;  // as detected
    std::vector<ClassChange> newMajors, newMiddles, renamedMajors, renamedMiddles;
    std::vector<ItemChange> newItems, changedItems;
    std::vector<RefusedRow> refused;
    std::vector<RefusedRow> warnings;  // rows read, with a field that looks like a spreadsheet's formula or error
    int unchangedRows = 0;   // rows that match the master exactly
    bool hasCostColumn = false;  // the list carries costs (an empty cell: no cost)
    QByteArray masterStamp;  // the master as it was read; applying checks it is still so
    bool hasChanges() const;
};

// The master as a price list is compared with it: its three tables in code order, and a stamp of
// their whole content (applying checks the master is still what was compared).
struct PriceMaster {
    using MiddleKey = std::pair<qint16, qint16>;
    using ItemKey = std::tuple<qint16, qint16, qint16>;
    std::map<qint16, QString> majors;
    std::map<MiddleKey, QString> middles;
    std::map<ItemKey, MinorClass> items;
    QStringList trades;  // the trades of the company's labour rates
    QByteArray stamp;
};
// Reads the master as a price list sees it. Throws StoreError.
PriceMaster ReadPriceMaster(QSqlDatabase db, const QString &operation);

// Compares the price list in `bytes` (either encoding) with the master. Throws StoreError, or
// PriceListError when the bytes are no text or lack the heading line.
PriceImportPlan PlanPriceImport(Store &store, const QByteArray &bytes);
// The same on a master given by `readMaster`, which is asked only once the bytes have turned out
// to be a price list; no store is touched.
PriceImportPlan PlanPriceImport(const std::function<PriceMaster()> &readMaster, const QByteArray &bytes);
// Reads `fileName` and plans it; PriceListError when the file cannot be read.
PriceImportPlan PlanPriceImportFile(Store &store, const QString &fileName);

// Writes every change of the plan in one transaction. Throws StoreError (and writes nothing)
// when a statement fails or the master was changed since the plan was made. `change`, when given,
// receives the rows touched as they were and as they were left.
void ApplyPriceImport(Store &store, const PriceImportPlan &plan, ClassRowChange *change = nullptr);
