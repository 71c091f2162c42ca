-- Fixed rows of the unit-price master file: the company particulars (緒言, IDs 0 to 10) and the
-- editable texts of the printed pages (the first eight rows of 印刷表紙, the first two of 印刷内訳書).
-- The company particulars are samples, to be replaced through 会社名の設定.
INSERT INTO 緒言 VALUES (0, '（見本）給排水衛生設備工事・下水道排水設備工事', 0, 'ＭＳ 明朝', 9, 0, 0, 112, 58);
INSERT INTO 緒言 VALUES (1, '（見本）市指定給水装置工事事業者・排水設備指定工事店', 0, 'ＭＳ 明朝', 9, 0, 0, 112, 62);
INSERT INTO 緒言 VALUES (2, '（見本）株式会社　見本設備工業', 0, 'ＭＳ 明朝', 16, 1, 0, 112, 67);
INSERT INTO 緒言 VALUES (3, '代表取締役', 0, 'ＭＳ 明朝', 10, 0, 0, 112, 75.6);
INSERT INTO 緒言 VALUES (4, '見本　太郎', 0, 'ＭＳ 明朝', 12, 0, 0, 140, 75);
INSERT INTO 緒言 VALUES (5, '〒000-0000　見本県見本市見本町１－２－３', 0, 'ＭＳ 明朝', 9, 0, 0, 112, 81);
INSERT INTO 緒言 VALUES (6, 'ＴＥＬ　000-000-0000', 0, 'ＭＳ 明朝', 9, 0, 0, 112, 85);
INSERT INTO 緒言 VALUES (7, 'ＦＡＸ　000-000-0001', 0, 'ＭＳ 明朝', 9, 0, 0, 112, 89);
INSERT INTO 緒言 VALUES (8, '消費税', 10, 'ＭＳ 明朝', 10, 0, 0, 0, 0);
INSERT INTO 緒言 VALUES (9, '太線の幅', 3, 'ＭＳ 明朝', 10, 0, 0, 0, 0);
INSERT INTO 緒言 VALUES (10, '', 0, 'ＭＳ ゴシック', 10, 0, 0, 0, 0);

INSERT INTO 印刷表紙 VALUES (1, 'TEXT', '御　見　積　書', 'ＭＳ 明朝', 24, 1, 0, 0, 72.4, 12, 0, 0);
INSERT INTO 印刷表紙 VALUES (2, 'TEXT', '下記の通りお見積り申し上げます。', 'ＭＳ 明朝', 11, 0, 0, 0, 15.6, 62.8, 0, 0);
INSERT INTO 印刷表紙 VALUES (3, 'TEXT', '件　　名：', 'ＭＳ 明朝', 11, 0, 0, 0, 15.6, 70.2, 0, 0);
INSERT INTO 印刷表紙 VALUES (4, 'TEXT', '工事場所：', 'ＭＳ 明朝', 11, 0, 0, 0, 15.6, 76.2, 0, 0);
INSERT INTO 印刷表紙 VALUES (5, 'TEXT', '有効期限：', 'ＭＳ 明朝', 11, 0, 0, 0, 15.6, 82.2, 0, 0);
INSERT INTO 印刷表紙 VALUES (6, 'TEXT', '見積金額：', 'ＭＳ 明朝', 14, 1, 0, 0, 15.6, 90.2, 0, 0);
INSERT INTO 印刷表紙 VALUES (7, 'TEXT', '内消費税：', 'ＭＳ 明朝', 12, 0, 0, 0, 15.6, 96.8, 0, 0);
INSERT INTO 印刷表紙 VALUES (8, 'TEXT', '工　事　名　称', 'ＭＳ 明朝', 10, 0, 0, 0, 54.4, 112.7, 0, 0);

INSERT INTO 印刷内訳書 VALUES (1, 'TEXT', '名　　　称', 'ＭＳ 明朝', 10, 0, 0, 0, 27.8, 30, 0, 0);
INSERT INTO 印刷内訳書 VALUES (2, 'TEXT', '形状・寸法', 'ＭＳ 明朝', 10, 0, 0, 0, 65, 30, 0, 0);
