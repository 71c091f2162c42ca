// 全　　頁 and 表示中頁: which documents go to the printer, the questions asked first, and what a
// failure of the printer or of a read leaves behind.

#include "print/page_layout.h"
#include "print/recording_target.h"
#include "sample_estimate.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QTest>
#include <deque>

namespace {

// A printer that keeps every document it was given.
class RecordingPrinter : public PageSink {
public:
    // Each Document records one begun document: its title, the page drawn on it, and whether
    // endDocument or abortDocument reached it. The page is held by unique_ptr, so the reference
    // returned by beginDocument stays valid however the deque grows.
    struct Document {
        QString title;
        std::unique_ptr<RecordingTarget> page = std::make_unique<RecordingTarget>();
        bool ended = false, aborted = false;
    };
    // Documents are kept in the order they were begun, so index i is the (i+1)th document.
    std::deque<Document> documents;
    int failBeginAt = -1;  // the document number whose start fails
    int failEndAt = -1;    // the document number whose sending fails

    DrawTarget &beginDocument(const QString &title) override
    {
        // The check uses the count before this document is added. So failBeginAt 0 throws on the
        // first start, and a document whose start fails is never recorded.
        if (int(documents.size()) == failBeginAt) throw PrintError(QStringLiteral("印刷"), QStringLiteral("紙がありません"));
        documents.push_back({title});
        return *documents.back().page;
    }
    void endDocument() override
    {
        // size() - 1 is the index of the document being ended. So failEndAt 1 throws when the
        // second document is sent, and its ended flag stays false.
        if (int(documents.size()) - 1 == failEndAt) throw PrintError(QStringLiteral("印刷"), QStringLiteral("送れません"));
        documents.back().ended = true;
    }
    // abortDocument marks the last begun document; nothing is removed, so a test can see which
    // document was dropped.
    void abortDocument() override { documents.back().aborted = true; }

    // Titles come back in the order the documents were begun.
    QStringList titles() const
    {
        QStringList t;
        for (const Document &d : documents) t << d.title;
        return t;
    }
};

// These are the exact questions the two print commands must ask, compared with
// ScriptedMessenger::questions.
const QString Msg08 = QStringLiteral("MSG08 表紙及び内訳の内容を全て印刷します。よろしいですか？");
const QString Msg03 = QStringLiteral("MSG03 表示中の内容を印刷します。よろしいですか？");

} // namespace

class TestPrintPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void allPagesAreOneDocumentEach()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        // One scripted Yes answers the single confirmation.
        m.answers = {Messenger::Yes};
        RecordingPrinter printer;
        QVERIFY(PrintAllPages(d.store(), d.state, d.settings, m, printer));

        QCOMPARE(m.questions, QStringList{Msg08});
        // There is one document per page: the estimate first, then one breakdown per line that has
        // one, in line order.
        QCOMPARE(printer.titles(), QStringList({QStringLiteral("見積書 A2405017"), QStringLiteral("給水設備工事 内訳書"),
                                                QStringLiteral("排水設備工事 内訳書"), QStringLiteral("衛生器具設置工事 内訳書")}));
        for (const auto &doc : printer.documents) QVERIFY(doc.ended && !doc.aborted);
        // Each document holds its own page, drawn for paper.
        QCOMPARE(printer.documents[0].page->textAt(15.6, 53.2)->text, QStringLiteral("山田　太郎"));
        QCOMPARE(printer.documents[2].page->textAt(15.6, 35.6)->text, QStringLiteral("塩ビ管ＶＵ"));
        QVERIFY(!printer.documents[2].page->textAt(15.6, 53.2));
        QCOMPARE(printer.documents[3].page->textAt(65, 15)->text, QStringLiteral("衛生器具設置工事 内訳書"));
        // Paper output uses only width 2 and the configured thick width.
        for (const auto &l : printer.documents[0].page->lines) QVERIFY(l.width == 2 || l.width == d.settings.ThickLineWidth);
    }

    void linesTwoAndFiveGiveThreeDocuments()
    {
        TestDataDir d;
        sample::header(d.state);
        sample::setLine(d.state, 2, 1, QStringLiteral("二"), QStringLiteral("1"), QStringLiteral("式"), Currency());
        sample::setLine(d.state, 3, 2, QStringLiteral("三"), QStringLiteral("1"), QStringLiteral("式"), Currency());
        sample::setLine(d.state, 5, 1, QStringLiteral("五"), QStringLiteral("1"), QStringLiteral("式"), Currency());
        sample::setLine(d.state, 23, 3, QStringLiteral("二十三"), QString(), QString(), Currency());
        ScriptedMessenger m;
        m.answers = {Messenger::Yes};
        RecordingPrinter printer;
        QVERIFY(PrintAllPages(d.store(), d.state, d.settings, m, printer));
        QCOMPARE(printer.titles(), QStringList({QStringLiteral("見積書 A2405017"), QStringLiteral("二 内訳書"),
                                                QStringLiteral("五 内訳書")}));
    }

    void lastLinesArePrintedToo()
    {
        TestDataDir d;
        sample::header(d.state);
        for (qint16 n = 1; n <= 23; ++n)
            sample::setLine(d.state, n, 1, QStringLiteral("工事%1").arg(n), QStringLiteral("1"), QStringLiteral("式"), Currency());
        ScriptedMessenger m;
        m.answers = {Messenger::Yes};
        RecordingPrinter printer;
        QVERIFY(PrintAllPages(d.store(), d.state, d.settings, m, printer));
        QCOMPARE(printer.documents.size(), size_t(24));
        QCOMPARE(printer.documents.back().title, QStringLiteral("工事23 内訳書"));
    }

    void currentPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("firstText");
        // Page 0 is the estimate, and page 2 is the second breakdown, in the same order as for all
        // pages. An empty firstText skips the first-text check.
        QTest::newRow("estimate") << 0 << QStringLiteral("見積書 A2405017") << QString();
        QTest::newRow("breakdown 2") << 2 << QStringLiteral("排水設備工事 内訳書") << QStringLiteral("排水設備工事 内訳書");
    }

    void currentPage()
    {
        QFETCH(int, page);
        QFETCH(QString, title);
        QFETCH(QString, firstText);
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        m.answers = {Messenger::Yes};
        RecordingPrinter printer;
        QVERIFY(PrintCurrentPage(d.store(), d.state, d.settings, m, printer, qint16(page)));
        QCOMPARE(m.questions, QStringList{Msg03});
        QCOMPARE(printer.titles(), QStringList{title});
        // For a breakdown, the first text drawn is its title.
        if (!firstText.isEmpty()) QCOMPARE(printer.documents[0].page->texts.first().text, firstText);
        QVERIFY(printer.documents[0].ended);
    }

    // The page and the mode are the caller's arguments: they alone choose the page and the line
    // widths.
    void argumentsDecideNotTheProgramWideFields()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        m.answers = {Messenger::Yes};
        RecordingPrinter printer;
        // Printing page 2 for paper must give that page, with only width 2 and ThickLineWidth.
        QVERIFY(PrintCurrentPage(d.store(), d.state, d.settings, m, printer, 2));
        QCOMPARE(printer.titles(), QStringList{QStringLiteral("排水設備工事 内訳書")});
        QSet<int> widths;
        for (const auto &l : printer.documents[0].page->lines) widths.insert(l.width);
        // Sets are compared, so each listed width must appear at least once and no other width
        // may.
        QCOMPARE(widths, QSet<int>({2, int(d.settings.ThickLineWidth)}));

        RecordingTarget surface;
        // Previewing page 1 gives the first breakdown, drawn with widths 1, 2 and 3 instead of the
        // paper widths.
        QVERIFY(PreviewBreakdownPage(d.store(), d.state, d.settings, surface, m, 1));
        QCOMPARE(surface.textAt(65, 15)->text, QStringLiteral("給水設備工事 内訳書"));
        widths.clear();
        for (const auto &l : surface.lines) widths.insert(l.width);
        QCOMPARE(widths, QSet<int>({1, 2, 3}));
    }

    void declinedQuestionPrintsNothing_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("全　　頁") << true;
        QTest::newRow("表示中頁") << false;
    }

    void declinedQuestionPrintsNothing()
    {
        QFETCH(bool, all);
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        // Declining returns false before any document is begun, and without an information
        // message.
        m.answers = {Messenger::No};
        RecordingPrinter printer;
        QVERIFY(!(all ? PrintAllPages(d.store(), d.state, d.settings, m, printer) : PrintCurrentPage(d.store(), d.state, d.settings, m, printer, 0)));
        QCOMPARE(m.questions.size(), 1);
        QVERIFY(printer.documents.empty());
        QVERIFY(m.informations.isEmpty());
    }

    void printerFailureStopsWithAMessage_data()
    {
        QTest::addColumn<int>("failBegin");
        QTest::addColumn<int>("failEnd");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("detail");
        // For "first start", nothing is sent. For "third start", the first two documents end
        // before the third fails to begin. For "second send", the first document is sent and the
        // second is begun but not sent.
        QTest::newRow("first start") << 0 << -1 << 0 << QStringLiteral("紙がありません");
        QTest::newRow("third start") << 2 << -1 << 2 << QStringLiteral("紙がありません");
        QTest::newRow("second send") << -1 << 1 << 1 << QStringLiteral("送れません");
    }

    void printerFailureStopsWithAMessage()
    {
        QFETCH(int, failBegin);
        QFETCH(int, failEnd);
        QFETCH(int, sent);
        QFETCH(QString, detail);
        TestDataDir d;
        sample::build(d.store(), d.state);
        // This copy is taken before printing, so the test can show the line table and header
        // unchanged after the failure.
        const EstimateState before = d.state;
        ScriptedMessenger m;
        m.answers = {Messenger::Yes};
        RecordingPrinter printer;
        printer.failBeginAt = failBegin;
        printer.failEndAt = failEnd;
        QVERIFY(!PrintAllPages(d.store(), d.state, d.settings, m, printer));
        // There must be exactly one message: the fixed failure text, then on a new line the
        // PrintError's detail.
        QCOMPARE(m.informations, QStringList{QStringLiteral("Corvassa|印刷に失敗しました。\n") + detail});
        int ended = 0;
        for (const auto &doc : printer.documents) ended += doc.ended ? 1 : 0;
        QCOMPARE(ended, sent);
        // At most the failing document is recorded beyond those sent; a failed start records none.
        QVERIFY(printer.documents.size() <= size_t(sent + 1));
        QCOMPARE(d.state.LineTable, before.LineTable);
        QCOMPARE(d.state.HeaderRecord, before.HeaderRecord);
    }

    void failedReadAbortsTheDocument()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        // The wording of the breakdown pages cannot be read; the estimate page's can.
        TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("ALTER TABLE 印刷内訳書 RENAME TO elsewhere"));
        ScriptedMessenger m;
        m.answers = {Messenger::Yes};
        RecordingPrinter printer;
        QVERIFY(!PrintAllPages(d.store(), d.state, d.settings, m, printer));
        // The estimate page went out; the first breakdown could not be read and was dropped.
        QCOMPARE(printer.documents.size(), size_t(2));
        QVERIFY(printer.documents[0].ended);
        // The breakdown's document was begun before its wording failed to load, so it is aborted
        // rather than ended, and no later document is begun.
        QVERIFY(printer.documents[1].aborted && !printer.documents[1].ended);
        QCOMPARE(m.informations.size(), 1);
        QVERIFY2(m.informations[0].startsWith(QStringLiteral("Corvassa|印刷内訳書の読み込みに失敗しました。")),
                 qPrintable(m.informations[0]));
    }

    void previewDrawsOnAClearedSurface()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        RecordingTarget surface;
        // Each preview clears the surface before drawing, so two calls give two clears.
        QVERIFY(PreviewBreakdownPage(d.store(), d.state, d.settings, surface, m, 1));
        QVERIFY(PreviewEstimatePage(d.store(), d.state, d.settings, surface, m));
        QCOMPARE(surface.clears, 2);
        // Only the estimate page is left on the surface, drawn in black.
        QVERIFY(!surface.textAt(65, 15));
        QVERIFY(surface.textAt(15.6, 53.2));
        // lastIndexOf finds the estimate preview's clear, and the very next call must set the
        // colour to black before anything is drawn.
        QCOMPARE(surface.calls.mid(surface.calls.lastIndexOf(QStringLiteral("clear")), 2),
                 QStringList({QStringLiteral("clear"), QStringLiteral("color #000000")}));
        QVERIFY(m.informations.isEmpty());
    }

    void previewFailureIsReported()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        // Renaming 印刷表紙 makes the estimate page's wording unreadable.
        TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("ALTER TABLE 印刷表紙 RENAME TO elsewhere"));
        const EstimateState before = d.state;
        ScriptedMessenger m;
        RecordingTarget surface;
        // The preview reports failure with one information message and leaves the line table as it
        // was.
        QVERIFY(!PreviewEstimatePage(d.store(), d.state, d.settings, surface, m));
        QCOMPARE(m.informations.size(), 1);
        QVERIFY2(m.informations[0].startsWith(QStringLiteral("Corvassa|印刷表紙の読み込みに失敗しました。")),
                 qPrintable(m.informations[0]));
        QCOMPARE(d.state.LineTable, before.LineTable);
    }

    void amountBeyondTheRangeIsReported()
    {
        TestDataDir d;
        sample::header(d.state);
        sample::setLine(d.state, 1, 1, QStringLiteral("巨大"), QStringLiteral("1"), QStringLiteral("式"), Currency());
        // Two rows each within the currency range, their sum on the page beyond it. (A single row
        // beyond the range never reaches a page: opening the estimate refuses it.)
        sample::insertRow(d.store(), d.state, -1, 1, {1, "過大な行", "  ", "500000000", "個", 1000000, "   "});
        sample::insertRow(d.store(), d.state, -1, 1, {2, "過大な行", "  ", "500000000", "個", 1000000, "   "});
        ScriptedMessenger m;
        RecordingTarget surface;
        // A range failure goes to errors with the AmountRangeError text, not to informations.
        QVERIFY(!PreviewBreakdownPage(d.store(), d.state, d.settings, surface, m, 1));
        QCOMPARE(m.errors, QStringList{ErrorText(AmountRangeError)});
        QVERIFY(m.informations.isEmpty());
    }
};

// QTEST_MAIN gives this file its own main, which runs initTestCase first and then each slot in
// order.
QTEST_MAIN(TestPrintPages)
#include "test_print_pages.moc"
