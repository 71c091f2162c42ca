/*
 * Reads a price list into a PriceImportPlan by comparing it with the master, writing nothing.
 * PlanPriceImport decodes and parses the bytes, takes the first non-blank record as the heading
 * and maps the columns. Only then does it ask for the master, which a Planner turns into maps by
 * code and by name, along with the largest code at each level. A first pass over the rows reserves
 * every code the file gives. A second pass hands each row to Planner::row, which decides the whole
 * row without changing anything and then takes it into the maps and the plan, so later rows see
 * what earlier ones created or renamed.
 */
#include "price_list.h"
#include "price_list_fields.h"

#include "shell/spreadsheet_text.h"
#include "shell/text_rules.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <limits>

// Reading a price list into a plan: the rows checked one by one against the master as it was
// read, nothing written. Kept apart from the store so that the reader can be fuzzed on its own.

using namespace PriceListFields;

namespace {
const QString InOperation = QStringLiteral("単価表の読込み");
constexpr int MaxCode = std::numeric_limits<qint16>::max();

using MiddleKey = PriceMaster::MiddleKey;
using ItemKey = PriceMaster::ItemKey;

// What the rows of the file ask of one class level, decided for one row before anything of the
// row is taken into the plan: a row refused halfway leaves the plan as it was.
struct Resolved {
    qint16 code = 0;
    // isNew means neither the master nor an earlier line has the class. allocated means its code
    // was given out here. rename means the row gives a known class a different name while no line
    // has named it yet. confirmsName means the row gives the name the class already has.
    bool isNew = false, allocated = false, rename = false, confirmsName = false;
    QString name, oldName;
};

// Master classes start with namedAt 0. The first line that gives a different name renames the
// class; from then on, every line must agree with that name.
struct PlannedClass {
    QString name;
    int namedAt = 0;  // the first file line that named it
};

// Items the file creates are stored with their line as claimedAt, just as matched items are.
struct PlannedItem {
    MinorClass item;
    int claimedAt = 0;  // the file line that matched it
};

class Planner {
public:
    // Names are not unique in the master, so each by-name index holds a list of codes. The largest
    // code is kept per level: per large class for middle classes, and per middle class for items.
    Planner(PriceMaster &&master, PriceImportPlan &plan, bool withComposition)
        : mPlan(plan), mWithComposition(withComposition), mTrades(master.trades)
    {
        for (auto &[d, name] : master.majors) {
            mMajors[d] = {name, 0};
            mMajorByName[name].append(d);
            mMaxMajor = std::max<int>(mMaxMajor, d);
        }
        for (auto &[k, name] : master.middles) {
            mMiddles[k] = {name, 0};
            mMiddleByName[middleNameKey(k.first, name)].append(k.second);
            int &mx = mMaxMiddle[k.first];
            mx = std::max<int>(mx, k.second);
        }
        for (auto &[k, m] : master.items) {
            mItemByName[itemNameKey(m.DCODE, m.CCODE, m.名称)].append(m.SCODE);
            int &mx = mMaxItem[middleKeyNumber(m.DCODE, m.CCODE)];
            mx = std::max<int>(mx, m.SCODE);
            mItems.emplace(k, PlannedItem{std::move(m), 0});
        }
    }

    // Codes the file gives, so that a code given out for a class named without one never takes a
    // code that a later line of the file asks for itself.
    void reserve(int d, int c, int s)
    {
        // Only raises the largest codes and creates nothing. A middle code counts only under a
        // given large code, and an item code only under both.
        if (d > 0) mMaxMajor = std::max(mMaxMajor, d);
        if (d > 0 && c > 0) {
            int &mx = mMaxMiddle[qint16(d)];
            mx = std::max(mx, c);
        }
        if (d > 0 && c > 0 && s > 0) {
            int &mx = mMaxItem[middleKeyNumber(qint16(d), qint16(c))];
            mx = std::max(mx, s);
        }
    }

    void row(int line, const QStringList &f);

private:
    // The unit separator keeps number and name apart. Without it, large class 1 with name 2A and
    // large class 12 with name A would both give 12A.
    static QString middleNameKey(qint16 d, const QString &name) { return QString::number(d) + u'\x1f' + name; }
    static QString itemNameKey(qint16 d, qint16 c, const QString &name)
    {
        return QString::number(d) + u'\x1f' + QString::number(c) + u'\x1f' + name;
    }
    // The large code goes in the high 16 bits: codes 3 and 5 give 3 × 65536 + 5 = 196613.
    static qint32 middleKeyNumber(qint16 d, qint16 c) { return (qint32(quint16(d)) << 16) | quint16(c); }

