// An office moving its files to its database server: データベースの設定 on the PC with the files,
// the server's fields filled in, 接続テスト, SQLiteから移行 and OK; the next start of the program
// works on the server, where the estimate saved on the files opens as it was. Against the tests'
// own PostgreSQL server.

#include "journey.h"
#include "estimate/frm_sel.h"
#include "master/frm_roumu.h"
#include "master/frm_sub3.h"
#include "master/labour_rates.h"
#include "print/frm_shogen.h"
#include "store/print_settings.h"
#include "shell/application.h"
#include "shell/frm_database.h"
#include "store/database.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

class JourneyMoveToServer : public QObject {
    Q_OBJECT
private slots:
    void filesMovedAndTheNextStartOnTheServer();
};

namespace {
// An empty database of the tests' server, dropped when the journey is done.
struct EmptyServerDatabase {
    ServerSetting setting = TestDataDir::createServerDatabase();
    ~EmptyServerDatabase() { TestDataDir::dropServerDatabase(setting); }
};
}

void JourneyMoveToServer::filesMovedAndTheNextStartOnTheServer()
{
    if (!TestDataDir::onServer()) QSKIP("needs the tests' server (CORVASSA_TEST_SERVER)");
    EmptyServerDatabase server;
    const ServerSetting &s = server.setting;
    Journey j(TestDataDir::Place::Files);
    j.makeSmallEstimate();
    j.press("MENU_F3");
    j.press("MENU_cl");

    QString tested, moved;
    j.m.answers << Messenger::Yes;  // the files' master and estimates go to the server
    j.onModal<frmDatabase>([&](frmDatabase *dlg) {
        auto *onServer = Child<QRadioButton>(dlg, "optServer");
        QTest::mouseClick(onServer, Qt::LeftButton, {}, QPoint(8, onServer->height() / 2));
        QVERIFY(onServer->isChecked());
        Journey::retype(Child<QLineEdit>(dlg, "txtHost"), s.host);
        auto *port = Child<QSpinBox>(dlg, "txtPort");
        port->setFocus();
        port->selectAll();
        QTest::keyClicks(port, QString::number(s.port));
        Journey::retype(Child<QLineEdit>(dlg, "txtDatabase"), s.database);
        Journey::retype(Child<QLineEdit>(dlg, "txtUser"), s.user);
        auto *ssl = Child<QComboBox>(dlg, "cboSslMode");
        ssl->setCurrentIndex(ssl->findData(s.sslmode));
        QTest::mouseClick(Child<QPushButton>(dlg, "cmdTest"), Qt::LeftButton);
        tested = Child<QLabel>(dlg, "lblResult")->text();
        QTest::mouseClick(Child<QPushButton>(dlg, "cmdMigrate"), Qt::LeftButton);
        moved = Child<QLabel>(dlg, "lblResult")->text();
        Journey::snapshot(dlg, QStringLiteral("move_to_server"));
        QTest::mouseClick(Child<QPushButton>(dlg, "cmdOK"), Qt::LeftButton);
    });
    j.press("MENU_E23");
    QVERIFY2(tested.contains(QStringLiteral("につながりました")), qPrintable(tested));
    QVERIFY2(moved.startsWith(QStringLiteral("移行しました。")) && moved.contains(QStringLiteral("見積：マスタ\u00A01件")), qPrintable(moved));
    QVERIFY2(j.m.questions.value(0).contains(s.display()), qPrintable(j.m.questions.value(0)));
    QCOMPARE(j.m.informations.size(), 1);
    QVERIFY2(j.m.informations[0].contains(QStringLiteral("次にプログラムを起動したときから")), qPrintable(j.m.informations[0]));
    QCOMPARE(ConfiguredServer(), std::optional<ServerSetting>(s));

    // The next start works on the server: its backups are the server's, and the estimate made
    // on the files is there.
    CorvassaApplication next(j.d.path());
    QCOMPARE(next.start(), 0);
    frmBG *main = next.mainWindow();
    QVERIFY(main && main->isVisible());
    QCOMPARE(next.store()->engine(), Engine::PostgreSQL);
    QVERIFY(!j.canPress("MENU_F7", main));
    j.onModal<frmSel>([](frmSel *list) {
        QCOMPARE(list->list()->model()->rowCount(), 1);
        QTest::mouseClick(Child<QPushButton>(list, "Com_Sel"), Qt::LeftButton);
    });
    j.press("MENU_F2", main);
    QVERIFY(main->estimateSheet());
    QCOMPARE(Child<QLabel>(main->estimateSheet(), "Lbl_oder_4")->text(), QStringLiteral("J0001"));
    QCOMPARE(Child<QLabel>(main->estimateSheet(), "Lbl_TTL_0")->text(), QStringLiteral("28,380円"));
    Journey::snapshot(main, QStringLiteral("move_next_start"));

    // Another PC of the office saves 会社名の設定 meanwhile: this one's dialog opens on the name
    // stored now, and the sheet shows it.
    QTemporaryDir otherDir;
    Store other(otherDir.path(), QStringLiteral("-other"), s);
    other.OpenDatabases();
    {
        ProgramSettings there;
        LoadPrintSettings(other, there);
        there.PrintSettings[2].文字 = QStringLiteral("株式会社　隣の席");
        SavePrintSettings(other, there);
    }
    j.onModal<frmShogen>([](frmShogen *dlg) {
        QCOMPARE(Child<QLineEdit>(dlg, "Text1_2")->text(), QStringLiteral("株式会社　隣の席"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Com_Can"), Qt::LeftButton);
    });
    j.press("MENU_E21", main);
    QCOMPARE(Child<QLabel>(main->estimateSheet(), "Lbl_COL_2")->text(), QStringLiteral("株式会社　隣の席"));

    // And 労務単価・材料費等の設定 while this one has it open: OK writes nothing and offers to read
    // the tables again; read again, the next OK stores this PC's change on top of the other's.
    j.press("MENU_E3", main);
    frmSub3 *editor = main->materialEditor();
    QVERIFY(editor && editor->isVisible());
    QString asked;
    j.onModal<frmRoumu>([&](frmRoumu *dlg) {
        const CostTables read = ReadCostTables(other);
        CostTables raised = read;
        raised.policy.standardShare = 90;
        SaveCostTables(other, read, raised);
        Journey::retype(Child<QLineEdit>(dlg, "TXT_Anzen"), QStringLiteral("2"));
        // This start's own messenger asks with a real box: はい.
        j.onModal<QMessageBox>([&](QMessageBox *box) {
            asked = box->text();
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::YesRole) b->click();
        });
        QTest::mouseClick(Child<QPushButton>(dlg, "cmdOK"), Qt::LeftButton);
        QVERIFY(dlg->isVisible());
        QCOMPARE(Child<QLineEdit>(dlg, "TXT_Kijun")->text(), QStringLiteral("90"));
        Journey::retype(Child<QLineEdit>(dlg, "TXT_Anzen"), QStringLiteral("2"));
        Journey::snapshot(dlg, QStringLiteral("move_labour_rates_read_again"));
        QTest::mouseClick(Child<QPushButton>(dlg, "cmdOK"), Qt::LeftButton);
    });
    j.press("SUB_5", editor);
    QVERIFY2(asked.contains(QStringLiteral("ほかのパソコンで変更されています")) && asked.contains(QStringLiteral("読み直しますか")),
             qPrintable(asked));
    const CostTables stored = ReadCostTables(other);
    QCOMPARE(stored.policy.standardShare, 90);
    QVERIFY(stored.ratesAt(QDate::currentDate()));
    QCOMPARE(stored.ratesAt(QDate::currentDate())->safetyRate, 2000);  // 2 %, in thousandths of a percent
    j.press("SUB_2", editor);
    QTRY_VERIFY(!main->materialEditor());
    // The open estimate's statement of costs followed the new safety rate: closing it asks first,
    // はい.
    QString closing;
    j.onModal<QMessageBox>([&](QMessageBox *box) {
        closing = box->text();
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::YesRole) b->click();
    });
    j.press("MENU_cl", main);
    QVERIFY2(closing.contains(QStringLiteral("データが変更されています")), qPrintable(closing));
    QVERIFY(!main->estimateSheet());
}

CORVASSA_JOURNEY(JourneyMoveToServer)
#include "journey_move_to_server.moc"
