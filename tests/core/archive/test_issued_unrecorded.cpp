// Outputs from data that may only be read: every way out of an estimate and an invoice still
// goes out; the user is told once per output that it is not in 発行書類, and may keep the very
// bytes with a text of the record in a folder, to be recorded later. Nothing is ever written to
// the data, and no kept file replaces another.

#include "archive/issued_archive.h"
#include "archive/issued_chain.h"
#include "archive/issued_unrecorded.h"
#include "export/estimate_workbook.h"
#include "export/invoice_output.h"
#include "invoice_fixture.h"
#include "print/page_layout.h"
#include "print/pdf_export.h"
#include "print/recording_target.h"
#include "sample_estimate.h"
#include "store/issued_documents.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {
// An unopenable file gives empty bytes, so a missing file compares as empty.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A SHA-256 of the file's bytes, used to show that the estimate file is left unchanged.
QByteArray digest(const QString &path) { return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256); }

// A printer that takes every document.
class Printer : public PageSink {
public:
    int sent = 0;
    DrawTarget &beginDocument(const QString &) override { return mPage; }
    void endDocument() override { ++sent; }
    void abortDocument() override {}

private:
    RecordingTarget mPage;
};

// The six outputs: PDF, workbook and print, each for an estimate and for an invoice.
enum class Way { EstimatePdf, EstimateWorkbook, EstimatePrint, InvoicePdf, InvoiceWorkbook, InvoicePrint };
}

Q_DECLARE_METATYPE(Way)

class TestIssuedUnrecorded : public QObject {
    Q_OBJECT

    // The data as a read-only start finds it: a saved estimate and an issued invoice, and the
    // files opened for reading only.
    struct ReadOnlyData {
        // The data is built writable here, then opened again below through a second Store that is
        // read-only.
        TestDataDir made;
        std::unique_ptr<Store> store;
        EstimateState estimate;
        ProgramSettings settings;
        InvoiceRecord invoice;
        // Taken after all setup writes, so any later change to the file shows up.
        QByteArray before;  // the estimate file as it was
        ReadOnlyData()
        {
            sample::build(made.store(), estimate);
            SaveNewEstimate(made.store(), estimate);
            invoice = NewSampleInvoice(made, SaveSampleEstimate(made));
            IssueInvoice(made.store(), invoice, ReadInvoiceSettings(made.store()), QDateTime(QDate(2026, 5, 31), QTime(10, 0)));
            store = std::make_unique<Store>(made.path(), QUuid::createUuid().toString(QUuid::WithoutBraces));
            // The store is set read-only before its databases are opened, with the reason that the
            // recorder's box repeats.
            store->setReadOnly(QStringLiteral("読み取り専用で開きます"));
            store->OpenDatabases();
            before = digest(made.store().paths().estimate);
        }
    };

private slots:
    void initTestCase()
    {
        // The read-only state tested here is one of a data folder made of files, so the server
        // case is skipped.
        if (TestDataDir::onServer()) QSKIP("a read-only data folder is one of files");
        InstallFontSubstitutions();
    }

    void everyOutputGoesOutAndIsOfferedToAFolder_data();
    void everyOutputGoesOutAndIsOfferedToAFolder();
    void declinedOrCancelledKeepsNothing();
    void aFolderThatCannotBeWrittenIsSaidAndTheOutputStands();
    void keptFilesNeverReplaceOthers();
};

void TestIssuedUnrecorded::everyOutputGoesOutAndIsOfferedToAFolder_data()
{
    QTest::addColumn<Way>("way");
    // The invoice rows check only the end of the output's name.
    QTest::addColumn<QString>("said");  // what the box calls the output
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("見積書 PDF出力") << Way::EstimatePdf << QStringLiteral("見積書 A2405017 のPDF出力") << QStringLiteral("見積書")
                                   << QStringLiteral("PDF") << QStringLiteral(".pdf");
    QTest::newRow("見積書 Excel出力") << Way::EstimateWorkbook << QStringLiteral("見積書 A2405017 のExcel出力")
                                     << QStringLiteral("見積書") << QStringLiteral("Excel") << QStringLiteral(".xlsx");
    QTest::newRow("見積書 印刷") << Way::EstimatePrint << QStringLiteral("見積書 A2405017 の印刷") << QStringLiteral("見積書")
                                << QStringLiteral("印刷") << QStringLiteral(".pdf");
    QTest::newRow("請求書 PDF出力") << Way::InvoicePdf << QStringLiteral("のPDF出力") << QStringLiteral("請求書") << QStringLiteral("PDF")
                                   << QStringLiteral(".pdf");
    QTest::newRow("請求書 Excel出力") << Way::InvoiceWorkbook << QStringLiteral("のExcel出力") << QStringLiteral("請求書")
                                     << QStringLiteral("Excel") << QStringLiteral(".xlsx");
    QTest::newRow("請求書 印刷") << Way::InvoicePrint << QStringLiteral("の印刷") << QStringLiteral("請求書") << QStringLiteral("印刷")
                                << QStringLiteral(".pdf");
}

