#include "issued_chain.h"

#include "shell/operation_error.h"
#include "store/database.h"
#include "store/engine.h"
#include "store/issued_documents.h"
#include "store/server_guards.h"

#include <QDateTime>
#include <QLocale>

namespace {
QString describe(const IssuedDocument &r)
{
    return QStringLiteral("記録 %1（%2 %3、%4、%5）").arg(r.記録ID).arg(r.種類, r.番号.isEmpty() ? QStringLiteral("番号なし") : r.番号, r.取引日, r.作成日時);
}

QString number(qint64 n) { return QLocale(QLocale::Japanese).toString(n); }

QString slipName(const VerificationSlip &slip)
{
    const QDateTime made = QDateTime::fromString(slip.madeAt, Qt::ISODateWithMs);
    const QString records = QStringLiteral("記録 %1 件").arg(number(slip.records));
    if (!made.isValid()) return QStringLiteral("検証票（%1）").arg(records);
    return QStringLiteral("%1 の検証票（%2）").arg(made.toString(QStringLiteral("yyyy年M月d日 HH:mm")), records);
}

// Thirty-two digits of a hash in groups of four, as the 検証票 prints them, from `from` on.
QString shown(const QString &hash, int from)
{
    QStringList groups;
    for (int i = from; i < qMin(from + 32, int(hash.size())); i += 4) groups << hash.mid(i, 4);
    return (from > 0 ? QStringLiteral("… ") : QString()) + groups.join(u' ') + (from + 32 < hash.size() ? QStringLiteral(" …") : QString());
}

// Where two hashes are shown from: the group of four where they first differ, so that the digits
// that differ are among the thirty-two shown.
int shownFrom(const QString &a, const QString &b)
{
    int first = 0;
    while (first < qMin(a.size(), b.size()) && a[first].toLower() == b[first].toLower()) ++first;
    return qMax(0, qMin(first / 4 * 4, int(qMin(a.size(), b.size())) - 32));
}

// Whether the chain still starts as it did when the slip was made.
QString differenceFrom(Store &store, const VerificationSlip &slip);

// The same, with a word on typing for a slip typed from paper: a slip mistyped looks like one
// the archive no longer matches.
QString differenceFromSlip(Store &store, const VerificationSlip &slip)
{
    QString difference = differenceFrom(store, slip);
    if (!difference.isEmpty() && slip.madeAt.isEmpty())
        difference += QStringLiteral("\n（入力した記録件数とハッシュが、検証票のとおりかも確かめてください。）");
    return difference;
}

QString differenceFrom(Store &store, const VerificationSlip &slip)
{
    const qint64 n = slip.records;
    const qint64 last = LastIssuedRecordId(store);
    if (last < n) {
        const QString now = last == 0 ? QStringLiteral("今は記録が 1 件もありません") : QStringLiteral("今は記録 %1 までしかありません").arg(number(last));
        return QStringLiteral("%1の時点では記録が %2 件ありましたが、%3。記録 %4 から後が削除されています。")
            .arg(slipName(slip), number(n), now, number(last + 1));
    }
    const std::optional<QString> hash = IssuedRecordHashAt(store, n);
    if (!hash) return QStringLiteral("%1の最後の記録（記録 %2）がありません。").arg(slipName(slip), number(n));
    if (hash->startsWith(slip.lastHash, Qt::CaseInsensitive)) return {};
    return QStringLiteral("記録 %1 のハッシュが、%2と違います。\n検証票: %3\n今　　: %4\n"
                          "検証票を作った後で記録 1～%1 のどれかが書き換えられ、その後の記録のハッシュが計算し直されています。")
        .arg(number(n), slipName(slip), shown(slip.lastHash, shownFrom(slip.lastHash, *hash)), shown(*hash, shownFrom(slip.lastHash, *hash)));
}
}

