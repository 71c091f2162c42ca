// Printing through a real CUPS queue whose backend writes every job to a PDF file: 全　　頁 sends
// one job per page, every page arrives, and it lies on the sheet where the exported PDF has it.

#include "print/frm_vyu.h"
#include "page_ink.h"
#include "print/pdf_export.h"
#include "print/printer_sink.h"
#include "sample_estimate.h"
#include "store/issued_documents.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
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

    // Every job the scheduler knows of, finished ones included.
    int jobCount() const
    {
        return int(output(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")})
                       .split(u'\n', Qt::SkipEmptyParts).size());
    }

    // A cups-pdf queue that writes its files into our folder.
    bool addQueue(const QString &name, QString *why) const
    {
        int rc = 0;
        *why = output(QStringLiteral("lpadmin"),
                      {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("cups-pdf:/") + name,
                       QStringLiteral("-P"), CupsPdfPpd, QStringLiteral("-o"), QStringLiteral("PageSize=A4")},
                      &rc);
        return rc == 0;
    }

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
        QString added;
        QVERIFY2(addQueue(mQueue, &added), qPrintable(added));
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
        frmVyu w(d.session(m));
        w.show();
        w.printer().setPrinterName(mQueue);
        const int before = arrived().size();
        w.findChild<QAction *>(QStringLiteral("P_22"))->trigger();
        QVERIFY2(m.errors.isEmpty() && m.informations.isEmpty(), qPrintable((m.errors + m.informations).join(u'\n')));
        QVERIFY(waitForFiles(before + 1));
        QStringList files = arrived();
        QCOMPARE(files.size(), before + 1);
        // The page that went to the queue is in the archive, as the PDF of that page.
        QCOMPARE(CountIssuedDocuments(d.store()), qint64(1));
        const IssuedDocument record = ReadIssuedDocument(d.store(), 1);
        QCOMPARE(record.方法, QStringLiteral("印刷"));
        QCOMPARE(record.送付先, mQueue);
        QVERIFY(record.内容.startsWith("%PDF"));
        const QString pdf = d.path() + QStringLiteral("/見積書.pdf");
        WriteEstimatePdf(d.store(), d.state, d.settings, pdf);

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

    // A queue that refuses jobs: the user is told which printer and why, and nothing is queued.
    void rejectingQueueIsReported_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("全　　頁") << QStringLiteral("P_21");
        QTest::newRow("表示中頁") << QStringLiteral("P_22");
    }
    void rejectingQueueIsReported()
    {
        QFETCH(QString, command);
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        m.defaultAnswer = Messenger::Yes;
        frmVyu w(d.session(m));
        w.show();
        w.printer().setPrinterName(mQueue);
        const int jobs = jobCount();
        const int files = arrived().size();
        output(QStringLiteral("cupsreject"), {QStringLiteral("-r"), QStringLiteral("点検中"), mQueue});
        {
            const auto accept = qScopeGuard([&] { output(QStringLiteral("cupsaccept"), {mQueue}); });
            w.findChild<QAction *>(command)->trigger();
        }
        QCOMPARE(m.informations.size(), 1);
        const QString message = m.informations.first();
        QVERIFY2(message.contains(QStringLiteral("「%1」").arg(mQueue)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("受け付けていません")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("点検中")), qPrintable(message));
        QTest::qWait(1000);
        QCOMPARE(jobCount(), jobs);
        QCOMPARE(arrived().size(), files);
        // Recorded before the queue was asked, and withdrawn when it refused.
        QCOMPARE(CountIssuedDocuments(d.store()), qint64(2));
        QCOMPARE(ReadIssuedDocument(d.store(), 2).方法, QStringLiteral("取消"));
        QCOMPARE(ReadIssuedDocument(d.store(), 2).取消対象, qint64(1));
    }

    // A queue chosen in the preview and deleted before printing: the user is told, and the job
    // goes nowhere else, not even to the default printer.
    void deletedQueueIsReportedAndNothingGoesElsewhere()
    {
        const QString gone = mQueue + QStringLiteral("Gone");
        QString why;
        QVERIFY2(addQueue(gone, &why), qPrintable(why));
        const QString oldDefault = output(QStringLiteral("lpstat"), {QStringLiteral("-d")});
        output(QStringLiteral("lpadmin"), {QStringLiteral("-d"), mQueue});
        const auto restore = qScopeGuard([&] {
            output(QStringLiteral("lpadmin"), {QStringLiteral("-x"), gone});
            static const QRegularExpression name(QStringLiteral(":\\s*(\\S+)\\s*$"));
            const auto previous = name.match(oldDefault.trimmed());
            if (previous.hasMatch() && previous.captured(1) != mQueue)
                output(QStringLiteral("lpadmin"), {QStringLiteral("-d"), previous.captured(1)});
        });

        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        m.defaultAnswer = Messenger::Yes;
        frmVyu w(d.session(m));
        w.show();
        w.printer().setPrinterName(gone);
        QCOMPARE(w.printer().printerName(), gone);
        output(QStringLiteral("lpadmin"), {QStringLiteral("-x"), gone});
        const int jobs = jobCount();
        const int files = arrived().size();

        for (const QString command : {QStringLiteral("P_22"), QStringLiteral("P_21")}) {
            m.clear();
            w.findChild<QAction *>(command)->trigger();
            QCOMPARE(m.informations.size(), 1);
            const QString message = m.informations.first();
            QVERIFY2(message.contains(QStringLiteral("「%1」").arg(gone)), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("見つかりません")), qPrintable(message));
        }
        QTest::qWait(1000);
        QCOMPARE(jobCount(), jobs);
        QCOMPARE(arrived().size(), files);
        // Each print recorded before the queue was asked, and withdrawn when it was not found.
        QCOMPARE(CountIssuedDocuments(d.store()), qint64(4));
        QCOMPARE(ReadIssuedDocument(d.store(), 2).取消対象, qint64(1));
        QCOMPARE(ReadIssuedDocument(d.store(), 4).取消対象, qint64(3));
        QCOMPARE(w.printer().printerName(), gone);
    }

    // A queue that starts refusing while the page is drawn: the scheduler's answer to the job is
    // read, not dropped.
    void jobRefusedWhenSentIsReported()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(mQueue);
        const int jobs = jobCount();
        PrinterSink sink(printer);
        DrawTarget &page = sink.beginDocument(QStringLiteral("見積書"));
        DrawEstimatePage(d.store(), d.state, d.settings, page, OutputMode::Printer);
        output(QStringLiteral("cupsreject"), {mQueue});
        const auto accept = qScopeGuard([&] { output(QStringLiteral("cupsaccept"), {mQueue}); });
        QString message;
        try {
            sink.endDocument();
        } catch (const PrintError &e) {
            message = e.detail();
        }
        QVERIFY2(message.contains(QStringLiteral("「%1」").arg(mQueue)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("受け付けませんでした")), qPrintable(message));
        QCOMPARE(jobCount(), jobs);
    }

    void allPagesArriveOneFileEach()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        m.defaultAnswer = Messenger::Yes;
        frmVyu w(d.session(m));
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
