// The statement of costs (材料費等内訳書): what a price is made of entered for an item in
// 材料の編集, the company's labour rate and safety rate in 労務単価・材料費等の設定, an estimate
// made with that item, 材料費等の内訳... read and the work kind's days entered, the page shown
// and its detail in the preview, and 印刷の範囲 deciding how far PDF出力 and 全頁 go.

#include "journey.h"
#include "estimate/frm_zairyo.h"
#include "master/frm_roumu.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

class JourneyCostStatement : public QObject {
    Q_OBJECT
private slots:
    void composedPricedShownAndPrintedInScope();
};

namespace {
QString rowOf(QTableWidget *grid, int row)
{
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c) cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return cells.join(u'|');
}
}

void JourneyCostStatement::composedPricedShownAndPrintedInScope()
{
    Journey j;
    // The φ13 pipe (1,200 a metre) is 600 of material and 0.02 worker-days of a plumber.
    frmSub3 *editor = j.openMasterEditor();
    j.clickMasterItem(editor, 1, 1, 1);
    Journey::retype(Child<QLineEdit>(editor, "IN_Zairyo"), QStringLiteral("600"));
    Journey::retype(Child<QLineEdit>(editor, "IN_Bukake"), QStringLiteral("0.02"));
    QComboBox *trade = Child<QComboBox>(editor, "CMB_Shokushu");
    trade->setCurrentIndex(trade->findText(QStringLiteral("配管工")));
    QTest::mouseClick(Child<QPushButton>(editor, "Cmd_Sho_Toroku"), Qt::LeftButton);

    // The company pays its plumbers 25,000 a day and counts 1 % for safety.
    j.onModal<frmRoumu>([](frmRoumu *dlg) {
        QTableWidget *rates = Child<QTableWidget>(dlg, "GRD_Roumu");
        int plumber = -1;
        for (int r = 0; r < rates->rowCount(); ++r)
            if (rates->item(r, 0)->text() == QStringLiteral("配管工")) plumber = r;
        QVERIFY(plumber >= 0);
        rates->item(plumber, 1)->setText(QStringLiteral("25,000"));
        Journey::retype(Child<QLineEdit>(dlg, "TXT_Anzen"), QStringLiteral("1"));
        Journey::snapshot(dlg, QStringLiteral("cost_labour_rates"));
        QTest::mouseClick(Child<QPushButton>(dlg, "cmdOK"), Qt::LeftButton);
    });
    j.press("SUB_5", editor);
    j.press("SUB_2", editor);
    QTRY_VERIFY(!j.bg.materialEditor());

    j.makeSmallEstimate();

    // 12.5 m of φ13: material 7,500, labour 12.5 × 0.02 × 25,000 = 6,250 (0.25 worker-days);
    // the φ20 row has no composition (5,800).
    j.onModal<frmZairyo>([](frmZairyo *dlg) {
        QTableWidget *grid = Child<QTableWidget>(dlg, "GRD_Zairyo");
        const QString line = rowOf(grid, 0);
        QVERIFY2(line.startsWith(QStringLiteral("給水設備工事|20,800|7,500|6,250|0.25|")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("|208|")), qPrintable(line));   // safety, 1 % of 20,800
        QVERIFY2(line.contains(QStringLiteral("|5,800|")), qPrintable(line)); // without a composition
        QVERIFY2(Child<QPlainTextEdit>(dlg, "TXT_Kakunin")->toPlainText().contains(QStringLiteral("給水設備工事")),
                 qPrintable(Child<QPlainTextEdit>(dlg, "TXT_Kakunin")->toPlainText()));
        grid->selectRow(0);
        Child<QSpinBox>(dlg, "SPN_Sagyo")->setValue(3);
        Child<QSpinBox>(dlg, "SPN_Junbi")->setValue(1);
        QTest::mouseClick(Child<QPushButton>(dlg, "CMD_Set"), Qt::LeftButton);
        QVERIFY2(rowOf(grid, 0).endsWith(QStringLiteral("|3|1")), qPrintable(rowOf(grid, 0)));
        Journey::snapshot(dlg, QStringLiteral("cost_statement_window"));
        QTest::mouseClick(Child<QPushButton>(dlg, "CMD_Close"), Qt::LeftButton);
    });
    j.press("MENU_E4");
    QCOMPARE(j.item("MENU_E01")->text(), QStringLiteral("元に戻す: 項目 1 の材料費等"));

    JourneyPreview *preview = j.openPreview();
    QVERIFY(preview);
    j.press("Vyu_2", preview);
    Journey::snapshot(&j.bg, QStringLiteral("cost_statement_preview"));

    // How far PDF出力 goes, as 印刷の範囲 says; the statement only when asked for.
    struct Scope {
        const char *item;
        int pages;
    };
    for (const Scope &s : {Scope{"P_71", 1}, Scope{"P_72", 2}, Scope{"P_73", 4}}) {
        j.press(s.item, preview);
        QVERIFY(j.item(s.item, preview)->isChecked());
        const QString pdf = j.outFile(QStringLiteral("%1.pdf").arg(QLatin1String(s.item)));
        j.m.fileNames << pdf;
        j.press("P_3", preview);
        QCOMPARE(Journey::pdfPages(pdf), s.pages);
    }
    const QString statement = Journey::pdfText(j.outFile(QStringLiteral("P_73.pdf")), 3);
    for (const char *word : {"材料費等内訳書", "給水設備工事", "7,500", "6,250", "5,800", "配管工"})
        QVERIFY2(statement.contains(QString::fromUtf8(word)), qPrintable(QStringLiteral("no %1 in:\n%2").arg(QString::fromUtf8(word), statement)));
    Journey::keepOutput(j.outFile(QStringLiteral("P_73.pdf")), QStringLiteral("cost_statement.pdf"));

    // The page after it gives each composed row beside its 歩掛.
    const QString detail = Journey::pdfText(j.outFile(QStringLiteral("P_73.pdf")), 4);
    for (const char *word : {"材料費等内訳書（明細）", "0.02", "25,000", "6,250"})
        QVERIFY2(detail.contains(QString::fromUtf8(word)), qPrintable(QStringLiteral("no %1 in:\n%2").arg(QString::fromUtf8(word), detail)));

    // 全頁 in the same scope: one job a page, the statement and its detail last.
    j.m.answers << Messenger::Yes;
    j.press("P_21", preview);
    QCOMPARE(preview->jobs.size(), 4);
    QVERIFY(Journey::pdfText(preview->jobs[2]).contains(QStringLiteral("材料費等内訳書")));
    QVERIFY(Journey::pdfText(preview->jobs[3]).contains(QStringLiteral("材料費等内訳書（明細）")));
}

CORVASSA_JOURNEY(JourneyCostStatement)
#include "journey_cost_statement.moc"