    // What one row asks for, decided before any of it is taken into the plan.
    struct RowDecision {
        bool hasMiddle = false, hasItem = false;
        Resolved major, middle;
        MinorClass item;
        // Points into mItems; std::map nodes stay in place when other items are added, so the
        // pointer remains valid.
        PlannedItem *existing = nullptr;  // the item of the master the row matches
        bool itemIsNew = false, itemAllocated = false;
    };
    bool decide(int line, const QStringList &f, RowDecision &d, QString &reason);
    bool readComposition(const QStringList &f, MinorClass &item, QString &reason) const;
    bool resolveMajor(int line, int code, const QString &name, Resolved &out, QString &reason);
    bool resolveMiddle(int line, const Resolved &major, int code, const QString &name, Resolved &out, QString &reason);
    bool resolveItem(int scode, RowDecision &d, QString &reason);
    bool takeMajor(int line, const Resolved &major);
    bool takeMiddle(int line, const Resolved &major, const Resolved &middle);
    bool takeItem(int line, RowDecision &d);
    void refuse(int line, const QString &reason) { mPlan.refused.push_back({line, reason}); }

    PriceImportPlan &mPlan;
    bool mWithComposition = false;
    QStringList mTrades;
    std::map<qint16, PlannedClass> mMajors;
    QHash<QString, QList<qint16>> mMajorByName;
    std::map<MiddleKey, PlannedClass> mMiddles;
    QHash<QString, QList<qint16>> mMiddleByName;
    std::map<ItemKey, PlannedItem> mItems;
    QHash<QString, QList<qint16>> mItemByName;
    int mMaxMajor = 0;
    QHash<qint16, int> mMaxMiddle;
    QHash<qint32, int> mMaxItem;
};

// One class level of a line (大分類 or 中分類): by its code when one is given (`known` is the class
// with that code, if any), otherwise by its name (`byName`: the codes with that name), otherwise a
// new code after `largest`. `codeText` names the code in the reason.
static bool resolveClass(const QString &level, const QString &codeText, int code, const QString &name,
                         const PlannedClass *known, const QList<qint16> &byName, int largest, Resolved &out,
                         QString &reason)
{
    // A given code decides the class. An unknown code makes a new class with that code, but only
    // if the row names it. A known code with no name, or the same name, confirms the class. A
    // different name renames the class only while no line has named it: with master class 1 土工, a
    // line giving 1 土木 renames it, and a later line giving 1 土工 is refused.
    if (code > 0) {
        out.code = qint16(code);
        if (!known) {
            if (name.isEmpty()) {
                reason = QStringLiteral("%1コード%2がマスタになく、%1名称もありません").arg(level, codeText);
                return false;
            }
            out.isNew = true;
            out.name = name;
            return true;
        }
        out.name = known->name;
        if (name.isEmpty() || name == known->name) {
            out.confirmsName = !name.isEmpty();
            return true;
        }
        if (known->namedAt != 0) {
            reason = QStringLiteral("%1名称「%2」が%3行目の「%4」と違います")
                         .arg(level, name, QString::number(known->namedAt), known->name);
            return false;
        }
        out.rename = true;
        out.oldName = known->name;
        out.name = name;
        return true;
    }
    // Without a code, the name decides. Two classes with that name cannot be told apart, so the
    // row is refused. One class is taken as the match. None means a new class with the code after
    // the largest.
    if (byName.size() > 1) {
        reason = QStringLiteral("%1名称「%2」の%1が複数あります（%1コードで指定してください）").arg(level, name);
        return false;
    }
    out.name = name;
    if (byName.size() == 1) {
        out.code = byName.front();
        out.confirmsName = true;
        return true;
    }
    // The largest code already includes the reserved ones, so the new code also comes after every
    // code the file gives itself.
    if (largest >= MaxCode) {
        reason = QStringLiteral("%1コードが上限の%2に達しているため追加できません").arg(level).arg(MaxCode);
        return false;
    }
    out.code = qint16(largest + 1);
    out.isNew = out.allocated = true;
    return true;
}

bool Planner::resolveMajor(int line, int code, const QString &name, Resolved &out, QString &reason)
{
    (void)line;
    // Code 0 looks nothing up by code; an unknown name gives an empty list.
    const auto it = code > 0 ? mMajors.find(qint16(code)) : mMajors.end();
    return resolveClass(QStringLiteral("大分類"), QString::number(code), code, name,
                        it == mMajors.end() ? nullptr : &it->second, mMajorByName.value(name), mMaxMajor, out, reason);
}

bool Planner::resolveMiddle(int line, const Resolved &major, int code, const QString &name, Resolved &out,
                            QString &reason)
{
    (void)line;
    const qint16 d = major.code;
    // Under a large class that is new on this row, no middle class exists yet. So neither code nor
    // name is looked up, and the largest reserved middle code under it decides the new code.
    const auto it = code > 0 && !major.isNew ? mMiddles.find({d, qint16(code)}) : mMiddles.end();
    return resolveClass(QStringLiteral("中分類"), QStringLiteral("%1/%2").arg(d).arg(code), code, name,
                        it == mMiddles.end() ? nullptr : &it->second,
                        major.isNew ? QList<qint16>() : mMiddleByName.value(middleNameKey(d, name)), mMaxMiddle.value(d),
                        out, reason);
}


bool Planner::readComposition(const QStringList &f, MinorClass &item, QString &reason) const
{
    const QString material = f[MATERIAL].trimmed(), bukake = f[BUKAKE].trimmed(), trade = f[TRADE].trimmed();
    // When all three columns are empty, the composition keeps the values of a default MinorClass.
    // An item of the master whose values differ from those then shows as changed.
    if (material.isEmpty() && bukake.isEmpty() && trade.isEmpty()) return true;  // not broken down
    item.構成 = true;
    if (!material.isEmpty() && (!parsePrice(material, item.材料単価) || item.材料単価 < Currency()))
        return reason = QStringLiteral("材料単価「%1」が数ではありません").arg(material), false;
    if (!bukake.isEmpty() && !ParseBukake(halfWidthNumber(bukake), item.歩掛))
        return reason = QStringLiteral("歩掛「%1」が小数３桁までの数ではありません").arg(bukake), false;
    // A positive 歩掛 needs a trade. A trade that is given must be in the labour-rate table even
    // without a 歩掛, but it is kept only with a positive 歩掛.
    if (item.歩掛 > 0 && trade.isEmpty()) return reason = QStringLiteral("歩掛に職種がありません"), false;
    if (!trade.isEmpty() && !mTrades.contains(trade))
        return reason = QStringLiteral("職種「%1」が労務単価の表にありません").arg(trade), false;
    item.職種 = item.歩掛 > 0 ? trade : QString();
    return true;
}

// Nothing here changes the planner: the checks and the three resolutions only read its maps. So a
// row is either refused whole or taken whole.
bool Planner::decide(int line, const QStringList &f, RowDecision &d, QString &reason)
{
    // Codes first: a code the program cannot hold says nothing reliable about the row.
    const int dcode = parseCode(f[DC], QStringLiteral("大分類コード"), reason);
    if (dcode < 0) return false;
    const int ccode = parseCode(f[CC], QStringLiteral("中分類コード"), reason);
    if (ccode < 0) return false;
    const int scode = parseCode(f[SC], QStringLiteral("小分類コード"), reason);
    if (scode < 0) return false;

    // Any item column with content makes the row an item row, and every item row is also a middle
    // row. The composition columns alone do not make an item. A row with only large-class columns
    // is a class line.
    d.hasItem = scode > 0 || !f[SN].isEmpty() || !f[KIND].isEmpty() || !f[SHAPE].isEmpty()
                || !f[UNIT].isEmpty() || !f[PRICE].trimmed().isEmpty() || !f[COST].trimmed().isEmpty();
    d.hasMiddle = ccode > 0 || !f[CN].isEmpty() || d.hasItem;
    const bool hasMajor = dcode > 0 || !f[DN].isEmpty();
    if (d.hasMiddle && !hasMajor) reason = QStringLiteral("中分類に大分類（コードか名称）がありません");
    else if (d.hasItem && ccode == 0 && f[CN].isEmpty()) reason = QStringLiteral("小分類に中分類（コードか名称）がありません");
    // Lengths are checked before the item fields, so an over-long text is reported even when
    // another field is missing.
    if (!reason.isEmpty() || !textsFit(f, reason)) return false;
    if (d.hasItem && !itemFields(f, d.item, reason)) return false;
    if (d.hasItem && mPlan.hasCostColumn && !costField(f, d.item, reason)) return false;
    if (d.hasItem && mWithComposition && !readComposition(f, d.item, reason)) return false;

    if (!resolveMajor(line, dcode, f[DN], d.major, reason)) return false;
    if (d.hasMiddle && !resolveMiddle(line, d.major, ccode, f[CN], d.middle, reason)) return false;
    return !d.hasItem || resolveItem(scode, d, reason);
}

// The small class: by its code, or by its name within its middle class, or a new code.
bool Planner::resolveItem(int scode, RowDecision &d, QString &reason)
{
    MinorClass &item = d.item;
    item.DCODE = d.major.code;
    item.CCODE = d.middle.code;
    // A parent that is new on this row has no items yet, so nothing is looked up. A given code
    // then makes a new item with that code; a name alone gets the code after the largest.
    const bool parentNew = d.major.isNew || d.middle.isNew;
    if (scode > 0) {
        item.SCODE = qint16(scode);
        auto it = parentNew ? mItems.end() : mItems.find({item.DCODE, item.CCODE, item.SCODE});
        if (it != mItems.end()) d.existing = &it->second;
        else d.itemIsNew = true;
    } else {
        const QList<qint16> codes =
            parentNew ? QList<qint16>() : mItemByName.value(itemNameKey(item.DCODE, item.CCODE, item.名称));
        if (codes.size() > 1) {
            reason = QStringLiteral("小分類名称「%1」の小分類が複数あります（小分類コードで指定してください）").arg(item.名称);
            return false;
        }
        if (codes.size() == 1) {
            // The name index mirrors mItems, so the one code found is present there.
            d.existing = &mItems.find({item.DCODE, item.CCODE, codes.front()})->second;
            item.SCODE = codes.front();
        } else {
            const int largest = mMaxItem.value(middleKeyNumber(item.DCODE, item.CCODE));
            if (largest >= MaxCode) {
                reason = QStringLiteral("小分類コードが上限の%1に達しているため追加できません").arg(MaxCode);
                return false;
            }
            item.SCODE = qint16(largest + 1);
            d.itemIsNew = d.itemAllocated = true;
        }
    }
    // A second line matching the same master item, or an item created by an earlier line, is
    // refused.
    if (d.existing && d.existing->claimedAt != 0) {
        reason = QStringLiteral("同じ小分類が%1行目にもあります").arg(d.existing->claimedAt);
        return false;
    }
    return true;
}

// The row's classes and item go into the plan; each gives true when it changes something.
bool Planner::takeMajor(int line, const Resolved &major)
{
    PlannedClass &pc = mMajors[major.code];
    if (major.isNew) {
        pc = {major.name, line};
        mMajorByName[major.name].append(major.code);
        mMaxMajor = std::max<int>(mMaxMajor, major.code);
        mPlan.newMajors.push_back({line, major.code, 0, major.allocated, major.name, {}});
        return true;
    }
    if (major.rename) {
        mMajorByName[major.oldName].removeOne(major.code);
        mMajorByName[major.name].append(major.code);
        pc = {major.name, line};
        mPlan.renamedMajors.push_back({line, major.code, 0, false, major.name, major.oldName});
        return true;
    }
    // A line that repeats the name fixes it, so a later line with a different name is refused
    // instead of being taken as a rename.
    if (major.confirmsName && pc.namedAt == 0) pc.namedAt = line;
    return false;
}

bool Planner::takeMiddle(int line, const Resolved &major, const Resolved &middle)
{
    const MiddleKey k{major.code, middle.code};
    PlannedClass &pc = mMiddles[k];
    const QString key = middleNameKey(major.code, middle.name);
    if (middle.isNew) {
        pc = {middle.name, line};
        mMiddleByName[key].append(middle.code);
        int &mx = mMaxMiddle[major.code];
        mx = std::max<int>(mx, middle.code);
        mPlan.newMiddles.push_back({line, major.code, middle.code, middle.allocated, middle.name, {}});
        return true;
    }
    if (middle.rename) {
        // The old name's entry loses the code, so a later line that names the class by its old
        // name no longer finds it.
        mMiddleByName[middleNameKey(major.code, middle.oldName)].removeOne(middle.code);
        mMiddleByName[key].append(middle.code);
        pc = {middle.name, line};
        mPlan.renamedMiddles.push_back({line, major.code, middle.code, false, middle.name, middle.oldName});
        return true;
    }
    if (middle.confirmsName && pc.namedAt == 0) pc.namedAt = line;
    return false;
}

bool Planner::takeItem(int line, RowDecision &d)
{
    const MinorClass &item = d.item;
    if (d.itemIsNew) {
        mItemByName[itemNameKey(item.DCODE, item.CCODE, item.名称)].append(item.SCODE);
        int &mx = mMaxItem[middleKeyNumber(item.DCODE, item.CCODE)];
        mx = std::max<int>(mx, item.SCODE);
        mItems.emplace(ItemKey{item.DCODE, item.CCODE, item.SCODE}, PlannedItem{item, line});
        mPlan.newItems.push_back({line, item, std::nullopt, d.itemAllocated});
        return true;
    }
    PlannedItem *existing = d.existing;
    // The item is claimed even when nothing changes, so a second line for it is still refused.
    existing->claimedAt = line;
    // A list without the cost column leaves the costs as they are.
    if (!mPlan.hasCostColumn) d.item.原価単価 = existing->item.原価単価;
    // Without composition columns, the master's composition is kept, so it neither counts as a
    // change nor gets written differently.
    if (!mWithComposition) {
        d.item.構成 = existing->item.構成;
        d.item.材料単価 = existing->item.材料単価;
        d.item.歩掛 = existing->item.歩掛;
        d.item.職種 = existing->item.職種;
    }
    // The change is built after those copies, so the comparison sees only what the file can
    // change; item refers to d.item and reflects the copies.
    ItemChange change{line, item, existing->item, false};
    if (!change.textsChanged() && !change.priceChanged() && !change.compositionChanged() && !change.costChanged()) return false;
    // A renamed item moves in the name index, so later lines find it by its new name.
    if (existing->item.名称 != item.名称) {
        mItemByName[itemNameKey(item.DCODE, item.CCODE, existing->item.名称)].removeOne(item.SCODE);
        mItemByName[itemNameKey(item.DCODE, item.CCODE, item.名称)].append(item.SCODE);
    }
    existing->item = item;
    mPlan.changedItems.push_back(std::move(change));
    return true;
}

void Planner::row(int line, const QStringList &f)
{
    RowDecision d;
    QString reason;
    if (!decide(line, f, d, reason)) return refuse(line, reason);
    bool changes = takeMajor(line, d.major);
    // The take call stands before the ||, so it always runs; each level enters the maps even when
    // an earlier level already reported a change.
    if (d.hasMiddle) changes = takeMiddle(line, d.major, d.middle) || changes;
    if (d.hasItem) changes = takeItem(line, d) || changes;
    // Class-only lines that change nothing are counted here too.
    if (!changes) ++mPlan.unchangedRows;
}

// The heading line names the columns; they may stand in any order and others may stand beside them.
std::array<int, ColumnCount> columnsOf(const QStringList &heading)
{
    // Each column is found by the first heading cell equal to its name, with blanks and a leading
    // byte-order mark ignored. A missing column stays -1. Only the columns before 材料単価 are
    // required, and every missing one is named in a single error.
    std::array<int, ColumnCount> at;
    at.fill(-1);
    QStringList missing;
    for (int c = 0; c < ColumnCount; ++c) {
        for (qsizetype i = 0; i < heading.size(); ++i) {
            QString h = heading[i].trimmed();
            if (h.startsWith(QChar(0xFEFF))) h.remove(0, 1);
            if (h == PriceListHeadings()[c]) {
                at[c] = int(i);
                break;
            }
        }
        if (at[c] < 0 && c < FirstOptionalColumn) missing << PriceListHeadings()[c];
    }
    if (!missing.isEmpty())
        throw PriceListError(InOperation, QStringLiteral("見出しの行に %1 がありません。\n単価表の書出しで作った形のCSVファイルを選んでください。")
                                              .arg(missing.join(QStringLiteral("、"))));
    return at;
}

bool blank(const QStringList &fields)
{
    // Fields of only blanks count as empty, both when skipping rows and when looking for the
    // heading.
    for (const QString &f : fields)
        if (!f.trimmed().isEmpty()) return false;
    return true;
}

} // namespace

