/*
 * Tests the company-particulars dialog frmShogen against a real test data directory. The tests
 * check that the boxes load the stored texts, numbers and fonts, and that OK checks the tax and
 * width boxes before anything is written. They also check that a save made on another PC is
 * noticed, and that a font choice reaches memory at once but reaches the file only on OK. The
 * Settings fixture owns the data directory, a scripted messenger and the dialog, and swaps the
 * real font dialog for a lambda that records the font it was offered and returns a preset answer.
 * Each test builds its own Settings, calls open(), edits boxes through box(i), and reads the file
 * back through stored().
 */
#include "print/frm_shogen.h"
#include "store/print_settings.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// Writes a screenshot only when CORVASSA_PRINT_OUT names a folder. With the variable unset or
// empty, nothing is written, so ordinary runs leave no files behind.
void keepImage(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("CORVASSA_PRINT_OUT");
    if (!dir.isEmpty()) image.save(dir + u'/' + name);
}

// The dialog over real files, with the font dialog scripted.
struct Settings {
    // The tests read d.settings to see what the dialog put in memory, and stored() to see what
    // reached the file.
    TestDataDir d;
    ScriptedMessenger messenger;
    // Held through a unique_ptr so that open() can be called again, replacing the dialog with a
    // fresh one over the same session and settings.
    std::unique_ptr<frmShogen> dialog;
    QList<QFont> offered;                  // fonts the font dialog was opened with
    std::optional<QFont> answer;           // what it gives back; nothing for cancel

    void open()
    {
        // Each call builds a new dialog over the same session. Because the chooser lambda captures
        // this, the Settings object must outlive the dialog it owns.
        dialog = std::make_unique<frmShogen>(d.session(messenger));
        // The chooser stands in for the font dialog and is called only when a Ctrl-click opens the
        // font choice. So offered.size() counts those openings.
        dialog->setFontChooser([this](const QFont &initial, QWidget *) {
            offered << initial;
            return answer;
        });
        dialog->show();
    }
    // Boxes are found by their object names Text1_0 to Text1_9. Indexes 0 to 7 are the text rows,
    // and 8 and 9 are the tax and line-width numbers. Each index matches the same index in
    // PrintSettings and the 緒言 row with that ID.
    QLineEdit *box(int i) { return dialog->findChild<QLineEdit *>(QStringLiteral("Text1_%1").arg(i)); }
    void ok() { dialog->findChild<QPushButton *>(QStringLiteral("Com_Ok"))->click(); }
    void cancel() { dialog->findChild<QPushButton *>(QStringLiteral("Com_Can"))->click(); }
    // Presses and releases at the box centre with the given modifiers. The default, Ctrl alone, is
    // the combination expected to open the font choice.
    void ctrlPress(int i, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        QTest::mousePress(box(i), Qt::LeftButton, mods, box(i)->rect().center());
        QTest::mouseRelease(box(i), Qt::LeftButton, mods, box(i)->rect().center());
    }
    // Queries the price master database directly, so assertions see what reached the file rather
    // than the dialog's memory. The column name is spliced into the SQL text, while the ID is
    // bound as a parameter.
    QVariant stored(int id, const char *column)
    {
        return TestDataDir::scalar(d.store().PriceMasterDb(),
                                   QStringLiteral("SELECT %1 FROM 緒言 WHERE ID = ?").arg(QString::fromUtf8(column)), {id});
    }
};
}

// The company settings dialog: loading, the check before storing, fonts, and what reaches the file.
class FrmShogenTest : public QObject {
    Q_OBJECT

private slots:
    // Installs the font substitutions once for the whole run. The tests rely on them to resolve
    // the stored face name to IPAMincho.
    void initTestCase() { InstallFontSubstitutions(); }

