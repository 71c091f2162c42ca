#include "issued_mail.h"
#include "store/data_file.h"

#include "issued_archive.h"
#include "issued_unrecorded.h"
#include "print/page_layout.h"
#include "print/pdf_export.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/operation_error.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
const QString Operation = QStringLiteral("メールで送る");

// A name not yet taken in the folder: "見積書_123.pdf", then "見積書_123 (2).pdf" ...
QString freeName(const QDir &dir, const QString &name)
{
    const QFileInfo info(name);
    QString candidate = name;
    for (int n = 2; dir.exists(candidate); ++n)
        candidate = QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix());
    return dir.filePath(candidate);
}
}

QString EstimateMailSubject(const EstimateState &state)
{
    const QString number = state.HeaderRecord.見積番号.trimmed();
    const QString subject = state.HeaderRecord.件名.trimmed();
    QString text = QStringLiteral("御見積書");
    if (!number.isEmpty()) text += QStringLiteral(" No.") + number;
    if (!subject.isEmpty()) text += u' ' + subject;
    return text;
}

QString SentDocumentsFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty()) base = QDir::homePath();
    return QDir(base).filePath(QStringLiteral("送信した書類"));
}

QString HandToMailProgram(const QString &address, const QString &subject, const QString &file)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) return QStringLiteral("メールのプログラムを呼び出す xdg-email が見つかりません。");
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject, QStringLiteral("--attach"), file};
    if (!address.trimmed().isEmpty()) args << address.trimmed();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The mail program is started and xdg-email returns; one that waits for the user is let be.
    if (!p.waitForStarted(10000)) return QStringLiteral("メールのプログラムを起動できません。");
    if (!p.waitForFinished(30000)) return {};
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("メールのプログラムが応答しません（xdg-email の終了コード %1）。").arg(p.exitCode());
    return {};
}

MailOutcome MailEstimate(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, const QString &address)
{
    MailOutcome out;
    QByteArray bytes;
    IssuedDocument particulars;
    out.archived = Attempt(messenger, [&] {
        particulars = EstimateParticulars(state);
        bytes = EstimatePdfBytes(store, state, settings, PrintedPages(state));
        RecordOutput(store, messenger, particulars, IssuedHow::Mail, address.trimmed(), bytes, QStringLiteral(".pdf"));
        QDir dir(SentDocumentsFolder());
        if (!dir.mkpath(QStringLiteral(".")))
            throw OperationError(Operation, QStringLiteral("フォルダ「%1」を作れません。").arg(dir.path()));
        out.file = freeName(dir, IssuedFileName(particulars, QStringLiteral(".pdf")));
        QString technical;
        if (const QString why = SaveUserFile(out.file, bytes, &technical); !why.isEmpty()) throw OperationError(Operation, why, technical);
    });
    if (!out.archived) return out;
    out.why = HandToMailProgram(address, EstimateMailSubject(state), out.file);
    out.handedOver = out.why.isEmpty();
    return out;
}
