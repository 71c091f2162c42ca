// The company's own texts: 会社名の設定 (the name and telephone on every estimate) and 鑑の文字
// (the page's captions) changed with an estimate open, seen on the estimate sheet and on the
// printed pages at once; ﾊﾞｰｼﾞｮﾝ情報 says which version this is.

#include "journey.h"
#include "corvassa_version.h"
#include "print/frm_kagami.h"
#include "print/frm_shogen.h"
#include "shell/frm_about.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

class JourneyCompany : public QObject {
    Q_OBJECT
private slots:
    void companyAndCoverTextsReachTheSheetAndThePage();
    void versionShown();
};

void JourneyCompany::companyAndCoverTextsReachTheSheetAndThePage()
{
    Journey j;
    j.makeSmallEstimate();
    j.press("MENU_F3");

    j.onModal<frmShogen>([](frmShogen *dlg) {
        QCOMPARE(Child<QLineEdit>(dlg, "Text1_2")->text(), QStringLiteral("（見本）株式会社　見本設備工業"));
        Journey::retype(Child<QLineEdit>(dlg, "Text1_2"), QStringLiteral("株式会社　水道見本工業"));
        Journey::retype(Child<QLineEdit>(dlg, "Text1_6"), QStringLiteral("ＴＥＬ　011-222-3333"));
        Journey::snapshot(dlg, QStringLiteral("company_settings"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Com_Ok"), Qt::LeftButton);
    });
    j.press("MENU_E21");
    QCOMPARE(Child<QLabel>(j.sheet(), "Lbl_COL_2")->text(), QStringLiteral("株式会社　水道見本工業"));

    j.onModal<FrmKagami>([](FrmKagami *dlg) {
        QCOMPARE(Child<QLineEdit>(dlg, "Txt_M_2")->text(), QStringLiteral("下記の通りお見積り申し上げます。"));
        Journey::retype(Child<QLineEdit>(dlg, "Txt_M_2"), QStringLiteral("下記の通り御見積申し上げます。"));
        Journey::retype(Child<QLineEdit>(dlg, "Txt_M_10"), QStringLiteral("規格・寸法"));
        Journey::snapshot(dlg, QStringLiteral("cover_texts"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Com_Ok"), Qt::LeftButton);
    });
    j.press("MENU_E22");
    QCOMPARE(Child<QLabel>(j.sheet(), "Label_M_2")->text(), QStringLiteral("下記の通り御見積申し上げます。"));
    Journey::snapshot(&j.bg, QStringLiteral("company_sheet"));

    // On paper: the estimate page with the new name, telephone and caption, the breakdown page
    // with its new heading.
    JourneyPreview *preview = j.openPreview();
    QVERIFY(preview);
    j.m.fileNames << j.outFile(QStringLiteral("見積書.pdf"));
    j.press("P_3", preview);
    const QString estimatePage = Journey::pdfText(j.outFile(QStringLiteral("見積書.pdf")), 1);
    for (const char *word : {"水道見本工業", "011-222-3333", "下記の通り御見積申し上げます。"})
        QVERIFY2(estimatePage.contains(QString::fromUtf8(word)), qPrintable(estimatePage));
    QVERIFY(!estimatePage.contains(QStringLiteral("見本設備工業")));
    const QString breakdownPage = Journey::pdfText(j.outFile(QStringLiteral("見積書.pdf")), 2);
    QVERIFY2(breakdownPage.contains(QStringLiteral("規格・寸法")), qPrintable(breakdownPage));

    // They are the company's: a new estimate has them too.
    j.press("Byu_2", preview);
    j.press("MENU_cl");
    j.newEstimate();
    QCOMPARE(Child<QLabel>(j.sheet(), "Lbl_COL_6")->text(), QStringLiteral("ＴＥＬ　011-222-3333"));
}

void JourneyCompany::versionShown()
{
    Journey j;
    j.onModal<frmAbout>([](frmAbout *dlg) {
        QCOMPARE(Child<QLabel>(dlg, "lblVersion")->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + QLatin1String(CorvassaVersion));
        Journey::snapshot(dlg, QStringLiteral("version"));
        QTest::mouseClick(Child<QPushButton>(dlg, "cmdOK"), Qt::LeftButton);
    });
    j.press("MENU_H2");
}

CORVASSA_JOURNEY(JourneyCompany)
#include "journey_company.moc"