// The output is made; one box says it is not in 発行書類 and why; the folder chosen gets the
// bytes that went out and the record's text, and the data stays as it was.
void TestIssuedUnrecorded::everyOutputGoesOutAndIsOfferedToAFolder()
{
    QFETCH(Way, way);
    QFETCH(QString, said);
    QFETCH(QString, kind);
    QFETCH(QString, how);
    QFETCH(QString, suffix);
    // Fresh data for each row, so one row's kept files never reach another.
    ReadOnlyData d;
    Store &store = *d.store;
    ScriptedMessenger m;
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("出力") + suffix);
    const QString folder = out.filePath(QStringLiteral("記録用"));
    // Choice 1 keeps the output in the folder scripted next. Yes answers the print confirmation.
    m.choiceAnswers << 1;
    m.folderNames << folder;
    m.answers << Messenger::Yes;  // 印刷: MSG08
    Printer printer;
    bool done = false;
    switch (way) {
    case Way::EstimatePdf:
        // The recorder is handed to the export; with the store read-only, it offers the folder
        // instead of recording.
        done = ExportEstimatePdf(store, d.estimate, d.settings, m, file,
                                 IssuedRecorder(store, m, EstimateParticulars(d.estimate), IssuedHow::Pdf, file, suffix));
        break;
    case Way::EstimateWorkbook:
        done = ExportEstimateWorkbook(store, d.estimate, d.settings, m, file,
                                      IssuedRecorder(store, m, EstimateParticulars(d.estimate), IssuedHow::Workbook, file, suffix));
        break;
    case Way::EstimatePrint:
        done = PrintAllPages(store, d.estimate, d.settings, m, printer,
                             IssuedRecorder(store, m, EstimateParticulars(d.estimate), IssuedHow::Printed, QStringLiteral("事務所のプリンタ"), suffix));
        break;
    case Way::InvoicePdf:
        done = ExportInvoicePdf(store, d.invoice, DraftMark::Without, file, m, InvoiceIssuedRecorder(store, m, QString(), file));
        break;
    case Way::InvoiceWorkbook:
        done = ExportInvoiceWorkbook(store, d.invoice, DraftMark::Without, file, m, InvoiceIssuedRecorder(store, m, QString(), file));
        break;
    case Way::InvoicePrint:
        done = PrintInvoice(store, d.invoice, DraftMark::Without, printer, m, InvoiceIssuedRecorder(store, m, QStringLiteral("事務所のプリンタ"), QString()));
        break;
    }
    QVERIFY2(done, qPrintable(m.informations.join(u'\n')));
    const bool printed = way == Way::EstimatePrint || way == Way::InvoicePrint;
    // A printed output must send at least one document, and a file output must be larger than 1000
    // bytes.
    if (printed) QVERIFY(printer.sent >= 1);
    else QVERIFY(fileBytes(file).size() > 1000);

    // Once for the output, however many pages it had.
    QCOMPARE(m.choices.size(), 1);
    QVERIFY2(m.choices[0].contains(said) && m.choices[0].contains(QStringLiteral("発行書類には記録できません")) &&
                 m.choices[0].contains(QStringLiteral("読み取り専用")),
             qPrintable(m.choices[0]));
    QVERIFY2(m.informations.isEmpty(), qPrintable(m.informations.join(u'\n')));

    const QStringList kept = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The kept folder holds exactly two files: the document and its text.
    QCOMPARE(kept.size(), 2);
    const QString document = QDir(folder).filePath(kept.filter(suffix).value(0));
    const QString text = QDir(folder).filePath(kept.filter(QStringLiteral("_記録.txt")).value(0));
    QVERIFY2(QFileInfo(document).fileName().startsWith(kind + u'_'), qPrintable(document));
    const QByteArray bytes = fileBytes(document);
    // A file output is kept byte for byte. A printed output is kept as a PDF.
    if (!printed) QCOMPARE(bytes, fileBytes(file));
    else QVERIFY(bytes.startsWith("%PDF"));
    const QStringList lines = QString::fromUtf8(fileBytes(text)).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.contains(QStringLiteral("種類: ") + kind));
    QVERIFY(lines.contains(QStringLiteral("方法: ") + how));
    QVERIFY(lines.contains(QStringLiteral("送付先: ") + (printed ? QStringLiteral("事務所のプリンタ") : file)));
    // The SHA256 line is taken from the bytes kept in the folder.
    QVERIFY(lines.contains(QStringLiteral("SHA256: ") + QString::fromLatin1(Sha256Hex(bytes))));
    const QString named = lines.filter(QStringLiteral("ファイル名: ")).value(0);
    QVERIFY2(named.startsWith(QStringLiteral("ファイル名: ") + kind + u'_') && named.endsWith(suffix), qPrintable(named));
    QVERIFY(lines.filter(QStringLiteral("記録できなかった理由: ")).value(0).contains(QStringLiteral("読み取り専用")));
    QVERIFY(lines.filter(QStringLiteral("金額: ")).value(0).endsWith(QStringLiteral(" 円")));
    // Nothing is added to 発行書類 in the read-only store.
    QCOMPARE(CountIssuedDocuments(store), qint64(0));
    // The estimate file has the same digest as before.
    QCOMPARE(digest(d.made.store().paths().estimate), d.before);
}

