// The archive of issued documents as an office keeps it: an estimate written out from the preview
// is archived as it left; ファイル → 発行書類 finds it, writes the records found for an inspector
// (書出し) and checks the chain (検証), whose 検証票 is saved to be kept apart. Someone then edits
// the archive outside the program, first rewriting a record with every later hash recomputed,
// then cutting the last record off: the chain alone still holds, and 検証 against the earlier
// 検証票, from its file and typed from paper, names each. 編集 → 諸設定 → 担当者名 names the
// person, who is on the next record.

#include "journey.h"
#include "support/archive_tampering.h"
#include "archive/frm_hakko.h"
#include "archive/issued_chain.h"
#include "archive/issued_slip.h"
#include "shell/frm_tantou.h"
#include "store/issued_documents.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeView>

class JourneyArchive : public QObject {
    Q_OBJECT
private slots:
    void issuedVerifiedTamperedAndFound();
};

namespace {
enum ListColumn { RecordColumn = 0, NumberColumn = 3, HowColumn = 6, PersonColumn = 10 };

void click(QWidget *window, const char *name) { QTest::mouseClick(Child<QPushButton>(window, name), Qt::LeftButton); }

// 検証 in the open 発行書類 window, with the answers already scripted; what it said, the box
// with the question about a new slip included.
QString verify(Journey &j, frmHakko *window)
{
    const auto choices = j.m.choices.size(), informations = j.m.informations.size();
    click(window, "Com_Verify");
    QStringList said = j.takeErrors();
    said << j.m.choices.mid(choices + 1) << j.m.informations.mid(informations);
    return said.join(u'\n');
}
}

