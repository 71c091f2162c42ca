// Makes a sample estimate through the program's own windows, as a user would with the mouse,
// and saves pictures of them for the README: the estimate sheet, a breakdown sheet, the item
// selection, the preview, and the first two printed pages (from the PDF export, by pdftoppm).
//
//   corvassa_readme_pictures OUTPUT_DIR
//
// Runs offscreen in a temporary data directory; any message the program shows on the way is an
// error here, since the sample is meant to go through without one. Everything that knows how
// the windows are driven is in this one file.
#include "customer/customer_document.h"
#include "customer/frm_torihikisaki.h"
#include "estimate/estimate_session.h"
#include "estimate/frm_bunrui.h"
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "estimate/frm_zairyo.h"
#include "master/classification_store.h"
#include "master/frm_roumu.h"
#include "master/master_document.h"
#include "print/pdf_export.h"
#include "estimate_test_helpers.h"
#include "invoice/frm_seikyu.h"
#include "invoice/frm_seikyu_list.h"
#include "export/invoice_output.h"
#include "invoice/invoice_row_grid.h"
#include "invoice/invoice_rules.h"
#include "print/frm_vyu.h"
#include "invoice/invoice_operations.h"
#include "shell/application.h"
#include "shell/estimate_state.h"
#include "shell/frm_about.h"
#include "shell/frm_bg.h"
#include "shell/frm_database.h"
#include "shell/frm_date.h"
#include "shell/messages.h"
#include "store/database.h"
#include "store/print_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

namespace {

// Answers yes, names the PDF file, and remembers anything else that was shown.
class SampleMessenger : public Messenger {
public:
    QString pdfPath;
    QStringList shown;
    void errorBox(const QString &text) override { shown << text; }
    int questionBox(const QString &) override { return Yes; }
    using Messenger::information;
    void information(const QString &title, const QString &text, const QString &) override { shown << title + u'|' + text; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return pdfPath; }
};

[[noreturn]] void Fail(const QString &why)
{
    std::fprintf(stderr, "readme_pictures: %s\n", qPrintable(why));
    std::exit(1);
}

void Save(QWidget *window, const QString &dir, const QString &name)
{
    QApplication::processEvents();
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(path)) Fail(QStringLiteral("cannot write ") + path);
    std::printf("%s\n", qPrintable(path));
}

struct Sample {
    Store &store;
    EstimateState &state;
    SampleMessenger &messenger;
    frmBG &bg;

    frmSub1 *sheet() const
    {
        frmSub1 *s = bg.estimateSheet();
        if (!s) Fail(QStringLiteral("no estimate sheet"));
        return s;
    }

    // 新規作成 with the work outline filled in, the date picked on the calendar.
    void newEstimate()
    {
        OnModal(QStringLiteral("frmKouji"), [](QDialog *dlg) {
            OnModal(QStringLiteral("frmDate"), [](QDialog *picker) {
                emit static_cast<frmDate *>(picker)->calendar()->clicked(QDate(2026, 4, 10));
            });
            Child<QPushButton>(dlg, "CmdDAY")->click();
            QTest::keyClicks(Child<QLineEdit>(dlg, "Text4"), QStringLiteral("A0042"));
            Child<QLineEdit>(dlg, "Text1")->setText(QStringLiteral("見本　太郎"));
            Child<QLineEdit>(dlg, "Text2")->setText(QStringLiteral("住宅給排水設備工事"));
            Child<QLineEdit>(dlg, "Text3")->setText(QStringLiteral("見本市中央町１－２－３"));
            Child<QLineEdit>(dlg, "Text5")->setText(QStringLiteral("御見積後３０日"));
            Child<QPushButton>(dlg, "Command1")->click();
        });
        bg.MENU_F1();
    }

