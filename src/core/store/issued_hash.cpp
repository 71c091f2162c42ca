#include "issued_hash.h"

#include "sha256.h"

namespace {
// Each field with its length before it, so that no two different records give the same text.
void field(QByteArray &out, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    out += QByteArray::number(utf8.size()) + ':' + utf8 + ';';
}
void field(QByteArray &out, qint64 value) { field(out, QString::number(value)); }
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
    // The person came later: a record naming one is marked as of the second kind and covers it.
    QByteArray text(r.担当者.isEmpty() ? "corvassa-issued-1;" : "corvassa-issued-2;");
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
    if (!r.担当者.isEmpty()) field(text, r.担当者);
    return Sha256Hex(text);
}
