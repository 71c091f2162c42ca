#include "issued_unrecorded.h"

#include "issued_archive.h"
#include "issued_chain.h"

#include "shell/messages.h"
#include "shell/operation_error.h"
#include "store/data_file.h"
#include "store/issued_documents.h"
#include "store/store_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cerrno>
#include <unistd.h>

namespace {
const QString Keeping = QStringLiteral("記録用の保存");

// What the output is called in the box: "見積書 J0001 のPDF".
QString outputName(const IssuedDocument &d)
{
    const QString what = d.番号.isEmpty() ? d.種類 : d.種類 + u' ' + d.番号;
    if (d.方法 == IssuedHow::Printed) return what + QStringLiteral(" の印刷");
    if (d.方法 == IssuedHow::Mail) return what + QStringLiteral(" のメール送信");
    return what + QStringLiteral(" の%1出力").arg(d.方法);
}

// Writes all of `bytes` to a new file that replaces nothing; false with errno set.
bool writeNew(const QString &path, const QByteArray &bytes)
{
    const int fd = CreateDataFile(path);
    if (fd < 0) return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    bool ok = done == bytes.size() && ::fsync(fd) == 0;
    const int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(QFile::encodeName(path).constData());
        errno = saved ? saved : EIO;
    }
    return ok;
}
}

QString UnrecordedFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty()) base = QDir::homePath();
    return QDir(base).filePath(QStringLiteral("発行書類に未記録"));
}

QString UnrecordedText(const IssuedDocument &d, const QString &why)
{
    const QLocale c(QLocale::Japanese, QLocale::Japan);
    QStringList lines{
        QStringLiteral("発行書類に記録できなかった書類の記録"),
        QStringLiteral("記録できなかった理由: ") + why,
        QStringLiteral("種類: ") + d.種類,
        QStringLiteral("番号: ") + d.番号,
        QStringLiteral("元ID: %1").arg(d.元ID),
        QStringLiteral("取引日: ") + d.取引日,
        QStringLiteral("取引先: ") + d.取引先,
        QStringLiteral("金額: %1 円").arg(c.toString(d.金額.roundedYen())),
        QStringLiteral("作成日時: ") + d.作成日時,
        QStringLiteral("端末: ") + d.端末,
        QStringLiteral("担当者: ") + d.担当者,
        QStringLiteral("方法: ") + d.方法,
        QStringLiteral("送付先: ") + d.送付先,
        QStringLiteral("ファイル名: ") + d.ファイル名,
        QStringLiteral("大きさ: %1 バイト").arg(c.toString(d.内容.size())),
        QStringLiteral("SHA256: ") + QString::fromLatin1(Sha256Hex(d.内容)),
    };
    return lines.join(u'\n') + u'\n';
}

QStringList KeepUnrecorded(const QString &folder, const IssuedDocument &d, const QString &why)
{
    if (!MakePrivateFolder(folder))
        throw OperationError(Keeping, QStringLiteral("フォルダ「%1」を作れません（%2）。").arg(QDir::toNativeSeparators(folder), PlainReason(errno)));
    const QDir dir(folder);
    // The time it left in the name: the same document kept twice stays two pairs of files.
    const QDateTime at = QDateTime::fromString(d.作成日時, Qt::ISODateWithMs);
    const QFileInfo name(d.ファイル名);
    const QString stem = name.completeBaseName() + u'_' + (at.isValid() ? at : QDateTime::currentDateTime()).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = name.suffix().isEmpty() ? QString() : u'.' + name.suffix();
    QString base = stem;
    for (int n = 2; dir.exists(base + suffix) || dir.exists(base + QStringLiteral("_記録.txt")); ++n) base = stem + QStringLiteral("-%1").arg(n);
    const QString document = dir.filePath(base + suffix);
    const QString text = dir.filePath(base + QStringLiteral("_記録.txt"));
    if (!writeNew(document, d.内容))
        throw OperationError(Keeping, QStringLiteral("「%1」に書き込めません（%2）。").arg(QDir::toNativeSeparators(document), PlainReason(errno)));
    if (!writeNew(text, UnrecordedText(d, why).toUtf8())) {
        const int saved = errno;
        QFile::remove(document);
        throw OperationError(Keeping, QStringLiteral("「%1」に書き込めません（%2）。").arg(QDir::toNativeSeparators(text), PlainReason(saved)));
    }
    return {document, text};
}

IssuedDocument RecordOutput(Store &store, Messenger &messenger, const IssuedDocument &particulars, const QString &how,
                            const QString &to, const QByteArray &bytes, const QString &suffix)
{
    IssuedDocument record = IssuedRecordOf(particulars, how, to, bytes, suffix);
    try {
        AppendIssuedDocument(store, record, FoldedCounterparty(record.取引先));
        return record;
    } catch (const StoreError &e) {
        if (e.cause() == StoreCause::Other) throw;
        const QString text =
            QStringLiteral("%1は行いますが、発行書類には記録できません。\n%2\n\n"
                           "後で発行書類に記録できるように、この書類と記録の内容（日時、宛先、金額など）をフォルダに保存しておきますか？")
                .arg(outputName(record), e.detail());
        record.記録ID = 0;
        // Keeping it is what loses nothing: the default button.
        if (messenger.choiceBox(text, {QStringLiteral("保存しない"), QStringLiteral("フォルダに保存")}) != 1) return record;
        const QString folder = messenger.folderName(QStringLiteral("記録用に保存するフォルダ"), UnrecordedFolder());
        if (!folder.isEmpty()) Attempt(messenger, [&] { KeepUnrecorded(folder, record, e.detail()); });
        return record;
    }
}
