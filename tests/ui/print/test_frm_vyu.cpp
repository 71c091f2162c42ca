// The preview window: its menus, the entries of the work-kind lines, scrolling, the checks and
// questions before printing, the printer set-up, PDF output, and its place in the main window.

#include "page_ink.h"
#include "print/frm_vyu.h"
#include "print/print_queue.h"
#include "print/pdf_export.h"
#include "print/page_layout.h"
#include "print/preview_widgets.h"
#include "print/recording_target.h"
#include "sample_estimate.h"
#include "shell/frm_bg.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QDialog>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>

namespace {

// The preview with a printer that only records, and a printer set-up nobody has to answer.
class Preview : public frmVyu {
public:
    // Builds the preview over the data directory's session, with the given messenger answering its
    // messages.
    Preview(TestDataDir &d, Messenger &m) : frmVyu(d.session(m)) {}

    QStringList printed;                      // titles of the documents, in order
    // One recording per document, in the same order as printed.
    QList<std::shared_ptr<RecordingTarget>> pages;
    // setups counts execPrinterSetup calls. setup, when set, changes the printer the way a user's
    // choices in the set-up dialog would.
    int setups = 0;
    std::function<void(QPrinter &)> setup;

    // Receives each document to be printed. beginDocument records the title and hands out a fresh
    // RecordingTarget to draw on, so tests can count documents and inspect the lines drawn without
    // a printer.
    class Sink : public PageSink {
    public:
        explicit Sink(Preview &p) : mP(p) {}
        DrawTarget &beginDocument(const QString &title) override
        {
            mP.printed << title;
            mP.pages << std::make_shared<RecordingTarget>();
            // The reference stays valid because the shared_ptr in pages keeps the target alive.
            return *mP.pages.back();
        }
        void endDocument() override {}
        void abortDocument() override {}

    private:
        Preview &mP;
    };

protected:
    std::unique_ptr<PageSink> makePageSink() override { return std::make_unique<Sink>(*this); }
    // An empty string means the printing service has no problem, so printing goes ahead whatever
    // the state of CUPS on the test machine.
    QString printServiceProblem() const override { return {}; }
    // Applies setup to the printer, then answers as if the set-up dialog had been accepted.
    bool execPrinterSetup(QPrinter &printer) override
    {
        ++setups;
        if (setup) setup(printer);
        return true;
    }
};

// The preview as it is where the printing service answers.
class ServiceRunning : public frmVyu {
public:
    using frmVyu::frmVyu;

protected:
    // Keeps the real printer and set-up dialog, but reports the service as working so the dialog
    // is reached even on a machine where CUPS is not running.
    QString printServiceProblem() const override { return {}; }
};

// The printing service of this computer stopped: libcups is pointed at a socket nobody listens on.
class PrintServiceStopped {
public:
    // Saves the old CUPS_SERVER and points it at a socket path inside a new temporary directory,
    // where nothing listens. cupsSetServer(nullptr) makes libcups read the environment again. mDir
    // is declared first, so it exists before the body asks for its path.
    PrintServiceStopped() : mBefore(qgetenv("CUPS_SERVER"))
    {
        qputenv("CUPS_SERVER", QFile::encodeName(mDir.filePath(QStringLiteral("cups.sock"))));
        cupsSetServer(nullptr);
    }
    // Restores the old server, or removes the variable if there was none, and makes libcups reread
    // it so later tests see the original setting.
    ~PrintServiceStopped()
    {
        if (mBefore.isEmpty()) qunsetenv("CUPS_SERVER");
        else qputenv("CUPS_SERVER", mBefore);
        cupsSetServer(nullptr);
    }

private:
    QTemporaryDir mDir;
    QByteArray mBefore;
};

// Stops the whole run with the missing name instead of letting a test dereference null.
QAction *action(QWidget *w, const QString &name)
{
    QAction *a = w->findChild<QAction *>(name);
    if (!a) qFatal("no action %s", qPrintable(name));
    return a;
}

// Lists the visible work-kind entries Utiwake_1 to Utiwake_23 as number and caption, for example
// 2:給水工事. Hidden entries are left out, so one list comparison covers the whole menu.
QStringList visibleLineEntries(QWidget *w)
{
    QStringList out;
    for (int n = 1; n <= 23; ++n) {
        QAction *a = action(w, QStringLiteral("Utiwake_%1").arg(n));
        if (a->isVisible()) out << QStringLiteral("%1:%2").arg(n).arg(a->text());
    }
    return out;
}

// The page as the preview should show it, drawn on a picture of its own.
QImage expectedPage(TestDataDir &d, qint16 page)
{
    ScriptedMessenger m;
    PreviewPicture picture;
    // Page 0 is the estimate, and any other number draws that line's breakdown. The result is the
    // reference the preview's picture must match pixel for pixel.
    picture.drawPage([&](DrawTarget &t) {
        return page == 0 ? PreviewEstimatePage(d.store(), d.state, d.settings, t, m) : PreviewBreakdownPage(d.store(), d.state, d.settings, t, m, page);
    });
    return picture.image();
}

void keepImage(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("CORVASSA_PRINT_OUT");
    if (!dir.isEmpty()) image.save(dir + u'/' + name);
}

// The error expected whenever the paper is not A4 portrait.
const QString Err30 = QStringLiteral("ERR30 印刷用紙はＡ４縦に設定してから実行して下さい。");

} // namespace

