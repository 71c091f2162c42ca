// The invoice's windows: the company settings' section, the invoice window from an estimate to
// an issued and locked invoice, its outputs, cancellation, payments and the list of invoices.

#include "invoice_fixture.h"

#include "invoice/frm_nyukin.h"
#include "invoice/frm_seikyu.h"
#include "invoice/frm_seikyu_list.h"
#include "invoice/frm_seikyu_vyu.h"
#include "invoice/invoice_row_grid.h"
#include "print/frm_shogen.h"
#include "print/page_layout.h"
#include "print/preview_widgets.h"
#include "print/recording_target.h"
#include "store/issued_documents.h"
#include "store/print_settings.h"
#include "pdf_words.h"
#include "shell/frm_bg.h"
#include "shell/text_rules.h"
#include "support/scripted_messenger.h"

#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {
// The invoice window with a printer of its own that records every document.
class Window : public frmSeikyu {
public:
    // The record is moved into the base window, and the window reads and writes through the test
    // directory's store.
    Window(TestDataDir &d, Messenger &m, InvoiceRecord r) : frmSeikyu(d.store(), m, std::move(r)) {}
    // Titles of the documents begun through Sink, in order; a title is added even if that document
    // is later aborted.
    QStringList printed;
    // One recording target per begun document, at the same index as its title in printed.
    QList<std::shared_ptr<RecordingTarget>> pages;
    // Counts calls to runDialog, so a test can check that a command opened exactly one modal
    // window.
    int dialogs = 0;

    class Sink : public PageSink {
    public:
        // Holds a reference to the window, so a sink must not outlive the window that made it.
        explicit Sink(Window &w) : mW(w) {}
        // Each document gets a new target kept alive by the window's list. The returned reference
        // stays valid after later appends because the target itself lives on the heap.
        DrawTarget &beginDocument(const QString &title) override
        {
            mW.printed << title;
            mW.pages << std::make_shared<RecordingTarget>();
            return *mW.pages.back();
        }
        // Neither ending nor aborting a document removes it from printed or pages.
        void endDocument() override {}
        void abortDocument() override {}

    private:
        Window &mW;
    };

protected:
    // Every print goes into printed and pages instead of a real printer, through a new sink each
    // time.
    std::unique_ptr<PageSink> makePageSink() override { return std::make_unique<Sink>(*this); }
    // The printer setup always counts as accepted, and no setup dialog is shown.
    bool execPrinterSetup(QPrinter &) override { return true; }
    // The dialog is never executed, so preview commands return at once and count as accepted; a
    // snapshot is taken if one was asked for.
    int runDialog(QDialog &dialog) override
    {
        ++dialogs;
        SnapshotIfAsked(&dialog, dialog.objectName());
        return QDialog::Accepted;
    }
};

// A missing child stops the whole run through qFatal instead of returning null, so a renamed
// control fails loudly rather than crashing later.
template <class T> T *child(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QLatin1String(name));
    if (!found) qFatal("no %s", name);
    return found;
}
void click(QWidget *w, const char *name) { child<QPushButton>(w, name)->click(); }
QString label(QWidget *w, const char *name) { return child<QLabel>(w, name)->text(); }

// Every control a person works with carries its name and a caption a screen reader can say.
QStringList unnamedControls(QWidget *window)
{
    QStringList faults;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Only these widget kinds count as controls; labels, group boxes and plain containers are
        // never checked.
        const bool control = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QDateEdit *>(w) ||
                             qobject_cast<QPushButton *>(w) || qobject_cast<QTreeView *>(w);
        // A combo box's own child widgets are skipped, since the combo box is the control a person
        // uses.
        if (!control || w->parentWidget() && qobject_cast<QComboBox *>(w->parentWidget())) continue;
        // The line edit inside a spin box, such as a QDateEdit, is skipped for the same reason.
        if (qobject_cast<QLineEdit *>(w) && qobject_cast<QAbstractSpinBox *>(w->parentWidget())) continue;
        // The class name is reported here because an unnamed widget has no object name to show.
        if (w->objectName().isEmpty()) faults << QStringLiteral("no objectName: ") + w->metaObject()->className();
        // A button is spoken by its text, and every other control by its accessible name.
        const QString spoken = qobject_cast<QPushButton *>(w) ? static_cast<QPushButton *>(w)->text() : w->accessibleName();
        // A control with neither name gets two entries, the second with an empty name after the
        // colon.
        if (spoken.isEmpty()) faults << QStringLiteral("no caption: ") + w->objectName();
    }
    return faults;
}
}

