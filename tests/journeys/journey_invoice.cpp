// Invoices from the main window: an estimate with a water authority's fee out of scope, addressed
// to a main contractor, invoiced from ファイル → 請求書作成 as a month's progress, issued, paid and
// printed to PDF; found in 請求一覧 and corrected; the rest invoiced from the saved-estimate list,
// nothing left after it, then cancelled so that the rest can be billed again.

#include "journey.h"
#include "estimate/frm_sel.h"
#include "estimate/frm_sub1.h"
#include "invoice/frm_nyukin.h"
#include "invoice/frm_seikyu.h"
#include "invoice/frm_seikyu_list.h"
#include "invoice/invoice_row_grid.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

class JourneyInvoice : public QObject {
    Q_OBJECT
private slots:
    void madeIssuedPaidListedCorrectedAndCancelled();
};

namespace {
QString label(QWidget *w, const char *name) { return Child<QLabel>(w, name)->text(); }
void click(QWidget *w, const char *name) { QTest::mouseClick(Child<QPushButton>(w, name), Qt::LeftButton); }

// Every row with an amount billed as `percent` % of its contract.
void billShare(frmSeikyu *w, const QString &percent)
{
    InvoiceRowGrid *grid = w->grid();
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (!grid->modeBox(r)) continue;
        grid->modeBox(r)->setCurrentIndex(int(BillingMode::Percent));
        grid->enter(r, percent);
    }
}

// The first entry of a list window's tree shown, clicked.
void chooseFirst(QTreeView *list)
{
    if (list->model()->rowCount() > 0) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        return;
    }
    QTest::qFail("the list shows nothing to choose", __FILE__, __LINE__);
}

// 発行 answered as a person who has no registration number yet: issue anyway, and yes to the
// figures shown.
void issue(Journey &j, frmSeikyu *w)
{
    j.m.answers << Messenger::Yes << Messenger::Yes;
    click(w, "Com_Issue");
    QVERIFY2(label(w, "Lbl_State").startsWith(QStringLiteral("発行済")), qPrintable(j.m.questions.join(u'\n')));
}
}

