#pragma once

// LibreOffice run headless, for the tests that check the files the program exchanges with
// spreadsheet programs by letting a real one open them. Each Office has a profile of its own, so
// tests never share or touch a user's settings.

#include "master/price_list_csv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class Office {
public:
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

    // recalculate: formulas of .xlsx files are computed afresh when loaded (otherwise their
    // stored results are taken as they are).
    explicit Office(bool recalculate = true)
    {
        QDir(mProfile.path()).mkpath(QStringLiteral("user"));
        QFile settings(mProfile.filePath(QStringLiteral("user/registrymodifications.xcu")));
        if (settings.open(QIODevice::WriteOnly)) {
            settings.write(QStringLiteral(
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                               "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                               "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\">"
                               "<prop oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>%1</value></prop></item>\n"
                               "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\">"
                               "<prop oor:name=\"ODFRecalcMode\" oor:op=\"fuse\"><value>%1</value></prop></item>\n"
                               "</oor:items>\n")
                               .arg(recalculate ? 0 : 1)
                               .toUtf8());
        }
    }

    // soffice --convert-to `target` of every file into `outDir`; the output of soffice on failure.
    QString convert(const QStringList &files, const QString &target, const QString &outDir,
                    const QString &inFilter = QString()) const
    {
        QStringList args{QStringLiteral("--headless"), QStringLiteral("--norestore"),
                         QStringLiteral("-env:UserInstallation=file://") + mProfile.path()};
        if (!inFilter.isEmpty()) args << QStringLiteral("--infilter=") + inFilter;
        args << QStringLiteral("--convert-to") << target << QStringLiteral("--outdir") << outDir << files;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program(), args);
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
            return QStringLiteral("soffice did not finish");
        }
        const QString out = QString::fromLocal8Bit(p.readAll());
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QStringLiteral("soffice failed: ") + out;
        return {};
    }

private:
    QTemporaryDir mProfile;
};

// The CSV LibreOffice wrote for one sheet, as rows of fields; empty when there is none.
inline QList<QStringList> OfficeCsvSheet(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text;
    TextEncoding encoding;
    DecodeText(f.readAll(), text, encoding);
    QList<QStringList> rows;
    for (const CsvRecord &r : ParseCsv(text)) rows << r.fields;
    return rows;
}

#define SKIP_WITHOUT_OFFICE()                                                                                   \
    do {                                                                                                        \
        if (Office::program().isEmpty())                                                                        \
            QSKIP("LibreOffice (soffice) is not installed; scripts/install-deps installs libreoffice-calc-nogui"); \
    } while (0)
