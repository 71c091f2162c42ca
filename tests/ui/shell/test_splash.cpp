// The splash window while start-up works: it is drawn again between the steps and says which
// file it works on; what start-up had to skip is told once; a file it cannot use ends the start
// with a message naming it.
#include "estimate/estimate_session.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/frm_splash.h"
#include "store/database.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// Records the text a label shows each time it is painted.
class PaintLog : public QObject {
public:
    explicit PaintLog(QLabel *label) : mLabel(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == mLabel && e->type() == QEvent::Paint && (texts.isEmpty() || texts.last() != mLabel->text()))
            texts << mLabel->text();
        return false;
    }

private:
    QLabel *mLabel;
};

// A data directory whose estimate file has pages to reclaim.
void withFreePages(const QString &dir)
{
    Store s(dir, QStringLiteral("-free"));
    s.OpenDatabases();
    QSqlQuery q(s.EstimateDb());
    s.EstimateDb().transaction();
    q.prepare(QStringLiteral("INSERT INTO マスタ (MSTID, 件名) VALUES (?, ?)"));
    for (int i = 1; i <= 500; ++i) {
        q.addBindValue(i);
        q.addBindValue(QString(300, QChar(u'見')));
        q.exec();
    }
    s.EstimateDb().commit();
    q.exec(QStringLiteral("DELETE FROM マスタ WHERE MSTID > 1"));
}
}

class TestSplash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void drawnAgainAtEveryStepNamingTheFile()
    {
        QTemporaryDir dir;
        withFreePages(dir.path());
        Store store(dir.path(), QStringLiteral("-steps"));
        EstimateState state;
        ProgramSettings settings;
        ScriptedMessenger m;
        EstimateSession session(store, state, settings, m);
        frmSplash splash(session);
        PaintLog log(splash.findChild<QLabel *>(QStringLiteral("lblStatus")));
        QCOMPARE(splash.exec(), int(QDialog::Accepted));
        QVERIFY(m.informations.isEmpty());
        const QString master = QStringLiteral("単価マスタ.dat"), estimate = QStringLiteral("見積情報.dat");
        QStringList steps;
        for (const StartupStep s : {StartupStep::Create, StartupStep::Check, StartupStep::Compact, StartupStep::Open})
            for (const QString &f : {master, estimate}) steps << StartupStepText(s, f);
        // Every step was on the screen, in order (the copy of a large file may add more paints).
        qsizetype at = 0;
        for (const QString &step : steps) {
            at = log.texts.indexOf(step, at);
            QVERIFY2(at >= 0, qPrintable(step + QStringLiteral(" not drawn; drawn: ") + log.texts.join(u'|')));
        }
        QCOMPARE(StartupStepText(StartupStep::Compact, estimate), QStringLiteral("見積情報.dat を最適化しています…"));

        // A picture of the splash at its longest step, to look at.
        splash.findChild<QLabel *>(QStringLiteral("lblStatus"))->setText(StartupStepText(StartupStep::Compact, estimate));
        splash.show();
        SnapshotIfAsked(&splash, QStringLiteral("frmSplash_compacting"));
        splash.hide();
    }

    // A read-only estimate file: the start goes on, and the user is told once.
    void skippedHousekeepingIsToldOnce()
    {
        QTemporaryDir dir;
        withFreePages(dir.path());
        QVERIFY(::chmod(QFile::encodeName(DataPathsFor(dir.path()).estimate).constData(), 0444) == 0);
        Store store(dir.path(), QStringLiteral("-notice"));
        EstimateState state;
        ProgramSettings settings;
        ScriptedMessenger m;
        EstimateSession session(store, state, settings, m);
        frmSplash splash(session);
        QCOMPARE(splash.exec(), int(QDialog::Accepted));
        QVERIFY(splash.succeeded());
        QCOMPARE(m.informations.size(), 1);
        QVERIFY2(m.informations[0].contains(QStringLiteral("見積情報.dat は読み取り専用です")), qPrintable(m.informations[0]));
        QVERIFY2(!m.informations[0].contains(QStringLiteral("終了")), qPrintable(m.informations[0]));
        QCOMPARE(settings.TaxRate, qint16(10));
    }

    // A link into a drive that is not there ends the start, naming where the link points.
    void unreachableLinkEndsTheStartNamingTheTarget()
    {
        QTemporaryDir dir, gone;
        const QString target = gone.path() + QStringLiteral("/usb/見積情報.dat");
        QVERIFY(QFile::link(target, DataPathsFor(dir.path()).estimate));
        Store store(dir.path(), QStringLiteral("-gone"));
        EstimateState state;
        ProgramSettings settings;
        ScriptedMessenger m;
        EstimateSession session(store, state, settings, m);
        frmSplash splash(session);
        QCOMPARE(splash.exec(), int(QDialog::Rejected));
        QVERIFY(!splash.succeeded());
        QCOMPARE(m.informations.size(), 1);
        QVERIFY2(m.informations[0].contains(target) && m.informations[0].contains(QStringLiteral("プログラムを終了します")),
                 qPrintable(m.informations[0]));
    }
};

QTEST_MAIN(TestSplash)
#include "test_splash.moc"
