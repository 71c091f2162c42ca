// Printing through a real CUPS queue whose backend writes every job to a PDF file: 全　　頁 sends
// one job per page, every page arrives, and it lies on the sheet where the exported PDF has it.

#include "print/frm_vyu.h"
#include "page_ink.h"
#include "print/pdf_export.h"
#include "sample_estimate.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

const QString CupsPdfPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

QString output(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

bool schedulerRunning() { return output(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QStringLiteral("is running")); }

} // namespace

class TestCupsPrint : public QObject {
    Q_OBJECT

    QProcess mCupsd;  // only when this test had to start the scheduler
    QTemporaryDir mOut;
    QString mQueue;
    QString mConfig;
    QStringList mSeen;  // files that earlier cases already looked at

    QStringList arrived() const
    {
        return QDir(mOut.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    }

    // Waits until the queue is empty and `count` files are there.
    bool waitForFiles(int count)
    {
        QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired()) {
            const bool idle = output(QStringLiteral("lpstat"), {QStringLiteral("-o"), mQueue}).trimmed().isEmpty();
            if (idle && arrived().size() >= count) {
                QTest::qWait(500);  // the backend closes the last file after the job is marked done
                return true;
            }
            QTest::qWait(200);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        InstallFontSubstitutions();
        if (QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
            QSKIP("cupsd is not installed (scripts/install-deps installs cups and printer-driver-cups-pdf)");
        QVERIFY2(QFile::exists(CupsPdfPpd), "printer-driver-cups-pdf is missing; scripts/install-deps installs it");
        if (!schedulerRunning()) {
            if (geteuid() != 0) QSKIP("the CUPS scheduler is not running and only root can start it");
            mCupsd.start(QStringLiteral("cupsd"), {QStringLiteral("-f")});
            if (!mCupsd.waitForStarted(10000)) QSKIP("the CUPS scheduler could not be started");
            QDeadlineTimer up(20000);
            while (!schedulerRunning() && !up.hasExpired()) QTest::qWait(200);
            if (!schedulerRunning()) QSKIP("the CUPS scheduler did not come up");
        }
        if (geteuid() != 0) QSKIP("adding a print queue needs root");

        // A queue of our own, with an instance configuration that sends its files to our folder.
        QVERIFY(mOut.isValid());
        QFile::setPermissions(mOut.path(), QFileDevice::Permissions(0x7777));
        mQueue = QStringLiteral("CorvassaTest%1").arg(QCoreApplication::applicationPid());
        mConfig = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(mQueue);
        {
            QFile conf(mConfig);
            QVERIFY2(conf.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(mConfig));
            conf.write(QStringLiteral("Out %1\nAnonDirName %1\nUserUMask 0000\nLabel 1\n").arg(mOut.path()).toUtf8());
        }
        int rc = 0;
        const QString added = output(QStringLiteral("lpadmin"),
                                     {QStringLiteral("-p"), mQueue, QStringLiteral("-E"), QStringLiteral("-v"),
                                      QStringLiteral("cups-pdf:/") + mQueue, QStringLiteral("-P"), CupsPdfPpd,
                                      QStringLiteral("-o"), QStringLiteral("PageSize=A4")},
                                     &rc);
        QVERIFY2(rc == 0, qPrintable(added));
    }

    void cleanupTestCase()
    {
        if (!mQueue.isEmpty()) output(QStringLiteral("lpadmin"), {QStringLiteral("-x"), mQueue});
        if (!mConfig.isEmpty()) QFile::remove(mConfig);
        if (mCupsd.state() != QProcess::NotRunning) {
            mCupsd.terminate();
            mCupsd.waitForFinished(10000);
        }
    }

    // The sheet that comes out of the printer carries every word where the PDF has it: the page's
    // coordinates are measured from the corner of the sheet, and the printer adds no margin.
    void printedPageLiesWhereThePdfHasIt()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        m.defaultAnswer = Messenger::Yes;
        frmVyu w(d.store(), d.state, m);
        w.show();
        w.printer().setPrinterName(mQueue);
        const int before = arrived().size();
        w.findChild<QAction *>(QStringLiteral("P_22"))->trigger();
        QVERIFY2(m.errors.isEmpty() && m.informations.isEmpty(), qPrintable((m.errors + m.informations).join(u'\n')));
        QVERIFY(waitForFiles(before + 1));
        QStringList files = arrived();
        QCOMPARE(files.size(), before + 1);
        const QString pdf = d.path() + QStringLiteral("/見積書.pdf");
        WriteEstimatePdf(d.store(), d.state, pdf);

        QString printed;
        for (const QString &f : files)
            if (!mSeen.contains(f)) printed = mOut.filePath(f);
        mSeen = files;
        const QString keep = qEnvironmentVariable("CORVASSA_PRINT_OUT");
        if (!keep.isEmpty()) {
            QFile::copy(printed, keep + QStringLiteral("/cups-estimate.pdf"));
            QFile::copy(pdf, keep + QStringLiteral("/exported-estimate.pdf"));
        }
        const Ink onPaper = inkOf(printed, d.path() + QStringLiteral("/printed"));
        const Ink inPdf = inkOf(pdf, d.path() + QStringLiteral("/exported"));
        const QString both = QStringLiteral("printed: ") + describe(onPaper) + QStringLiteral("\nPDF:     ") + describe(inPdf);
        QVERIFY2(inPdf.box.width() > 150 && inPdf.firstLongRule > 100, qPrintable(both));
        const double worst = inkDistance(onPaper, inPdf);
        QVERIFY2(worst < 0.5, qPrintable(both));
    }

    void allPagesArriveOneFileEach()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        m.defaultAnswer = Messenger::Yes;
        frmVyu w(d.store(), d.state, m);
        w.show();
        w.printer().setPrinterName(mQueue);
        QCOMPARE(w.printer().printerName(), mQueue);

        w.findChild<QAction *>(QStringLiteral("P_21"))->trigger();
        QVERIFY2(m.errors.isEmpty() && m.informations.isEmpty(), qPrintable((m.errors + m.informations).join(u'\n')));
        // The estimate page and the breakdowns of lines 1, 2 and 6.
        QVERIFY2(waitForFiles(mSeen.size() + 4), qPrintable(arrived().join(u' ') + u'\n'
                                             + output(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")})));
        const int before = mSeen.size();
        const QStringList files = arrived();
        QCOMPARE(files.size(), before + 4);
        const QString keep = qEnvironmentVariable("CORVASSA_PRINT_OUT");
        for (const QString &f : files) {
            if (!keep.isEmpty()) QFile::copy(mOut.filePath(f), keep + QStringLiteral("/cups-") + f);
            const QString info = output(QStringLiteral("pdfinfo"), {mOut.filePath(f)});
            QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(f + u'\n' + info));
        }

        // 表示中頁 afterwards prints the page still on display, one more file.
        w.findChild<QAction *>(QStringLiteral("Utiwake_2"))->trigger();
        w.findChild<QAction *>(QStringLiteral("P_22"))->trigger();
        QVERIFY(waitForFiles(before + 5));
        QCOMPARE(arrived().size(), before + 5);
        mSeen = arrived();
    }
};

QTEST_MAIN(TestCupsPrint)
#include "test_cups_print.moc"
