// The disk of the data full to the last byte: the program starts; the estimate made before is
// opened, looked at, written as a PDF to another disk and closed; 新規作成 and 保存 say in
// Japanese how much room a save needs, and once that room is made the estimate is saved.

#include "journey.h"
#include "core/store/tmpfs.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

class JourneyFullDisk : public QObject {
    Q_OBJECT
private slots:
    void openedPrintedClosedAndSavedOnceThereIsRoom();
};

namespace {
// No engine's or system's English in what the user is told (names of things aside).
QStringList englishIn(const QStringList &texts)
{
    static const QRegularExpression path(QStringLiteral("[^\\s（）「」]*/[^\\s（）「」]*"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    QStringList found;
    for (QString t : texts) {
        t.remove(path);
        for (const char *name : {"Corvassa", "PDF", "Excel", "J0001", "J0002"}) t.remove(QLatin1String(name));
        for (auto it = word.globalMatch(t); it.hasNext();) found << it.next().captured(0);
    }
    return found;
}
}

void JourneyFullDisk::openedPrintedClosedAndSavedOnceThereIsRoom()
{
    if (TestDataDir::onServer()) QSKIP("the disk of the data is the server's");
    Tmpfs fs(8 << 20);
    REQUIRE_TMPFS(fs);
    {
        Journey day1(StartOn{fs.path()});
        QVERIFY(day1.started);
        day1.makeSmallEstimate();
        day1.press("MENU_F3");
        day1.press("MENU_F6");
    }
    fillUp(fs.path());

    Journey j(StartOn{fs.path()});
    QVERIFY(j.started);
    j.openFromList(QStringLiteral("見本"));
    QVERIFY(j.sheet());
    QCOMPARE(Child<QLabel>(j.sheet(), "Lbl_TTL_0")->text(), QStringLiteral("28,380円"));
    frmSub2 *breakdown = j.openBreakdown(1);
    QVERIFY(breakdown);
    j.endBreakdown(breakdown);

    // PDF出力 to another disk: written; the record that cannot be made is kept beside it.
    JourneyPreview *preview = j.openPreview();
    const QString pdf = j.outFile(QStringLiteral("見積書_J0001.pdf"));
    j.m.fileNames << pdf;
    j.m.choiceAnswers << 1;
    j.m.folderNames << j.outFile(QStringLiteral("記録用"));
    j.press("P_3", preview);
    QCOMPARE(Journey::pdfPages(pdf), 2);
    QCOMPARE(j.m.choices.size(), 1);
    QVERIFY2(j.m.choices[0].contains(QStringLiteral("発行書類には記録できません")) && j.m.choices[0].contains(QStringLiteral("ディスクの空きが足りません")),
             qPrintable(j.m.choices[0]));
    QCOMPARE(QDir(j.outFile(QStringLiteral("記録用"))).entryList(QDir::Files).size(), 2);
    j.press("Byu_2", preview);
    j.press("MENU_cl");
    QTRY_VERIFY(!j.sheet());

    // 新規作成: said at once that it cannot be saved, and how much room a save needs.
    const int before = int(j.m.informations.size());
    j.newEstimate(Outline{QStringLiteral("見本　花子"), QStringLiteral("台所水栓取替工事"), QStringLiteral("見本市南町５－６"),
                          QStringLiteral("J0002"), QStringLiteral("御見積後３０日")});
    QCOMPARE(j.m.informations.size(), before + 1);
    QVERIFY2(j.m.informations.last().contains(QStringLiteral("少なくとも約")) && j.m.informations.last().contains(QStringLiteral("保存できません")),
             qPrintable(j.m.informations.last()));
    j.setLine(1, 2, QStringLiteral("水栓取替"), QStringLiteral("18000"));
    j.press("MENU_F3");
    QCOMPARE(j.m.informations.size(), before + 2);
    const QString refused = j.m.informations.last();
    QVERIFY2(refused.contains(QStringLiteral("見積の保存に失敗しました")) && refused.contains(QStringLiteral("少なくとも約")), qPrintable(refused));
    QCOMPARE(j.state().DataChanged, 1);
    QVERIFY(j.canPress("MENU_F3"));
    QVERIFY2(englishIn(j.m.informations + j.m.choices).isEmpty(), qPrintable(englishIn(j.m.informations + j.m.choices).join(u',')));

    // Room made: the same 保存 goes through.
    QVERIFY(QFile::remove(QDir(fs.path()).filePath(QStringLiteral("filler"))));
    j.press("MENU_F3");
    QCOMPARE(j.state().CurMSTID, 2);
    QCOMPARE(j.state().DataChanged, 0);
    QCOMPARE(j.m.informations.size(), before + 2);
}

CORVASSA_JOURNEY(JourneyFullDisk)
#include "journey_full_disk.moc"