void JourneyArchive::issuedVerifiedTamperedAndFound()
{
    Journey j;
    j.makeSmallEstimate();
    j.press("MENU_F3");
    JourneyPreview *preview = j.openPreview();
    QVERIFY(preview);
    // Three documents out: the PDF, the workbook, the PDF again.
    j.m.fileNames << j.outFile(QStringLiteral("見積書_J0001.pdf")) << j.outFile(QStringLiteral("見積書_J0001.xlsx"))
                  << j.outFile(QStringLiteral("見積書_J0001_再送.pdf"));
    j.press("P_3", preview);
    j.press("P_5", preview);
    j.press("P_3", preview);
    j.press("Byu_2", preview);
    QFile pdf(j.outFile(QStringLiteral("見積書_J0001.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdf.readAll();

    // 発行書類: found by the customer and kind, written out for an inspector, checked, and its
    // 検証票 saved to be kept apart.
    const QString zip = j.outFile(QStringLiteral("調査用.zip"));
    const QString slipFile = j.outFile(QStringLiteral("検証票_5月"));
    QString firstCheck;
    j.onModal<frmHakko>([&](frmHakko *w) {
        Journey::snapshot(w, QStringLiteral("archive_list"));
        QCOMPARE(w->list()->model()->rowCount(), 3);
        TypeText(Child<QLineEdit>(w, "Txt_Counterparty"), QStringLiteral("見本"));
        Child<QComboBox>(w, "Cmb_Kind")->setCurrentText(QStringLiteral("見積書"));
        click(w, "Com_Search");
        QCOMPARE(w->list()->model()->rowCount(), 3);
        QCOMPARE(w->shownText(0, NumberColumn), QStringLiteral("J0001"));
        j.m.choiceAnswers << 0;
        j.m.fileNames << zip;
        click(w, "Com_Export");
        j.m.choiceAnswers << 2 << 1;
        j.m.fileNames << slipFile;
        firstCheck = verify(j, w);
        click(w, "Com_Close");
    });
    j.press("MENU_F52");
    QVERIFY2(firstCheck.contains(QStringLiteral("3 件の記録は、すべて記録したときのまま")), qPrintable(firstCheck));
    QVERIFY2(firstCheck.contains(QStringLiteral("保存しました")), qPrintable(firstCheck));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    QVERIFY(unzip.waitForFinished(30000));
    const QStringList inZip = QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(inZip.size(), 4);
    QVERIFY(inZip.contains(QStringLiteral("索引.csv")));
    QVERIFY(inZip.contains(QStringLiteral("000001_見積書_J0001.pdf")));
    QCOMPARE(ReadIssuedDocument(j.d.store(), 1).内容, pdfBytes);
    const VerificationSlip slip = ReadVerificationSlip(slipFile + QStringLiteral(".txt"));
    QCOMPARE(slip.records, qint64(3));
    Journey::keepOutput(slipFile + QStringLiteral(".txt"), QStringLiteral("archive_slip.txt"));

    // (a) Record 1's amount rewritten and every later hash recomputed.
    RewriteWithRecomputedHashes(j.d, 1);
    // (b) then the last record cut off.
    const QString paperHash = slip.lastHash.left(SlipDigitsToType);
    QString alone, againstFile, afterCut, againstPaper;
    // A chain that holds is followed by the offer of a new 検証票 (作らない); a broken one is not.
    // On a server the rewritten record breaks it (below).
    const bool sealed = TestDataDir::onServer();
    j.onModal<frmHakko>([&](frmHakko *w) {
        j.m.choiceAnswers << 2;
        if (!sealed) j.m.choiceAnswers << 2;
        alone = verify(j, w);
        j.m.choiceAnswers << 0;
        j.m.openNames << slipFile + QStringLiteral(".txt");
        againstFile = verify(j, w);
        DropArchiveTriggers(j.d);
        TestDataDir::exec(j.d.store().EstimateDb(), QStringLiteral("DELETE FROM 発行書類 WHERE 記録ID = 3"));
        j.m.choiceAnswers << 2;
        if (!sealed) j.m.choiceAnswers << 2;
        afterCut = verify(j, w);
        // The slip on paper: its count and the digits in its box, as a person types them.
        j.m.choiceAnswers << 1;
        QStringList groups;
        for (int i = 0; i < paperHash.size(); i += 4) groups << paperHash.mid(i, 4);
        j.m.texts << QStringLiteral("３") << groups.join(u' ');
        againstPaper = verify(j, w);
        Journey::snapshot(w, QStringLiteral("archive_after_tampering"));
        click(w, "Com_Close");
    });
    j.press("MENU_F52");
    // Without the slip nothing shows; on a server, whose records are sealed with a key the
    // rewriter could not read, the rewritten record shows at once.
    for (const QString &check : {alone, afterCut}) {
        if (sealed)
            QVERIFY2(check.contains(QStringLiteral("記録 1")) && check.contains(QStringLiteral("サーバーの封印と合いません")), qPrintable(check));
        else
            QVERIFY2(check.contains(QStringLiteral("正しくつながっています")), qPrintable(check));
    }
    // Against it, each is named.
    QVERIFY2(againstFile.contains(QStringLiteral("以前の検証票と合いません")) && againstFile.contains(QStringLiteral("記録 3 のハッシュが")) &&
                 againstFile.contains(QStringLiteral("書き換えられ")),
             qPrintable(againstFile));
    QVERIFY2(againstPaper.contains(QStringLiteral("記録が 3 件ありました")) && againstPaper.contains(QStringLiteral("記録 3 から後が削除されています")),
             qPrintable(againstPaper));

    // 担当者名: the person this PC's records name from now on.
    j.onModal<frmTantou>([](frmTantou *dialog) {
        Journey::snapshot(dialog, QStringLiteral("archive_person"));
        dialog->nameBox()->clear();
        TypeText(dialog->nameBox(), QStringLiteral("山田　花子"));
        click(dialog, "cmdOK");
    });
    j.press("MENU_E24");
    preview = j.openPreview();
    j.m.fileNames << j.outFile(QStringLiteral("見積書_J0001_担当者.pdf"));
    j.press("P_3", preview);
    j.press("Byu_2", preview);
    j.onModal<frmHakko>([&](frmHakko *w) {
        int newest = -1;
        for (int i = 0; i < w->list()->model()->rowCount(); ++i)
            if (w->shownText(i, RecordColumn) == QStringLiteral("3")) newest = i;
        QVERIFY(newest >= 0);
        QCOMPARE(w->shownText(newest, HowColumn), QStringLiteral("PDF"));
        QCOMPARE(w->shownText(newest, PersonColumn), QStringLiteral("山田　花子"));
        TypeText(Child<QLineEdit>(w, "Txt_Person"), QStringLiteral("山田"));
        click(w, "Com_Search");
        QCOMPARE(w->list()->model()->rowCount(), 1);
        Journey::snapshot(w, QStringLiteral("archive_person_found"));
        click(w, "Com_Close");
    });
    j.press("MENU_F52");
}

CORVASSA_JOURNEY(JourneyArchive)
#include "journey_archive.moc"