class TestFrmVyu : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("P_1") << "P_1" << QStringLiteral("印刷");
        QTest::newRow("P_2") << "P_2" << QStringLiteral("印刷");
        QTest::newRow("P_21") << "P_21" << QStringLiteral("全　　頁");
        QTest::newRow("P_22") << "P_22" << QStringLiteral("表示中頁");
        QTest::newRow("P_3") << "P_3" << QStringLiteral("PDF出力");
        QTest::newRow("P_6") << "P_6" << QStringLiteral("メールで送る");
        QTest::newRow("P_4") << "P_4" << QStringLiteral("プリンタ設定");
        QTest::newRow("Byu_2") << "Byu_2" << QStringLiteral("閉じる");
        QTest::newRow("Byu_1") << "Byu_1" << QStringLiteral("表示");
        QTest::newRow("Vyu_1") << "Vyu_1" << QStringLiteral("見積書");
        QTest::newRow("Vyu_2") << "Vyu_2" << QStringLiteral("材料費等内訳書");
        QTest::newRow("P_7") << "P_7" << QStringLiteral("印刷の範囲");
        QTest::newRow("P_71") << "P_71" << QStringLiteral("見積書のみ");
        QTest::newRow("P_72") << "P_72" << QStringLiteral("内訳書まで");
        QTest::newRow("P_73") << "P_73" << QStringLiteral("材料費等内訳書まで");
    }

    // Besides the caption of each named action, checks the window title, the two scroll buttons
    // and the picture widget. P_2 holds three actions with a separator in the middle, and
    // Utiwake_0 is the separator above the work-kind entries.
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        TestDataDir d;
        ScriptedMessenger m;
        Preview w(d, m);
        QCOMPARE(w.windowTitle(), QStringLiteral("印刷プレビュー"));
        QCOMPARE(action(&w, name)->text(), caption);
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("Command1"))->text(), QStringLiteral("▲上部を表示"));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("Command2"))->text(), QStringLiteral("下部を表示▼"));
        QVERIFY(w.findChild<PreviewPicture *>(QStringLiteral("Picture1")));
        // The print items sit in the 印刷 menus, the pages in 表示.
        QMenu *p2 = w.findChild<QMenu *>(QStringLiteral("P_2"));
        QCOMPARE(p2->actions().size(), 3);
        QVERIFY(p2->actions().at(1)->isSeparator());
        QVERIFY(action(&w, QStringLiteral("Utiwake_0"))->isSeparator());
    }

    // Showing the window draws page 0 exactly as a separate drawing of it would look, and raises
    // no message.
    void showingDrawsTheEstimatePage()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        Preview w(d, m);
        w.show();
        QCOMPARE(w.pageShown(), qint16(0));
        QCOMPARE(w.picture()->image(), expectedPage(d, 0));
        QVERIFY(m.informations.isEmpty());
    }

    void noWorkKindLinesShowOnlyTheEstimate()
    {
        TestDataDir d;
        sample::header(d.state);
        sample::setLine(d.state, 3, 2, QStringLiteral("諸経費"), QStringLiteral("1"), QStringLiteral("式"), Currency::fromYen(10));
        ScriptedMessenger m;
        Preview w(d, m);
        w.show();
        QVERIFY(visibleLineEntries(&w).isEmpty());
        QVERIFY(!action(&w, QStringLiteral("Utiwake_0"))->isVisible());
        QVERIFY(action(&w, QStringLiteral("Vyu_1"))->isVisible());
    }

    void workKindLinesGetEntries()
    {
        TestDataDir d;
        sample::header(d.state);
        sample::setLine(d.state, 2, 1, QStringLiteral("給水工事"), QStringLiteral("1"), QStringLiteral("式"), Currency());
        sample::setLine(d.state, 7, 1, QStringLiteral("排水＆雨水工事"), QStringLiteral("1"), QStringLiteral("式"), Currency());
        sample::insertRow(d.store(), d.state, -1, 7, {1, "塩ビ管", "φ100", "2", "ｍ", 2000, "   "});
        ScriptedMessenger m;
        Preview w(d, m);
        w.show();
        QCOMPARE(visibleLineEntries(&w), QStringList({QStringLiteral("2:給水工事"), QStringLiteral("7:排水＆雨水工事")}));
        QVERIFY(action(&w, QStringLiteral("Utiwake_0"))->isVisible());

        w.Command2();
        action(&w, QStringLiteral("Utiwake_7"))->trigger();
        QCOMPARE(w.pageShown(), qint16(7));
        QCOMPARE(w.picture()->image(), expectedPage(d, 7));
        // Changing the page resets the scroll, leaving the picture's top 2 pixels inside its area.
        QCOMPARE(w.picture()->y(), 2);

        action(&w, QStringLiteral("Vyu_1"))->trigger();
        QCOMPARE(w.pageShown(), qint16(0));
        QCOMPARE(w.picture()->image(), expectedPage(d, 0));
    }

    void everyLineUpTo23HasAnEntry()
    {
        TestDataDir d;
        sample::header(d.state);
        for (qint16 n : {1, 20, 21, 22, 23})
            sample::setLine(d.state, n, 1, QStringLiteral("工事%1").arg(n), QStringLiteral("1"), QStringLiteral("式"), Currency());
        sample::setLine(d.state, 22, 1, QString(), QStringLiteral("1"), QStringLiteral("式"), Currency());
        ScriptedMessenger m;
        Preview w(d, m);
        w.show();
        QCOMPARE(visibleLineEntries(&w), QStringList({QStringLiteral("1:工事1"), QStringLiteral("20:工事20"),
                                                      QStringLiteral("21:工事21"), QStringLiteral("22:22"),
                                                      QStringLiteral("23:工事23")}));
        action(&w, QStringLiteral("Utiwake_23"))->trigger();
        QCOMPARE(w.pageShown(), qint16(23));
        QCOMPARE(w.picture()->image(), expectedPage(d, 23));
    }

    // Entries are rebuilt on every show. A renamed line follows its new name, a line reset with 3
    // loses its entry, and a newly set line gains one.
    void entriesFollowTheSheetEachTimeTheWindowIsShown()
    {
        TestDataDir d;
        sample::header(d.state);
        sample::setLine(d.state, 2, 1, QStringLiteral("旧い名前"), QStringLiteral("1"), QStringLiteral("式"), Currency());
        sample::setLine(d.state, 5, 1, QStringLiteral("五"), QStringLiteral("1"), QStringLiteral("式"), Currency());
        ScriptedMessenger m;
        Preview w(d, m);
        w.show();
        action(&w, QStringLiteral("Utiwake_5"))->trigger();
        QCOMPARE(visibleLineEntries(&w), QStringList({QStringLiteral("2:旧い名前"), QStringLiteral("5:五")}));
        w.Byu_2();
        QVERIFY(!w.isVisible());

        // Meanwhile on the sheet: line 2 renamed, line 5 became a comment, line 9 a work kind.
        d.state.LineTable[2].名称 = QStringLiteral("新しい名前");
        sample::setLine(d.state, 5, 3, QStringLiteral("五"), QString(), QString(), Currency());
        sample::setLine(d.state, 9, 1, QStringLiteral("九"), QStringLiteral("1"), QStringLiteral("式"), Currency());
        w.show();
        QCOMPARE(visibleLineEntries(&w), QStringList({QStringLiteral("2:新しい名前"), QStringLiteral("9:九")}));
        // Showing again starts on the estimate, even though page 5 was on display when the window
        // was closed.
        QCOMPARE(w.pageShown(), qint16(0));

        // Without any work kind left, the separator goes too.
        w.Byu_2();
        // Emptying every line leaves no work kind, so the separator must hide as well.
        for (EstimateLine &l : d.state.LineTable) l = EstimateLine();
        w.show();
        QVERIFY(visibleLineEntries(&w).isEmpty());
        QVERIFY(!action(&w, QStringLiteral("Utiwake_0"))->isVisible());
    }

    // The window size is fixed so that the sample page is taller than its area. Scrolling moves
    // the picture widget inside its parent, and an unchanged cacheKey shows the image was not
    // drawn again.
    void scrollingMovesThePictureWithoutRedrawing()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        Preview w(d, m);
        w.resize(796, 560);
        w.show();
        QWidget *picture = w.picture();
        QWidget *area = picture->parentWidget();
        const qint64 drawn = w.picture()->image().cacheKey();
        QCOMPARE(picture->y(), 2);

        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command2")), Qt::LeftButton);
        // After scrolling down, the bottom edge sits 2 pixels above the area's foot, mirroring the
        // 2-pixel top margin.
        QVERIFY(picture->y() < 0);
        // The foot of the page is in view.
        QCOMPARE(picture->y() + picture->height(), area->height() - 2);

        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
        QCOMPARE(picture->y(), 2);
        QCOMPARE(w.picture()->image().cacheKey(), drawn);
    }

    void paperOtherThanA4PortraitIsRefused_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("all");
        // Each row pairs a paper size and orientation with either 全頁 or 表示中頁, and every row must
        // be refused.
        QTest::newRow("A4 landscape, all") << int(QPageSize::A4) << int(QPageLayout::Landscape) << true;
        QTest::newRow("B5 portrait, current") << int(QPageSize::B5) << int(QPageLayout::Portrait) << false;
        QTest::newRow("Letter portrait, all") << int(QPageSize::Letter) << int(QPageLayout::Portrait) << true;
    }

    void paperOtherThanA4PortraitIsRefused()
    {
        QFETCH(int, size);
        QFETCH(int, orientation);
        QFETCH(bool, all);
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        // Yes is the default answer, so printing would go ahead if the paper check came after the
        // question. The single error with no question asked and nothing printed shows the check
        // comes first.
        m.defaultAnswer = Messenger::Yes;
        Preview w(d, m);
        w.show();
        w.printer().setPageSize(QPageSize(QPageSize::PageSizeId(size)));
        w.printer().setPageOrientation(QPageLayout::Orientation(orientation));
        action(&w, all ? QStringLiteral("P_21") : QStringLiteral("P_22"))->trigger();
        QCOMPARE(m.errors, QStringList{Err30});
        QVERIFY(m.questions.isEmpty());
        QVERIFY(w.printed.isEmpty());
    }

    void printerSetUpDecidesWhetherPrintingMayStart()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        m.defaultAnswer = Messenger::Yes;
        Preview w(d, m);
        w.show();
        // What the set-up leaves on the printer decides the next print. Landscape is refused with
        // Err30, while portrait lets 全頁 print without a second error.
        w.setup = [](QPrinter &p) { p.setPageOrientation(QPageLayout::Landscape); };
        action(&w, QStringLiteral("P_4"))->trigger();
        QCOMPARE(w.setups, 1);
        action(&w, QStringLiteral("P_21"))->trigger();
        QCOMPARE(m.errors, QStringList{Err30});

        w.setup = [](QPrinter &p) { p.setPageOrientation(QPageLayout::Portrait); };
        action(&w, QStringLiteral("P_4"))->trigger();
        action(&w, QStringLiteral("P_21"))->trigger();
        QCOMPARE(m.errors.size(), 1);
        // Four documents: the estimate and the sample's three breakdowns, as listed in
        // allPagesThenThePageOnDisplay.
        QCOMPARE(w.printed.size(), 4);
    }

    // プリンタ設定 only sets the printer up: its confirming button says so and prints nothing.
    void printerSetUpButtonSaysWhatItDoes()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        m.defaultAnswer = Messenger::Yes;
        ServiceRunning w(d.session(m));
        w.show();
        w.printer().setOutputFormat(QPrinter::PdfFormat);
        w.printer().setOutputFileName(d.path() + QStringLiteral("/must-not-exist.pdf"));
        QStringList captions;
        QString title;
        // The zero-delay timer fires once the modal set-up dialog's event loop is running. It
        // records the title and visible button captions, saves a screenshot and rejects the
        // dialog.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog) return;
            title = dialog->windowTitle();
            keepImage(dialog->grab().toImage(), QStringLiteral("printer-setup.png"));
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->isVisible()) captions << b->text();
            dialog->reject();
        });
        action(&w, QStringLiteral("P_4"))->trigger();
        QCOMPARE(title, QStringLiteral("プリンタ設定"));
        QVERIFY2(captions.contains(QStringLiteral("設定")), qPrintable(captions.join(u',')));
        for (const QString &c : captions) QVERIFY2(!c.contains(QStringLiteral("印刷")) && !c.contains(QStringLiteral("Print")), qPrintable(c));
        // The printer was aimed at a PDF file, so a missing file shows that the set-up printed
        // nothing.
        QVERIFY(!QFile::exists(d.path() + QStringLiteral("/must-not-exist.pdf")));
        QVERIFY(m.questions.isEmpty());
    }

    void allPagesThenThePageOnDisplay()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        Preview w(d, m);
        w.show();
        // Breakdown 2 is on display before printing. 全頁 asks MSG08 and prints the estimate and
        // every breakdown, 表示中頁 asks MSG03 and prints only the page shown, and answering No prints
        // nothing.
        action(&w, QStringLiteral("Utiwake_2"))->trigger();

        m.answers = {Messenger::Yes};
        action(&w, QStringLiteral("P_21"))->trigger();
        QCOMPARE(m.questions, QStringList{QStringLiteral("MSG08 表紙及び内訳の内容を全て印刷します。よろしいですか？")});
        QCOMPARE(w.printed, QStringList({QStringLiteral("見積書 A2405017"), QStringLiteral("給水設備工事 内訳書"),
                                         QStringLiteral("排水設備工事 内訳書"), QStringLiteral("衛生器具設置工事 内訳書")}));
        // Printed for paper: no line is thinner than 2 dots.
        for (const auto &page : w.pages)
            for (const auto &l : page->lines) QVERIFY(l.width >= 2);

        // Clearing the messenger and the recorded titles lets each print's question and documents
        // be checked on their own.
        m.clear();
        w.printed.clear();
        m.answers = {Messenger::Yes};
        action(&w, QStringLiteral("P_22"))->trigger();
        QCOMPARE(m.questions, QStringList{QStringLiteral("MSG03 表示中の内容を印刷します。よろしいですか？")});
        QCOMPARE(w.printed, QStringList{QStringLiteral("排水設備工事 内訳書")});

        m.clear();
        w.printed.clear();
        m.answers = {Messenger::No};
        action(&w, QStringLiteral("P_21"))->trigger();
        QVERIFY(w.printed.isEmpty());
    }

    // A stopped printing service is said as such: プリンタ設定 says it instead of showing an
    // empty list, and printing to a queue says it rather than that the printer was deleted.
    void stoppedPrintServiceIsSaid()
    {
        // Created first so the environment is changed before the preview exists, and destroyed
        // last so the original server is restored after it.
        PrintServiceStopped stopped;
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        // A plain frmVyu, so its own printServiceProblem looks at the stopped service.
        frmVyu w(d.session(m));
        w.show();
        QStringList dialogs;
        // Records and closes any modal dialog that appears, so an empty list means no set-up
        // dialog was shown. The information is recorded as caption, bar and text.
        QTimer::singleShot(0, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                dialogs << modal->windowTitle();
                modal->close();
            }
        });
        action(&w, QStringLiteral("P_4"))->trigger();
        QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs.join(u',')));
        QCOMPARE(m.informations.size(), 1);
        QVERIFY2(m.informations[0].startsWith(QStringLiteral("プリンタ設定|")) &&
                     m.informations[0].contains(QStringLiteral("印刷サービス（CUPS）が動いていません")),
                 qPrintable(m.informations[0]));

        // The text for printing to a named queue must say CUPS is not running and that nothing was
        // printed, never that the queue was deleted or not found.
        const QString refusal = QueueRefusal(QStringLiteral("kitchen-laser"));
        QVERIFY2(refusal.contains(QStringLiteral("印刷サービス（CUPS）が動いていません")) && refusal.contains(QStringLiteral("何も印刷していません")),
                 qPrintable(refusal));
        QVERIFY2(!refusal.contains(QStringLiteral("削除")) && !refusal.contains(QStringLiteral("見つかりません")), qPrintable(refusal));
    }

    void pdfOutput()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        Preview w(d, m);
        w.show();
        action(&w, QStringLiteral("Utiwake_1"))->trigger();

        // The scripted file name has no extension, and the export adds .pdf. The first five bytes
        // prove it is a PDF.
        m.fileNames = {d.path() + QStringLiteral("/控え")};
        action(&w, QStringLiteral("P_3"))->trigger();
        QFile pdf(d.path() + QStringLiteral("/控え.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        QVERIFY(m.informations.isEmpty());
        // The page on display and the preview's own mode are as they were.
        QCOMPARE(w.pageShown(), qint16(1));

        // Cancelled: nothing written, nothing said.
        action(&w, QStringLiteral("P_3"))->trigger();
        QVERIFY(m.informations.isEmpty());
        QVERIFY(m.errors.isEmpty());
    }

    void failedDrawingIsReportedAndLeavesABlankPage()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        // Renaming 緒言 makes loading the company settings fail. The preview reports this once and
        // shows a white page of the same size and format.
        TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("ALTER TABLE 緒言 RENAME TO elsewhere"));
        ScriptedMessenger m;
        Preview w(d, m);
        w.show();
        QCOMPARE(m.informations.size(), 1);
        QVERIFY2(m.informations[0].contains(QStringLiteral("会社設定の読み込みに失敗しました")), qPrintable(m.informations[0]));
        QImage blank(w.picture()->image().size(), w.picture()->image().format());
        blank.fill(Qt::white);
        QCOMPARE(w.picture()->image(), blank);
    }

    void insideTheMainWindow()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        // F4 opens the preview as a maximized MDI child drawn on the estimate. The screenshots of
        // top, bottom and a breakdown are kept only when asked for.
        frmBG main(d.session(m));
        main.show();
        main.MENU_F4();
        auto *preview = main.findChild<frmVyu *>(QStringLiteral("frmVyu"));
        QVERIFY(preview);
        QMdiSubWindow *sub = main.mdiArea()->activeSubWindow();
        QVERIFY(sub && sub->widget() == preview);
        QVERIFY(sub->isMaximized());
        QCOMPARE(preview->picture()->image(), expectedPage(d, 0));
        keepImage(main.grab().toImage(), QStringLiteral("preview-top.png"));
        preview->Command2();
        keepImage(main.grab().toImage(), QStringLiteral("preview-bottom.png"));
        preview->Utiwake(1);
        keepImage(main.grab().toImage(), QStringLiteral("preview-breakdown.png"));

        // 閉じる only hides it; the next preview is the same window, its printer choice kept.
        preview->printer().setPageOrientation(QPageLayout::Landscape);
        // Closing emits closed and hides the child. A second F4 reuses the same window with its
        // landscape printer choice, rebuilds the entries and starts on page 0.
        QSignalSpy closed(preview, &frmVyu::closed);
        action(preview, QStringLiteral("Byu_2"))->trigger();
        QCOMPARE(closed.size(), 1);
        QVERIFY(!sub->isVisible());
        sample::setLine(d.state, 2, 3, QStringLiteral("もう内訳なし"), QString(), QString(), Currency());
        main.MENU_F4();
        QCOMPARE(main.findChildren<frmVyu *>().size(), 1);
        QVERIFY(sub->isVisible());
        QCOMPARE(preview->printer().pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(visibleLineEntries(preview), QStringList({QStringLiteral("1:給水設備工事"), QStringLiteral("6:衛生器具設置工事")}));
        QCOMPARE(preview->pageShown(), qint16(0));

        // Coming back from another child window is an activation too.
        preview->Utiwake(6);
        auto *other = new QWidget;
        other->setObjectName(QStringLiteral("other"));
        main.addChild(other);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), other);
        sample::setLine(d.state, 2, 1, QStringLiteral("また内訳あり"), QStringLiteral("1"), QStringLiteral("式"), Currency());
        main.mdiArea()->setActiveSubWindow(sub);
        QCOMPARE(visibleLineEntries(preview), QStringList({QStringLiteral("1:給水設備工事"), QStringLiteral("2:また内訳あり"),
                                                           QStringLiteral("6:衛生器具設置工事")}));
        QCOMPARE(preview->pageShown(), qint16(0));
    }

    // A real message box takes the focus from the main window and gives it back: the preview
    // still shows the page it showed, and "表示中頁" prints that page.
    void messageBoxKeepsThePageOnDisplay()
    {
        // On errors this messenger opens a real dialog that takes activation and then gives it
        // back to the main window, the way a message box would.
        struct FocusTakingMessenger : ScriptedMessenger {
            QWidget *owner = nullptr;
            void errorBox(const QString &text) override
            {
                ScriptedMessenger::errorBox(text);
                QDialog box(owner);
                box.show();
                box.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&box));
                box.close();
                owner->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(owner));
            }
        };
        TestDataDir d;
        sample::build(d.store(), d.state);
        FocusTakingMessenger m;
        frmBG main(d.session(m));
        m.owner = &main;
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        main.MENU_F4();
        auto *preview = main.findChild<frmVyu *>(QStringLiteral("frmVyu"));
        QVERIFY(preview);
        preview->Utiwake(6);
        // Landscape makes 表示中頁 end in Err30, so the focus-taking error box is sure to appear.
        preview->printer().setPageOrientation(QPageLayout::Landscape);
        action(preview, QStringLiteral("P_22"))->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(m.errors, QStringList{Err30});
        QCOMPARE(preview->pageShown(), qint16(6));
        QCOMPARE(preview->picture()->image(), expectedPage(d, 6));
    }

    // Qt's printer adds margins of its own unless told not to; the page's millimetres count from
    // the corner of the sheet, so the printed page must lie where the PDF export has it.
    void printedPageLiesWhereThePdfHasIt()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        m.defaultAnswer = Messenger::Yes;
        // Prints the page on display through the real Qt printer into a PDF, exports the same
        // estimate with WriteEstimatePdf, and compares where the ink lies in each. The width and
        // rule checks on the export make sure a near-empty page cannot pass the distance test.
        frmVyu w(d.session(m));
        w.show();
        const QString printed = d.path() + QStringLiteral("/printed.pdf");
        w.printer().setOutputFormat(QPrinter::PdfFormat);
        w.printer().setOutputFileName(printed);
        w.findChild<QAction *>(QStringLiteral("P_22"))->trigger();
        QVERIFY2(m.informations.isEmpty(), qPrintable(m.informations.join(u'\n')));
        const QString exported = d.path() + QStringLiteral("/exported.pdf");
        WriteEstimatePdf(d.store(), d.state, d.settings, exported);
        const Ink onPaper = inkOf(printed, d.path() + QStringLiteral("/printed"));
        const Ink inPdf = inkOf(exported, d.path() + QStringLiteral("/exported"));
        const QString both = QStringLiteral("printed: ") + describe(onPaper) + QStringLiteral("\nPDF:     ") + describe(inPdf);
        QVERIFY2(inPdf.box.width() > 150 && inPdf.firstLongRule > 100, qPrintable(both));
        QVERIFY2(inkDistance(onPaper, inPdf) < 0.5, qPrintable(both));
    }

    void printerThatCannotPrintIsReported()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        // The sheet is copied first so the test can show that a failed job leaves its lines and
        // header untouched.
        const EstimateState before = d.state;
        ScriptedMessenger m;
        m.defaultAnswer = Messenger::Yes;
        frmVyu w(d.session(m));
        w.show();
        // A file printer aimed at a folder that does not exist: the job cannot even start.
        w.printer().setOutputFormat(QPrinter::PdfFormat);
        w.printer().setOutputFileName(d.path() + QStringLiteral("/no such folder/out.pdf"));
        w.findChild<QAction *>(QStringLiteral("P_21"))->trigger();
        QCOMPARE(m.informations.size(), 1);
        // One information message is shown, with Corvassa as its caption and text beginning with
        // the print-failure sentence.
        QVERIFY2(m.informations[0].startsWith(QStringLiteral("Corvassa|印刷に失敗しました。")), qPrintable(m.informations[0]));
        QCOMPARE(d.state.LineTable, before.LineTable);
        QCOMPARE(d.state.HeaderRecord, before.HeaderRecord);
    }

    // 印刷の範囲 says how far PDF出力 (and 全頁) go, one choice at a time, the breakdowns by
    // default; 表示 → 材料費等内訳書 shows the statement's page.
    void printScopeDecidesHowFarTheOutputGoes()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        Preview w(d, m);
        w.show();
        // 内訳書まで is checked by default. The two menus are popped up only so snapshots can be taken
        // when asked for.
        QVERIFY(action(&w, QStringLiteral("P_72"))->isChecked());
        for (const char *menu : {"P_1", "Byu_1"}) {
            QMenu *shown = w.findChild<QMenu *>(QString::fromLatin1(menu));
            shown->popup(w.mapToGlobal(QPoint(0, 0)));
            SnapshotIfAsked(shown, QStringLiteral("frmVyu_menu_") + QString::fromLatin1(menu));
            if (QByteArray(menu) == "P_1") {
                QMenu *scope = w.findChild<QMenu *>(QStringLiteral("P_7"));
                scope->popup(w.mapToGlobal(QPoint(200, 40)));
                SnapshotIfAsked(scope, QStringLiteral("frmVyu_menu_P_7"));
                scope->hide();
            }
            shown->hide();
        }
        // Chooses a scope, exports the PDF under the given name, and reads its page count from
        // pdfinfo. It returns -1 when no count is found.
        const auto pages = [&](const char *scope, const QString &name) {
            action(&w, QString::fromLatin1(scope))->trigger();
            m.fileNames = {d.path() + u'/' + name};
            action(&w, QStringLiteral("P_3"))->trigger();
            QProcess info;
            info.start(QStringLiteral("pdfinfo"), {d.path() + u'/' + name + QStringLiteral(".pdf")});
            info.waitForFinished(60000);
            const QString out = QString::fromUtf8(info.readAllStandardOutput());
            const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
            return count.hasMatch() ? count.captured(1).toInt() : -1;
        };
        // The sample needs more than one printed page, so that each scope gives a different count.
        const int breakdowns = int(PrintedPages(d.state).size());
        QVERIFY(breakdowns > 1);
        // 材料費等内訳書まで gives one page more than 内訳書まで, and choosing it unchecks P_72, so only one
        // scope is checked at a time.
        QCOMPARE(pages("P_73", QStringLiteral("all")), breakdowns + 1);
        QVERIFY(!action(&w, QStringLiteral("P_72"))->isChecked());
        QCOMPARE(pages("P_71", QStringLiteral("estimate")), 1);
        QCOMPARE(pages("P_72", QStringLiteral("breakdowns")), breakdowns);
        QVERIFY(m.informations.isEmpty() && m.errors.isEmpty());

        action(&w, QStringLiteral("Vyu_2"))->trigger();
        // The statement's page is number 24, one past the last work-kind line, 23.
        QCOMPARE(w.pageShown(), qint16(24));
    }
};

QTEST_MAIN(TestFrmVyu)
#include "test_frm_vyu.moc"
