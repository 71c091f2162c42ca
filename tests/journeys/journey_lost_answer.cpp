// A save on the office's server whose answer is lost on the way back (the PC's Wi-Fi gone just
// after the save left): from ファイル → 上書保存 and 保存, through the window that says what is
// waited for, to the message a person reads. The save is found saved and said so; nothing is
// saved twice, and the next save goes on as usual.

#include "journey.h"
#include "delay_proxy.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

class JourneyLostAnswer : public QObject {
    Q_OBJECT
private slots:
    void aSaveWhoseAnswerIsLostIsToldSaved();
};

namespace {
// The answer limit of the journey's PC: a lost answer is asked about after two seconds, rather
// than the office's fifteen.
constexpr int AnswerLimit = 2;

qint64 estimates(Journey &j)
{
    return TestDataDir::scalar(j.d.store().EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")).toLongLong();
}
}

void JourneyLostAnswer::aSaveWhoseAnswerIsLostIsToldSaved()
{
    if (!TestDataDir::onServer()) QSKIP("a save's answer is lost on the way from a server only");
    DelayProxy relay("127.0.0.1", TestDataDir::testServer()->port);
    Journey j([&relay](ServerSetting s) {
        s.host = QStringLiteral("127.0.0.1");
        s.port = relay.port();
        s.sslmode = QStringLiteral("disable");  // the relay reads the program's messages to cut at one
        s.limits.answer = AnswerLimit;
        return s;
    });
    j.makeSmallEstimate();
    j.press("MENU_F3");
    QCOMPARE(estimates(j), 1);
    QVERIFY(j.m.informations.isEmpty());

    // The expense changed, and 上書保存 as the link goes: the save arrives, its answer never comes.
    j.setLine(2, 2, QStringLiteral("諸経費"), QStringLiteral("6000"));
    relay.cutAt("COMMIT", DelayProxy::Cut::AfterMessage);
    // What the wait window says, as it changes.
    QStringList said;
    QString title;
    j.onModal<QProgressDialog>([&said, &title](QProgressDialog *w) {
        // After a second the wait is shown, with 中止; the journey waits on, as a person would.
        title = w->windowTitle();
        QCOMPARE(Child<QPushButton>(w, "cmdStop")->text(), QStringLiteral("中止"));
        auto *read = new QTimer(w);
        QObject::connect(read, &QTimer::timeout, w, [w, &said] {
            const QString text = w->labelText();
            if (said.isEmpty() || said.last().section(u'（', 0, 0) != text.section(u'（', 0, 0)) {
                said << text;
                Journey::snapshot(w, QStringLiteral("lost_answer_waiting_%1").arg(said.size()));
            }
        });
        read->start(10);
    });
    j.press("MENU_F33");
    QCOMPARE(relay.cuts(), 1);
    QCOMPARE(title, QStringLiteral("見積の上書保存"));
    // The wait for the answer (past the answer limit the PC asks on a new line, at once here).
    QVERIFY(!said.isEmpty());
    QVERIFY2(said[0].startsWith(QStringLiteral("データベースサーバーの応答を待っています（")), qPrintable(said[0]));
    QCOMPARE(j.m.informations.size(), 1);
    QVERIFY2(j.m.informations[0].contains(QStringLiteral("つなぎ直して確かめたところ、保存されました")), qPrintable(j.m.informations[0]));
    QCOMPARE(j.state().DataChanged, 0);
    QCOMPARE(estimates(j), 1);

    // The next change is overwritten without a word: not taken for another PC's save.
    relay.cutAt("never sent", DelayProxy::Cut::AfterMessage);
    j.m.clear();
    j.setLine(2, 2, QStringLiteral("諸経費"), QStringLiteral("7000"));
    j.press("MENU_F33");
    QVERIFY2(j.m.informations.isEmpty(), qPrintable(j.m.informations.join(u'|')));
    QVERIFY(j.m.questions.isEmpty());

    // A new estimate saved with 保存 as the link goes again: one estimate more, not two.
    j.press("MENU_cl");
    QTRY_VERIFY(!j.sheet());
    Outline other;
    other.customer = QStringLiteral("見本　花子");
    other.number = QStringLiteral("J0002");
    j.makeSmallEstimate(other);
    relay.cutAt("COMMIT", DelayProxy::Cut::AfterMessage);
    j.onModal<QProgressDialog>([](QProgressDialog *w) { QTRY_VERIFY(w->labelText().contains(QStringLiteral("秒"))); });
    j.press("MENU_F3");
    QCOMPARE(j.m.informations.size(), 1);
    QVERIFY2(j.m.informations[0].contains(QStringLiteral("保存されました")), qPrintable(j.m.informations[0]));
    QCOMPARE(j.state().DataChanged, 0);
    QVERIFY(j.canPress("MENU_F33"));
    QCOMPARE(estimates(j), 2);

    // Both are in the list, as saved.
    j.press("MENU_cl");
    QTRY_VERIFY(!j.sheet());
    j.openFromList(QStringLiteral("太郎"));
    QVERIFY(j.sheet());
    QCOMPARE(j.sheet()->grid()->item(2, 5)->text(), QStringLiteral("7,000"));
    j.press("MENU_cl");
    QTRY_VERIFY(!j.sheet());
    j.openFromList(QStringLiteral("花子"));
    QVERIFY(j.sheet());
}

CORVASSA_JOURNEY(JourneyLostAnswer)
#include "journey_lost_answer.moc"