    void showsTheSettingsWithTheirFonts()
    {
        Settings s;
        // Row 4 is made italic in memory before opening. The italic check then proves the dialog
        // takes 斜体 from the settings it was given.
        s.d.settings.PrintSettings[4].斜体 = true;
        s.open();
        for (int i = 0; i < 8; ++i) QCOMPARE(s.box(i)->text(), s.d.settings.PrintSettings[i].文字);
        // The stored tax 10 and width 3 are also the untouched values that check() expects after a
        // refused OK.
        QCOMPARE(s.box(8)->text(), QStringLiteral("10"));
        QCOMPARE(s.box(9)->text(), QStringLiteral("3"));
        // Both number boxes have input methods turned off, so keystrokes go into them directly
        // without composition.
        for (int i : {8, 9}) QVERIFY(!s.box(i)->testAttribute(Qt::WA_InputMethodEnabled));
        // In the test data, row 2 (the company name) is stored bold at 16 points in the face named
        // ＭＳ 明朝, while row 3 is not bold.
        QCOMPARE(s.box(2)->font().family(), QStringLiteral("ＭＳ 明朝"));
        QCOMPARE(s.box(2)->font().pointSize(), 16);
        QVERIFY(s.box(2)->font().bold());
        QVERIFY(!s.box(3)->font().bold());
        QVERIFY(s.box(4)->font().italic());
        // the longest sample text is seen whole
        QVERIFY(s.box(2)->fontMetrics().horizontalAdvance(s.box(2)->text()) < s.box(2)->width());
    }

