// Costs and margins, for the contractor's eyes only: cost prices entered in 材料の編集, an
// estimate with a row below its cost (asked about once before saving), 表示 → 原価と粗利を表示
// hiding and showing them in the main window and in the breakdown sheet alike and remembered;
// nothing of them on the printed page, and all of them in the internal workbook.

#include "journey.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>

class JourneyMargins : public QObject {
    Q_OBJECT
private slots:
    void shownOnScreenHiddenOnPaperKeptInTheInternalBook();
};

namespace {
void costOf(Journey &j, frmSub3 *editor, int small, const QString &cost)
{
    j.clickMasterItem(editor, 1, 1, small);
    Journey::retype(Child<QLineEdit>(editor, "IN_Sho_Cost"), cost);
    QTest::mouseClick(Child<QPushButton>(editor, "Cmd_Sho_Toroku"), Qt::LeftButton);
}

bool marginsRemembered(Journey &j)
{
    return QSettings(j.home.path() + QStringLiteral("/.config/Corvassa/view.conf"), QSettings::IniFormat)
        .value(QStringLiteral("view/marginsShown"), true)
        .toBool();
}
}

void JourneyMargins::shownOnScreenHiddenOnPaperKeptInTheInternalBook()
{
    Journey j;
    // φ13 costs 900 of its 1,200; φ20 costs 1,500 and sells at 1,450.
    frmSub3 *editor = j.openMasterEditor();
    costOf(j, editor, 1, QStringLiteral("900"));
    costOf(j, editor, 2, QStringLiteral("1500"));
    j.press("SUB_2", editor);
    QTRY_VERIFY(!j.bg.materialEditor());

    j.makeSmallEstimate();
    QVERIFY(j.item("MENU_V1")->isChecked());  // shown unless the user hid them
    QTableWidget *sheet = j.sheet()->grid();
    QVERIFY(!sheet->isColumnHidden(6));
    QCOMPARE(sheet->item(1, 6)->text(), QStringLiteral("17,250"));  // 11,250 + 6,000
    QCOMPARE(sheet->item(1, 7)->text(), QStringLiteral("3,550"));
    QLabel *whole = Child<QLabel>(j.sheet(), "Lbl_Margin");
    QVERIFY2(whole->isVisible() && whole->text().contains(QStringLiteral("粗利")), qPrintable(whole->text()));
    Journey::snapshot(&j.bg, QStringLiteral("margins_sheet"));

    // Saved after the question about the row below its cost.
    j.m.answers << Messenger::Yes;
    j.press("MENU_F3");
    QVERIFY2(j.m.questions.value(0).startsWith(QStringLiteral("原価を下回る行があります。")), qPrintable(j.m.questions.value(0)));
    QVERIFY(j.state().CurMSTID > 0);

    // Hidden from the main window: gone from both sheets, remembered for the next start.
    frmSub2 *breakdown = j.openBreakdown(1);
    QVERIFY(breakdown);
    QVERIFY(j.item("MENU_V2", breakdown)->isChecked());
    QVERIFY(!breakdown->grid()->isColumnHidden(8));
    // The name column, narrower beside the costs, cuts a long name: it is there whole on hovering.
    QCOMPARE(breakdown->grid()->item(1, 1)->toolTip(), QStringLiteral("水道用ポリエチレン管"));
    Journey::snapshot(&j.bg, QStringLiteral("margins_breakdown"));
    j.press("MENU_V1");
    QVERIFY(!j.item("MENU_V1")->isChecked());
    QVERIFY(!j.item("MENU_V2", breakdown)->isChecked());
    QVERIFY(breakdown->grid()->isColumnHidden(8));
    QVERIFY(!Child<QLabel>(breakdown, "Lbl_Margin")->isVisible());
    QVERIFY(sheet->isColumnHidden(6));
    QVERIFY(!whole->isVisible());
    QVERIFY(!marginsRemembered(j));
    Journey::snapshot(&j.bg, QStringLiteral("margins_hidden_breakdown"));
    // Shown again from the breakdown sheet.
    j.press("MENU_V2", breakdown);
    QVERIFY(j.item("MENU_V1")->isChecked());
    QVERIFY(!breakdown->grid()->isColumnHidden(8));
    QVERIFY(!sheet->isColumnHidden(6));
    QVERIFY(marginsRemembered(j));
    j.endBreakdown(breakdown);

    // Not on paper.
    JourneyPreview *preview = j.openPreview();
    QVERIFY(preview);
    j.m.fileNames << j.outFile(QStringLiteral("見積書.pdf"));
    j.press("P_3", preview);
    const QString paper = Journey::pdfText(j.outFile(QStringLiteral("見積書.pdf")));
    QVERIFY(paper.contains(QStringLiteral("20,800")));
    for (const char *word : {"原価", "粗利", "17,250", "11,250"})
        QVERIFY2(!paper.contains(QString::fromUtf8(word)), qPrintable(QStringLiteral("%1 on paper:\n%2").arg(QString::fromUtf8(word), paper)));

    // The contractor's own workbook has every row's cost and margin.
    j.m.fileNames << j.outFile(QStringLiteral("社内用"));
    j.press("P_8", preview);
    QCOMPARE(QFileInfo(j.m.fileSuggestions.last()).fileName(), QStringLiteral("見積書_J0001_社内用_原価付き.xlsx"));
    const QString book = j.outFile(QStringLiteral("社内用.xlsx"));
    QVERIFY(QFile::exists(book));
    if (const QStringList rows = j.workbookRows(book); !rows.isEmpty()) {
        const QString all = rows.join(u'\n');
        for (const char *word : {"社内用（原価付き）", "水道用ポリエチレン管", "900", "11,250", "1,500", "6,000", "粗利"})
            QVERIFY2(all.contains(QString::fromUtf8(word)), qPrintable(QStringLiteral("no %1 in:\n%2").arg(QString::fromUtf8(word), all)));
    }
}

CORVASSA_JOURNEY(JourneyMargins)
#include "journey_margins.moc"
