// Every menu item of every window with a menu is pressed by some journey where it does its work:
// the journeys' programs leave what they covered (journey.h, MenuCoverage), and this names each
// item that none of them covered.

#include "journey.h"
#include "estimate/frm_sub2.h"
#include "master/frm_sub3.h"
#include "support/line_typing.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMap>

namespace {

// Items whose journeys are being written on other branches; emptied as those journeys land.
const QStringList AwaitedItems = {
};

// Every item of the windows that have menus, by key, with its caption.
QMap<QString, QString> ItemsOfEveryWindow()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    QMap<QString, QString> items;
    auto take = [&items](QWidget *window) {
        for (const QAction *a : MenuActionsOf(window)) items.insert(MenuItemKey(a), a->text());
    };
    frmBG main(s);
    take(&main);
    s.prepareNew();
    if (!s.startNew(s.state().HeaderRecord)) qFatal("no estimate to show the windows on");
    typeLine(s, 1, 1, QStringLiteral("給水設備工事"), "0");
    s.beginBreakdown(1);
    frmSub2 breakdown(s);
    take(&breakdown);
    frmSub3 editor(s);
    take(&editor);
    frmVyu preview(s);
    take(&preview);
    return items;
}

}  // namespace

class JourneyMenuCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void everyMenuItemIsPressedByAJourney()
    {
        const QString dir = qEnvironmentVariable("CORVASSA_JOURNEY_COVERAGE");
        QVERIFY2(!dir.isEmpty(), "CORVASSA_JOURNEY_COVERAGE names no folder");
        QMap<QString, QString> items = ItemsOfEveryWindow();
        QSet<QString> covered;
        QStringList missing;
        for (const QString &program : QStringLiteral(CORVASSA_JOURNEY_PROGRAMS).split(u',', Qt::SkipEmptyParts)) {
            QFile f(QDir(dir).filePath(program + QStringLiteral(".covered")));
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
                missing << program;
                continue;
            }
            for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
                const QString key = line.section(u' ', 1);
                if (line.startsWith(QLatin1String("covered "))) covered.insert(key);
                else if (!items.contains(key)) items.insert(key, QString());  // a window only a journey opens
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no coverage left by: ") + missing.join(QStringLiteral(", "))));

        QStringList uncovered, awaitedCovered;
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            const bool awaited = AwaitedItems.contains(it.key());
            if (awaited && covered.contains(it.key())) awaitedCovered << it.key();
            if (!awaited && !covered.contains(it.key())) uncovered << QStringLiteral("%1 「%2」").arg(it.key(), it.value());
        }
        QVERIFY2(uncovered.isEmpty(), qPrintable(QStringLiteral("menu items no journey pressed to do their work: ") +
                                                  uncovered.join(QStringLiteral(", "))));
        QVERIFY2(awaitedCovered.isEmpty(), qPrintable(QStringLiteral("covered now, take them off the awaited items: ") +
                                                       awaitedCovered.join(QStringLiteral(", "))));
        for (const QString &key : AwaitedItems)
            QVERIFY2(items.contains(key), qPrintable(QStringLiteral("the awaited item %1 is no menu item").arg(key)));
    }
};

QTEST_MAIN(JourneyMenuCheck)
#include "journey_menu_check.moc"
