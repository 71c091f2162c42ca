/*
 * Tests FrmKagami, the dialog that edits ten printed captions. Texts 1 to 8 live in the 印刷表紙 table
 * and texts 9 and 10 in 印刷内訳書, each row found by the LINE_NO held in settings.CoverTexts. A Cover
 * fixture owns the data directory, messenger and dialog, and reads rows back by SQL. The cases
 * check what OK and cancel write, where the edit boxes sit relative to each caption's X1/Y1, the
 * preview pictures, a failing store, and texts saved elsewhere, which are tracked by the 版 column
 * when no server is used.
 */
#include "estimate/estimate_session.h"
#include "print/frm_kagami.h"
#include "print/page_layout.h"
#include "print/recording_target.h"
#include "store/print_settings.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {
// Members are destroyed in reverse order, so the dialog goes before the messenger and data
// directory its session uses.
struct Cover {
    TestDataDir d;
    ScriptedMessenger messenger;
    std::unique_ptr<FrmKagami> dialog;

    // Each call builds a fresh dialog that loads the texts stored at that moment; assigning the
    // unique_ptr deletes any previous dialog.
    void open()
    {
        dialog = std::make_unique<FrmKagami>(d.session(messenger));
        dialog->show();
    }
    QLineEdit *box(int i) { return dialog->findChild<QLineEdit *>(QStringLiteral("Txt_M_%1").arg(i)); }
    void ok() { dialog->findChild<QPushButton *>(QStringLiteral("Com_Ok"))->click(); }
    void cancel() { dialog->findChild<QPushButton *>(QStringLiteral("Com_Can"))->click(); }
    // Reads a caption's Text1 by table and LINE_NO; the table name is placed into the SQL text,
    // and the line number is bound.
    QString stored(const char *table, int lineNo)
    {
        return TestDataDir::scalar(d.store().PriceMasterDb(),
                                   QStringLiteral("SELECT Text1 FROM %1 WHERE LINE_NO = ?").arg(QString::fromUtf8(table)), {lineNo})
            .toString();
    }
    // Reads texts 1 to 8 from 印刷表紙 and texts 9 and 10 from 印刷内訳書. The ten strings come back in box
    // order, for comparing before and after.
    QStringList storedTexts()
    {
        QStringList texts;
        for (int i = 1; i <= 10; ++i)
            texts << stored(i <= 8 ? "印刷表紙" : "印刷内訳書", d.settings.CoverTexts[i].LINE_NO);
        return texts;
    }
    // Returns a caption row's X1/Y1, in the units that FrmKagami::PictureScale turns into picture
    // pixels.
    QPointF printedAt(const char *table, int lineNo)
    {
        QSqlQuery q(d.store().PriceMasterDb());
        q.prepare(QStringLiteral("SELECT X1, Y1 FROM %1 WHERE LINE_NO = ?").arg(QString::fromUtf8(table)));
        q.addBindValue(lineNo);
        q.exec();
        q.next();
        return {q.value(0).toDouble(), q.value(1).toDouble()};
    }
};

// True if any of the five pixels from two above to two below the point is darker than mid grey, so
// a thin rule still counts when rounding moves it a pixel or two. At scale s, the point (100, 111)
// becomes pixel (qRound(100 s), qRound(111 s)), and that row plus the two rows on each side are
// tested.
bool dark(const QImage &image, double xMm, double yMm)
{
    const QPoint p(qRound(xMm * FrmKagami::PictureScale), qRound(yMm * FrmKagami::PictureScale));
    for (int dy = -2; dy <= 2; ++dy)
        if (qGray(image.pixel(p + QPoint(0, dy))) < 128) return true;
    return false;
}
}

