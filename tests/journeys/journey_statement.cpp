// The statement of costs (材料費等内訳書) with the rates of each estimate's date: an item of the
// master given what its price is made of; in 労務単価・材料費等の設定 a new version of the
// company's labour rates from April 2026 and the ministry's table of design rates read in, the
// company's prefecture chosen; an estimate dated March 2026 and one dated April 2026, each priced,
// saved, its statement looked at in 材料費等の内訳 and in the preview (the statement and its
// detail) and written as a PDF; the insurance rates then changed, and the April estimate opened
// again with the rates it was saved with.

#include "journey.h"
#include "estimate/frm_zairyo.h"
#include "master/frm_roumu.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

class JourneyStatement : public QObject {
    Q_OBJECT
private slots:
    void ratesByDateTheMinistrysTableAndTheStatement();
};

namespace {
const QString MinistrysTable = QStringLiteral(DESIGN_RATE_TABLES "/設計労務単価_令和8年3月.xls");

void choose(QComboBox *box, const QVariant &data)
{
    box->setCurrentIndex(box->findData(data));
    emit box->activated(box->currentIndex());
}

// An estimate of 給水設備工事 dated `date`: 10 m of the pipe whose price is made of 500 yen of
// material and 0.02 worker-days of 配管工, saved.
void pricedAndSaved(Journey &j, const QString &number, const QDate &date)
{
    Outline o;
    o.number = number;
    o.date = date;
    j.newEstimate(o);
    j.setLine(1, 1, QStringLiteral("給水設備工事"));
    frmSub2 *breakdown = j.openBreakdown(1);
    j.pick(breakdown, 1, {1, 1, 1, QStringLiteral("10")});
    j.endBreakdown(breakdown);
    j.press("MENU_F3");
}

// 材料費等の内訳: the work kind's labour and 法定福利費 as the window shows them.
QStringList statementShown(Journey &j, const QString &snapshot)
{
    QStringList shown;
    j.onModal<frmZairyo>([&](frmZairyo *w) {
        auto *grid = Child<QTableWidget>(w, "GRD_Zairyo");
        shown << grid->item(0, 3)->text() << grid->item(0, 5)->text();
        shown << Child<QPlainTextEdit>(w, "TXT_Kakunin")->toPlainText();
        Journey::snapshot(w, snapshot);
        QTest::mouseClick(Child<QPushButton>(w, "CMD_Close"), Qt::LeftButton);
    });
    j.press("MENU_E4");
    return shown;
}

// The statement written as a PDF from the preview, its two pages looked at first.
QString statementPdf(Journey &j, const QString &name)
{
    JourneyPreview *preview = j.openPreview();
    j.press("Vyu_2", preview);
    Journey::snapshot(&j.bg, name + QStringLiteral("_preview"));
    j.press("Meisai_1", preview);
    Journey::snapshot(&j.bg, name + QStringLiteral("_preview_detail"));
    j.press("P_73", preview);
    const QString pdf = j.outFile(name + QStringLiteral(".pdf"));
    j.m.fileNames << pdf;
    j.press("P_3", preview);
    Journey::keepOutput(pdf, name + QStringLiteral(".pdf"));
    j.press("Byu_2", preview);
    return pdf;
}
}