    // A double click on a line's name cell and the item settings dialog filled in.
    void setLine(int row, int kind, const QString &name, const QString &amount = QString())
    {
        OnModal(QStringLiteral("frmKojiName"), [=](QDialog *dlg) {
            auto *option = Child<QRadioButton>(dlg, qPrintable(QStringLiteral("OptKoji_%1").arg(kind)));
            QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
            Child<QLineEdit>(dlg, "IN_te_1")->setText(name);
            Child<QLineEdit>(dlg, "IN_te_4")->setText(amount);
            Child<QPushButton>(dlg, "Com_Ok")->click();
        });
        DoubleClickCell(sheet()->grid(), row, 2);
    }

    frmSub2 *openBreakdown(int line)
    {
        DoubleClickCell(sheet()->grid(), line, 1);
        frmSub2 *breakdown = bg.breakdownSheet();
        if (!breakdown) Fail(QStringLiteral("no breakdown sheet for line %1").arg(line));
        return breakdown;
    }

    // 内訳編集終了, and the sheet gone before anything else happens.
    void endBreakdown(frmSub2 *breakdown)
    {
        breakdown->MENU_V1();
        if (!QTest::qWaitFor([this] { return !bg.breakdownSheet(); }))
            Fail(QStringLiteral("the breakdown sheet stayed open"));
    }

    // One item picked from the master by its list positions (large, middle, small class) into
    // breakdown row `row`; `picture` keeps the picker showing the small classes with the item chosen.
    void pick(frmSub2 *breakdown, int row, int large, int middle, int small, const QString &quantity,
              const QString &picture = QString(), const QString &dir = QString())
    {
        bool picked = false;
        OnModal(QStringLiteral("frmBunrui"), [&, large, middle, small, quantity, picture, dir](QDialog *dlg) {
            auto *picker = static_cast<frmBunrui *>(dlg);
            picker->ChooseEntry(large);
            picker->ChooseEntry(middle);
            if (!picture.isEmpty()) {
                picker->list()->setCurrentItem(picker->list()->topLevelItem(small - 1));
                Save(dlg, dir, picture);
            }
            picker->ChooseEntry(small);
            auto *box = Child<QLineEdit>(dlg, "Suu_0");
            box->setFocus();
            QTest::keyClicks(box, quantity);
            QTest::mouseClick(Child<QPushButton>(dlg, "Com_Sai_Ok"), Qt::LeftButton);
            picked = true;
        });
        DoubleClickCell(breakdown->grid(), row, 1);
        if (!picked) Fail(QStringLiteral("the item picker did not open on row %1").arg(row));
    }
};

