#include "issued_chain.h"

#include "store/issued_documents.h"
#include "store/sha256.h"

#include <QLocale>

namespace {
// Each field with its length before it, so that no two different records give the same text.
void field(QByteArray &out, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    out += QByteArray::number(utf8.size()) + ':' + utf8 + ';';
}
void field(QByteArray &out, qint64 value) { field(out, QString::number(value)); }

QString describe(const IssuedDocument &r)
{
    return QStringLiteral("記録 %1（%2 %3、%4、%5）").arg(r.記録ID).arg(r.種類, r.番号.isEmpty() ? QStringLiteral("番号なし") : r.番号, r.取引日, r.作成日時);
}
}

QByteArray Sha256Hex(const QByteArray &bytes)
{
    Sha256 h;
    h.add(bytes);
    return h.hex();
}

QString FirstPreviousHash() { return QString(64, u'0'); }

QByteArray IssuedRecordHash(const IssuedDocument &r)
{
    QByteArray text("corvassa-issued-1;");
    field(text, r.記録ID);
    field(text, r.種類);
    field(text, r.元ID);
    field(text, r.番号);
    field(text, r.取引日);
    field(text, r.取引先);
    field(text, r.金額.raw());
    field(text, r.作成日時);
    field(text, r.端末);
    field(text, r.方法);
    field(text, r.送付先);
    field(text, r.ファイル名);
    field(text, r.取消対象);
    field(text, r.理由);
    field(text, r.SHA256);
    field(text, r.前ハッシュ);
    return Sha256Hex(text);
}

ChainCheck VerifyIssuedChain(Store &store)
{
    ChainCheck check;
    QString previous = FirstPreviousHash();
    qint64 expectedId = 1;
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
        if (QString::fromLatin1(IssuedRecordHash(r)) != r.記録ハッシュ)
            return broken(describe(r) + QStringLiteral("の項目（日付・金額・取引先など）が、記録したときと違います。"));
        if (r.前ハッシュ != previous)
            return broken(describe(r) + QStringLiteral("が、その前の記録とつながっていません（前の記録が変えられたか、入れ替えられています）。"));
        previous = r.記録ハッシュ;
        check.lastHash = r.記録ハッシュ;
        ++expectedId;
        return true;
    });
    return check;
}

QString ChainCheckText(const ChainCheck &check)
{
    if (!check.ok())
        return QStringLiteral("発行書類の記録が途中で変えられています。\n%1\n記録 %2 から後は、記録されたときのままとは確かめられません。")
            .arg(check.problem)
            .arg(check.brokenAt);
    if (check.records == 0) return QStringLiteral("発行書類の記録はまだありません。");
    return QStringLiteral("発行書類 %1 件の記録は、すべて記録したときのままで、正しくつながっています。\n"
                          "最後の記録のハッシュ: %2\n（この値を控えておくと、最後の記録が消されたときにも分かります。）")
        .arg(QLocale(QLocale::Japanese).toString(check.records), check.lastHash);
}