    // Each row gives the company, tax and width texts, plus either the number passed to ErrorText
    // or, with error 0, the tax and width that must be stored. Rows with several faults show the
    // order of the checks: company, then tax, then width, with only the first fault reported.
    // Numbers round half to even (8.5 to 8, 9.5 to 10, 2.5 to 2). Grouping commas, surrounding
    // blanks, full-width digits and a negative tax are all accepted. Width must be at least 1, and
    // both values must fit 16 bits, so 40000 and 70000 fail.
    void check_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("width");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("storedTax");
        QTest::addColumn<int>("storedWidth");
        QTest::newRow("company empty and tax letters: only the first") << "" << "abc" << "x" << 10 << 0 << 0;
        QTest::newRow("tax empty") << "社" << "" << "3" << 13 << 0 << 0;
        QTest::newRow("tax letters before width letters") << "社" << "abc" << "x" << 13 << 0 << 0;
        QTest::newRow("tax beyond 16 bits") << "社" << "40000" << "3" << 13 << 0 << 0;
        QTest::newRow("width empty") << "社" << "8" << "" << 23 << 0 << 0;
        QTest::newRow("width letters") << "社" << "8" << "太" << 23 << 0 << 0;
        QTest::newRow("width 0") << "社" << "8" << "0" << 23 << 0 << 0;
        QTest::newRow("width -2") << "社" << "8" << "-2" << 23 << 0 << 0;
        QTest::newRow("width 0.6 is below 1") << "社" << "8" << "0.6" << 23 << 0 << 0;
        QTest::newRow("width beyond 16 bits") << "社" << "8" << "70000" << 23 << 0 << 0;
        QTest::newRow("width 1") << "社" << "8" << "1" << 0 << 8 << 1;
        // Width 12 is accepted: the only bounds the check enforces are at least 1 and within 16
        // bits.
        QTest::newRow("width 12 beyond the label's range") << "社" << "8" << "12" << 0 << 8 << 12;
        QTest::newRow("tax 8.5 to even 8") << "社" << "8.5" << "3" << 0 << 8 << 3;
        QTest::newRow("tax 9.5 to even 10, width 2.5 to 2") << "社" << "9.5" << "2.5" << 0 << 10 << 2;
        QTest::newRow("grouped and blanks") << "社" << " 1,000 " << "3" << 0 << 1000 << 3;
        QTest::newRow("negative tax accepted") << "社" << "-5" << "3" << 0 << -5 << 3;
        QTest::newRow("full-width numbers read as half-width") << "社" << QStringLiteral("１０") << QStringLiteral("３") << 0 << 10 << 3;
    }
    void check()
    {
        QFETCH(QString, company);
        QFETCH(QString, tax);
        QFETCH(QString, width);
        QFETCH(int, error);
        QFETCH(int, storedTax);
        QFETCH(int, storedWidth);
        Settings s;
        s.open();
        QSignalSpy accepted(s.dialog.get(), &QDialog::accepted);
        s.box(2)->setText(company);
        s.box(8)->setText(tax);
        s.box(9)->setText(width);
        s.ok();
        // A non-zero error means OK must be refused. Exactly one message is shown, the dialog
        // stays open, and no accepted signal is sent. Rows 8 and 9 and TaxRate keep their old
        // values, and the typed text stays in the box for correcting.
        if (error) {
            QCOMPARE(s.messenger.errors, QStringList{ErrorText(error)});
            QVERIFY(s.dialog->isVisible());
            QCOMPARE(accepted.count(), 0);
            QCOMPARE(s.stored(8, "数値").toInt(), 10);
            QCOMPARE(s.stored(9, "数値").toInt(), 3);
            QCOMPARE(s.d.settings.TaxRate, qint16(10));
            QCOMPARE(s.box(8)->text(), tax);
            return;
        }
        // On success, the stored values are also read back into d.settings at once.
        QVERIFY(s.messenger.errors.isEmpty());
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(s.stored(2, "文字").toString(), company);
        QCOMPARE(s.stored(8, "数値").toInt(), storedTax);
        QCOMPARE(s.stored(9, "数値").toInt(), storedWidth);
        // read back at once: the sheet's totals and the printing use them without a restart
        QCOMPARE(int(s.d.settings.TaxRate), storedTax);
        QCOMPARE(int(s.d.settings.ThickLineWidth), storedWidth);
    }

    // The apostrophes show that quotes reach the file exactly as typed. Clearing box 7 shows that
    // an empty text is stored as empty rather than leaving the old text in place.
    void textsAreStoredAsTyped()
    {
        Settings s;
        s.open();
        s.box(0)->setText(QStringLiteral("O'Hara 設備 'quoted'"));
        s.box(7)->clear();
        s.ok();
        QCOMPARE(s.stored(0, "文字").toString(), QStringLiteral("O'Hara 設備 'quoted'"));
        QCOMPARE(s.stored(7, "文字").toString(), QString(""));
        QCOMPARE(s.d.settings.PrintSettings[0].文字, QStringLiteral("O'Hara 設備 'quoted'"));
    }

    // Saved on another PC after this one read them: OK writes nothing and says so; はい shows the
    // settings as stored now, いいえ keeps what was typed.
    void changedElsewhere_data()
    {
        // reread selects the answer scripted for the single question OK asks: はい when true, いいえ
        // when false.
        QTest::addColumn<bool>("reread");
        QTest::newRow("read again") << true;
        QTest::newRow("kept") << false;
    }
    void changedElsewhere()
    {
        QFETCH(bool, reread);
        Settings s;
        s.open();
        // Either way, row 2's 版 ends past the version this dialog read when it opened, and that
        // difference is what OK detects.
        if (!TestDataDir::onServer()) {
            // No second PC opens the files: the row as its save would leave it.
            TestDataDir::exec(s.d.store().PriceMasterDb(), QStringLiteral("UPDATE 緒言 SET 文字 = '株式会社　他社', 版 = 版 + 1 WHERE ID = 2"));
        } else {
            std::unique_ptr<Store> other = s.d.anotherPc();
            ProgramSettings there;
            LoadPrintSettings(*other, there);
            there.PrintSettings[2].文字 = QStringLiteral("株式会社　他社");
            SavePrintSettings(*other, there);
        }
        s.box(0)->setText(QStringLiteral("この画面"));
        // Only one answer is scripted, so a second question would find none.
        s.messenger.answers = {reread ? Messenger::Yes : Messenger::No};
        s.ok();
        // After the refused OK, nothing from this dialog has reached the file. Row 2 keeps the
        // other PC's text, and row 0 is not the text typed here.
        QCOMPARE(s.stored(2, "文字").toString(), QStringLiteral("株式会社　他社"));
        QVERIFY(s.stored(0, "文字").toString() != QStringLiteral("この画面"));
        QCOMPARE(s.messenger.questions.size(), 1);
        QVERIFY2(s.messenger.questions[0].contains(QStringLiteral("ほかのパソコンで変更されています")), qPrintable(s.messenger.questions[0]));
        QVERIFY(s.dialog->isVisible());
        // With はい the boxes are reloaded from the file, so box 2 shows the other PC's text and box
        // 0 loses the typing. With いいえ, box 2 keeps the memory copy and box 0 keeps what was
        // typed.
        QCOMPARE(s.box(2)->text(), reread ? QStringLiteral("株式会社　他社") : s.d.settings.PrintSettings[2].文字);
        QCOMPARE(s.box(0)->text(), reread ? s.d.settings.PrintSettings[0].文字 : QStringLiteral("この画面"));
        // Only a reread gives the dialog the current version, so only that branch tries a second
        // OK.
        if (!reread) return;
        // The second OK must close the dialog and store box 0 while keeping row 2 as the other PC
        // left it. This proves the reread picked up both the text and the version.
        s.box(0)->setText(QStringLiteral("読み直してから"));
        s.ok();
        QVERIFY(!s.dialog->isVisible());
        QCOMPARE(s.stored(0, "文字").toString(), QStringLiteral("読み直してから"));
        QCOMPARE(s.stored(2, "文字").toString(), QStringLiteral("株式会社　他社"));
    }

    // Saved on another PC after this one started: the dialog opens on the particulars as stored
    // now, the sheet is told, and OK then goes through without a question.
    void opensOnWhatIsStoredNow()
    {
        Settings s;
        // The spy is attached before open() so that it catches the notification open() sends when
        // the stored particulars are newer than those in memory.
        QSignalSpy told(&s.d.session(s.messenger), &EstimateSession::printSettingsChanged);
        if (!TestDataDir::onServer()) {
            TestDataDir::exec(s.d.store().PriceMasterDb(), QStringLiteral("UPDATE 緒言 SET 文字 = '株式会社　他社', 版 = 版 + 1 WHERE ID = 2"));
        } else {
            std::unique_ptr<Store> other = s.d.anotherPc();
            ProgramSettings there;
            LoadPrintSettings(*other, there);
            there.PrintSettings[2].文字 = QStringLiteral("株式会社　他社");
            SavePrintSettings(*other, there);
        }
        // Opening finds the newer row, loads it into both the boxes and d.settings, and signals
        // once. The OK that follows therefore asks no question.
        s.open();
        QCOMPARE(s.box(2)->text(), QStringLiteral("株式会社　他社"));
        QCOMPARE(s.d.settings.PrintSettings[2].文字, QStringLiteral("株式会社　他社"));
        QCOMPARE(told.count(), 1);
        s.box(0)->setText(QStringLiteral("読み直してある"));
        s.ok();
        QVERIFY(s.messenger.questions.isEmpty());
        QVERIFY(!s.dialog->isVisible());
        QCOMPARE(s.stored(0, "文字").toString(), QStringLiteral("読み直してある"));
        // Opened again with nothing changed elsewhere: nothing to tell.
        s.open();
        QCOMPARE(told.count(), 1);
    }

    // Row 7 is chosen bold IPAGothic at 12 points through the chooser. That goes into memory and
    // the box font at once, but not to the file. Cancel then drops the typed text but keeps the
    // font in memory, and a later OK stores it.
    void cancelledFontChoiceStaysInMemoryOnly()
    {
        Settings s;
        s.open();
        QFont bold(QStringLiteral("IPAGothic"), 12);
        bold.setBold(true);
        s.answer = bold;
        s.ctrlPress(7);
        // The chooser is offered row 7's current font: ＭＳ 明朝 at 9 points, not bold.
        QCOMPARE(s.offered.size(), 1);
        QCOMPARE(s.offered[0].family(), QStringLiteral("ＭＳ 明朝"));
        QCOMPARE(s.offered[0].pointSize(), 9);
        QVERIFY(!s.offered[0].bold());
        const PrintSettingRow &fax = s.d.settings.PrintSettings[7];
        QVERIFY(fax.太文字);
        QCOMPARE(fax.サイズ, qint16(12));
        QCOMPARE(fax.フォント, QStringLiteral("IPAGothic"));
        QVERIFY(s.box(7)->font().bold());
        s.box(0)->setText(QStringLiteral("入力したが取り消す"));
        s.cancel();
        QVERIFY(!s.dialog->isVisible());
        // nothing reached the file
        QCOMPARE(s.stored(7, "太文字").toInt(), 0);
        QCOMPARE(s.stored(7, "フォント").toString(), QStringLiteral("ＭＳ 明朝"));
        QVERIFY(s.stored(0, "文字").toString() != QStringLiteral("入力したが取り消す"));
        // the memory keeps the font, and the next Ok stores it
        QVERIFY(s.d.settings.PrintSettings[7].太文字);
        // again is only another name for s. open() replaces the dialog, and the new one takes the
        // bold font from memory.
        Settings &again = s;
        again.open();
        QVERIFY(again.box(7)->font().bold());
        again.ok();
        QCOMPARE(s.stored(7, "太文字").toInt(), 1);
        QCOMPARE(s.stored(7, "サイズ").toInt(), 12);
    }

    // A chooser that returns nothing must leave all four font fields of the row as they were.
    void fontDialogCancelKeepsTheRow()
    {
        Settings s;
        s.open();
        const PrintSettingRow before = s.d.settings.PrintSettings[2];
        s.answer.reset();
        s.ctrlPress(2);
        QCOMPARE(s.offered.size(), 1);
        // Row 2 is offered bold at 16 points, the same font its box shows.
        QVERIFY(s.offered[0].bold());
        QCOMPARE(s.offered[0].pointSize(), 16);
        const PrintSettingRow &after = s.d.settings.PrintSettings[2];
        QCOMPARE(after.フォント, before.フォント);
        QCOMPARE(after.サイズ, before.サイズ);
        QCOMPARE(after.太文字, before.太文字);
        QCOMPARE(after.斜体, before.斜体);
    }

    // IPAMincho is what the stored name resolves to, so choosing it keeps the stored name, while
    // another face replaces it. Half points round half to even: 10.5 gives 10, and 11.5 gives 12.
    void fontChoice_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("points");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<int>("storedSize");
        QTest::newRow("same face keeps the stored name") << "IPAMincho" << 10.0 << QStringLiteral("ＭＳ 明朝") << 10;
        QTest::newRow("another face") << "IPAGothic" << 11.0 << QStringLiteral("IPAGothic") << 11;
        QTest::newRow("10.5 points to even 10") << "IPAMincho" << 10.5 << QStringLiteral("ＭＳ 明朝") << 10;
        QTest::newRow("11.5 points to even 12") << "IPAMincho" << 11.5 << QStringLiteral("ＭＳ 明朝") << 12;
    }
    void fontChoice()
    {
        QFETCH(QString, family);
        QFETCH(double, points);
        QFETCH(QString, storedName);
        QFETCH(int, storedSize);
        Settings s;
        s.open();
        QFont f(family);
        f.setPointSizeF(points);
        // Italic is set on every answer to show that 斜体 follows the chosen font.
        f.setItalic(true);
        s.answer = f;
        s.ctrlPress(5);
        const PrintSettingRow &row = s.d.settings.PrintSettings[5];
        QCOMPARE(row.フォント, storedName);
        QCOMPARE(int(row.サイズ), storedSize);
        QVERIFY(row.斜体);
    }

    // The real font dialog, opened by Ctrl-click: it shows the row's face (the one the stored
    // name prints in), size, bold and italic; OK without a change leaves the row as it was.
    void fontDialogOpensOnTheRowsFont_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("italic");
        QTest::newRow("company name, bold 16") << 2 << false;
        QTest::newRow("fax, italic") << 7 << true;
        QTest::newRow("address, plain 9") << 5 << false;
    }
    // Runs the real QFontDialog through the runner hook instead of exec. The runner shows it, lets
    // events settle, and reads the current font, the selected entry of its list, a size edit and
    // the 太字 and 斜体 boxes. It then accepts with no change.
    void fontDialogOpensOnTheRowsFont()
    {
        QFETCH(int, row);
        QFETCH(bool, italic);
        Settings s;
        s.d.settings.PrintSettings[row].斜体 = italic;
        const PrintSettingRow before = s.d.settings.PrintSettings[row];
        s.open();
        QString family, size, listed;
        // The shown flags start as the opposite of the row's, so a check box that is never found
        // fails the comparison rather than passing by default.
        bool boldShown = !before.太文字, italicShown = !before.斜体;
        s.dialog->setFontDialogRunner([&](QFontDialog &dialog) {
            dialog.show();
            QCoreApplication::processEvents();
            keepImage(dialog.grab().toImage(), QStringLiteral("font-dialog-%1.png").arg(row));
            family = dialog.currentFont().family();
            if (auto *list = dialog.findChild<QListView *>(); list && list->currentIndex().isValid())
                listed = list->currentIndex().data().toString();
            // size is set only when some edit shows exactly the row's size. An empty string
            // therefore means no edit held it.
            for (QLineEdit *e : dialog.findChildren<QLineEdit *>())
                if (e->text() == QString::number(before.サイズ)) size = e->text();
            for (QCheckBox *b : dialog.findChildren<QCheckBox *>()) {
                if (b->text() == QStringLiteral("太字")) boldShown = b->isChecked();
                if (b->text() == QStringLiteral("斜体")) italicShown = b->isChecked();
            }
            return int(QDialog::Accepted);
        });
        s.ctrlPress(row);
        // The stored name resolves to IPAMincho through the substitutions, so that face is what
        // the dialog should open on.
        QCOMPARE(family, QStringLiteral("IPAMincho"));
        QCOMPARE(listed, QStringLiteral("IPAMincho"));
        QCOMPARE(size, QString::number(before.サイズ));
        QCOMPARE(boldShown, before.太文字);
        QCOMPARE(italicShown, before.斜体);
        // Accepting without a change must leave the row and its box font exactly as they were.
        const PrintSettingRow &after = s.d.settings.PrintSettings[row];
        QCOMPARE(after.フォント, before.フォント);
        QCOMPARE(after.サイズ, before.サイズ);
        QCOMPARE(after.太文字, before.太文字);
        QCOMPARE(after.斜体, before.斜体);
        QCOMPARE(s.box(row)->font().bold(), before.太文字);
        QCOMPARE(s.box(row)->font().italic(), before.斜体);
    }

    // A face chosen in the dialog is stored under a name that prints in that face, also when the
    // dialog lists it with its foundry.
    void chosenFaceIsStoredUnderAPrintingName()
    {
        // Two plain families, plus the first installed family that Qt lists with a bracketed
        // foundry, if there is one. The bracketed form is the one that must not be stored.
        QStringList faces{QStringLiteral("IPAGothic"), QStringLiteral("DejaVu Serif")};
        for (const QString &f : QFontDatabase::families())
            if (f.contains(QStringLiteral(" ["))) {
                faces << f;
                break;
            }
        for (const QString &face : faces) {
            Settings s;
            s.open();
            bool shownBold = false;
            s.dialog->setFontDialogRunner([&](QFontDialog &dialog) {
                // Some faces come up bold when set at 12 points, so shownBold records what the
                // dialog shows and the stored bold flag must match it.
                dialog.setCurrentFont(QFont(face, 12));
                shownBold = dialog.currentFont().bold();
                return int(QDialog::Accepted);
            });
            s.ctrlPress(3);
            const PrintSettingRow &row = s.d.settings.PrintSettings[3];
            QVERIFY2(!row.フォント.contains(u'['), qPrintable(row.フォント));
            // Resolving the stored name gives the same family as resolving the chosen face, so the
            // stored name prints in that face.
            QCOMPARE(QFontInfo(QFont(row.フォント)).family(), QFontInfo(QFont(face)).family());
            QCOMPARE(row.サイズ, qint16(12));
            QCOMPARE(row.太文字, shownBold);
        }
    }

    // Ctrl alone opens the chooser on any box, the tax and width boxes included. A plain press,
    // Ctrl+Shift and Ctrl+Alt do not open it.
    void onlyCtrlAloneOpensTheFontDialog_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("plain press places the caret") << 0 << 0 << false;
        QTest::newRow("Ctrl+Shift") << 0 << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Alt") << 3 << int(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::newRow("Ctrl on the tax box") << 8 << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl on the width box") << 9 << int(Qt::ControlModifier) << true;
    }
    void onlyCtrlAloneOpensTheFontDialog()
    {
        QFETCH(int, box);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        Settings s;
        s.open();
        s.ctrlPress(box, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(s.offered.size(), opens ? 1 : 0);
    }

    // A trigger refuses any update of row 9 with the text read-only. Row 8 still reads 10
    // afterwards although its own update is not refused, so the rows are stored together or not at
    // all. Memory keeps the old values too.
    void storeFailureKeepsTheDialogOpen()
    {
        Settings s;
        TestDataDir::failOn(s.d.store().PriceMasterDb(), QStringLiteral("refuse"), QStringLiteral("BEFORE UPDATE ON 緒言"),
                            QStringLiteral("NEW.ID = 9"), QStringLiteral("read-only"));
        s.open();
        s.box(8)->setText(QStringLiteral("5"));
        s.ok();
        // One information message is shown, and its detail carries the database's error text.
        QCOMPARE(s.messenger.informations.size(), 1);
        QVERIFY(s.messenger.details.first().contains(QStringLiteral("read-only")));
        QVERIFY(s.dialog->isVisible());
        QCOMPARE(s.stored(8, "数値").toInt(), 10);
        QCOMPARE(s.d.settings.PrintSettings[8].数値, qint16(10));
        QCOMPARE(s.d.settings.TaxRate, qint16(10));
    }
};

QTEST_MAIN(FrmShogenTest)
#include "test_frm_shogen.moc"
