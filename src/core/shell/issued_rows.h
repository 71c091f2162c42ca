#pragma once

#include "shell/currency.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

// One record of the archive of issued documents (発行書類): what left the program, byte for byte,
// with what a search for it asks (transaction date, amount, counterparty) and what makes a change
// of it noticed (its SHA-256 and the hash of the record before it). Records are only ever added:
// a document sent again is a new record, and a withdrawal (取消) is a record of its own.
struct IssuedDocument {
    qint64 記録ID = 0;       // 1, 2, 3 ... in the order they were made, without gaps
    QString 種類;            // 見積書, 請求書, 材料費等内訳書
    qint64 元ID = 0;         // the estimate's MSTID or the invoice's 請求ID; 0 for an unsaved estimate
    QString 番号;            // the document's number as printed
    QString 取引日;          // the document's date, yyyy-MM-dd
    QString 取引先;          // the counterparty as printed
    Currency 金額;           // the amount including tax
    QString 作成日時;        // when it left, ISO 8601 with the offset from UTC
    QString 端末;            // the PC's name
    QString 担当者;          // the person who issued it (the name set on the PC, else the login
                             // name); empty on records made before records named the person
    QString 方法;            // 印刷, PDF, Excel, メール, 取消
    QString 送付先;          // the printer, the file written, or the mail address
    QString ファイル名;      // the name the document's file is given when opened or exported
    qint64 取消対象 = 0;     // for 取消: the record it withdraws
    QString 理由;            // for 取消: why
    QString SHA256;          // of 内容, lower-case hexadecimal
    QString 前ハッシュ;      // 記録ハッシュ of the record before; 64 zeros for the first
    QString 記録ハッシュ;    // of this record's fields, 前ハッシュ included (see IssuedRecordHash)
    QByteArray 内容;         // the document's bytes; empty in search results
};

namespace IssuedKind {
inline const QString Estimate = QStringLiteral("見積書");
inline const QString Invoice = QStringLiteral("請求書");
inline const QString CostStatement = QStringLiteral("材料費等内訳書");
}
namespace IssuedHow {
inline const QString Printed = QStringLiteral("印刷");
inline const QString Pdf = QStringLiteral("PDF");
inline const QString Workbook = QStringLiteral("Excel");
inline const QString Mail = QStringLiteral("メール");
inline const QString Withdrawn = QStringLiteral("取消");
}

// What the 発行書類 window searches by; every part given narrows the result, and the ranges
// include their ends.
struct IssuedQuery {
    QDate from, to;                       // 取引日; invalid: open
    std::optional<Currency> minAmount, maxAmount;
    QString counterparty;                 // words, each folded as the saved list folds them
    QString kind;                         // empty: every kind
    QString number;                       // part of the number
    QString person;                       // words of the person's name (担当者), width and case folded
};
