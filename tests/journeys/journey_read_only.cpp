// The office's data on a folder that cannot be written (a write-protected stick, a share mounted
// read-only): the program starts read-only and says what it can and cannot do; the estimate made
// before is opened, looked at and written as a PDF; that it is not in 発行書類 is said once, and
// its record is kept in a folder the user chose, to be recorded later; saving says why it cannot.

#include "journey.h"
#include "core/store/tmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

class JourneyReadOnly : public QObject {
    Q_OBJECT
private slots:
    void startedReadOnlyOpenedPrintedAndTheRecordKept();
};

void JourneyReadOnly::startedReadOnlyOpenedPrintedAndTheRecordKept()
{
    if (TestDataDir::onServer()) QSKIP("a read-only data folder is one of files");
    ReadOnlyFolder folder;
    if (!folder.ok()) QSKIP(qPrintable(folder.whyNot()));
    {
        Journey day1(StartOn{folder.path()});
        QVERIFY(day1.started);
        day1.makeSmallEstimate();
        day1.press("MENU_F3");
        QVERIFY(day1.state().CurMSTID > 0);
        day1.press("MENU_F6");
    }
    QVERIFY(folder.makeReadOnly());

    Journey j(StartOn{folder.path()});
    QVERIFY(j.started);
    // One box at the start, saying what works and what does not.
    QCOMPARE(j.m.informations.size(), 1);
    const QString start = j.m.informations.takeFirst();
    qInfo("%s", qPrintable(start));
    for (const char *said : {"読み取り専用で開きます", "できること", "できないこと", "PDF出力", "発行書類には記録できません", "保存"})
        QVERIFY2(start.contains(QString::fromUtf8(said)), qPrintable(start));

    j.openFromList(QStringLiteral("見本"));
    QVERIFY(j.sheet());
    JourneyPreview *preview = j.openPreview();
    QVERIFY(preview);
    Journey::snapshot(&j.bg, QStringLiteral("read_only_preview"));

    // PDF出力 to the user's own folder: the PDF is written; the box says once that it is not in
    // 発行書類; フォルダに保存 keeps the PDF and its record where the user chose.
    const QString pdf = j.outFile(QStringLiteral("見積書_J0001.pdf"));
    const QString kept = j.outFile(QStringLiteral("発行書類に未記録"));
    j.m.fileNames << pdf;
    j.m.choiceAnswers << 1;
    j.m.folderNames << kept;
    j.press("P_3", preview);
    QCOMPARE(Journey::pdfPages(pdf), 2);
    QVERIFY(Journey::pdfText(pdf, 1).contains(QStringLiteral("28,380")));
    QCOMPARE(j.m.choices.size(), 1);
    QVERIFY2(j.m.choices[0].contains(QStringLiteral("見積書 J0001 のPDF出力は行いますが、発行書類には記録できません")),
             qPrintable(j.m.choices[0]));
    QVERIFY(j.m.informations.isEmpty());
    const QStringList files = QDir(kept).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    QFile keptPdf(QDir(kept).filePath(files.filter(QStringLiteral(".pdf")).value(0))), written(pdf);
    QVERIFY(keptPdf.open(QIODevice::ReadOnly) && written.open(QIODevice::ReadOnly));
    QCOMPARE(keptPdf.readAll(), written.readAll());
    QFile record(QDir(kept).filePath(files.filter(QStringLiteral("_記録.txt")).value(0)));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(record.readAll());
    for (const char *line : {"種類: 見積書", "番号: J0001", "取引先: 見本　太郎", "金額: 28,380 円", "方法: PDF"})
        QVERIFY2(text.contains(QString::fromUtf8(line)), qPrintable(text));

    // 印刷 of every page: printed, told once more, nothing kept when the user says so.
    j.m.answers << Messenger::Yes;
    j.m.choiceAnswers << 0;
    j.press("P_21", preview);
    QCOMPARE(preview->jobs.size(), 2);
    QCOMPARE(j.m.choices.size(), 2);
    QCOMPARE(QDir(kept).entryList(QDir::Files).size(), 2);

    // 上書保存 of a change says why it cannot be saved; the change stays on the screen.
    j.press("Byu_2", preview);
    QTRY_VERIFY(j.sheet()->parentWidget()->isVisible());
    j.setLine(4, 3, QStringLiteral("※ 夜間作業は別途"));
    j.press("MENU_F33");
    QCOMPARE(j.m.informations.size(), 1);
    QVERIFY2(j.m.informations[0].contains(QStringLiteral("上書保存に失敗しました")) && j.m.informations[0].contains(QStringLiteral("読み取り専用")),
             qPrintable(j.m.informations[0]));
    QCOMPARE(j.state().DataChanged, 1);

    // バックアップ作成 reads the data and writes where the user says.
    j.m.fileNames << j.outFile(QStringLiteral("持ち出しのバックアップ"));
    j.press("MENU_F7");
    QVERIFY(QFileInfo::exists(j.outFile(QStringLiteral("持ち出しのバックアップ.zip"))));
    QCOMPARE(j.m.informations.size(), 2);
    QVERIFY2(j.m.informations[1].contains(QStringLiteral("見積：1 件")), qPrintable(j.m.informations[1]));

    // 新規作成 at a customer's: typed and written as a PDF, though it cannot be saved.
    j.m.answers << Messenger::Yes;
    j.press("MENU_cl");
    QTRY_VERIFY(!j.sheet());
    j.newEstimate(Outline{QStringLiteral("見本　花子"), QStringLiteral("台所水栓取替工事"), QStringLiteral("見本市南町５－６"),
                          QStringLiteral("J0002"), QStringLiteral("御見積後３０日")});
    j.setLine(1, 2, QStringLiteral("水栓取替"), QStringLiteral("18000"));
    preview = j.openPreview();
    const QString quote = j.outFile(QStringLiteral("見積書_J0002.pdf"));
    j.m.fileNames << quote;
    j.m.choiceAnswers << 0;
    j.press("P_3", preview);
    QVERIFY(Journey::pdfText(quote, 1).contains(QStringLiteral("19,800")));
    QCOMPARE(j.m.choices.size(), 3);
    j.press("Byu_2", preview);
    j.press("MENU_F3");
    QCOMPARE(j.m.informations.size(), 3);
    QVERIFY2(j.m.informations[2].contains(QStringLiteral("見積の保存に失敗しました")) && j.m.informations[2].contains(QStringLiteral("読み取り専用")),
             qPrintable(j.m.informations[2]));

    // 終了: nothing to write and nothing more to say.
    j.m.answers << Messenger::Yes;
    QSignalSpy quit(&j.bg, &frmBG::quitRequested);
    j.press("MENU_F6");
    QCOMPARE(quit.size(), 1);
    QCOMPARE(j.m.informations.size(), 3);
}

CORVASSA_JOURNEY(JourneyReadOnly)
#include "journey_read_only.moc"