const QStringList &PriceListHeadings()
{
    // The order matches PriceListFields::Column, because columnsOf and the warnings index this
    // list by that enum.
    static const QStringList headings{QStringLiteral("大分類コード"), QStringLiteral("大分類名称"),
                                      QStringLiteral("中分類コード"), QStringLiteral("中分類名称"),
                                      QStringLiteral("小分類コード"), QStringLiteral("小分類名称"),
                                      QStringLiteral("種別"),       QStringLiteral("形状寸法"),
                                      QStringLiteral("数量書式"),   QStringLiteral("単価"),
                                      QStringLiteral("材料単価"),   QStringLiteral("歩掛"),
                                      QStringLiteral("職種"),       QStringLiteral("原価単価")};
    return headings;
}

bool ItemChange::textsChanged() const
{
    // A new item has no old values, so it never counts as changed here or in the three checks
    // below.
    if (!old) return false;
    return old->名称 != item.名称 || old->種別 != item.種別 || old->形状寸法 != item.形状寸法
           || old->数量書式 != item.数量書式;
}

bool ItemChange::priceChanged() const { return old && old->単価 != item.単価; }

bool ItemChange::costChanged() const { return old && old->原価単価 != item.原価単価; }

bool ItemChange::compositionChanged() const
{
    return old && (old->構成 != item.構成 || old->材料単価 != item.材料単価 || old->歩掛 != item.歩掛 || old->職種 != item.職種);
}