// 保存しない, or the folder dialog cancelled: the output went out, nothing else is written and
// nothing more is said.
void TestIssuedUnrecorded::declinedOrCancelledKeepsNothing()
{
    ReadOnlyData d;
    QTemporaryDir out;
    // First the box is declined with choice 0. Then choice 1 is given with no folder name
    // scripted, and the folder dialog is cancelled.
    for (const bool cancelFolder : {false, true}) {
        ScriptedMessenger m;
        // Each pass writes a PDF of its own name.
        const QString pdf = out.filePath(QStringLiteral("見積書_%1.pdf").arg(cancelFolder));
        m.choiceAnswers << (cancelFolder ? 1 : 0);
        QVERIFY(ExportEstimatePdf(*d.store, d.estimate, d.settings, m, pdf,
                                  IssuedRecorder(*d.store, m, EstimateParticulars(d.estimate), IssuedHow::Pdf, pdf, QStringLiteral(".pdf"))));
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(m.choices.size(), 1);
        QCOMPARE(m.fileCaptions.size(), cancelFolder ? 1 : 0);
        QVERIFY(m.informations.isEmpty());
    }
    // Only the two PDFs are in out; no folder and no kept files were made.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

// A folder that cannot be made: said, naming it and why; the PDF still goes out.
void TestIssuedUnrecorded::aFolderThatCannotBeWrittenIsSaidAndTheOutputStands()
{
    ReadOnlyData d;
    ScriptedMessenger m;
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("見積書.pdf"));
    // A plain file stands where the folder's parent should be, so the folder cannot be made.
    QFile blocker(out.filePath(QStringLiteral("ファイル")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m.choiceAnswers << 1;
    m.folderNames << out.filePath(QStringLiteral("ファイル/記録用"));
    QVERIFY(ExportEstimatePdf(*d.store, d.estimate, d.settings, m, pdf,
                              IssuedRecorder(*d.store, m, EstimateParticulars(d.estimate), IssuedHow::Pdf, pdf, QStringLiteral(".pdf"))));
    QVERIFY(QFile::exists(pdf));
    // One message names the failure; the PDF has already gone out and stays.
    QCOMPARE(m.informations.size(), 1);
    QVERIFY2(m.informations[0].contains(QStringLiteral("記録用の保存に失敗しました")) && m.informations[0].contains(QStringLiteral("記録用")) &&
                 m.informations[0].contains(QStringLiteral("フォルダではありません")),
             qPrintable(m.informations[0]));
}

// The same document kept twice in one second, and a file of its name already there: every pair
// gets a name of its own.
void TestIssuedUnrecorded::keptFilesNeverReplaceOthers()
{
    QTemporaryDir out;
    IssuedDocument d;
    d.種類 = IssuedKind::Estimate;
    d.番号 = QStringLiteral("J0001");
    d.方法 = IssuedHow::Pdf;
    // The creation time 09:30:15 on 2026-12-13 gives the stamp 20261213-093015 in the kept names.
    d.作成日時 = QStringLiteral("2026-12-13T09:30:15.000+09:00");
    d.ファイル名 = QStringLiteral("見積書_J0001.pdf");
    d.内容 = QByteArray("%PDF-1.4 one");
    // A file already has the base name, so the first pair becomes -2 and the second -3.
    QFile there(out.filePath(QStringLiteral("見積書_J0001_20261213-093015.pdf")));
    QVERIFY(there.open(QIODevice::WriteOnly));
    there.write("someone else's");
    there.close();
    const QStringList first = KeepUnrecorded(out.path(), d, QStringLiteral("理由"));
    d.内容 = QByteArray("%PDF-1.4 two");
    const QStringList second = KeepUnrecorded(out.path(), d, QStringLiteral("理由"));
    QCOMPARE(QFileInfo(first[0]).fileName(), QStringLiteral("見積書_J0001_20261213-093015-2.pdf"));
    // The text file follows its document's name, with _記録.txt appended.
    QCOMPARE(QFileInfo(first[1]).fileName(), QStringLiteral("見積書_J0001_20261213-093015-2_記録.txt"));
    QCOMPARE(QFileInfo(second[0]).fileName(), QStringLiteral("見積書_J0001_20261213-093015-3.pdf"));
    // The file that was already there is left untouched.
    QCOMPARE(fileBytes(there.fileName()), QByteArray("someone else's"));
    QCOMPARE(fileBytes(first[0]), QByteArray("%PDF-1.4 one"));
    QCOMPARE(fileBytes(second[0]), QByteArray("%PDF-1.4 two"));
}

QTEST_MAIN(TestIssuedUnrecorded)
#include "test_issued_unrecorded.moc"