class TestInvoiceWindows : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test slot.
    void initTestCase() { InstallFontSubstitutions(); }

    void companySettingsAskAboutACheckDigit();
    void companySettingsStoreBothOrNeither();
    void anEstimateBecomesAnIssuedLockedInvoice();
    void aDraftLeavesOnlyIssuedOrMarked();
    void cancellingAsksForAReason();
    void paymentsSettleTheInvoice();
    void theListSearchesAndShowsWhatIsOverdue();
    void theMainWindowOffersInvoices();
};

// A registration number that is too short is refused. A full-width number whose check fails asks
// 修正 or 続行, and the number is stored only on 続行. A number that passes stores without any message.
void TestInvoiceWindows::companySettingsAskAboutACheckDigit()
{
    TestDataDir d;
    ScriptedMessenger m;
    frmShogen dialog(d.session(m));
    dialog.show();
    QVERIFY(unnamedControls(&dialog).isEmpty());
    auto *number = child<QLineEdit>(&dialog, "Txt_TourokuNo");
    QCOMPARE(number->accessibleName(), QStringLiteral("登録番号"));
    child<QLineEdit>(&dialog, "Txt_Bank")->setText(QStringLiteral("見本銀行"));
    child<QComboBox>(&dialog, "Cmb_Rounding")->setCurrentIndex(1);
    child<QComboBox>(&dialog, "Cmb_PaymentTerm")->setCurrentText(QStringLiteral("翌月10日"));

    // Too short: an error naming 13 digits, and the dialog stays open.
    number->setText(QStringLiteral("T123"));
    click(&dialog, "Com_Ok");
    QCOMPARE(m.errors.size(), 1);
    QVERIFY(m.errors[0].contains(QStringLiteral("13桁")));
    QVERIFY(dialog.isVisible());

    // Typed in full-width characters, the number is shown in the question in half-width form.
    number->setText(QStringLiteral("Ｔ８１２３４５６７８９０１２"));
    m.choiceAnswers = {1};  // 修正
    click(&dialog, "Com_Ok");
    QCOMPARE(m.choices.size(), 1);
    // The failure message must show the normalized number and contain 7, the leading digit with
    // which T7123456789012 passes below without any question.
    QVERIFY2(m.choices[0].contains(QStringLiteral("T8123456789012")) && m.choices[0].contains(QStringLiteral("7")), qPrintable(m.choices[0]));
    QVERIFY(dialog.isVisible());
    // Answering 修正 stores nothing, so the setting is still empty.
    QCOMPARE(ReadInvoiceSettings(d.store()).登録番号, QString());

    m.choiceAnswers = {0};  // 続行: a number the office has on paper is kept as it is
    click(&dialog, "Com_Ok");
    // Only 続行 closes the dialog as accepted and writes all the fields set above.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const InvoiceSettings s = ReadInvoiceSettings(d.store());
    QCOMPARE(s.登録番号, QStringLiteral("T8123456789012"));
    QCOMPARE(s.銀行名, QStringLiteral("見本銀行"));
    // Index 1 of Cmb_Rounding is stored as HalfUp.
    QCOMPARE(TaxRounding(s.端数処理), TaxRounding::HalfUp);
    // The term text 翌月10日 is stored as day 10 in 支払日.
    QCOMPARE(s.支払日, qint16(10));

    // A second dialog on the same store; it is never shown, and only its Ok is clicked.
    frmShogen again(d.session(m));
    child<QLineEdit>(&again, "Txt_TourokuNo")->setText(QStringLiteral("T7123456789012"));
    // Clears the messages recorded so far, so the next check sees only this Ok.
    m.clear();
    click(&again, "Com_Ok");
    QVERIFY(m.choices.isEmpty() && m.errors.isEmpty());
    QCOMPARE(ReadInvoiceSettings(d.store()).登録番号, QStringLiteral("T7123456789012"));
    SnapshotIfAsked(&again, QStringLiteral("frmShogen"));
}

