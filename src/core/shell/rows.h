#pragma once

#include "currency.h"
#include "tax_category.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

// Row types of the tables, fields named as their columns so code and SQL read one-to-one.

// マスタ: the header of one saved estimate.
struct EstimateHeader {
    qint32 MSTID = 0;
    QString YY, MM, DD, 日付;
    QString 現場名称, 件名, 設置者名, 見積番号, 期限;
    qint16 F_Size = 11;
    qint64 版 = 0;  // the stored header's overwrite count when it was read
    qint16 消費税率 = 10;  // the consumption tax percent the estimate was made with (new ones: the company's)
    QString 識別;          // the stored estimate's own identity, given when it was first saved
    // The rates of the statement of costs (insurances and the rest, the design rates of its
    // prefecture) the estimate keeps, in StatementRatesText's form; empty until it is first saved
    // (until then: the tables' at its date).
    QString 材料費等設定;
    qint16 都道府県 = 0;  // the prefecture of the work (JIS code), whose design rates check its labour
    QString 敬称 = QStringLiteral("様");  // printed after 設置者名: 様, 御中, 殿, or empty for none
    qint32 取引先コード = 0;  // the customer (取引先) 設置者名 names; 0 for none
    bool operator==(const EstimateHeader &) const = default;
};

// A save of the open estimate whose answer from the server was lost and that could not be looked
// up then: the transaction's number and its session's server process, and what it wrote (the
// estimate's number, 版 and identity), for the next save to ask about first.
struct PendingSave {
    qint64 xid = 0;
    int backend = 0;
    qint32 MSTID = 0;
    qint64 版 = 0;
    QString 識別;
    bool operator==(const PendingSave &) const = default;
};

// 見積内容: one line of the estimate sheet; 種別 0 marks an empty line.
struct EstimateLine {
    qint16 行番号 = 0;
    qint16 種別 = 0;
    QString 名称, 数量, 数量書式;
    Currency 金額;
    qint16 税区分 = qint16(TaxCategory::Standard);  // the estimate's rate, the reduced rate, or none
    bool operator==(const EstimateLine &) const = default;
};

// 入力DATA / 入力TEMP: one breakdown row; 金額 = 数量 × 単価 lives only in memory.
struct InputLine {
    qint16 行番号 = 0;
    QString 工事種別 = QStringLiteral("0");
    QString 名称, 形状寸法;
    Currency 数量;
    QString 数量書式;
    Currency 単価;
    Currency 金額;
    QString 備考;
    std::optional<Currency> 原価単価;  // the cost it was priced with; none when the master had none
    // What its price is made of, as when it was priced (from the master); a row typed by hand has
    // none (構成 false). 歩掛 in thousandths of a worker-day per unit, 労務単価 per worker-day.
    bool 構成 = false;
    Currency 材料単価;
    qint32 歩掛 = 0;
    QString 職種;
    Currency 労務単価;
    bool operator==(const InputLine &) const = default;
};
// The rows of one breakdown by 行番号: slots 1 to 39, slot 0 never shown or stored.
using BreakdownRows = std::array<InputLine, 40>;

// 分類大, 分類中, 分類小: the three levels of the unit-price master.
enum class ClassLevel { Large, Middle, Small };
struct MajorClass {
    qint16 DCODE = 0;
    QString 名称;
    qint64 版 = 0;  // the stored row's count of changes when it was read
};
struct MiddleClass {
    qint16 DCODE = 0, CCODE = 0;
    QString 名称;
    qint64 版 = 0;
};
struct MinorClass {
    qint16 DCODE = 0, CCODE = 0, SCODE = 0;
    QString 名称, 数量書式;
    Currency 単価;
    QString 種別, 形状寸法;
    std::optional<Currency> 原価単価;  // what the item costs the contractor; none when not known
    // What the price is made of: 構成 false when it is not broken down. 歩掛 in thousandths of a
    // worker-day per unit. 労務単価 is not the class's own: the trade's rate as the table has it
    // when the class is read, so a row priced from it keeps that rate.
    bool 構成 = false;
    Currency 材料単価;
    qint32 歩掛 = 0;
    QString 職種;
    Currency 労務単価;
    qint64 版 = 0;  // the stored row's count of changes when it was read
    bool operator==(const MinorClass &) const = default;
};

// 緒言: one company particular or print setting.
struct PrintSettingRow {
    qint16 ID = 0;
    QString 文字;
    qint16 数値 = 0;
    QString フォント;
    qint16 サイズ = 0;
    bool 太文字 = false;
    bool 斜体 = false;
    double X1 = 0, Y1 = 0;
    qint64 版 = 0;  // the stored row's count of changes when it was read
};

// 印刷表紙 / 印刷内訳書: one drawing item of a printed page (a text, or a line).
struct PageItem {
    qint16 LINE_NO = 0;
    QString 種別;
    QString Text1, FontName;
    double FontSize = 0;
    bool FontBold = false, FontItalic = false, FontUnderline = false;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    qint64 版 = 0;  // the stored row's count of changes when it was read (the cover texts)
};
using CoverTextLine = PageItem;
using BreakdownTextLine = PageItem;

// 集計: one quantity booked by the workbook import.
struct TallyRow {
    qint16 DCODE = 0, CCODE = 0, SCODE = 0;
    double 数量 = 0;
};

// One entry of the property list read from 登録情報.csv.
struct BukkenEntry {
    QString number;   // decimal text without leading zeros; empty when no line gave this number
    QString name;
    qint16 selected = 0;
};

// 会社労務単価: the company's rate of one trade per worker-day (in one dated version of the table).
struct LabourRate {
    qint16 ID = 0;
    QString 職種;
    Currency 単価;
    bool operator==(const LabourRate &) const = default;
};

// 工種経費: what one work-kind line of an estimate adds to its statement of costs. 方式 0 takes
// the company's setting, 1 a rate of this line's own (安全衛生値 in thousandths of a percent of
// the line's amount; 建退共値 in yen per worker-day, as a currency), 2 an amount (currency).
struct WorkKindCostEntry {
    qint32 作業日数 = 0, 準備日数 = 0;
    qint16 安全衛生方式 = 0;
    qint64 安全衛生値 = 0;
    qint16 建退共方式 = 0;
    qint64 建退共値 = 0;
    bool operator==(const WorkKindCostEntry &) const = default;
};
