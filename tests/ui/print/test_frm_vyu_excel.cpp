#include "print/frm_vyu.h"
#include "sample_estimate.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>

// 印刷 → Excel出力 in the preview: beside PDF出力, writes the open estimate as a workbook under
// the name the user gave.
class FrmVyuExcelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void excelBesidePdf()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger messenger;
        frmVyu preview(d.session(messenger));
        preview.show();

        QMenu *print = preview.findChild<QMenu *>(QStringLiteral("P_1"));
        QVERIFY(print);
        QStringList names;
        for (QAction *a : print->actions()) names << a->objectName();
        QCOMPARE(names.indexOf(QStringLiteral("P_5")), names.indexOf(QStringLiteral("P_3")) + 1);
        QAction *excel = preview.findChild<QAction *>(QStringLiteral("P_5"));
        QCOMPARE(excel->text(), QStringLiteral("Excel出力"));

        messenger.fileNames << d.path() + QStringLiteral("/山田邸");
        excel->trigger();
        QFile book(d.path() + QStringLiteral("/山田邸.xlsx"));
        QVERIFY(book.open(QIODevice::ReadOnly));
        QVERIFY(book.read(2) == "PK");  // a zip container, as every .xlsx is
        QVERIFY(messenger.informations.isEmpty());

        // Cancelled: nothing more is written.
        excel->trigger();
        QCOMPARE(QDir(d.path()).entryList({QStringLiteral("*.xlsx")}).size(), 1);
    }
};

QTEST_MAIN(FrmVyuExcelTest)
#include "test_frm_vyu_excel.moc"