// The company name lives in the print settings and the bank in the invoice settings. One Ok must
// store both or neither, even when another PC has changed the invoice settings in between.
void TestInvoiceWindows::companySettingsStoreBothOrNeither()
{
    TestDataDir d;
    ScriptedMessenger m;
    frmShogen dialog(d.session(m));
    dialog.show();
    // The company name as loaded, to prove it survives the failed save both on disk and in memory.
    const QString name = d.settings.PrintSettings[2].文字;
    child<QLineEdit>(&dialog, "Text1_2")->setText(QStringLiteral("見本設備工業株式会社"));
    child<QLineEdit>(&dialog, "Txt_Bank")->setText(QStringLiteral("見本銀行"));
    // Another PC stores the invoices' settings while the dialog is open.
    InvoiceSettings elsewhere = ReadInvoiceSettings(d.store());
    elsewhere.支店名 = QStringLiteral("駅前支店");
    SaveInvoiceSettings(d.store(), elsewhere);

    // The Ok fails on the conflict with the other PC, shows one information message, and leaves
    // the dialog open.
    click(&dialog, "Com_Ok");
    QCOMPARE(m.informations.size(), 1);
    QVERIFY2(m.informations[0].contains(QStringLiteral("会社設定の保存に失敗しました")) &&
                 m.informations[0].contains(QStringLiteral("ほかのパソコン")),
             qPrintable(m.informations[0]));
    QVERIFY(dialog.isVisible());
    ProgramSettings stored;
    LoadPrintSettings(d.store(), stored);
    // The print settings on disk keep the old name, so the write that came first did not stay.
    QCOMPARE(stored.PrintSettings[2].文字, name);
    // The in-memory settings keep the old name too.
    QCOMPARE(d.settings.PrintSettings[2].文字, name);
    // The invoice settings are exactly the other PC's version, with this dialog's bank not merged
    // in.
    QCOMPARE(ReadInvoiceSettings(d.store()), elsewhere);

    // Opened again, both are stored with one Ok.
    frmShogen again(d.session(m));
    child<QLineEdit>(&again, "Text1_2")->setText(QStringLiteral("見本設備工業株式会社"));
    child<QLineEdit>(&again, "Txt_Bank")->setText(QStringLiteral("見本銀行"));
    m.clear();
    click(&again, "Com_Ok");
    QVERIFY(m.errors.isEmpty() && m.informations.isEmpty());
    QCOMPARE(again.result(), int(QDialog::Accepted));
    LoadPrintSettings(d.store(), stored);
    QCOMPARE(stored.PrintSettings[2].文字, QStringLiteral("見本設備工業株式会社"));
    const InvoiceSettings s = ReadInvoiceSettings(d.store());
    QCOMPARE(s.銀行名, QStringLiteral("見本銀行"));
    // The new dialog read the other PC's branch, and saving its own bank kept that branch.
    QCOMPARE(s.支店名, QStringLiteral("駅前支店"));
}

