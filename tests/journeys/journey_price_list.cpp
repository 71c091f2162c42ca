// The master as a price list: 単価表の書出し in Shift_JIS, the list changed as a spreadsheet user
// changes it (a price with a thousands separator, a new item without a code) and saved in UTF-8,
// 単価表の読込み showing what it would do before 読込み実行, the editor showing the new price
// and the new item, and the whole reading undone and done again.

#include "journey.h"
#include "master/class_grid.h"
#include "master/frm_price_export.h"
#include "master/frm_price_import.h"
#include "master/price_list_csv.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

class JourneyPriceList : public QObject {
    Q_OBJECT
private slots:
    void writtenChangedAndReadBack();
};

void JourneyPriceList::writtenChangedAndReadBack()
{
    Journey j;
    frmSub3 *editor = j.openMasterEditor();
    QVERIFY(editor);
    j.clickMasterItem(editor, 1, 1, 1);
    const QString before = Child<QLineEdit>(editor, "IN_Sho_4")->text();

    j.onModal<frmPriceExport>([](frmPriceExport *dlg) {
        QVERIFY(Child<QRadioButton>(dlg, "Opt_SJIS")->isChecked());
        Journey::snapshot(dlg, QStringLiteral("price_list_export"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Com_Ok"), Qt::LeftButton);
    });
    j.m.fileNames << j.outFile(QStringLiteral("単価表"));
    j.press("SUB_3", editor);
    QCOMPARE(j.m.informations.size(), 1);
    QVERIFY2(j.m.informations[0].contains(QStringLiteral("項目を書き出しました")), qPrintable(j.m.informations[0]));

    // In the spreadsheet: φ13's price raised, a φ75 added under the same classes without a code.
    const QString path = j.outFile(QStringLiteral("単価表.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text;
    TextEncoding encoding;
    QVERIFY(DecodeText(file.readAll(), text, encoding));
    file.close();
    QCOMPARE(encoding, TextEncoding::ShiftJis);
    std::vector<CsvRecord> records = ParseCsv(text);
    QVERIFY(!records.empty());
    const QStringList heading = records[0].fields;
    const int name = int(heading.indexOf(QStringLiteral("小分類名称"))), code = int(heading.indexOf(QStringLiteral("小分類コード")));
    const int shape = int(heading.indexOf(QStringLiteral("形状寸法"))), price = int(heading.indexOf(QStringLiteral("単価")));
    QVERIFY(name >= 0 && code >= 0 && shape >= 0 && price >= 0);
    QString changed;
    for (const CsvRecord &r : records) {
        QStringList fields = r.fields;
        if (fields.value(name) == QStringLiteral("ポリエチレン管 φ13")) {
            fields[price] = QStringLiteral("1,250");
            changed += CsvLine(fields);
            fields[code].clear();
            fields[name] = QStringLiteral("ポリエチレン管 φ75");
            fields[shape] = QStringLiteral("φ75");
            fields[price] = QStringLiteral("45000");
        }
        changed += CsvLine(fields);
    }
    QByteArray bytes;
    QVERIFY(EncodeText(changed, TextEncoding::Utf8, bytes));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    // Read back: what it would do shown first, then written.
    j.onModal<frmPriceImport>([](frmPriceImport *dlg) {
        auto *tabs = Child<QTabWidget>(dlg, "Tab_Changes");
        QCOMPARE(tabs->tabText(0), QStringLiteral("追加（1）"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("名称の変更（0）"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("単価の変更（1）"));
        QCOMPARE(tabs->tabText(3), QStringLiteral("読み込めない行（0）"));
        Journey::snapshot(dlg, QStringLiteral("price_list_import"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Com_Apply"), Qt::LeftButton);
    });
    j.m.openNames << path;
    j.press("SUB_4", editor);
    QCOMPARE(j.m.informations.value(1), QStringLiteral("単価表の読込み|追加 1 件、変更 1 件を単価マスタに書き込みました。"));

    j.clickMasterItem(editor, 1, 1, 1);
    QCOMPARE(Child<QLineEdit>(editor, "IN_Sho_4")->text(), QStringLiteral("1250"));
    j.clickMasterItem(editor, 1, 1, 7);
    QCOMPARE(Child<QLineEdit>(editor, "IN_Sho_0")->text(), QStringLiteral("ポリエチレン管 φ75"));
    QCOMPARE(Child<QLineEdit>(editor, "IN_Sho_2")->text(), QStringLiteral("φ75"));
    QCOMPARE(Child<QLineEdit>(editor, "IN_Sho_4")->text(), QStringLiteral("45000"));

    // The whole list taken back with 編集 → 元に戻す: the price as it was, the new item gone;
    // and written again with やり直し.
    QCOMPARE(j.item("SUB_8", editor)->text(), QStringLiteral("元に戻す: 単価表の読込み（2件）"));
    j.press("SUB_8", editor);
    j.clickMasterItem(editor, 1, 1, 1);
    QCOMPARE(Child<QLineEdit>(editor, "IN_Sho_4")->text(), before);
    QTableWidgetItem *seventh = Child<ClassGrid>(editor, "Grid3")->item(6, 0);
    QVERIFY(!seventh || seventh->text().isEmpty());
    j.press("SUB_9", editor);
    j.clickMasterItem(editor, 1, 1, 7);
    QCOMPARE(Child<QLineEdit>(editor, "IN_Sho_4")->text(), QStringLiteral("45000"));
}

CORVASSA_JOURNEY(JourneyPriceList)
#include "journey_price_list.moc"
