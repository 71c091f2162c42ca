// 取引先: a customer added from 編集 → 取引先の編集 with its terms, changed, the change undone and
// done again, stopped; the list written as CSV, a customer added in the file as a spreadsheet user
// does and the file read back after its plan was shown; the list searched in hiragana for a name
// in katakana.

#include "journey.h"
#include "customer/frm_torihikisaki.h"
#include "customer/frm_torihikisaki_edit.h"
#include "customer/customer_document.h"
#include "estimate/frm_kouji.h"
#include "invoice/frm_seikyu.h"
#include "store/invoice_store.h"
#include "master/price_list_csv.h"
#include "store/customer_store.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {
void chooseText(QComboBox *box, const QString &text)
{
    const int at = box->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    box->setCurrentIndex(at);
}

QStringList namesShown(frmTorihikisaki *w)
{
    auto *list = Child<QTableWidget>(w, "lstTorihikisaki");
    QStringList names;
    for (int r = 0; r < list->rowCount(); ++r) names << list->item(r, 1)->text();
    return names;
}
}

class JourneyCustomers : public QObject {
    Q_OBJECT
private slots:
    void addChangeStopWriteAndRead();
    void anEstimateAndItsInvoiceForACustomer();
};

void JourneyCustomers::addChangeStopWriteAndRead()
{
    Journey j;
    const QString csv = j.outFile(QStringLiteral("取引先.csv"));
    j.onModal<frmTorihikisaki>([&](frmTorihikisaki *w) {
        // 追加: a main contractor closing on the 15th, paid on the 10th of the next month, 40 % by a
        // bill of 120 days.
        j.onModal<frmTorihikisakiEdit>([](frmTorihikisakiEdit *form) {
            Journey::retype(Child<QLineEdit>(form, "txtName"), QStringLiteral("株式会社　元請建設"));
            chooseText(Child<QComboBox>(form, "cboKeisho"), QStringLiteral("御中"));
            Journey::retype(Child<QLineEdit>(form, "txtMail"), QStringLiteral("keiri@motouke.example.jp"));
            chooseText(Child<QComboBox>(form, "cboShimebi"), QStringLiteral("15日"));
            chooseText(Child<QComboBox>(form, "cboMonths"), QStringLiteral("翌月"));
            chooseText(Child<QComboBox>(form, "cboPayDay"), QStringLiteral("10日"));
            Child<QSpinBox>(form, "spnTegata")->setValue(40);
            // A bill with no days is refused with the reason, and the form stays.
            QTest::mouseClick(Child<QPushButton>(form, "cmdOK"), Qt::LeftButton);
            QVERIFY(form->isVisible());
            Child<QSpinBox>(form, "spnSite")->setValue(120);
            Journey::snapshot(form, QStringLiteral("customer_form"));
            QTest::mouseClick(Child<QPushButton>(form, "cmdOK"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(w, "Com_Add"), Qt::LeftButton);
        QCOMPARE(j.takeErrors(), QStringList{QStringLiteral("手形のサイトは1〜365日で入れてください。")});
        QCOMPARE(namesShown(w), QStringList{QStringLiteral("株式会社　元請建設")});
        QCOMPARE(Child<QTableWidget>(w, "lstTorihikisaki")->item(0, 3)->text(), QStringLiteral("15日締め 翌月10日払い 手形40%（120日）"));

        // 変更: the person in charge, undone and done again from the window's 編集 menu.
        j.onModal<frmTorihikisakiEdit>([](frmTorihikisakiEdit *form) {
            Journey::retype(Child<QLineEdit>(form, "txtPerson"), QStringLiteral("工藤"));
            QTest::mouseClick(Child<QPushButton>(form, "cmdOK"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(w, "Com_Change"), Qt::LeftButton);
        QCOMPARE(Child<QTableWidget>(w, "lstTorihikisaki")->item(0, 5)->text(), QStringLiteral("工藤"));
        QCOMPARE(j.item("MENU_TE1", w)->text(), QStringLiteral("元に戻す: 取引先「株式会社　元請建設」の変更"));
        j.press("MENU_TE1", w);
        QCOMPARE(Child<QTableWidget>(w, "lstTorihikisaki")->item(0, 5)->text(), QString());
        j.press("MENU_TE2", w);
        QCOMPARE(Child<QTableWidget>(w, "lstTorihikisaki")->item(0, 5)->text(), QStringLiteral("工藤"));

        // CSV書出し in Shift_JIS; in the spreadsheet a new customer is added without a code.
        j.m.fileNames << csv;
        j.m.choiceAnswers << 0;
        j.press("MENU_TF1", w);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text;
        TextEncoding encoding;
        QVERIFY(DecodeText(file.readAll(), text, encoding));
        file.close();
        QCOMPARE(encoding, TextEncoding::ShiftJis);
        text += CsvLine({QString(), QStringLiteral("ミホン工務店"), QStringLiteral("御中"), QStringLiteral("750-0001"),
                         QStringLiteral("山口県下関市見本町１－２"), QString(), QString(), QStringLiteral("083-222-1234"), QStringLiteral("末"),
                         QStringLiteral("2"), QStringLiteral("末")});
        QByteArray bytes;
        QVERIFY(EncodeText(text, TextEncoding::Utf8, bytes));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();

        // CSV読込み: the plan asked first, then written as one step.
        j.m.openNames << csv;
        j.m.answers << Messenger::Yes;
        j.press("MENU_TF2", w);
        QVERIFY2(j.m.questions.back().contains(QStringLiteral("追加 1件・変更 0件・変わらない 1件・読めない行 0件")), qPrintable(j.m.questions.back()));
        QCOMPARE(w->document().customers().size(), size_t(2));
        QCOMPARE(j.item("MENU_TE1", w)->text(), QStringLiteral("元に戻す: 取引先の読込み（1件）"));

        // The search folds kana and width: ひらがな finds the katakana name.
        Journey::retype(Child<QLineEdit>(w, "txtKensaku"), QStringLiteral("みほん"));
        QCOMPARE(namesShown(w), QStringList{QStringLiteral("ミホン工務店")});
        Child<QLineEdit>(w, "txtKensaku")->clear();

        // 取引停止: hidden from the list until asked for, kept.
        Child<QTableWidget>(w, "lstTorihikisaki")->selectRow(1);
        QTest::mouseClick(Child<QPushButton>(w, "Com_Stop"), Qt::LeftButton);
        QCOMPARE(Child<QPushButton>(w, "Com_Stop")->text(), QStringLiteral("取引再開"));
        Child<QTableWidget>(w, "lstTorihikisaki")->clearSelection();
        Journey::retype(Child<QLineEdit>(w, "txtKensaku"), QStringLiteral("工"));
        QCOMPARE(namesShown(w), QStringList{QStringLiteral("株式会社　元請建設")});
        Child<QCheckBox>(w, "chkTeishi")->setChecked(true);
        QCOMPARE(namesShown(w).size(), 2);
        Journey::snapshot(w, QStringLiteral("customers"));
        j.press("MENU_TF9", w);
    });
    j.press("MENU_E5");

    const std::vector<Customer> stored = ListCustomers(j.d.store());
    QCOMPARE(stored.size(), size_t(2));
    QCOMPARE(stored[0].担当者, QStringLiteral("工藤"));
    QCOMPARE(stored[0].手形サイト, qint16(120));
    QCOMPARE(stored[1].住所, QStringLiteral("山口県下関市見本町１－２"));
    QVERIFY(stored[1].取引停止);
}

// A customer added from the menu; an estimate for it, chosen in 工事概要; its invoice made from
// ファイル → 請求書作成, due as the customer's closing and term say.
void JourneyCustomers::anEstimateAndItsInvoiceForACustomer()
{
    Journey j;
    j.onModal<frmTorihikisaki>([&](frmTorihikisaki *w) {
        j.onModal<frmTorihikisakiEdit>([](frmTorihikisakiEdit *form) {
            Journey::retype(Child<QLineEdit>(form, "txtName"), QStringLiteral("株式会社　元請建設"));
            chooseText(Child<QComboBox>(form, "cboShimebi"), QStringLiteral("15日"));
            chooseText(Child<QComboBox>(form, "cboMonths"), QStringLiteral("翌月"));
            chooseText(Child<QComboBox>(form, "cboPayDay"), QStringLiteral("10日"));
            QTest::mouseClick(Child<QPushButton>(form, "cmdOK"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(w, "Com_Add"), Qt::LeftButton);
        j.onModal<frmTorihikisakiEdit>([](frmTorihikisakiEdit *form) {
            Journey::retype(Child<QLineEdit>(form, "txtName"), QStringLiteral("ミホン工務店"));
            QTest::mouseClick(Child<QPushButton>(form, "cmdOK"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(w, "Com_Add"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(w, "Com_Close"), Qt::LeftButton);
    });
    j.press("MENU_E5");

    j.onModal<frmKouji>([](frmKouji *dlg) {
        auto *customers = Child<QComboBox>(dlg, "Cmb_Torihikisaki");
        QCOMPARE(customers->count(), 2);
        // Typing narrows the list as the search does: ひらがな finds the katakana name.
        Journey::retype(Child<QLineEdit>(dlg, "Text1"), QStringLiteral("みほん"));
        QCOMPARE(customers->completer()->completionCount(), 1);
        QCOMPARE(customers->completer()->currentCompletion(), QStringLiteral("ミホン工務店"));
        // Typed in part, then picked from the list: the customer's honorific comes with it.
        Journey::retype(Child<QLineEdit>(dlg, "Text1"), QStringLiteral("元請"));
        QCOMPARE(customers->completer()->completionCount(), 1);
        const int contractor = customers->findText(QStringLiteral("株式会社　元請建設"));
        customers->setCurrentIndex(contractor);
        emit customers->activated(contractor);
        QCOMPARE(Child<QLineEdit>(dlg, "Text1")->text(), QStringLiteral("株式会社　元請建設"));
        QCOMPARE(Child<QComboBox>(dlg, "Cmb_Keisho")->currentData().toString(), QStringLiteral("御中"));
        Journey::retype(Child<QLineEdit>(dlg, "Text4"), QStringLiteral("J0001"));
        Journey::retype(Child<QLineEdit>(dlg, "Text2"), QStringLiteral("新築工事（給排水）"));
        Journey::snapshot(dlg, QStringLiteral("outline_customer"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Command1"), Qt::LeftButton);
    });
    j.press("MENU_F1");
    QVERIFY(j.sheet());
    QCOMPARE(j.state().HeaderRecord.取引先コード, 1);
    j.setLine(1, 2, QStringLiteral("給排水設備工事"), QStringLiteral("300000"));

    // Dated the 16th, past the 15th's closing: it closes on 15 June and is due on 10 July.
    j.onModal<frmSeikyu>([&](frmSeikyu *w) {
        Child<QDateEdit>(w, "Dat_Seikyu")->setDate(QDate(2026, 5, 16));
        QCOMPARE(Child<QDateEdit>(w, "Dat_Kigen")->date(), QDate(2026, 7, 10));
        Child<QDateEdit>(w, "Dat_Seikyu")->setDate(QDate(2026, 5, 15));
        QCOMPARE(Child<QDateEdit>(w, "Dat_Kigen")->date(), QDate(2026, 6, 10));
        Journey::snapshot(w, QStringLiteral("invoice_customer"));
        QTest::mouseClick(Child<QPushButton>(w, "Com_Save"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(w, "Com_Close"), Qt::LeftButton);
    });
    // The estimate is saved first, as it is asked.
    j.m.answers << Messenger::Yes;
    j.press("MENU_F5");
    QVERIFY2(j.m.questions.back().contains(QStringLiteral("保存してから請求書を作成しますか")), qPrintable(j.m.questions.join(u'\n')));
    const std::vector<InvoiceListEntry> invoices = ListInvoices(j.d.store());
    QCOMPARE(invoices.size(), size_t(1));
    const InvoiceRecord stored = ReadInvoice(j.d.store(), invoices[0].header.請求ID);
    QCOMPARE(stored.header.取引先コード, 1);
    QCOMPARE(stored.header.支払期限, QStringLiteral("2026-06-10"));
    QCOMPARE(stored.header.宛名, QStringLiteral("株式会社　元請建設"));
}

CORVASSA_JOURNEY(JourneyCustomers)
#include "journey_customers.moc"