// An invoice made from a saved estimate is billed, saved, issued and then locked, and it prints
// and previews through the test window's sink and dialog hooks.
void TestInvoiceWindows::anEstimateBecomesAnIssuedLockedInvoice()
{
    TestDataDir d;
    ScriptedMessenger m;
    const qint32 mstid = SaveSampleEstimate(d);
    // The invoice is built from the saved estimate and dated today.
    Window w(d, m, NewSampleInvoice(d, mstid, QDate::currentDate()));
    w.show();
    // On failure, the message lists every fault found, one per line.
    QVERIFY2(unnamedControls(&w).isEmpty(), qPrintable(unnamedControls(&w).join(u'\n')));
    for (const char *caption : {"保存", "発行", "取消", "入金登録", "印刷プレビュー", "印刷", "PDF出力", "Excel出力", "閉じる"}) {
        bool found = false;
        // fromUtf8 turns each narrow UTF-8 caption into a QString; the caption may sit on any
        // button.
        for (QPushButton *b : w.findChildren<QPushButton *>()) found = found || b->text() == QString::fromUtf8(caption);
        QVERIFY2(found, caption);
    }
    // An unsaved invoice has no number yet.
    QCOMPARE(label(&w, "Lbl_No"), QStringLiteral("（保存時に採番）"));
    InvoiceRowGrid *grid = w.grid();
    QCOMPARE(grid->rowCount(), 5);
    // Row 2 is a comment row, so it has no mode box and modeBox returns null.
    QVERIFY(!grid->modeBox(2));  // the comment
    // 30 % of everything by the boxes, as a person does it.
    for (int r : {0, 1, 3, 4}) {
        grid->modeBox(r)->setCurrentIndex(int(BillingMode::Percent));
        // Full-width digits are accepted as 30.
        grid->enter(r, QStringLiteral("３０"));
    }
    QCOMPARE(label(&w, "Lbl_Base10"), QStringLiteral("342,000"));
    QCOMPARE(label(&w, "Lbl_Tax10"), QStringLiteral("34,200"));
    QCOMPARE(label(&w, "Lbl_Exempt"), QStringLiteral("9,900"));
    // The total is the 10 % base plus its tax plus the tax-exempt part: 342,000 + 34,200 + 9,900 =
    // 386,100.
    QCOMPARE(label(&w, "Lbl_Total"), QStringLiteral("386,100"));
    QCOMPARE(label(&w, "Lbl_Remaining"), QStringLiteral("821,100"));
    // Billing beyond the contract is asked about when saving.
    grid->modeBox(0)->setCurrentIndex(int(BillingMode::Amount));
    // More than the contract row allows; the save question names that row's item, 給水設備工事.
    grid->enter(0, QStringLiteral("1,000,002"));
    m.answers = {Messenger::No};
    // Answering No to the over-contract question stops the save.
    QVERIFY(!w.Com_Save());
    QVERIFY(m.questions.last().contains(QStringLiteral("給水設備工事")));
    // 300,000 lies within the contract, so the save goes through without asking.
    grid->enter(0, QStringLiteral("300000"));
    QVERIFY(w.Com_Save());
    // The invoice ID is assigned only on the first save, and the number label then shows it.
    const qint32 id = w.record().header.請求ID;
    QCOMPARE(label(&w, "Lbl_No"), InvoiceNumberText(id));
    QVERIFY(!w.changed());
    SnapshotIfAsked(&w, QStringLiteral("frmSeikyu"));

    // 発行: no registration number yet, so it asks that too.
    m.answers = {Messenger::Yes, Messenger::Yes};
    QVERIFY(w.Com_Issue());
    // Three questions in all: the earlier over-contract one and the two asked while issuing.
    QCOMPARE(m.questions.size(), 3);
    QCOMPARE(ReadInvoice(d.store(), id).state(), InvoiceState::Issued);
    QVERIFY(label(&w, "Lbl_State").startsWith(QStringLiteral("発行済")));
    // Locked: nothing can be typed, and the commands that would change it are refused.
    QVERIFY(!child<QPushButton>(&w, "Com_Save")->isEnabled());
    QVERIFY(!child<QPushButton>(&w, "Com_Issue")->isEnabled());
    QVERIFY(!child<QLineEdit>(&w, "Txt_Atena")->isEnabled());
    QVERIFY(!grid->modeBox(0)->isEnabled());
    QVERIFY(!(grid->item(0, InvoiceRowGrid::Entry)->flags() & Qt::ItemIsEditable));
    const InvoiceRecord before = ReadInvoice(d.store(), id);
    // Typing into the locked grid changes none of its rows.
    grid->enter(0, QStringLiteral("1"));
    QCOMPARE(grid->rows(), before.rows);
    // Both commands return false once the invoice is issued, and the stored rows are unchanged.
    QVERIFY(!w.Com_Save());
    QVERIFY(!w.Com_Issue());
    QCOMPARE(ReadInvoice(d.store(), id).rows, before.rows);

    // Printed through the same engine as the estimate: one page, named by its number.
    w.Com_Print();
    // Exactly one document was printed, titled with the invoice number.
    QCOMPARE(w.printed, QStringList{QStringLiteral("請求書 ") + InvoiceNumberText(id)});
    // The recorded first page must carry the number line as one drawn text.
    QVERIFY(std::any_of(w.pages[0]->texts.begin(), w.pages[0]->texts.end(), [&](const RecordingTarget::Text &t) {
        return t.text == QStringLiteral("請求番号：") + InvoiceNumberText(id);
    }));
    w.Com_Preview();
    // The preview went through runDialog once and was accepted at once.
    QCOMPARE(w.dialogs, 1);
    // A separate preview window built from the record must render a non-null image.
    frmSeikyuVyu preview(d.store(), m, w.record());
    QVERIFY(!preview.picture()->image().isNull());
    SnapshotIfAsked(&preview, QStringLiteral("frmSeikyuVyu"));
}