// Gives the delivered master's items cost prices, as a contractor enters them: about 72 % of the
// price, one item (list positions 4-1-3) bought dearer than it is sold, one (3-4-1) without a cost.
void GiveCosts(Store &store)
{
    const std::vector<MajorClass> majors = ReadMajorClasses(store);
    for (size_t i = 0; i < majors.size(); ++i) {
        const std::vector<MiddleClass> middles = ReadMiddleClasses(store, majors[i].DCODE);
        for (size_t j = 0; j < middles.size(); ++j) {
            const std::vector<MinorClass> items = ReadMinorClasses(store, majors[i].DCODE, middles[j].CCODE);
            for (size_t k = 0; k < items.size(); ++k) {
                MinorClass m = items[k];
                const int at = int((i + 1) * 100 + (j + 1) * 10 + k + 1);
                if (at == 341) continue;
                m.原価単価 = Currency::fromYen((m.単価.roundedYen() * (at == 413 ? 110 : 72) + 50) / 100);
                Sho_Toroku(store, m);
            }
        }
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvassa"));
    if (argc != 2) Fail(QStringLiteral("usage: corvassa_readme_pictures OUTPUT_DIR"));
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(out)) Fail(QStringLiteral("cannot make ") + out);
    QApplication::setWindowIcon(ProgramIcon());
    CorvassaApplication::setUpFontsAndTranslations();

    QTemporaryDir dataDir;
    Store store(dataDir.path());
    EstimateState state;
    ProgramSettings settings;
    SampleMessenger messenger;
    messenger.pdfPath = dataDir.filePath(QStringLiteral("sample.pdf"));
    store.OpenDatabases();
    ResetProgramState(store, state, settings);
    GiveCosts(store);
    // The view settings of a folder of their own: this machine's are neither read nor changed.
    QTemporaryDir viewConfig;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(viewConfig.path()));
    ModalWatchdog watchdog;

    EstimateSession session(store, state, settings, messenger);
    frmBG bg(session);
    bg.show();
    if (!QTest::qWaitForWindowExposed(&bg)) Fail(QStringLiteral("main window not shown"));
    Sample s{store, state, messenger, bg};
    // The pictures of the windows as the customer may see them, then with costs and margins.
    session.setMarginsShown(false);

    // What some of the delivered prices are made of, as a contractor fills it in.
    const struct { qint16 d, c, sc; const char *material; qint32 bukake; const char *trade; } compositions[] = {
        {1, 1, 2, "420", 20, "配管工"}, {2, 1, 1, "2200", 40, "配管工"}, {2, 2, 1, "3800", 60, "普通作業員"},
        {3, 3, 4, "1900", 30, "配管工"}, {4, 1, 1, "6500", 150, "普通作業員"}, {3, 1, 1, "180", 8, "配管工"}};
    for (const auto &c : compositions) {
        std::optional<MinorClass> item = ReadMinorClass(store, c.d, c.c, c.sc);
        if (!item) Fail(QStringLiteral("no item to compose"));
        item->構成 = true;
        Currency::tryParse(QString::fromLatin1(c.material), item->材料単価);
        item->歩掛 = c.bukake;
        item->職種 = QString::fromUtf8(c.trade);
        Sho_Toroku(store, *item);
    }

    s.newEstimate();
    s.setLine(1, 1, QStringLiteral("給水設備工事"));
    s.setLine(2, 1, QStringLiteral("排水設備工事"));
    s.setLine(3, 2, QStringLiteral("諸経費"), QStringLiteral("25000"));
    s.setLine(5, 3, QStringLiteral("※ 既設配管の撤去処分は別途"));

    // 給水管・継手 → 水道用ポリエチレン管 → φ20, and a few more from the delivered master.
    frmSub2 *water = s.openBreakdown(1);
    s.pick(water, 1, 1, 1, 2, QStringLiteral("18.5"), QStringLiteral("item-selection"), out);
    s.pick(water, 2, 2, 1, 1, QStringLiteral("1"));
    s.pick(water, 3, 2, 2, 1, QStringLiteral("1"));
    s.pick(water, 4, 2, 4, 1, QStringLiteral("1"));
    s.endBreakdown(water);

    frmSub2 *drain = s.openBreakdown(2);
    s.pick(drain, 1, 3, 3, 4, QStringLiteral("6"));
    s.pick(drain, 2, 4, 1, 1, QStringLiteral("3"));
    s.pick(drain, 3, 4, 1, 3, QStringLiteral("2"));
    s.pick(drain, 4, 3, 1, 1, QStringLiteral("8"));
    s.pick(drain, 5, 3, 4, 1, QStringLiteral("1"));
    Save(&bg, out, QStringLiteral("breakdown-sheet"));
    session.setMarginsShown(true);
    Save(&bg, out, QStringLiteral("breakdown-sheet-margins"));
    session.setMarginsShown(false);
    s.endBreakdown(drain);
    Save(&bg, out, QStringLiteral("estimate-sheet"));
    session.setMarginsShown(true);
    Save(&bg, out, QStringLiteral("estimate-sheet-margins"));
    session.setMarginsShown(false);

    session.setWorkKindCost(1, {2, 1, 0, 0, 0, 0});
    session.setWorkKindCost(2, {3, 1, 0, 0, 0, 0});
    {
        frmZairyo dlg(session, &bg);
        dlg.show();
        if (!QTest::qWaitForWindowExposed(&dlg)) Fail(QStringLiteral("statement window not shown"));
        Save(&dlg, out, QStringLiteral("cost-statement-window"));
        dlg.accept();
        MasterDocument master(session.store(), session.messenger());
        frmRoumu rates(session, master, &bg);
        rates.show();
        if (!QTest::qWaitForWindowExposed(&rates)) Fail(QStringLiteral("labour rates not shown"));
        Save(&rates, out, QStringLiteral("labour-rates"));
        rates.reject();
    }
    bg.MENU_F3();
    bg.MENU_F4();
    frmVyu *preview = bg.preview();
    if (!preview) Fail(QStringLiteral("no preview"));
    Save(&bg, out, QStringLiteral("preview"));
    preview->P_3();
    if (!QFile::exists(messenger.pdfPath)) Fail(QStringLiteral("no PDF written"));

    // The printed pages as they come out of the PDF export.
    const QString prefix = QDir(out).filePath(QStringLiteral("printed-page"));
    const int rc = QProcess::execute(QStringLiteral("pdftoppm"),
                                     {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                      QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("2"),
                                      messenger.pdfPath, prefix});
    if (rc != 0) Fail(QStringLiteral("pdftoppm failed"));
    for (const char *page : {"-1", "-2"}) std::printf("%s%s.png\n", qPrintable(prefix), page);
    // The statement of costs, the page after the breakdowns when the print goes that far.
    const QString statementPdf = dataDir.filePath(QStringLiteral("statement.pdf"));
    WriteEstimatePdf(store, state, settings, statementPdf, {}, PrintScope::CostStatement);
    const std::vector<qint16> printed = PrintedPages(state, PrintScope::CostStatement);
    const int pages = int(std::find(printed.begin(), printed.end(), CostStatementPage) - printed.begin()) + 1;
    const QString statementPng = QDir(out).filePath(QStringLiteral("cost-statement-page"));
    if (QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                       QStringLiteral("-f"), QString::number(pages), QStringLiteral("-singlefile"),
                                                       statementPdf, statementPng}) != 0)
        Fail(QStringLiteral("pdftoppm failed"));

    // A second estimate copied from the first for another customer, then the list of saved
    // estimates searched by that customer's name typed in hiragana.
    preview->Byu_2();
    OnModal(QStringLiteral("frmReprice"), [](QDialog *dlg) { Child<QPushButton>(dlg, "Com_Can")->click(); });
    // The outline opens on the copy: another customer and subject, and a number of its own.
    OnModal(QStringLiteral("frmKouji"), [](QDialog *dlg) {
        Child<QLineEdit>(dlg, "Text1")->setText(QStringLiteral("ミホン設備　様邸"));
        Child<QLineEdit>(dlg, "Text2")->setText(QStringLiteral("給湯器交換工事"));
        Child<QLineEdit>(dlg, "Text4")->setText(QStringLiteral("R8-018"));
        Child<QPushButton>(dlg, "Command1")->click();
    }, 2000);
    bg.MENU_F21();
    bg.MENU_F3();
    bg.MENU_cl();
    OnModal(QStringLiteral("frmSel"), [out](QDialog *dlg) {
        Child<QLineEdit>(dlg, "Txt_Find")->setText(QStringLiteral("みほん"));
        Save(dlg, out, QStringLiteral("saved-estimates"));
        Child<QPushButton>(dlg, "Com_Sel_Can")->click();
    });
    bg.MENU_F2();

    // The first estimate billed by progress: 30 % of every line, saved and issued, its page
    // printed to a PDF, and the list of invoices.
    {
        InvoiceSettings settings = ReadInvoiceSettings(store);
        settings.登録番号 = QStringLiteral("T7123456789012");
        settings.銀行名 = QStringLiteral("見本銀行");
        settings.支店名 = QStringLiteral("本店営業部");
        settings.口座番号 = QStringLiteral("1234567");
        settings.口座名義 = QStringLiteral("ｶ)ﾐﾎﾝｾﾂﾋﾞｺｳｷﾞｮｳ");
        SaveInvoiceSettings(store, settings);
        frmSeikyu invoice(store, messenger, NewInvoiceFromEstimate(store, 1, settings, QDate(2026, 5, 31)), &bg);
        invoice.show();
        if (!QTest::qWaitForWindowExposed(&invoice)) Fail(QStringLiteral("invoice not shown"));
        InvoiceRowGrid *grid = invoice.grid();
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (!grid->modeBox(r)) continue;
            grid->modeBox(r)->setCurrentIndex(int(BillingMode::Percent));
            grid->enter(r, QStringLiteral("30"));
        }
        if (!invoice.Com_Save()) Fail(QStringLiteral("invoice not saved"));
        Save(&invoice, out, QStringLiteral("invoice-window"));
        if (!invoice.Com_Issue()) Fail(QStringLiteral("invoice not issued"));
        const QString pdf = dataDir.filePath(QStringLiteral("invoice.pdf"));
        if (!ExportInvoicePdf(store, invoice.record(), DraftMark::Without, pdf, messenger)) Fail(QStringLiteral("no invoice PDF"));
        const QString printed = QDir(out).filePath(QStringLiteral("printed-invoice"));
        if (QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                           QStringLiteral("-singlefile"), pdf, printed}) != 0)
            Fail(QStringLiteral("pdftoppm failed"));
        std::printf("%s.png\n", qPrintable(printed));
        invoice.done(QDialog::Accepted);
        frmSeikyuList list(store, messenger, &bg);
        list.show();
        if (!QTest::qWaitForWindowExposed(&list)) Fail(QStringLiteral("invoice list not shown"));
        Save(&list, out, QStringLiteral("invoice-list"));
    }

    // 取引先 with an office's usual customers: main contractors closing on their own days, one part
    // paid by bill, a builder no longer dealt with.
    {
        CustomerDocument customers(store, messenger);
        auto add = [&](const char *name, const char *honorific, qint16 closing, qint16 months, qint16 day, qint16 bill, qint16 days,
                       qint16 arrive, const char *person, const char *phone, bool stopped) {
            Customer c;
            c.名称 = QString::fromUtf8(name);
            c.敬称 = QString::fromUtf8(honorific);
            c.締日 = closing;
            c.支払月 = months;
            c.支払日 = day;
            c.手形割合 = bill;
            c.手形サイト = days;
            c.必着日 = arrive;
            c.担当者 = QString::fromUtf8(person);
            c.電話 = QString::fromUtf8(phone);
            const qint32 code = customers.add(c);
            if (stopped) customers.setStopped(code, true);
        };
        add("株式会社　元請建設", "御中", 15, 1, 10, 50, 120, 20, "工藤", "083-222-1234", false);
        add("見本ハウス株式会社", "御中", Customer::LastDay, 1, Customer::LastDay, 0, 0, 5, "佐藤", "083-231-0000", false);
        add("有限会社　山口管工", "御中", 20, 2, 10, 0, 0, 0, "", "0832-55-1111", false);
        add("見本　太郎", "様", Customer::LastDay, 1, Customer::LastDay, 0, 0, 0, "", "090-0000-1234", false);
        add("旧見本工務店", "御中", 25, 1, 25, 30, 90, 0, "", "", true);
        frmTorihikisaki window(store, messenger, &bg);
        Child<QCheckBox>(&window, "chkTeishi")->setChecked(true);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) Fail(QStringLiteral("customers not shown"));
        Save(&window, out, QStringLiteral("customers"));
        window.reject();
    }

    // データベースの設定 as an office fills it in (from a settings folder of its own, so that this
    // machine's setting is neither shown nor changed).
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        frmDatabase dlg(store, messenger, &bg);
        Child<QRadioButton>(&dlg, "optServer")->setChecked(true);
        Child<QLineEdit>(&dlg, "txtHost")->setText(QStringLiteral("nas.local"));
        Child<QLineEdit>(&dlg, "txtDatabase")->setText(QStringLiteral("corvassa"));
        Child<QLineEdit>(&dlg, "txtUser")->setText(QStringLiteral("office"));
        dlg.show();
        if (!QTest::qWaitForWindowExposed(&dlg)) Fail(QStringLiteral("database settings not shown"));
        Save(&dlg, out, QStringLiteral("database-settings"));
        dlg.reject();
    }

    if (!messenger.shown.isEmpty()) Fail(QStringLiteral("the program said: ") + messenger.shown.join(u'\n'));
    if (!watchdog.closed.isEmpty()) Fail(QStringLiteral("left unanswered: ") + watchdog.closed.join(u','));
    return 0;
}
