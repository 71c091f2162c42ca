#include "issued_archive.h"

#include "issued_person.h"
#include "issued_unrecorded.h"

#include "estimate/estimate_search.h"
#include "estimate/estimate_totals.h"
#include "invoice/invoice_rules.h"
#include "shell/estimate_state.h"
#include "shell/invoice_rows.h"
#include "shell/operation_error.h"
#include "store/issued_documents.h"
#include "store/store_error.h"

#include <QDateTime>
#include <QSysInfo>

namespace {
QString today() { return QDate::currentDate().toString(Qt::ISODate); }
}

QString FoldedCounterparty(const QString &text)
{
    SearchFolding folding;
    return folding.fold(text);
}

IssuedDocument EstimateParticulars(const EstimateState &state)
{
    const EstimateHeader &h = state.HeaderRecord;
    IssuedDocument d;
    d.種類 = IssuedKind::Estimate;
    d.元ID = state.CurMSTID;
    d.番号 = h.見積番号.trimmed();
    const QDate date = EstimateDate(h.日付);
    d.取引日 = date.isValid() ? date.toString(Qt::ISODate) : today();
    d.取引先 = h.設置者名.trimmed();
    d.金額 = ComputeSheetTotals(state.LineTable, h.消費税率).total;
    return d;
}

IssuedDocument InvoiceParticulars(const InvoiceRecord &record)
{
    const InvoiceHeader &h = record.header;
    IssuedDocument d;
    d.種類 = IssuedKind::Invoice;
    d.元ID = h.請求ID;
    d.番号 = InvoiceNumberText(h.請求ID);
    d.取引日 = QDate::fromString(h.請求日, Qt::ISODate).isValid() ? h.請求日 : today();
    d.取引先 = h.宛名.trimmed();
    d.金額 = InvoiceTotalsOf(record).total();
    return d;
}

QString ThisPcName() { return QSysInfo::machineHostName(); }

QString IssuedFileName(const IssuedDocument &d, const QString &suffix)
{
    QString number = d.番号;
    // A number is the user's text: nothing of it may lead the name out of its folder.
    for (QChar &c : number)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20) c = u'_';
    return (number.isEmpty() ? d.種類 : d.種類 + u'_' + number) + suffix;
}

IssuedDocument IssuedRecordOf(IssuedDocument d, const QString &how, const QString &to, const QByteArray &bytes,
                              const QString &suffix)
{
    const QDateTime now = QDateTime::currentDateTime();
    d.作成日時 = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
    d.端末 = ThisPcName();
    d.担当者 = ThisPersonName();
    d.方法 = how;
    d.送付先 = to;
    d.ファイル名 = bytes.isEmpty() ? QString() : IssuedFileName(d, suffix);
    d.内容 = bytes;
    return d;
}

IssuedDocument ArchiveIssued(Store &store, const IssuedDocument &particulars, const QString &how, const QString &to,
                             const QByteArray &bytes, const QString &suffix)
{
    IssuedDocument d = IssuedRecordOf(particulars, how, to, bytes, suffix);
    AppendIssuedDocument(store, d, FoldedCounterparty(d.取引先));
    return d;
}

OutputRecorder IssuedRecorder(Store &store, Messenger &messenger, const IssuedDocument &particulars, const QString &how,
                              const QString &to, const QString &suffix)
{
    return [&store, &messenger, particulars, how, to, suffix](const QByteArray &bytes) {
        RecordOutput(store, messenger, particulars, how, to, bytes, suffix);
    };
}

InvoiceOutputRecorder InvoiceIssuedRecorder(Store &store, Messenger &messenger, const QString &printer, const QString &fileName,
                                            qint64 *recorded)
{
    return [&store, &messenger, printer, fileName, recorded](const InvoiceRecord &record, InvoiceOutputKind kind,
                                                             const QByteArray &bytes) {
        const IssuedDocument d = InvoiceParticulars(record);
        IssuedDocument made;
        switch (kind) {
        case InvoiceOutputKind::Printer: made = RecordOutput(store, messenger, d, IssuedHow::Printed, printer, bytes, QStringLiteral(".pdf")); break;
        case InvoiceOutputKind::Pdf: made = RecordOutput(store, messenger, d, IssuedHow::Pdf, fileName, bytes, QStringLiteral(".pdf")); break;
        case InvoiceOutputKind::Workbook: made = RecordOutput(store, messenger, d, IssuedHow::Workbook, fileName, bytes, QStringLiteral(".xlsx")); break;
        }
        if (recorded) *recorded = made.記録ID;
    };
}

void WithdrawUnfinishedPrint(Store &store, Messenger &messenger, qint64 recorded, bool printed)
{
    if (printed || !recorded) return;
    Attempt(messenger, [&] { WithdrawIssued(store, recorded, QStringLiteral("印刷が最後までできませんでした。")); });
}

IssuedDocument WithdrawIssued(Store &store, qint64 recordId, const QString &reason)
{
    const QString operation = QStringLiteral("取消");
    const IssuedDocument withdrawn = ReadIssuedDocument(store, recordId);
    if (withdrawn.方法 == IssuedHow::Withdrawn)
        throw StoreError(operation, QStringLiteral("記録 %1 は取消の記録です。取消の記録は取り消せません。").arg(recordId));
    if (const qint64 by = WithdrawalOf(store, recordId))
        throw StoreError(operation, QStringLiteral("記録 %1 は、記録 %2 で取り消してあります。").arg(recordId).arg(by));
    if (reason.trimmed().isEmpty()) throw StoreError(operation, QStringLiteral("取消の理由を入力してください。"));
    IssuedDocument d;
    d.種類 = withdrawn.種類;
    d.元ID = withdrawn.元ID;
    d.番号 = withdrawn.番号;
    d.取引日 = withdrawn.取引日;
    d.取引先 = withdrawn.取引先;
    d.金額 = withdrawn.金額;
    d.取消対象 = recordId;
    d.理由 = reason.trimmed();
    return ArchiveIssued(store, d, IssuedHow::Withdrawn, QString(), QByteArray(), QString());
}
