#pragma once

#include "shell/messages.h"
#include "store/database.h"
#include "store/transaction.h"

#include <stdexcept>

// A messenger for benchmarks: any message means the measured path went wrong, so it stops the run.
class SilentMessenger : public Messenger {
public:
    void errorBox(const QString &text) override { throw std::runtime_error(text.toStdString()); }
    int questionBox(const QString &) override { return No; }
    void information(const QString &, const QString &text) override { throw std::runtime_error(text.toStdString()); }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
};

// Replaces the master with a wide one: 200 large classes, 200 middle classes under large class 1
// and 2,000 small classes under (1, 1).
inline void FillWideMaster(Store &store)
{
    Transaction t(store.PriceMasterDb(), QStringLiteral("benchmark master"));
    for (const char *table : {"分類小", "分類中", "分類大"})
        t.exec(QStringLiteral("DELETE FROM ") + QString::fromUtf8(table));
    for (int d = 1; d <= 200; ++d)
        t.exec(QStringLiteral("INSERT INTO 分類大 VALUES (?, ?)"), {d, QStringLiteral("大分類　給排水設備その%1").arg(d)});
    for (int c = 1; c <= 200; ++c)
        t.exec(QStringLiteral("INSERT INTO 分類中 VALUES (1, ?, ?)"), {c, QStringLiteral("中分類　硬質塩化ビニル管%1").arg(c)});
    for (int s = 1; s <= 2000; ++s)
        t.exec(QStringLiteral("INSERT INTO 分類小 VALUES (1, 1, ?, ?, 'ｍ', ?, 'ＶＰ管', ?)"),
               {s, QStringLiteral("ＶＰ管　φ%1").arg(s), qint64(s) * 10000, QStringLiteral("φ%1").arg(s)});
    t.commit();
}