// The cover text dialog: texts in and out, boxes over the printed places, and the picture.
class FrmKagamiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void showsTheTenTexts()
    {
        Cover c;
        c.open();
        QCOMPARE(c.dialog->windowTitle(), QStringLiteral("  鑑の文字の編集"));
        // Each box starts with the text held in settings; box 1 uses a Mincho face and boxes 2 to
        // 10 a Gothic face.
        for (int i = 1; i <= 10; ++i) QCOMPARE(c.box(i)->text(), c.d.settings.CoverTexts[i].Text1);
        QCOMPARE(c.box(1)->font().family(), QStringLiteral("ＭＳ 明朝"));
        for (int i = 2; i <= 10; ++i) QCOMPARE(c.box(i)->font().family(), QStringLiteral("ＭＳ ゴシック"));
    }

    void okStoresTheTextsAndTheNextPageShowsThem()
    {
        Cover c;
        // Entry 1 of the line table is given a kind, number and name before opening, for the
        // breakdown page drawn below for index 1.
        c.d.state.LineTable[1].種別 = 1;
        c.d.state.LineTable[1].行番号 = 1;
        c.d.state.LineTable[1].名称 = QStringLiteral("給水工事");
        c.open();
        QSignalSpy accepted(c.dialog.get(), &QDialog::accepted);
        c.box(1)->setText(QStringLiteral("御　見　積　書（控）"));
        // A single quote in the text must reach the store unchanged.
        c.box(3)->setText(QStringLiteral("工事名 'A'"));
        // A cleared box is stored as an empty string.
        c.box(5)->clear();
        c.box(9)->setText(QStringLiteral("品　　　名"));
        c.ok();
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(c.d.settings.CoverTexts[1].Text1, QStringLiteral("御　見　積　書（控）"));
        QCOMPARE(c.stored("印刷表紙", c.d.settings.CoverTexts[1].LINE_NO), QStringLiteral("御　見　積　書（控）"));
        QCOMPARE(c.stored("印刷表紙", c.d.settings.CoverTexts[3].LINE_NO), QStringLiteral("工事名 'A'"));
        QCOMPARE(c.stored("印刷表紙", c.d.settings.CoverTexts[5].LINE_NO), QString(""));
        QCOMPARE(c.stored("印刷内訳書", c.d.settings.CoverTexts[9].LINE_NO), QStringLiteral("品　　　名"));

        // Pages drawn after the save use the saved texts. Each text is looked up at the position
        // its row gives: text 1 on the estimate and text 9 on the breakdown.
        RecordingTarget estimate;
        DrawEstimatePage(c.d.store(), c.d.state, c.d.settings, estimate, OutputMode::Preview);
        const QPointF title = c.printedAt("印刷表紙", c.d.settings.CoverTexts[1].LINE_NO);
        QVERIFY(estimate.textAt(title.x(), title.y()));
        QCOMPARE(estimate.textAt(title.x(), title.y())->text, QStringLiteral("御　見　積　書（控）"));
        QVERIFY(estimate.textLog().join(u'\n').contains(QStringLiteral("工事名 'A'")));

        RecordingTarget breakdown;
        DrawBreakdownPage(c.d.store(), c.d.state, c.d.settings, breakdown, 1, OutputMode::Preview);
        const QPointF heading = c.printedAt("印刷内訳書", c.d.settings.CoverTexts[9].LINE_NO);
        QVERIFY(breakdown.textAt(heading.x(), heading.y()));
        QCOMPARE(breakdown.textAt(heading.x(), heading.y())->text, QStringLiteral("品　　　名"));
    }

    void cancelChangesNothing()
    {
        Cover c;
        // Copies of the settings and stored rows, taken before opening, are compared after the
        // cancel.
        const auto before = c.d.settings.CoverTexts;
        const QStringList storedBefore = c.storedTexts();
        c.open();
        c.box(2)->setText(QStringLiteral("取り消す文"));
        c.box(10)->clear();
        c.cancel();
        QVERIFY(!c.dialog->isVisible());
        for (int i = 1; i <= 10; ++i) QCOMPARE(c.d.settings.CoverTexts[i].Text1, before[i].Text1);
        QCOMPARE(c.storedTexts(), storedBefore);
    }

    void boxesLieWherePagesPrintTheirText()
    {
        Cover c;
        // a caption moved elsewhere on the page takes its box along
        TestDataDir::exec(c.d.store().PriceMasterDb(), QStringLiteral("UPDATE 印刷表紙 SET X1 = 100, Y1 = 40 WHERE LINE_NO = ?"),
                          {c.d.settings.CoverTexts[3].LINE_NO});
        // Opening after the move lets the dialog place box 3 from the new X1 = 100, Y1 = 40.
        c.open();
        const double s = FrmKagami::PictureScale;
        // Three checks per box. Its left edge lies within 4 pixels of X1 times the scale, and the
        // point 3 pixels right of and below the caption's origin lies inside it. Its text is also
        // narrower than the box.
        for (int i = 1; i <= 10; ++i) {
            const QPointF at = c.printedAt(i <= 8 ? "印刷表紙" : "印刷内訳書", c.d.settings.CoverTexts[i].LINE_NO);
            const QRect r = c.box(i)->geometry();
            QVERIFY2(std::abs(r.left() - at.x() * s) <= 4, qPrintable(QStringLiteral("box %1 left %2").arg(i).arg(r.left())));
            QVERIFY2(r.contains(QPoint(qRound(at.x() * s) + 3, qRound(at.y() * s) + 3)), qPrintable(QStringLiteral("box %1").arg(i)));
            // the whole text is in view
            QVERIFY(c.box(i)->fontMetrics().horizontalAdvance(c.box(i)->text()) < r.width());
        }
        // boxes on one printed line do not cover each other
        QVERIFY(!c.box(9)->geometry().intersects(c.box(10)->geometry()));
        // Texts 2 to 8 are checked pairwise; box 1 is not part of this check.
        for (int i = 2; i <= 8; ++i)
            for (int j = i + 1; j <= 8; ++j)
                QVERIFY2(!c.box(i)->geometry().intersects(c.box(j)->geometry()), qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
    }

    void pictureIsDrawnFromTheCurrentData()
    {
        Cover c;
        c.open();
        const QImage first = c.dialog->estimatePicture();
        QVERIFY(!first.isNull());
        // The picture's width is 210 page units times PictureScale.
        QCOMPARE(first.width(), qRound(210 * FrmKagami::PictureScale));
        // the thick rule above the table of lines, and a rule of the breakdown head
        QVERIFY(dark(first, 100, 111));
        QVERIFY(dark(c.dialog->breakdownPicture(), 100, 28.5) || dark(c.dialog->breakdownPicture(), 100, 35));

        // the company name as it is now stored is what the picture shows
        TestDataDir::exec(c.d.store().PriceMasterDb(), QStringLiteral("UPDATE 緒言 SET 文字 = '' WHERE ID = 2"));
        // Reopening on the same fixture replaces the dialog with one drawn from the updated row,
        // so its picture must differ from the first.
        Cover &again = c;
        again.open();
        QVERIFY(again.dialog->estimatePicture() != first);
    }

    void storeFailureKeepsTheDialogOpen()
    {
        Cover c;
        // A trigger makes every update of 印刷内訳書 fail with "read-only". The edited text 1 belongs
        // to 印刷表紙, yet all stored texts stay as they were, so the save is expected to write both
        // tables or neither.
        TestDataDir::failOn(c.d.store().PriceMasterDb(), QStringLiteral("refuse"), QStringLiteral("BEFORE UPDATE ON 印刷内訳書"),
                            QString(), QStringLiteral("read-only"));
        const QStringList storedBefore = c.storedTexts();
        const auto before = c.d.settings.CoverTexts;
        c.open();
        c.box(1)->setText(QStringLiteral("変更"));
        c.ok();
        QCOMPARE(c.messenger.informations.size(), 1);
        // The store's error text reaches the user through the message details.
        QVERIFY(c.messenger.details.first().contains(QStringLiteral("read-only")));
        QVERIFY(c.dialog->isVisible());
        QCOMPARE(c.storedTexts(), storedBefore);
        QCOMPARE(c.d.settings.CoverTexts[1].Text1, before[1].Text1);
    }

    // Saved on another PC after this one read them: OK writes nothing and says so; はい shows the
    // texts as stored now, いいえ keeps what was typed. Either way the dialog stays open.
    // Saved on another PC after this one started: the dialog opens on the texts as stored now.
    void opensOnWhatIsStoredNow()
    {
        Cover c;
        // Opening on texts newer than settings is expected to emit coverTextsChanged once.
        QSignalSpy told(&c.d.session(c.messenger), &EstimateSession::coverTextsChanged);
        // Without a server, the other PC's save is imitated by setting Text1 and raising 版
        // directly; on a server, a second store loads, edits and saves the texts.
        if (!TestDataDir::onServer()) {
            TestDataDir::exec(c.d.store().PriceMasterDb(),
                              QStringLiteral("UPDATE 印刷表紙 SET Text1 = 'ほかのパソコン', 版 = 版 + 1 WHERE LINE_NO = ?"),
                              {c.d.settings.CoverTexts[2].LINE_NO});
        } else {
            std::unique_ptr<Store> other = c.d.anotherPc();
            ProgramSettings there;
            LoadCoverTexts(*other, there);
            there.CoverTexts[2].Text1 = QStringLiteral("ほかのパソコン");
            SaveCoverTexts(*other, there);
        }
        c.open();
        QCOMPARE(c.box(2)->text(), QStringLiteral("ほかのパソコン"));
        QCOMPARE(told.count(), 1);
        // The dialog already holds the newest version, so OK asks nothing and closes.
        c.ok();
        QVERIFY(c.messenger.questions.isEmpty());
        QVERIFY(!c.dialog->isVisible());
    }

    void changedElsewhere_data()
    {
        QTest::addColumn<bool>("reread");
        QTest::newRow("read again") << true;
        QTest::newRow("kept") << false;
    }
    void changedElsewhere()
    {
        QFETCH(bool, reread);
        Cover c;
        c.open();
        // The change lands after the dialog opened, so the dialog holds an older version than the
        // store.
        if (!TestDataDir::onServer()) {
            // No second PC opens the files: the row as its save would leave it.
            TestDataDir::exec(c.d.store().PriceMasterDb(),
                              QStringLiteral("UPDATE 印刷表紙 SET Text1 = 'ほかのパソコン', 版 = 版 + 1 WHERE LINE_NO = ?"),
                              {c.d.settings.CoverTexts[2].LINE_NO});
        } else {
            std::unique_ptr<Store> other = c.d.anotherPc();
            ProgramSettings there;
            LoadCoverTexts(*other, there);
            there.CoverTexts[2].Text1 = QStringLiteral("ほかのパソコン");
            SaveCoverTexts(*other, there);
        }
        const QStringList stored = c.storedTexts();
        c.box(1)->setText(QStringLiteral("この画面"));
        // The one queued answer decides whether the dialog rereads the stored texts or keeps the
        // boxes as typed.
        c.messenger.answers = {reread ? Messenger::Yes : Messenger::No};
        c.ok();
        // The first OK writes nothing, whichever answer is given.
        QCOMPARE(c.storedTexts(), stored);
        QCOMPARE(c.messenger.questions.size(), 1);
        QVERIFY2(c.messenger.questions[0].contains(QStringLiteral("ほかのパソコンで変更されています")), qPrintable(c.messenger.questions[0]));
        QVERIFY(c.dialog->isVisible());
        // After rereading, box 2 shows the other PC's text and box 1 the settings text. When the
        // boxes are kept, box 2 keeps the settings text and box 1 what was typed.
        QCOMPARE(c.box(2)->text(), reread ? QStringLiteral("ほかのパソコン") : c.d.settings.CoverTexts[2].Text1);
        QCOMPARE(c.box(1)->text(), reread ? c.d.settings.CoverTexts[1].Text1 : QStringLiteral("この画面"));
        if (!reread) return;
        // After rereading, a second OK saves without asking again. The stored texts then hold both
        // the new text and the other PC's.
        c.box(1)->setText(QStringLiteral("読み直してから"));
        c.ok();
        QVERIFY(!c.dialog->isVisible());
        QCOMPARE(c.messenger.questions.size(), 1);
        QVERIFY(c.storedTexts().contains(QStringLiteral("読み直してから")));
        QVERIFY(c.storedTexts().contains(QStringLiteral("ほかのパソコン")));
    }
};

QTEST_MAIN(FrmKagamiTest)
#include "test_frm_kagami.moc"