// A draft leaves as a file only when marked as a draft. Whatever leaves is archived byte for byte,
// and issuing before printing archives the print with its number.
void TestInvoiceWindows::aDraftLeavesOnlyIssuedOrMarked()
{
    TestDataDir d;
    ScriptedMessenger m;
    Window w(d, m, NewSampleInvoice(d, SaveSampleEstimate(d), QDate::currentDate()));
    const QString pdf = d.path() + QStringLiteral("/下書き.pdf");
    // Not issued, not marked: nothing leaves.
    m.answers = {Messenger::No, Messenger::No};
    w.Com_Pdf();
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(m.questions[0].contains(QStringLiteral("発行してから")));
    // Marked as a draft.
    m.answers = {Messenger::No, Messenger::Yes};
    m.fileNames = {pdf};
    w.Com_Pdf();
    QVERIFY(QFile::exists(pdf));
    // pdftotext extracts the PDF's text to standard output, which must carry the draft mark.
    QVERIFY(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains(QStringLiteral("（下書き）")));
    // Writing a marked draft does not issue the invoice.
    QCOMPARE(w.record().state(), InvoiceState::Draft);
    // What left is in the archive as it left, the draft's mark and all.
    QCOMPARE(CountIssuedDocuments(d.store()), qint64(1));
    QFile written(pdf);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The archive holds exactly the bytes written to the file, together with its path.
    QCOMPARE(ReadIssuedDocument(d.store(), 1).内容, written.readAll());
    QCOMPARE(ReadIssuedDocument(d.store(), 1).送付先, pdf);
    // Issued first, then printed plainly: yes to issue, yes to the missing number, yes to issuing.
    m.answers = {Messenger::Yes, Messenger::Yes, Messenger::Yes};
    w.Com_Print();
    QCOMPARE(w.record().state(), InvoiceState::Issued);
    // The PDF did not go through the sink, so the print is the only title recorded.
    QCOMPARE(w.printed.size(), 1);
    QVERIFY(w.printed[0].contains(InvoiceNumberText(w.record().header.請求ID)));
    QCOMPARE(CountIssuedDocuments(d.store()), qint64(2));
    // The second archive entry records the method and the invoice number.
    QCOMPARE(ReadIssuedDocument(d.store(), 2).方法, QStringLiteral("印刷"));
    QCOMPARE(ReadIssuedDocument(d.store(), 2).番号, InvoiceNumberText(w.record().header.請求ID));
}

void TestInvoiceWindows::cancellingAsksForAReason()
{
    TestDataDir d;
    ScriptedMessenger m;
    InvoiceRecord r = NewSampleInvoice(d, SaveSampleEstimate(d));
    // The invoice is already issued when the window opens.
    IssueInvoice(d.store(), r, ReadInvoiceSettings(d.store()), QDateTime::currentDateTime());
    Window w(d, m, r);
    // A null text means the reason prompt was cancelled, so nothing changes.
    m.texts = {std::nullopt};
    w.Com_Cancel();
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).state(), InvoiceState::Issued);
    // A reason of only spaces is refused with an error naming 理由.
    m.texts = {QStringLiteral("  ")};
    w.Com_Cancel();
    QVERIFY(m.errors.last().contains(QStringLiteral("理由")));
    m.texts = {QStringLiteral("宛名の誤り")};
    w.Com_Cancel();
    // A real reason cancels it, and the state label then shows that reason.
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).state(), InvoiceState::Cancelled);
    QVERIFY(label(&w, "Lbl_State").contains(QStringLiteral("宛名の誤り")));
    QVERIFY(!child<QPushButton>(&w, "Com_Cancel")->isEnabled());
    // A cancelled invoice takes neither another cancellation nor payments.
    QVERIFY(!child<QPushButton>(&w, "Com_Payment")->isEnabled());
}

