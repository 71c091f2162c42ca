#pragma once

#include "archive/issued_chain.h"
#include "store/issued_documents.h"
#include "support/test_data_dir.h"

#include <QList>

// The archive edited with a database tool, as its owner could: the refusing triggers dropped.
inline void DropArchiveTriggers(TestDataDir &d)
{
    const QString on = TestDataDir::onServer() ? QStringLiteral(" ON 発行書類") : QString();
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DROP TRIGGER IF EXISTS 発行書類_変更禁止") + on);
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DROP TRIGGER IF EXISTS 発行書類_削除禁止") + on);
}

// Record `id`'s amount lowered to a yen and its hash and every later one recomputed with the
// program's own published hash, so that the chain holds again.
inline void RewriteWithRecomputedHashes(TestDataDir &d, qint64 id)
{
    QList<IssuedDocument> records;
    ForEachIssuedDocument(d.store(), [&](const IssuedDocument &r) {
        records << r;
        return true;
    });
    DropArchiveTriggers(d);
    QString previous = id == 1 ? FirstPreviousHash() : records[id - 2].記録ハッシュ;
    for (IssuedDocument &r : records.mid(id - 1)) {
        if (r.記録ID == id) r.金額 = Currency::fromYen(1);
        r.前ハッシュ = previous;
        r.記録ハッシュ = QString::fromLatin1(IssuedRecordHash(r));
        previous = r.記録ハッシュ;
        TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("UPDATE 発行書類 SET 金額 = ?, 前ハッシュ = ?, 記録ハッシュ = ? WHERE 記録ID = ?"),
                          {r.金額.raw(), r.前ハッシュ, r.記録ハッシュ, r.記録ID});
    }
}
