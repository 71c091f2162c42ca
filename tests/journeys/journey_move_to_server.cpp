// An office moving its files to its database server: データベースの設定 on the PC with the files,
// the server's fields filled in, 接続テスト, SQLiteから移行 and OK; the next start of the program
// works on the server, where the estimate saved on the files opens as it was. Against the tests'
// own PostgreSQL server.

#include "journey.h"
#include "estimate/frm_sel.h"
#include "shell/application.h"
#include "shell/frm_database.h"
#include "store/database.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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
    j.press("MENU_cl", main);
}

CORVASSA_JOURNEY(JourneyMoveToServer)
#include "journey_move_to_server.moc"
