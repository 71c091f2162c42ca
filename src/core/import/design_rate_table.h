#pragma once

#include "master/labour_rates.h"

#include <QString>
#include <QStringList>
#include <vector>

// The published table of design labour rates (公共工事設計労務単価) read from a file: the ministry's
// table of every prefecture as a workbook (.xls or .xlsx) or CSV, in either of its layouts (the
// prefectures down the side and the trades across, in blocks of trades one under another, or the
// other way round), or one prefecture's table as a prefecture publishes it (pairs of trade and
// rate, the prefecture named in the title). Cells that hold no rate ("－", empty) are left out.

// The cells of one sheet as texts, row by row (numbers as their plain decimal text).
using CellGrid = std::vector<QStringList>;

struct DesignRateTable {
    QString 適用日;   // from the title ("令和８年３月から適用" → "2026-03-01"); empty when none was found
    std::vector<DesignRate> rates;  // 適用日 as above (or empty), by prefecture and trade
    int prefectures = 0;            // how many prefectures have a rate
    QStringList trades;             // the trades read, in the table's order
    QString failure;                // why nothing could be read; empty when something was
};

// Reads the file by its kind (.xls, .xlsx, .csv or .txt); never throws. Trade names are written as
// the company's table writes them when they are the same but for the width of the characters
// ("交通誘導警備員A" → "交通誘導警備員Ａ").
DesignRateTable ReadDesignRateTable(const QString &path, const QStringList &companyTrades = {});
// The same from the cells of the sheets of a workbook, and from CSV text (for the fuzz target).
DesignRateTable DesignRatesFromGrids(const std::vector<CellGrid> &sheets, const QStringList &companyTrades = {});
DesignRateTable DesignRatesFromCsv(const QByteArray &bytes, const QStringList &companyTrades = {});

// Puts the rates of `table` into `design` at `date`: the rates of each prefecture the file has
// replace that prefecture's of that date; other dates and prefectures stay. Gives the count of
// rates taken in.
int MergeDesignRates(std::vector<DesignRate> &design, const DesignRateTable &table, const QString &date);
