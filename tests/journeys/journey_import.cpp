// A drainage breakdown taken from the workbooks a section-drawing program left in the data
// folder: 縦断面図からの取込 in the breakdown sheet, a property marked in the list, the import run,
// its rows priced from the master; ended, saved and reopened, the line keeps them.

#include "journey.h"
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "import/frm_bukken.h"
#include "import/frm_wait.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>

class JourneyImport : public QObject {
    Q_OBJECT
private slots:
    void breakdownTakenFromTheSectionDrawings();
};

namespace {
// What the section-drawing program leaves in the data folder: its list of properties (in
// Shift_JIS) and a workbook per property, named by its number.
void leaveDrawings(const QString &dataDir)
{
    QFile list(dataDir + QStringLiteral("/登録情報.csv"));
    if (!list.open(QIODevice::WriteOnly)) qFatal("cannot write the property list");
    QStringEncoder sjis("CP932");
    list.write(sjis.encode(QStringLiteral("番号,物件名\r\n20,見本邸 給水\r\n21,見本邸 屋外排水\r\n")));
    list.close();
    if (!QFile::copy(QStringLiteral(IMPORT_WORKBOOKS "/delivered_codes.xls"), dataDir + QStringLiteral("/21.xls")))
        qFatal("cannot copy the workbook");
}
}

void JourneyImport::breakdownTakenFromTheSectionDrawings()
{
    Journey j;
    leaveDrawings(j.d.store().paths().dir);
    j.newEstimate();
    j.setLine(1, 1, QStringLiteral("屋外排水設備工事"));
    frmSub2 *breakdown = j.openBreakdown(1);
    QVERIFY(breakdown);

    j.m.answers << Messenger::Yes;
    j.onModal<frmBukken>([&j](frmBukken *list) {
        QCOMPARE(Child<QLabel>(list, "Label1")->text(), QStringLiteral("屋外排水設備工事"));
        QTableWidget *grid = Child<QTableWidget>(list, "Grid1");
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("見本邸 屋外排水"));
        Journey::snapshot(list, QStringLiteral("import_properties"));
        DoubleClickCell(grid, 1, 1);
        j.onModal<frmWait>([](frmWait *wait) {
            Journey::snapshot(wait, QStringLiteral("import_wait"));
            QTest::mouseClick(Child<QPushButton>(wait, "Cmd_Toroku"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(list, "Cmd_Ok"), Qt::LeftButton);
    });
    j.press("MENU_E2", breakdown);
    QCOMPARE(j.m.questions.takeLast(), QStringLiteral("MSG04 縦断面図からの取込を行ないますか？"));
    // Pieces by their code, then the lengths of both systems as one row, priced from the master.
    QCOMPARE(Journey::breakdownRow(breakdown, 1), QStringLiteral("塩ビ小口径桝 ストレート|φ150×100|2|ヶ所|13,500|27,000"));
    QCOMPARE(Journey::breakdownRow(breakdown, 2), QStringLiteral("塩ビ小口径桝 ４５°合流|φ150×100|1|ヶ所|15,500|15,500"));
    QCOMPARE(Journey::breakdownRow(breakdown, 3), QStringLiteral("硬質塩化ビニル管ＶＵ|φ100|18.5|m|3,500|64,750"));
    QCOMPARE(Journey::breakdownRow(breakdown, 4), QStringLiteral("|||||"));
    QCOMPARE(Child<QLabel>(breakdown, "Lbl_TTL")->text(), QStringLiteral("107,250"));
    Journey::snapshot(&j.bg, QStringLiteral("import_done"));

    j.endBreakdown(breakdown);
    QCOMPARE(j.sheet()->grid()->item(1, 5)->text(), QStringLiteral("107,250"));
    j.press("MENU_F3");
    j.press("MENU_cl");
    j.openFromList();
    QCOMPARE(j.sheet()->grid()->item(1, 5)->text(), QStringLiteral("107,250"));
    breakdown = j.openBreakdown(1);
    QVERIFY(breakdown);
    QCOMPARE(Journey::breakdownRow(breakdown, 3), QStringLiteral("硬質塩化ビニル管ＶＵ|φ100|18.5|m|3,500|64,750"));
}

CORVASSA_JOURNEY(JourneyImport)
#include "journey_import.moc"
