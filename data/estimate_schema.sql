-- Estimate file (見積情報.dat): saved estimates, their sheet lines and breakdown rows, the
-- working copy of the open estimate's breakdown rows, and the scratch tally of the import.
-- Currency columns hold an exact integer count of ten-thousandths. 版 counts the overwrites of
-- an estimate, so that one saved from a PC that read an older 版 is not written over it.
-- This is the first version of the data (0). Never change it: new files are made from it and
-- then taken through the upgrade steps of src/core/store/schema.cpp, which add what later
-- versions have (マスタ.消費税率 since version 1).
CREATE TABLE マスタ (
  MSTID INTEGER NOT NULL PRIMARY KEY,
  YY TEXT,
  MM TEXT,
  DD TEXT,
  日付 TEXT,
  現場名称 TEXT,
  件名 TEXT,
  設置者名 TEXT,
  見積番号 TEXT,
  期限 TEXT,
  F_Size INTEGER NOT NULL DEFAULT 11,
  版 INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE 見積内容 (
  MSTID INTEGER NOT NULL,
  行番号 INTEGER NOT NULL,
  種別 INTEGER NOT NULL DEFAULT 0,
  名称 TEXT,
  数量 TEXT,
  数量書式 TEXT,
  金額 INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (MSTID, 行番号)
);
CREATE TABLE 入力DATA (
  MSTID INTEGER NOT NULL,
  工事種別 INTEGER NOT NULL,
  行番号 INTEGER NOT NULL,
  名称 TEXT,
  形状寸法 TEXT,
  数量 INTEGER NOT NULL DEFAULT 0,
  数量書式 TEXT,
  単価 INTEGER NOT NULL DEFAULT 0,
  備考 TEXT,
  PRIMARY KEY (MSTID, 工事種別, 行番号)
);
CREATE TABLE 入力TEMP (
  MSTID INTEGER NOT NULL,
  工事種別 INTEGER NOT NULL,
  行番号 INTEGER NOT NULL,
  名称 TEXT,
  形状寸法 TEXT,
  数量 INTEGER NOT NULL DEFAULT 0,
  数量書式 TEXT,
  単価 INTEGER NOT NULL DEFAULT 0,
  備考 TEXT,
  PRIMARY KEY (MSTID, 工事種別, 行番号)
);
CREATE TABLE 集計 (
  DCODE INTEGER NOT NULL,
  CCODE INTEGER NOT NULL,
  SCODE INTEGER NOT NULL,
  数量 REAL NOT NULL DEFAULT 0
);
