-- Unit-price master file (単価マスタ.dat): the three classification levels, the company
-- particulars and print settings, and the drawing items of the two printed pages.
-- Currency columns hold an exact integer count of ten-thousandths; booleans are 0/1.
-- This is the first version of the data (0). Never change it: new files are made from it and
-- then taken through the upgrade steps of src/core/store/schema.cpp.
CREATE TABLE 分類大 (
  DCODE INTEGER NOT NULL PRIMARY KEY,
  名称 TEXT
);
CREATE TABLE 分類中 (
  DCODE INTEGER NOT NULL,
  CCODE INTEGER NOT NULL,
  名称 TEXT,
  PRIMARY KEY (DCODE, CCODE)
);
CREATE TABLE 分類小 (
  DCODE INTEGER NOT NULL,
  CCODE INTEGER NOT NULL,
  SCODE INTEGER NOT NULL,
  名称 TEXT,
  数量書式 TEXT,
  単価 INTEGER NOT NULL DEFAULT 0,
  種別 TEXT,
  形状寸法 TEXT,
  PRIMARY KEY (DCODE, CCODE, SCODE)
);
CREATE TABLE 緒言 (
  ID INTEGER NOT NULL PRIMARY KEY,
  文字 TEXT,
  数値 INTEGER NOT NULL DEFAULT 0,
  フォント TEXT,
  サイズ INTEGER NOT NULL DEFAULT 0,
  太文字 INTEGER NOT NULL DEFAULT 0,
  斜体 INTEGER NOT NULL DEFAULT 0,
  X1 REAL NOT NULL DEFAULT 0,
  Y1 REAL NOT NULL DEFAULT 0
);
CREATE TABLE 印刷表紙 (
  LINE_NO INTEGER NOT NULL PRIMARY KEY,
  種別 TEXT,
  Text1 TEXT,
  FontName TEXT,
  FontSize REAL NOT NULL DEFAULT 0,
  FontBold INTEGER NOT NULL DEFAULT 0,
  FontItalic INTEGER NOT NULL DEFAULT 0,
  FontUnderline INTEGER NOT NULL DEFAULT 0,
  X1 REAL NOT NULL DEFAULT 0,
  Y1 REAL NOT NULL DEFAULT 0,
  X2 REAL NOT NULL DEFAULT 0,
  Y2 REAL NOT NULL DEFAULT 0
);
CREATE TABLE 印刷内訳書 (
  LINE_NO INTEGER NOT NULL PRIMARY KEY,
  種別 TEXT,
  Text1 TEXT,
  FontName TEXT,
  FontSize REAL NOT NULL DEFAULT 0,
  FontBold INTEGER NOT NULL DEFAULT 0,
  FontItalic INTEGER NOT NULL DEFAULT 0,
  FontUnderline INTEGER NOT NULL DEFAULT 0,
  X1 REAL NOT NULL DEFAULT 0,
  Y1 REAL NOT NULL DEFAULT 0,
  X2 REAL NOT NULL DEFAULT 0,
  Y2 REAL NOT NULL DEFAULT 0
);
