#include "issued_export.h"
#include "store/data_file.h"

#include "shell/operation_error.h"
#include "store/archive_file.h"
#include "store/archive_functions.h"
#include "store/issued_documents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <list>

namespace {
const QString Operation = QStringLiteral("発行書類の書出し");
const QString IndexName = QStringLiteral("索引.csv");

QString cell(QString text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front())) text.prepend(u'\'');
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString yen(Currency amount) { return QString::number(amount.roundedYen()); }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QString technical;
    if (const QString why = SaveUserFile(path, bytes, &technical); !why.isEmpty()) throw OperationError(Operation, why, technical);
}

QString toFolder(Store &store, const std::vector<IssuedDocument> &records, const QString &folder)
{
    if (QFileInfo::exists(folder))
        throw OperationError(Operation, QStringLiteral("「%1」はもうあります。新しいフォルダの名前を指定してください。").arg(folder));
    if (!QDir().mkpath(folder)) throw OperationError(Operation, QStringLiteral("フォルダ「%1」を作れません。").arg(folder));
    for (const IssuedDocument &r : records)
        if (!r.ファイル名.isEmpty())
            writeFile(QDir(folder).filePath(ExportedFileName(r)), ReadIssuedDocument(store, r.記録ID).内容);
    writeFile(QDir(folder).filePath(IndexName), IssuedIndexCsv(records));
    return folder;
}

void add(zip_t *za, const QString &name, const QByteArray &bytes)
{
    const ArchiveFunctions &z = ArchiveLibraries();
    zip_source_t *src = z.zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    if (!src || z.zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        if (src) z.zip_source_free(src);
        throw OperationError(Operation, ZipReason(za));
    }
}

QString toZip(Store &store, const std::vector<IssuedDocument> &records, const QString &target)
{
    const ArchiveFunctions &z = ArchiveLibraries();
    const QString part = target + QStringLiteral(".part");
    int err = 0;
    zip_t *za = z.zip_open(QFile::encodeName(part).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw OperationError(Operation, QStringLiteral("「%1」を作れません。").arg(target));
    // libzip reads the buffers when the archive is closed: they live until then.
    std::list<QByteArray> kept;
    try {
        for (const IssuedDocument &r : records)
            if (!r.ファイル名.isEmpty()) add(za, ExportedFileName(r), kept.emplace_back(ReadIssuedDocument(store, r.記録ID).内容));
        add(za, IndexName, kept.emplace_back(IssuedIndexCsv(records)));
    } catch (...) {
        z.zip_discard(za);
        QFile::remove(part);
        throw;
    }
    if (z.zip_close(za) != 0) {
        const QString why = ZipReason(za);
        z.zip_discard(za);
        QFile::remove(part);
        throw OperationError(Operation, QStringLiteral("「%1」を書き終えられません。\n%2").arg(target, why));
    }
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw OperationError(Operation, QStringLiteral("「%1」に書き込めません。").arg(target));
    }
    return target;
}
}

QString ExportedFileName(const IssuedDocument &r)
{
    return QStringLiteral("%1_%2").arg(r.記録ID, 6, 10, QLatin1Char('0')).arg(r.ファイル名);
}

QByteArray IssuedIndexCsv(const std::vector<IssuedDocument> &records)
{
    QString text = QStringLiteral("取引日,金額,取引先,種類,番号,ファイル名,SHA256,記録ID,作成日時,端末,担当者,方法,送付先,取消対象,理由\r\n");
    for (const IssuedDocument &r : records) {
        const QStringList cells{cell(r.取引日), yen(r.金額), cell(r.取引先), cell(r.種類), cell(r.番号),
                                cell(r.ファイル名.isEmpty() ? QString() : ExportedFileName(r)), cell(r.SHA256),
                                QString::number(r.記録ID), cell(r.作成日時), cell(r.端末), cell(r.担当者), cell(r.方法), cell(r.送付先),
                                r.取消対象 ? QString::number(r.取消対象) : QString(), cell(r.理由)};
        text += cells.join(u',') + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString ExportIssuedDocuments(Store &store, const std::vector<IssuedDocument> &records, const QString &target)
{
    return target.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) ? toZip(store, records, target)
                                                                        : toFolder(store, records, target);
}