void TestInvoiceWindows::paymentsSettleTheInvoice()
{
    TestDataDir d;
    ScriptedMessenger m;
    InvoiceRecord r = NewSampleInvoice(d, SaveSampleEstimate(d));
    // Bills 10 % of every row before issuing, so there is an amount to pay.
    BillAll(r, BillingMode::Percent, yen("10"));
    IssueInvoice(d.store(), r, ReadInvoiceSettings(d.store()), QDateTime::currentDateTime());
    frmNyukin dialog(d.store(), m, r);
    dialog.show();
    QVERIFY2(unnamedControls(&dialog).isEmpty(), qPrintable(unnamedControls(&dialog).join(u'\n')));
    // The open amount is offered; the customer deducted a fee of 660 yen.
    QCOMPARE(child<QLineEdit>(&dialog, "Txt_Kingaku")->text(), FormatAmount(r.header.請求額, AmountPattern::Zero));
    // Paying the billed amount less 50,660 leaves the invoice partly paid.
    child<QLineEdit>(&dialog, "Txt_Kingaku")->setText(CurrencyText(r.header.請求額 - yen("660") - yen("50000")));
    click(&dialog, "Com_Add");
    QCOMPARE(label(&dialog, "Lbl_State"), QStringLiteral("一部入金"));
    child<QLineEdit>(&dialog, "Txt_Kingaku")->setText(QStringLiteral("50,000"));
    child<QLineEdit>(&dialog, "Txt_Tesuryo")->setText(QStringLiteral("660"));
    child<QComboBox>(&dialog, "Cmb_Houhou")->setCurrentIndex(int(PaymentKind::Transfer));
    // 50,000 plus a 660 fee settles the rest: (billed − 50,660) + 50,000 + 660 = billed.
    click(&dialog, "Com_Add");
    QCOMPARE(label(&dialog, "Lbl_State"), QStringLiteral("入金済"));
    QCOMPARE(dialog.list()->topLevelItemCount(), 2);
    // Both payments are stored with the invoice, not only listed.
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).payments.size(), size_t(2));
    SnapshotIfAsked(&dialog, QStringLiteral("frmNyukin"));
    // More than billed is asked about first.
    child<QLineEdit>(&dialog, "Txt_Kingaku")->setText(QStringLiteral("1"));
    // One more yen would overpay; answering No adds nothing.
    m.answers = {Messenger::No};
    click(&dialog, "Com_Add");
    QVERIFY(m.questions.last().contains(QStringLiteral("過入金")));
    QCOMPARE(dialog.list()->topLevelItemCount(), 2);
    // A fraction of a yen is refused with an error naming 円単位.
    child<QLineEdit>(&dialog, "Txt_Kingaku")->setText(QStringLiteral("12.5"));
    click(&dialog, "Com_Add");
    QVERIFY(m.errors.last().contains(QStringLiteral("円単位")));
}

