#pragma once

#include "currency.h"

#include <QString>
#include <QtGlobal>
#include <array>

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
    bool operator==(const EstimateHeader &) const = default;
};

// 見積内容: one line of the estimate sheet; 種別 0 marks an empty line.
struct EstimateLine {
    qint16 行番号 = 0;
    qint16 種別 = 0;
    QString 名称, 数量, 数量書式;
    Currency 金額;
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
    qint64 版 = 0;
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