void JourneyInvoice::madeIssuedPaidListedCorrectedAndCancelled()
{
    Journey j;
    Outline outline;
    outline.customer = QStringLiteral("株式会社　元請建設");
    outline.honorific = QStringLiteral("御中");
    j.makeSmallEstimate(outline);
    j.setLine(4, 2, QStringLiteral("水道加入金"), QStringLiteral("17270"), TaxCategory::Exempt);
    // 25,800 at 10 % (2,580) and 17,270 untaxed.
    QCOMPARE(Child<QLabel>(j.sheet(), "Lbl_TTL_0")->text(), QStringLiteral("45,650円"));

    // ファイル → 請求書作成 on the estimate as typed: saved first, then its invoice.
    const QString pdf = j.outFile(QStringLiteral("請求書.pdf"));
    j.onModal<frmSeikyu>([&](frmSeikyu *w) {
        Journey::snapshot(w, QStringLiteral("invoice_new"));
        // Billed in full, as it opens, the invoice comes to the estimate's total.
        QCOMPARE(label(w, "Lbl_Total"), QStringLiteral("45,650"));
        QCOMPARE(label(w, "Lbl_Exempt"), QStringLiteral("17,270"));
        QCOMPARE(label(w, "Lbl_Previous"), QStringLiteral("0"));
        QCOMPARE(Child<QComboBox>(w, "Cmb_Keisho")->currentData().toString(), QStringLiteral("御中"));
        // November's progress: 30 % of every line.
        billShare(w, QStringLiteral("30"));
        const QString thirty = label(w, "Lbl_Total");
        // A slip of the hand, 50 %, taken back with 元に戻す; a typed 備考 too.
        billShare(w, QStringLiteral("50"));
        QVERIFY(label(w, "Lbl_Total") != thirty);
        Journey::retype(Child<QLineEdit>(w, "Txt_Biko"), QStringLiteral("仮の備考"));
        QVERIFY(Child<QPushButton>(w, "Com_Undo")->toolTip().contains(QStringLiteral("備考")));
        click(w, "Com_Undo");
        QVERIFY(Child<QLineEdit>(w, "Txt_Biko")->text().isEmpty());
        QVERIFY(Child<QPushButton>(w, "Com_Undo")->toolTip().contains(QStringLiteral("行")));
        for (int back = 0; back < 4 && label(w, "Lbl_Total") != thirty; ++back) click(w, "Com_Undo");
        QCOMPARE(label(w, "Lbl_Total"), thirty);
        QCOMPARE(w->grid()->rows(), w->record().rows);
        auto *dates = Child<QComboBox>(w, "Cmb_Torihiki");
        dates->setCurrentIndex(dates->findText(QStringLiteral("取引期間")));
        QVERIFY(Child<QDateEdit>(w, "Dat_From")->isVisible());
        Child<QDateEdit>(w, "Dat_From")->setDate(QDate(2026, 11, 1));
        Child<QDateEdit>(w, "Dat_To")->setDate(QDate(2026, 11, 30));
        click(w, "Com_Save");
        QVERIFY2(label(w, "Lbl_No").contains(u'-'), qPrintable(label(w, "Lbl_No")));
        issue(j, w);
        // 6,240 + 1,500 at 10 % (774) and 5,181 untaxed.
        QCOMPARE(label(w, "Lbl_Total"), QStringLiteral("13,695"));
        Journey::snapshot(w, QStringLiteral("invoice_issued"));

        j.onModal<frmNyukin>([](frmNyukin *pay) {
            Child<QLineEdit>(pay, "Txt_Kingaku")->setText(QStringLiteral("10000"));
            click(pay, "Com_Add");
            QCOMPARE(pay->record().payments.size(), size_t(1));
            click(pay, "Com_Close");
        });
        click(w, "Com_Payment");
        QCOMPARE(label(w, "Lbl_Received"), QStringLiteral("10,000"));
        QVERIFY(label(w, "Lbl_State").contains(QStringLiteral("一部入金")));

        j.m.fileNames << pdf;
        click(w, "Com_Pdf");
        click(w, "Com_Close");
    });
    j.m.answers << Messenger::Yes;  // save the estimate first
    j.press("MENU_F5");
    QVERIFY(j.state().CurMSTID > 0);
    QCOMPARE(j.state().DataChanged, 0);
    const QString page = Journey::pdfText(pdf, 1);
    QCOMPARE(page.count(QStringLiteral("御中")), 1);
    QVERIFY(!page.contains(QStringLiteral("様")));
    QVERIFY2(page.contains(QStringLiteral("取引期間：令和０８年１１月０１日")), qPrintable(page));
    QVERIFY(page.contains(QStringLiteral("13,695")));
    Journey::keepOutput(pdf, QStringLiteral("invoice.pdf"));

    // 請求一覧: the invoice found and corrected (line 1 billed 7,000, not 6,240).
    j.onModal<frmSeikyuList>([&](frmSeikyuList *list) {
        QCOMPARE(list->shownCount(), 1);
        chooseFirst(list->list());
        j.onModal<frmSeikyu>([&](frmSeikyu *w) {
            j.m.answers << Messenger::Yes;
            click(w, "Com_Correct");
            QVERIFY(label(w, "Lbl_Teisei").contains(QStringLiteral("の訂正")));
            QCOMPARE(Child<QDateEdit>(w, "Dat_From")->date(), QDate(2026, 11, 1));
            InvoiceRowGrid *grid = w->grid();
            grid->modeBox(0)->setCurrentIndex(int(BillingMode::Amount));
            grid->enter(0, QStringLiteral("7000"));
            issue(j, w);
            QCOMPARE(label(w, "Lbl_Received"), QStringLiteral("10,000"));  // the payment moved with it
            click(w, "Com_Close");
        });
        click(list, "Com_Open");
        list->fillList();
        QCOMPARE(list->shownCount(), 2);
        Journey::snapshot(list, QStringLiteral("invoice_list"));
        click(list, "Com_Close");
    });
    j.press("MENU_F51");

    // The rest from the saved-estimate list: what the correction billed is 前回.
    j.press("MENU_cl");
    QTRY_VERIFY(!j.sheet());
    auto invoiceFromList = [&j] {
        j.onModal<frmSel>([](frmSel *list) {
            chooseFirst(list->list());
            click(list, "Com_Invoice");
        });
        j.press("MENU_F2");
    };
    j.onModal<frmSeikyu>([&](frmSeikyu *w) {
        QCOMPARE(label(w, "Lbl_Previous"), QStringLiteral("13,681"));  // 7,000 + 1,500 + 5,181
        QCOMPARE(label(w, "Lbl_Remaining"), QStringLiteral("0"));
        issue(j, w);
        click(w, "Com_Close");
    });
    invoiceFromList();
    // Nothing is left to bill: said, and no invoice window.
    invoiceFromList();
    QVERIFY2(j.m.informations.last().contains(QStringLiteral("すべて請求済み")), qPrintable(j.m.informations.join(u'\n')));

    // The last invoice cancelled from 請求一覧: its rest can be billed again.
    j.onModal<frmSeikyuList>([&](frmSeikyuList *list) {
        chooseFirst(list->list());
        j.onModal<frmSeikyu>([&](frmSeikyu *w) {
            j.m.texts << QStringLiteral("工期変更による請求の見直し");
            click(w, "Com_Cancel");
            QVERIFY(label(w, "Lbl_State").startsWith(QStringLiteral("取消")));
            click(w, "Com_Close");
        });
        click(list, "Com_Open");
        click(list, "Com_Close");
    });
    j.press("MENU_F51");
    j.onModal<frmSeikyu>([&](frmSeikyu *w) {
        QCOMPARE(label(w, "Lbl_Previous"), QStringLiteral("13,681"));
        QCOMPARE(label(w, "Lbl_Net"), QStringLiteral("29,389"));  // 45,650 less its tax, less 13,681 billed
        click(w, "Com_Close");
    });
    invoiceFromList();
}

CORVASSA_JOURNEY(JourneyInvoice)
#include "journey_invoice.moc"