bool PriceImportPlan::hasChanges() const
{
    return !newMajors.empty() || !newMiddles.empty() || !renamedMajors.empty() || !renamedMiddles.empty()
           || !newItems.empty() || !changedItems.empty();
}

PriceImportPlan PlanPriceImport(const std::function<PriceMaster()> &readMaster, const QByteArray &bytes)
{
    PriceImportPlan plan;
    QString text;
    if (!DecodeText(bytes, text, plan.encoding))
        throw PriceListError(InOperation, QStringLiteral("文字コードがShift_JISでもUTF-8でもありません。"));
    const std::vector<CsvRecord> records = ParseCsv(text);

    // Blank records before the heading are skipped; the heading is the first record with content.
    size_t first = 0;
    while (first < records.size() && blank(records[first].fields)) ++first;
    if (first == records.size())
        throw PriceListError(InOperation, QStringLiteral("ファイルに行がありません。"));
    const std::array<int, ColumnCount> at = columnsOf(records[first].fields);

    PriceMaster master = readMaster();
    plan.masterStamp = master.stamp;
    // One composition column is enough; any composition column that is absent reads as empty.
    const bool withComposition = at[MATERIAL] >= 0 || at[BUKAKE] >= 0 || at[TRADE] >= 0;
    plan.hasCostColumn = at[COST] >= 0;
    Planner planner(std::move(master), plan, withComposition);

    std::vector<std::pair<int, QStringList>> rows;
    rows.reserve(records.size() - first);
    for (size_t r = first + 1; r < records.size(); ++r) {
        const CsvRecord &rec = records[r];
        if (blank(rec.fields)) continue;
        QStringList f;
        f.reserve(ColumnCount);
        // A column the heading lacks, or a record too short to reach it, reads as empty.
        for (int c = 0; c < ColumnCount; ++c) f << (at[c] >= 0 && at[c] < rec.fields.size() ? rec.fields[at[c]] : QString());
        // (Before the apostrophe of a kept text is taken off: "'=1+1" is the program's own text.)
        for (int c = 0; c < ColumnCount; ++c)
            if (looksLikeSpreadsheetResult(f[c]))
                plan.warnings.push_back({rec.line, QStringLiteral("%1「%2」は表計算ソフトの数式か、そのエラーの表示のようです")
                                                       .arg(PriceListHeadings()[c], f[c].trimmed())});
        for (int c : {DN, CN, SN, KIND, SHAPE, UNIT, TRADE}) f[c] = FromSpreadsheetText(f[c]);
        // An unterminated record is warned about, then refused before its codes are reserved, so
        // it reserves nothing.
        if (rec.unterminated) {
            plan.refused.push_back({rec.line, QStringLiteral("引用符（\"）が閉じられていません")});
            continue;
        }
        QString ignored;
        // Refused codes give -1 and empty ones 0, and neither reserves anything.
        const int d = parseCode(f[DC], {}, ignored), c = parseCode(f[CC], {}, ignored), s = parseCode(f[SC], {}, ignored);
        planner.reserve(d > 0 ? d : 0, d > 0 && c > 0 ? c : 0, d > 0 && c > 0 && s > 0 ? s : 0);
        rows.emplace_back(rec.line, std::move(f));
    }
    for (const auto &[line, f] : rows) planner.row(line, f);
    // Unterminated records are refused in the first pass and the rest in the second, so the
    // refusals are sorted back into file order.
    std::stable_sort(plan.refused.begin(), plan.refused.end(),
                     [](const RefusedRow &a, const RefusedRow &b) { return a.line < b.line; });
    return plan;
}

