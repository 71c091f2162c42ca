#include "messages.h"

#include "currency.h"

// The fixed catalogue: each text starts with its own code so the user always sees the number.

QString ErrorText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("ERR01 工事施工日が入力されていません");
    case 2: return QStringLiteral("ERR02 工事場所が正しく入力されていません");
    case 3: return QStringLiteral("ERR03 工事件名が正しく入力されていません");
    case 4: return QStringLiteral("ERR04 小分類項目が選択されていません");
    case 5: return QStringLiteral("ERR05 数量が入力されていません");
    case 6: return QStringLiteral("ERR06 単価が入力されていません");
    case 7: return QStringLiteral("ERR07 工事施工日が正しく入力されていません");
    case 8: return QStringLiteral("ERR08 指定が正しく入力されていません");
    case 9: return QStringLiteral("ERR09 住所が正しく入力されていません");
    case 10: return QStringLiteral("ERR10 会社名が正しく入力されていません");
    case 11: return QStringLiteral("ERR11 役員名が正しく入力されていません");
    case 12: return QStringLiteral("ERR12 電話が正しく入力されていません");
    case 13: return QStringLiteral("ERR13 消費税が正しく入力されていません");
    case 14: return QStringLiteral("ERR14 請求書諸経費が正しく入力されていません");
    case 15: return QStringLiteral("ERR15 別紙諸経費が正しく入力されていません");
    case 16: return QStringLiteral("ERR16 別紙請求書諸経費が正しく入力されていません");
    case 17: return QStringLiteral("ERR17 数値が正しく入力されていません");
    case 18: return QStringLiteral("ERR18 項目名称が正しく入力されていません");
    case 19: return QStringLiteral("ERR19 単価が正しく入力されていません");
    case 20: return QStringLiteral("ERR20 単位が正しく入力されていません");
    case 21: return QStringLiteral("ERR21 項目が選択されていません");
    case 23: return QStringLiteral("ERR23 太線の幅が正しく入力されていません");
    case 24: return QStringLiteral("ERR24 登録情報.csvが存在しないか、形式が違います");
    case 25: return QStringLiteral("ERR25 登録物件が1件も有りません");
    case 26: return QStringLiteral("ERR26 名称が入力されていません");
    case 27: return QStringLiteral("ERR27 数量書式が入力されていません");
    case 28: return QStringLiteral("ERR28 金額が入力されていません");
    case 29: return QStringLiteral("ERR29 取込ファイルが指定されていません");
    case 30: return QStringLiteral("ERR30 印刷用紙はＡ４縦に設定してから実行して下さい。");
    case 31: return QStringLiteral("ERR31 小分類名称が入力されていません");
    case 32: return QStringLiteral("ERR32 小分類名が入力されていません");
    case 33: return QStringLiteral("ERR33 単位が入力されていません");
    case 34: return QStringLiteral("ERR34 単位が長すぎます");
    case 35: return QStringLiteral("ERR35 単価が入力されていません");
    case 36: return QStringLiteral("ERR36 削除しようとした小分類はまだ登録がされていません");
    case 37: return QStringLiteral("ERR37 中分類名称が入力されていません");
    case 38: return QStringLiteral("ERR38 削除しようとした中分類はまだ登録がされていません");
    case 39: return QStringLiteral("ERR39 大分類名称が入力されていません");
    case 40: return QStringLiteral("ERR40 削除しようとした大分類はまだ登録がされていません");
    case AmountRangeError: return QString::fromUtf8(CurrencyOverflowText);
    default: return QString();
    }
}

QString QuestionText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("MSG01 データが変更されています。編集中の見積を閉じますか？");
    case 2: return QStringLiteral("MSG02 編集中の見積が有ります。終了しますか？");
    case 3: return QStringLiteral("MSG03 表示中の内容を印刷します。よろしいですか？");
    case 4: return QStringLiteral("MSG04 縦断面図からの取込を行ないますか？");
    case 5: return QStringLiteral("MSG05 項目が工事種別名称から変更になりました。\n内訳は削除されますが、よろしいですか？");
    case 6: return QStringLiteral("MSG06 表示中の項目を削除します。\n内訳がある場合内訳も削除されますが、よろしいですか？");
    case 7: return QStringLiteral("MSG07 表示中の項目全てを削除します。\n項目を元に戻すことは出来ません、よろしいですか？");
    case 8: return QStringLiteral("MSG08 表紙及び内訳の内容を全て印刷します。よろしいですか？");
    case 9: return QStringLiteral("MSG09 表示中の小分類を削除します。\nよろしいですか？");
    case 10: return QStringLiteral("MSG10 表示中の中分類を削除します。\nこれに属する小分類も削除されますが、よろしいですか？");
    case 11: return QStringLiteral("MSG11 表示中の大分類を削除します。\nこれに属する中分類・小分類も削除されますが、よろしいですか？");
    default: return QString();
    }
}