ChainCheck VerifyIssuedChain(Store &store, const VerificationSlip *earlier)
{
    ChainCheck check;
    QString previous = FirstPreviousHash();
    qint64 expectedId = 1;
    // On the server the records from 封印開始 on carry the server's seal, which only the server
    // can check; those before it were hashed as a file's are.
    std::optional<SealCheck> seal;
    if (EngineOf(store.EstimateDb()) == Engine::PostgreSQL) seal = CheckServerSeal(store.EstimateDb(), QStringLiteral("検証"));
    ForEachIssuedDocument(store, [&](const IssuedDocument &r) {
        ++check.records;
        auto broken = [&](const QString &what) {
            check.brokenAt = r.記録ID;
            check.problem = what;
            return false;
        };
        if (r.記録ID != expectedId) {
            check.brokenAt = expectedId;
            check.problem = r.記録ID > expectedId
                                ? QStringLiteral("記録 %1 がありません（記録 %2 の次が記録 %3 です）。削除されています。")
                                      .arg(expectedId).arg(expectedId - 1).arg(r.記録ID)
                                : QStringLiteral("記録の番号が %1 から始まっていません（%2）。").arg(expectedId).arg(r.記録ID);
            return false;
        }
        if (QString::fromLatin1(Sha256Hex(r.内容)) != r.SHA256)
            return broken(describe(r) + QStringLiteral("の書類の中身が、記録したときと違います。"));
        if (seal && r.記録ID >= seal->sealedFrom) {
            if (r.記録ID == seal->firstBroken)
                return broken(describe(r) + QStringLiteral("は、サーバーの封印と合いません。プログラムを通さずに書き込まれたか、"
                                                           "項目（日付・金額・取引先など）が記録したときと違います。"));
        } else if (QString::fromLatin1(IssuedRecordHash(r)) != r.記録ハッシュ) {
            return broken(describe(r) + QStringLiteral("の項目（日付・金額・取引先など）が、記録したときと違います。"));
        }
        if (r.前ハッシュ != previous)
            return broken(describe(r) + QStringLiteral("が、その前の記録とつながっていません（前の記録が変えられたか、入れ替えられています）。"));
        previous = r.記録ハッシュ;
        check.lastHash = r.記録ハッシュ;
        check.lastRecord = QStringLiteral("記録 %1（%2 %3、取引日 %4）")
                               .arg(r.記録ID)
                               .arg(r.種類, r.番号.isEmpty() ? QStringLiteral("番号なし") : r.番号, r.取引日);
        ++expectedId;
        return true;
    });
    if (earlier) {
        if (earlier->records < 1 || earlier->lastHash.size() < SlipDigitsToType)
            throw OperationError(QStringLiteral("検証"), QStringLiteral("検証票には、記録件数とハッシュの先頭 %1 桁以上が要ります。").arg(SlipDigitsToType));
        check.compared = true;
        check.slipName = slipName(*earlier);
        check.slipProblem = differenceFromSlip(store, *earlier);
    }
    return check;
}

QString ChainCheckText(const ChainCheck &check)
{
    QStringList parts;
    if (!check.chainHolds())
        parts << QStringLiteral("発行書類の記録が途中で変えられています。\n%1\n記録 %2 から後は、記録されたときのままとは確かめられません。")
                     .arg(check.problem)
                     .arg(check.brokenAt);
    if (!check.slipProblem.isEmpty())
        parts << QStringLiteral("以前の検証票と合いません。\n%1").arg(check.slipProblem);
    if (!parts.isEmpty()) return parts.join(QStringLiteral("\n\n"));
    if (check.records == 0) return QStringLiteral("発行書類の記録はまだありません。");
    QString text = QStringLiteral("発行書類 %1 件の記録は、すべて記録したときのままで、正しくつながっています。\n最後の記録のハッシュ: %2")
                       .arg(number(check.records), check.lastHash);
    if (check.compared)
        text += QStringLiteral("\n%1と照らし合わせました。その時点までの記録は、検証票を作ったときのままです。").arg(check.slipName);
    else
        text += QStringLiteral("\n（検証票を作ってパソコンとは別に保管しておくと、後で記録が書き換えられたり、最後の記録が消されたりしたときにも分かります。）");
    return text;
}