void TestInvoiceWindows::theListSearchesAndShowsWhatIsOverdue()
{
    TestDataDir d;
    ScriptedMessenger m;
    const InvoiceSettings settings = ReadInvoiceSettings(d.store());
    // Two estimates for two customers; the builder gets two invoices.
    const qint32 house = SaveSampleEstimate(d, QStringLiteral("見本　太郎"));
    const qint32 builder = SaveSampleEstimate(d, QStringLiteral("株式会社　見本建設"));
    // Three months back, so invoice a's due date has passed.
    const QDate longAgo = QDate::currentDate().addMonths(-3);
    InvoiceRecord a = NewSampleInvoice(d, house, longAgo);
    BillAll(a, BillingMode::Percent, yen("50"));
    IssueInvoice(d.store(), a, settings, QDateTime::currentDateTime());
    InvoiceRecord b = NewSampleInvoice(d, builder, QDate::currentDate());
    BillAll(b, BillingMode::Percent, yen("20"));
    IssueInvoice(d.store(), b, settings, QDateTime::currentDateTime());
    InvoiceRecord c = NewSampleInvoice(d, builder, QDate::currentDate());
    SaveInvoice(d.store(), c);
    // c is saved and then cancelled without ever being issued.
    CancelInvoice(d.store(), c, QStringLiteral("重複"), QDate::currentDate());

    frmSeikyuList list(d.store(), m);
    list.show();
    QVERIFY2(unnamedControls(&list).isEmpty(), qPrintable(unnamedControls(&list).join(u'\n')));
    QCOMPARE(list.shownCount(), 3);
    child<QLineEdit>(&list, "Txt_Find")->setText(QStringLiteral("見本建設"));
    // The search matches part of the customer name, finding b and c.
    QCOMPARE(list.shownCount(), 2);
    child<QComboBox>(&list, "Cmb_State")->setCurrentText(QStringLiteral("取消"));
    // The state filter narrows to the cancelled c, which becomes the selected row.
    QCOMPARE(list.shownCount(), 1);
    QCOMPARE(list.selectedId(), c.header.請求ID);
    child<QLineEdit>(&list, "Txt_Find")->clear();
    // With the search cleared, only a is unpaid and past its due date.
    child<QComboBox>(&list, "Cmb_State")->setCurrentText(QStringLiteral("未収（期限超過）"));
    QCOMPARE(list.shownCount(), 1);
    QCOMPARE(list.selectedId(), a.header.請求ID);
    child<QLineEdit>(&list, "Txt_Find")->setText(InvoiceNumberText(b.header.請求ID));
    // With the first state choice, the search for b's number alone narrows the list to one row.
    child<QComboBox>(&list, "Cmb_State")->setCurrentIndex(0);
    QCOMPARE(list.shownCount(), 1);

    // The overdue customer first, with the days past the due date.
    const QAbstractItemModel *balances = list.balances()->model();
    auto balance = [&](int row, int column) { return balances->index(row, column).data().toString(); };
    // One row per customer; the overdue one comes first.
    QCOMPARE(balances->rowCount(), 2);
    QCOMPARE(balance(0, 0), QStringLiteral("見本　太郎"));
    QCOMPARE(balance(0, 1), FormatAmount(a.header.請求額, AmountPattern::Zero));
    // Days overdue run from the stored ISO due date to today.
    const int days = int(QDate::fromString(a.header.支払期限, Qt::ISODate).daysTo(QDate::currentDate()));
    QVERIFY(days > 0);
    QCOMPARE(balance(0, 3), QStringLiteral("%1 日").arg(days));
    QCOMPARE(balances->index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // The builder's row shows a dash in place of a day count.
    QCOMPARE(balance(1, 3), QStringLiteral("―"));
    child<QLineEdit>(&list, "Txt_Find")->clear();

    // Amounts sort by value, the selection stays on its invoice, and a cancelled one is greyed.
    list.list()->setCurrentIndex(list.list()->model()->index(1, 0));
    // The ID of the row chosen before sorting, to check that the selection follows the invoice.
    const qint32 chosen = list.selectedId();
    list.list()->sortByColumn(4, Qt::AscendingOrder);
    QStringList billed;
    for (int p = 0; p < list.shownCount(); ++p) billed << list.shownText(p, 0);
    // Sorted ascending by column 4, the 20 % invoice comes before the 50 % one, with c last.
    QCOMPARE(billed, (QStringList{InvoiceNumberText(b.header.請求ID), InvoiceNumberText(a.header.請求ID), InvoiceNumberText(c.header.請求ID)}));
    QCOMPARE(list.selectedId(), chosen);
    // Row 2, now the cancelled c, is drawn in grey.
    QCOMPARE(list.list()->model()->index(2, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    SnapshotIfAsked(&list, QStringLiteral("frmSeikyuList"));
}

void TestInvoiceWindows::theMainWindowOffersInvoices()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &session = d.session(m);
    frmBG main(session);
    QAction *create = main.findChild<QAction *>(QStringLiteral("MENU_F5"));
    QAction *list = main.findChild<QAction *>(QStringLiteral("MENU_F51"));
    QVERIFY(create && list);
    QCOMPARE(create->text(), QStringLiteral("請求書作成"));
    QCOMPARE(list->text(), QStringLiteral("請求一覧"));
    // Without an open estimate there is nothing to invoice, but the list still opens.
    QVERIFY(!create->isEnabled());
    QVERIFY(list->isEnabled());
    session.prepareNew();
    EstimateHeader header = session.state().HeaderRecord;
    header.件名 = QStringLiteral("給排水設備工事");
    // Starting a new estimate enables 請求書作成.
    QVERIFY(session.startNew(header));
    QVERIFY(create->isEnabled());
    // Unsaved: the invoice would not match the screen, so it asks to save first; no stops it.
    m.answers = {Messenger::No};
    main.MENU_F5();
    QVERIFY(m.questions.last().contains(QStringLiteral("保存してから請求書を作成しますか")));
    // Declining the save leaves no current estimate ID, so no invoice was made.
    QCOMPARE(d.state.CurMSTID, -1);
}

QTEST_MAIN(TestInvoiceWindows)
#include "test_invoice_windows.moc"
