// The estimate handed to the customer, from the preview: its pages looked at, printed whole and
// one page at a time after the printer was chosen, written as a PDF and as an Excel workbook and
// sent by mail, each read back as the customer would read it.

#include "journey.h"
#include "estimate/frm_sub1.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

class JourneyOutput : public QObject {
    Q_OBJECT
private slots:
    void previewedPrintedExportedAndMailed();
};

namespace {
// The words of the estimate page and of line 1's breakdown page of the small estimate.
void isEstimatePage(const QString &text)
{
    for (const char *word : {"見積番号", "見本", "太郎", "住宅給排水設備工事", "J0001", "給水設備工事", "諸経費", "28,380"})
        QVERIFY2(text.contains(QString::fromUtf8(word)), qPrintable(QStringLiteral("no %1 in:\n%2").arg(QString::fromUtf8(word), text)));
}
void isBreakdownPage(const QString &text)
{
    for (const char *word : {"水道用ポリエチレン管", "φ13", "12.5", "15,000", "φ20", "5,800", "20,800"})
        QVERIFY2(text.contains(QString::fromUtf8(word)), qPrintable(QStringLiteral("no %1 in:\n%2").arg(QString::fromUtf8(word), text)));
}
}

void JourneyOutput::previewedPrintedExportedAndMailed()
{
    Journey j;
    j.makeSmallEstimate();
    j.press("MENU_F3");
    JourneyPreview *preview = j.openPreview();
    QVERIFY(preview);
    QVERIFY(!j.sheet()->parentWidget()->isVisible());  // the preview stands in the sheet's place
    Journey::snapshot(&j.bg, QStringLiteral("preview_estimate_page"));

    // The breakdown page of line 1, chosen by the line's name, printed on its own.
    QCOMPARE(j.item("Utiwake_1", preview)->text(), QStringLiteral("給水設備工事"));
    QVERIFY(!j.canPress("Utiwake_2", preview));  // an expense has no page
    j.press("Utiwake_1", preview);
    Journey::snapshot(&j.bg, QStringLiteral("preview_breakdown_page"));
    j.m.answers << Messenger::Yes;
    j.press("P_22", preview);
    QCOMPARE(j.m.questions.takeLast(), QStringLiteral("MSG03 表示中の内容を印刷します。よろしいですか？"));
    QCOMPARE(preview->jobs.size(), 1);
    isBreakdownPage(Journey::pdfText(preview->jobs[0]));

    // Back to the estimate page; the printer chosen, then every page printed, one job each.
    j.press("Vyu_1", preview);
    j.press("P_4", preview);
    QCOMPARE(preview->setups, 1);
    j.m.answers << Messenger::Yes;
    j.press("P_21", preview);
    QCOMPARE(j.m.questions.takeLast(), QStringLiteral("MSG08 表紙及び内訳の内容を全て印刷します。よろしいですか？"));
    QCOMPARE(preview->jobs.size(), 3);
    isEstimatePage(Journey::pdfText(preview->jobs[1]));
    isBreakdownPage(Journey::pdfText(preview->jobs[2]));

    // PDF出力: the estimate page and the breakdown page in one file.
    j.m.fileNames << j.outFile(QStringLiteral("見積書_J0001.pdf"));
    j.press("P_3", preview);
    const QString pdf = j.outFile(QStringLiteral("見積書_J0001.pdf"));
    Journey::keepOutput(pdf, QStringLiteral("output.pdf"));
    Journey::keepOutput(preview->jobs[1], QStringLiteral("output_printed_job.pdf"));
    QCOMPARE(Journey::pdfPages(pdf), 2);
    isEstimatePage(Journey::pdfText(pdf, 1));
    isBreakdownPage(Journey::pdfText(pdf, 2));

    // Excel出力, the name typed without its extension.
    j.m.fileNames << j.outFile(QStringLiteral("見積書_J0001"));
    j.press("P_5", preview);
    const QString book = j.outFile(QStringLiteral("見積書_J0001.xlsx"));
    QVERIFY(QFile::exists(book));
    if (const QStringList rows = j.workbookRows(book); !rows.isEmpty()) {
        const QString all = rows.join(u'\n');
        for (const char *word : {"見本", "住宅給排水設備工事", "給水設備工事", "20,800", "諸経費", "5,000", "25,800", "2,580", "28,380"})
            QVERIFY2(all.contains(QString::fromUtf8(word)), qPrintable(QStringLiteral("no %1 in:\n%2").arg(QString::fromUtf8(word), all)));
    }

    // メールで送る: the address typed, the PDF kept among the documents sent and handed to the
    // mail program with its subject.
    const QString mailArgs = j.fakeMailProgram();
    j.m.texts << QStringLiteral("taro@example.jp");
    j.press("P_6", preview);
    QFile argsFile(mailArgs);
    QVERIFY(argsFile.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(argsFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(args.size(), 6);
    QCOMPARE(args[2], QStringLiteral("御見積書 No.J0001 住宅給排水設備工事"));
    QCOMPARE(args[5], QStringLiteral("taro@example.jp"));
    const QString attached = args[4];
    QCOMPARE(QFileInfo(attached).absolutePath(), QDir(j.home.path()).filePath(QStringLiteral("Documents/送信した書類")));
    isEstimatePage(Journey::pdfText(attached, 1));
    QVERIFY(preview->folders.isEmpty());
    QVERIFY(j.m.informations.isEmpty());

    // 閉じる: the sheet is back as it was.
    j.press("Byu_2", preview);
    QVERIFY(!preview->isVisible());
    QTRY_VERIFY(j.sheet()->parentWidget()->isVisible());
    QCOMPARE(j.bg.mdiArea()->activeSubWindow(), j.sheet()->parentWidget());
}

CORVASSA_JOURNEY(JourneyOutput)
#include "journey_output.moc"
