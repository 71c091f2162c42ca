#pragma once

#include <QString>

// 取引先: a customer the estimates and invoices name, with the terms its invoices are paid on.
// Codes are given once and never again; a customer is stopped (取引停止), never deleted, so the
// records that name it keep their customer.
struct Customer {
    qint32 コード = 0;  // 0 until it is first stored
    QString 名称;
    QString 敬称 = QStringLiteral("御中");  // 様, 御中, 殿, or empty for none
    QString 郵便番号, 住所, 担当者, メール, 電話;
    // The closing day of each month (1–28, or LastDay for 末) and the payment term after it:
    // 支払月 months later on 支払日 (LastDay: that month's end).
    qint16 締日 = LastDay;
    qint16 支払月 = 1;
    qint16 支払日 = LastDay;
    qint16 手形割合 = 0;    // percent of each payment made by bill (手形)
    qint16 手形サイト = 0;  // the bill's days until it can be cashed
    qint16 必着日 = 0;      // the day of the month its invoices must arrive by; 0: none, LastDay: 末
    QString 備考;
    bool 取引停止 = false;
    qint64 版 = 0;          // counts the saves, so that one PC never writes over another's

    static constexpr qint16 LastDay = 31;
    bool operator==(const Customer &) const = default;
};

// A customer name as it is matched: full-width and half-width forms alike, blanks of either width
// dropped and an honorific at the end ("様", "御中"…) left off. Names with the same key are the same
// customer; nothing else is taken as the same.
QString CustomerNameKey(const QString &name);
// The name without the honorific at its end and the blanks around it, and that honorific when it
// is one the program stores (様, 御中, 殿; else empty).
QString NameWithoutHonorific(const QString &name, QString *honorific = nullptr);
// A day of the month in words: "15日", "末" for LastDay, "なし" for 0.
QString MonthDayText(qint16 day);