void JourneyStatement::ratesByDateTheMinistrysTableAndTheStatement()
{
    Journey j;

    // What the pipe's price of 1,200 is made of.
    frmSub3 *editor = j.openMasterEditor();
    j.clickMasterItem(editor, 1, 1, 1);
    TypeText(Child<QLineEdit>(editor, "IN_Zairyo"), QStringLiteral("500"));
    TypeText(Child<QLineEdit>(editor, "IN_Bukake"), QStringLiteral("0.02"));
    QComboBox *trade = Child<QComboBox>(editor, "CMB_Shokushu");
    trade->setCurrentIndex(trade->findText(QStringLiteral("配管工")));
    QTest::mouseClick(Child<QPushButton>(editor, "Cmd_Sho_Toroku"), Qt::LeftButton);

    // The company pays 配管工 25,000 from April 2026; the ministry's table of March 2026 read in;
    // its prefecture 東京都.
    j.m.openNames << MinistrysTable;
    j.m.answers << Messenger::Yes;
    j.onModal<frmRoumu>([](frmRoumu *dlg) {
        auto *tabs = Child<QTabWidget>(dlg, "TAB_Settei");
        Child<QDateEdit>(dlg, "DTE_Roumu")->setDate(QDate(2026, 4, 1));
        QTest::mouseClick(Child<QPushButton>(dlg, "CMD_RoumuAdd"), Qt::LeftButton);
        auto *grid = Child<QTableWidget>(dlg, "GRD_Roumu");
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("配管工"));
        grid->item(0, 1)->setText(QStringLiteral("25,000"));
        tabs->setCurrentIndex(2);
        choose(Child<QComboBox>(dlg, "CMB_Ken"), 13);
        QTest::mouseClick(Child<QPushButton>(dlg, "CMD_Import"), Qt::LeftButton);
        Journey::snapshot(dlg, QStringLiteral("statement_settings_imported"));
        tabs->setCurrentIndex(3);
        auto *prefecture = Child<QComboBox>(dlg, "CMB_KaishaKen");
        prefecture->setCurrentIndex(prefecture->findData(13));
        QTest::mouseClick(Child<QPushButton>(dlg, "cmdOK"), Qt::LeftButton);
    });
    j.press("SUB_5", editor);
    QCOMPARE(j.m.questions.size(), 1);
    QVERIFY2(j.m.questions.takeFirst().contains(QStringLiteral("3都道府県・8職種（23件）")), "the count of the table read in");
    j.press("SUB_2", editor);
    QTRY_VERIFY(!j.bg.materialEditor());

    // Dated March 2026: 配管工 at 23,800, the insurance rates of March (no 子ども・子育て支援金).
    pricedAndSaved(j, QStringLiteral("S2603"), QDate(2026, 3, 20));
    QStringList shown = statementShown(j, QStringLiteral("statement_march"));
    // 10 × 0.02 × 23,800 = 4,760, below 東京都's 27,600; 4,760 × 4.95 %, × 50 % × 0.81 %,
    // × 9.15 %, × 0.36 %, × 1.1 % = 235 + 19 + 435 + 17 + 52.
    QCOMPARE(shown[0], QStringLiteral("4,760▲"));
    QCOMPARE(shown[1], QStringLiteral("758"));
    QString pdf = statementPdf(j, QStringLiteral("statement_march"));
    QCOMPARE(Journey::pdfPages(pdf), 4);
    QString page = Journey::pdfText(pdf, 3);
    for (const char *word : {"配管工 0.20人工×23,800円", "料率：令和８年３月１日から", "子ども・子育て支援金", "（見本）株式会社", "（税抜）"})
        QVERIFY2(page.contains(QString::fromUtf8(word)), qPrintable(QString::fromUtf8(word) + u'\n' + page));
    page = Journey::pdfText(pdf, 4);
    for (const char *word : {"材料費等内訳書（明細）", "水道用ポリエチレン管", "0.02", "23,800", "4,760▲", "5,000"})
        QVERIFY2(page.contains(QString::fromUtf8(word)), qPrintable(QString::fromUtf8(word) + u'\n' + page));
    j.press("MENU_cl");

    // Dated April 2026: 配管工 at 25,000, 支援金 0.115 % and employment 10.5/1000.
    pricedAndSaved(j, QStringLiteral("S2604"), QDate(2026, 4, 10));
    shown = statementShown(j, QStringLiteral("statement_april"));
    // 5,000: 247 + 20 + 457 + 18 + 52 + 5.
    QCOMPARE(shown[0], QStringLiteral("5,000▲"));
    QCOMPARE(shown[1], QStringLiteral("799"));
    pdf = statementPdf(j, QStringLiteral("statement_april"));
    page = Journey::pdfText(pdf, 3);
    for (const char *word : {"配管工 0.20人工×25,000円", "料率：令和８年４月１日から", "0.115％", "1.05％"})
        QVERIFY2(page.contains(QString::fromUtf8(word)), qPrintable(QString::fromUtf8(word) + u'\n' + page));
    j.press("MENU_cl");

    // The insurance rates of April change; the estimate saved in April keeps its own.
    editor = j.openMasterEditor();
    j.onModal<frmRoumu>([](frmRoumu *dlg) {
        Child<QTabWidget>(dlg, "TAB_Settei")->setCurrentIndex(1);
        QCOMPARE(Child<QComboBox>(dlg, "CMB_RyoritsuDate")->currentData().toString(), QStringLiteral("2026-04-01"));
        Child<QLineEdit>(dlg, "TXT_Hoken_0")->setText(QStringLiteral("5.5"));
        QTest::mouseClick(Child<QPushButton>(dlg, "cmdOK"), Qt::LeftButton);
    });
    j.press("SUB_5", editor);
    j.press("SUB_2", editor);
    QTRY_VERIFY(!j.bg.materialEditor());
    j.openFromList(QStringLiteral("S2604"));
    QCOMPARE(j.state().HeaderRecord.見積番号, QStringLiteral("S2604"));
    shown = statementShown(j, QStringLiteral("statement_kept"));
    QCOMPARE(shown[1], QStringLiteral("799"));
    QVERIFY(j.m.errors.isEmpty());
}

CORVASSA_JOURNEY(JourneyStatement)
#include "journey_statement.moc"
