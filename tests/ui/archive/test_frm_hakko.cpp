// The 発行書類 window and the preview's メールで送る, driven as a user does: the search fields
// narrow the list, 開く hands over the file as archived, 取消 and 検証 answer through the
// messenger, 書出し writes a .zip; 検証 saves and prints a 検証票 and, given one back from its
// file or typed from paper, names what was done to the archive since; the list shows and finds
// the person; the preview's outputs each leave one record; 担当者名 keeps this PC's person.

#include "archive/frm_hakko.h"
#include "archive/issued_archive.h"
#include "archive/issued_chain.h"
#include "archive/issued_person.h"
#include "archive/issued_slip.h"
#include "print/recording_target.h"
#include "print/frm_vyu.h"
#include "print/draw_target.h"
#include "print/page_layout.h"
#include "sample_estimate.h"
#include "shell/frm_bg.h"
#include "shell/frm_tantou.h"
#include "store/backup.h"
#include "store/issued_documents.h"
#include "store/restore.h"
#include "support/scripted_messenger.h"
#include "support/archive_tampering.h"
#include "support/test_data_dir.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {
// A printer that keeps what it was given.
class RecordingSink : public PageSink {
public:
    RecordingSink(RecordingTarget &page, int &documents) : mPage(page), mDocuments(documents) {}
    DrawTarget &beginDocument(const QString &) override { return mPage; }
    void endDocument() override { ++mDocuments; }
    void abortDocument() override {}

private:
    RecordingTarget &mPage;
    int &mDocuments;
};

class Window : public frmHakko {
public:
    using frmHakko::frmHakko;
    QStringList opened;
    RecordingTarget printed;
    int documents = 0;

protected:
    void openFile(const QString &path) override { opened << path; }
    std::unique_ptr<PageSink> makePageSink() override { return std::make_unique<RecordingSink>(printed, documents); }
    // The person at the printer dialog chooses A4 portrait and presses 印刷.
    bool execPrinterSetup(QPrinter &printer) override
    {
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        return true;
    }
};

QString drawnText(const RecordingTarget &page)
{
    QStringList texts;
    for (const RecordingTarget::Text &t : page.texts) texts << t.text;
    return texts.join(u'\n');
}

// A printer whose queue refuses every job.
class RefusingSink : public PageSink {
public:
    DrawTarget &beginDocument(const QString &) override { throw PrintError(QStringLiteral("印刷"), QStringLiteral("受け付けていません")); }
    void endDocument() override {}
    void abortDocument() override {}
};

class Preview : public frmVyu {
public:
    Preview(TestDataDir &d, Messenger &m) : frmVyu(d.session(m)) {}
    QStringList folders;

protected:
    void openFolder(const QString &folder) override { folders << folder; }
    std::unique_ptr<PageSink> makePageSink() override { return std::make_unique<RefusingSink>(); }
    QString printServiceProblem() const override { return {}; }
};

void archive(Store &store, const QString &kind, const QString &number, const QString &date, const QString &who, qint64 yen)
{
    IssuedDocument d;
    d.種類 = kind;
    d.番号 = number;
    d.取引日 = date;
    d.取引先 = who;
    d.金額 = Currency::fromYen(yen);
    ArchiveIssued(store, d, IssuedHow::Pdf, QStringLiteral("/home/a/x.pdf"), "%PDF-" + number.toUtf8(), QStringLiteral(".pdf"));
}

void click(QWidget *w, const char *name)
{
    auto *b = w->findChild<QPushButton *>(QLatin1String(name));
    QVERIFY2(b, name);
    b->click();
}

void fakeMailProgram(QTemporaryDir &bin, int exitCode)
{
    QFile script(bin.filePath(QStringLiteral("xdg-email")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(exitCode).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

class TestFrmHakko : public QObject {
    Q_OBJECT
    QTemporaryDir mConfig;

private slots:
    void initTestCase()
    {
        InstallFontSubstitutions();
        // This PC's person: the tests' own setting, never the user's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mConfig.path()));
    }
    void init() { SetPersonNameSetting(QString()); }

    void searchOpenWithdrawVerifyExport()
    {
        TestDataDir d;
        ScriptedMessenger m;
        archive(d.store(), IssuedKind::Estimate, QStringLiteral("A-1"), QStringLiteral("2026-04-01"), QStringLiteral("やまだ　太郎"), 110000);
        archive(d.store(), IssuedKind::Invoice, QStringLiteral("2026-0001"), QStringLiteral("2026-04-30"), QStringLiteral("ﾔﾏﾀﾞ工務店"), 550000);
        archive(d.store(), IssuedKind::Estimate, QStringLiteral("A-2"), QStringLiteral("2026-05-10"), QStringLiteral("佐藤　花子"), 33000);
        Window w(d.store(), m);
        w.show();
        QCOMPARE(w.list()->model()->rowCount(), 3);
        // Every control named, every box with its caption.
        for (const char *name : {"Chk_Period", "Dat_From", "Dat_To", "Txt_MinAmount", "Txt_MaxAmount", "Txt_Counterparty",
                                 "Cmb_Kind", "Txt_Number", "Txt_Person", "Com_Search", "ListView1", "Com_Open", "Com_Withdraw", "Com_Export",
                                 "Com_Verify", "Com_Close"})
            QVERIFY2(w.findChild<QWidget *>(QLatin1String(name)), name);

        w.findChild<QLineEdit *>(QStringLiteral("Txt_Counterparty"))->setText(QStringLiteral("ヤマダ"));
        click(&w, "Com_Search");
        QCOMPARE(w.list()->model()->rowCount(), 2);
        w.findChild<QLineEdit *>(QStringLiteral("Txt_MinAmount"))->setText(QStringLiteral("550,000"));
        w.findChild<QLineEdit *>(QStringLiteral("Txt_MaxAmount"))->setText(QStringLiteral("５５００００"));
        click(&w, "Com_Search");
        QCOMPARE(w.list()->model()->rowCount(), 1);
        QCOMPARE(w.shownText(0, 3), QStringLiteral("2026-0001"));
        w.findChild<QLineEdit *>(QStringLiteral("Txt_MinAmount"))->setText(QStringLiteral("abc"));
        click(&w, "Com_Search");
        QCOMPARE(m.errors.size(), 1);
        QCOMPARE(w.list()->model()->rowCount(), 1);
        m.clear();
        for (const char *n : {"Txt_MinAmount", "Txt_MaxAmount", "Txt_Counterparty"}) w.findChild<QLineEdit *>(QLatin1String(n))->clear();
        w.findChild<QComboBox *>(QStringLiteral("Cmb_Kind"))->setCurrentText(IssuedKind::Estimate);
        click(&w, "Com_Search");
        QCOMPARE(w.list()->model()->rowCount(), 2);

        w.list()->setCurrentIndex(w.list()->model()->index(1, 0));
        click(&w, "Com_Open");
        QCOMPARE(w.opened.size(), 1);
        QFile opened(w.opened.first());
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll(), QByteArray("%PDF-A-1"));

        m.texts << QStringLiteral("宛名の誤り");
        click(&w, "Com_Withdraw");
        QCOMPARE(CountIssuedDocuments(d.store()), qint64(4));
        QCOMPARE(ReadIssuedDocument(d.store(), 4).取消対象, qint64(1));
        QCOMPARE(w.list()->model()->rowCount(), 3);

        // 検証 without a slip; no new slip made.
        m.choiceAnswers << 2 << 2;
        click(&w, "Com_Verify");
        QCOMPARE(m.choices.size(), 2);
        QVERIFY2(m.choices.last().contains(QStringLiteral("4 件")) && m.choices.last().contains(QStringLiteral("検証票を作りますか")),
                 qPrintable(m.choices.last()));
        QVERIFY(m.errors.isEmpty());

        QTemporaryDir out;
        m.choiceAnswers << 0;
        m.fileNames << out.filePath(QStringLiteral("調査"));
        click(&w, "Com_Export");
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("調査.zip"))));
        QCOMPARE(m.informations.size(), 1);
        SnapshotIfAsked(&w, QStringLiteral("issued-documents"));
    }

    // A record another office's backup brought in at a restore says in the list where it came from.
    void recordsTakenOverAtARestoreSayWhereFrom()
    {
        if (TestDataDir::onServer()) QSKIP("backups are of the files");
        TestDataDir d, other;
        ScriptedMessenger m;
        archive(d.store(), IssuedKind::Estimate, QStringLiteral("A-1"), QStringLiteral("2026-04-01"), QStringLiteral("やまだ　太郎"), 110000);
        archive(other.store(), IssuedKind::Invoice, QStringLiteral("2026-0009"), QStringLiteral("2026-04-02"), QStringLiteral("佐藤　花子"), 5500);
        const QString zip = other.path() + QStringLiteral("/Corvassa-backup-20260402-1700.zip");
        CreateBackup(other.store().paths(), zip);
        PreparedRestore prepared = PrepareRestore(d.store().paths(), zip);
        CommitRestore(d.store(), prepared);
        Window w(d.store(), m);
        w.show();
        QCOMPARE(w.list()->model()->rowCount(), 2);
        QCOMPARE(w.shownText(0, 0), QStringLiteral("2"));
        QCOMPARE(w.list()->model()->headerData(11, Qt::Horizontal).toString(), QStringLiteral("備考"));
        const QString note = w.shownText(0, 11);
        QVERIFY2(note.contains(QStringLiteral("Corvassa-backup-20260402-1700.zip")) && note.endsWith(QStringLiteral("の記録 1 から")),
                 qPrintable(note));
        QCOMPARE(w.list()->model()->index(0, 11).data(Qt::ToolTipRole).toString(), note);
        QCOMPARE(w.shownText(1, 11), QString());
        SnapshotIfAsked(&w, QStringLiteral("issued-documents-restored"));
    }

    void previewOutputsLeaveOneRecordEach()
    {
        TestDataDir d;
        ScriptedMessenger m;
        sample::build(d.store(), d.state);
        Preview w(d, m);
        w.show();
        QTemporaryDir out, bin, docs;
        m.fileNames << out.filePath(QStringLiteral("a.pdf")) << out.filePath(QStringLiteral("a.xlsx"));
        w.findChild<QAction *>(QStringLiteral("P_3"))->trigger();
        w.findChild<QAction *>(QStringLiteral("P_5"))->trigger();
        QCOMPARE(CountIssuedDocuments(d.store()), qint64(2));
        QFile pdf(out.filePath(QStringLiteral("a.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QCOMPARE(ReadIssuedDocument(d.store(), 1).内容, pdf.readAll());

        // No mail program: the PDF is kept, its folder opened, the user told.
        fakeMailProgram(bin, 3);
        const QByteArray path = qgetenv("PATH"), documents = qgetenv("HOME");
        qputenv("PATH", bin.path().toUtf8());
        qputenv("HOME", docs.path().toUtf8());
        m.texts << QStringLiteral("yamada@example.jp");
        w.findChild<QAction *>(QStringLiteral("P_6"))->trigger();
        qputenv("PATH", path);
        qputenv("HOME", documents);
        QCOMPARE(CountIssuedDocuments(d.store()), qint64(3));
        QCOMPARE(ReadIssuedDocument(d.store(), 3).方法, QStringLiteral("メール"));
        QCOMPARE(w.folders.size(), 1);
        QVERIFY(w.folders.first().startsWith(docs.path()));
        QCOMPARE(m.informations.size(), 1);
        QVERIFY(m.informations.first().contains(QStringLiteral("添付")));
        // Cancelling the address sends nothing and records nothing.
        w.findChild<QAction *>(QStringLiteral("P_6"))->trigger();
        QCOMPARE(CountIssuedDocuments(d.store()), qint64(3));
        // A print the printer refused is recorded and at once withdrawn, saying so.
        m.answers << Messenger::Yes;
        w.findChild<QAction *>(QStringLiteral("P_22"))->trigger();
        QCOMPARE(CountIssuedDocuments(d.store()), qint64(5));
        QCOMPARE(ReadIssuedDocument(d.store(), 4).方法, QStringLiteral("印刷"));
        QCOMPARE(ReadIssuedDocument(d.store(), 5).取消対象, qint64(4));
        QVERIFY(ReadIssuedDocument(d.store(), 5).理由.contains(QStringLiteral("印刷")));
        m.informations.removeLast();  // the refusal, told as any failed print is
        QVERIFY(VerifyIssuedChain(d.store()).ok());
        QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(u'\n')));
    }

    void fileMenuOpensTheArchive()
    {
        TestDataDir d;
        ScriptedMessenger m;
        frmBG main(d.session(m));
        auto *item = main.findChild<QAction *>(QStringLiteral("MENU_F52"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("発行書類"));
        // The person is set beside the other settings of this PC.
        auto *settings = main.findChild<QMenu *>(QStringLiteral("MENU_E2"));
        auto *person = main.findChild<QAction *>(QStringLiteral("MENU_E24"));
        QVERIFY(settings && person);
        QVERIFY(settings->actions().contains(person));
        QCOMPARE(person->text(), QStringLiteral("担当者名..."));
    }

    // A slip saved at one 検証 and read back at a later one finds the last record removed since;
    // one typed from paper finds a record rewritten with its later hashes recomputed. Neither is
    // seen without the slip, and no new slip is offered over what does not hold.
    void verifyAgainstAnEarlierSlip()
    {
        TestDataDir d;
        ScriptedMessenger m;
        QTemporaryDir kept;
        for (int i = 1; i <= 4; ++i)
            archive(d.store(), IssuedKind::Estimate, QStringLiteral("A-%1").arg(i), QStringLiteral("2026-04-0%1").arg(i),
                    QStringLiteral("見本　太郎"), 1000 * i);
        Window w(d.store(), m);
        w.show();
        const QString slipFile = kept.filePath(QStringLiteral("4月の検証票"));
        m.choiceAnswers << 2 << 1;
        m.fileNames << slipFile;
        click(&w, "Com_Verify");
        QVERIFY(QFile::exists(slipFile + QStringLiteral(".txt")));
        QVERIFY(m.fileSuggestions.last().endsWith(QStringLiteral("_記録4件.txt")));
        QVERIFY2(m.informations.last().contains(QStringLiteral("パソコンとは別の場所")), qPrintable(m.informations.last()));
        const VerificationSlip slip = ReadVerificationSlip(slipFile + QStringLiteral(".txt"));
        QCOMPARE(slip.lastHash, ReadIssuedDocument(d.store(), 4).記録ハッシュ);

        // The last record cut off: 検証 without the slip holds, with it names the removal.
        DropArchiveTriggers(d);
        TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DELETE FROM 発行書類 WHERE 記録ID = 4"));
        m.clear();
        m.choiceAnswers << 2 << 2;
        click(&w, "Com_Verify");
        QVERIFY(m.errors.isEmpty());
        m.clear();
        m.choiceAnswers << 0;
        m.openNames << slipFile + QStringLiteral(".txt");
        click(&w, "Com_Verify");
        QCOMPARE(m.errors.size(), 1);
        QVERIFY2(m.errors.first().contains(QStringLiteral("記録 4 から後が削除されています")), qPrintable(m.errors.first()));
        QCOMPARE(m.choices.size(), 1);  // no new slip over it

        // A rewrite of record 2 with every later hash recomputed, against the slip typed from
        // paper: the count mistyped first, then the first 32 digits in groups.
        archive(d.store(), IssuedKind::Estimate, QStringLiteral("A-5"), QStringLiteral("2026-04-05"), QStringLiteral("見本　太郎"), 5000);
        m.clear();
        m.choiceAnswers << 2 << 2;
        click(&w, "Com_Verify");
        QVERIFY(m.errors.isEmpty());
        const QString paperHash = ReadIssuedDocument(d.store(), 4).記録ハッシュ;
        RewriteWithRecomputedHashes(d, 2);
        m.clear();
        m.choiceAnswers << 2 << 2;
        click(&w, "Com_Verify");
        QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(u'\n')));
        m.clear();
        QStringList groups;
        for (int i = 0; i < SlipDigitsToType; i += 4) groups << paperHash.mid(i, 4);
        m.choiceAnswers << 1;
        m.texts << QStringLiteral("四") << QStringLiteral("４") << groups.join(u' ');
        click(&w, "Com_Verify");
        QCOMPARE(m.textPrompts.size(), 3);
        QCOMPARE(m.errors.size(), 2);
        QVERIFY2(m.errors.first().contains(QStringLiteral("記録件数")), qPrintable(m.errors.first()));
        QVERIFY2(m.errors.last().contains(QStringLiteral("記録 4 のハッシュが")) && m.errors.last().contains(QStringLiteral("書き換えられ")),
                 qPrintable(m.errors.last()));
        SnapshotIfAsked(&w, QStringLiteral("issued-documents-verified"));
    }

    // 検証 prints its slip: one document with the count and the hash in the groups typed back.
    void verifyPrintsASlip()
    {
        TestDataDir d;
        ScriptedMessenger m;
        archive(d.store(), IssuedKind::Invoice, QStringLiteral("2026-0001"), QStringLiteral("2026-04-30"), QStringLiteral("見本建設"), 550000);
        Window w(d.store(), m);
        w.show();
        m.choiceAnswers << 2 << 0;
        click(&w, "Com_Verify");
        QCOMPARE(w.documents, 1);
        const QString hash = ReadIssuedDocument(d.store(), 1).記録ハッシュ;
        const QString drawn = drawnText(w.printed);
        QVERIFY2(drawn.contains(QStringLiteral("1 件")) && drawn.contains(hash.left(4) + u' ' + hash.mid(4, 4)), qPrintable(drawn));
        QVERIFY2(m.informations.last().contains(QStringLiteral("印刷しました")), qPrintable(m.informations.last()));
    }

    // The list shows who issued each record and finds records by that person.
    void theListShowsAndFindsThePerson()
    {
        TestDataDir d;
        ScriptedMessenger m;
        SetPersonNameSetting(QStringLiteral("山田　花子"));
        archive(d.store(), IssuedKind::Estimate, QStringLiteral("A-1"), QStringLiteral("2026-04-01"), QStringLiteral("見本　太郎"), 1000);
        SetPersonNameSetting(QStringLiteral("Suzuki"));
        archive(d.store(), IssuedKind::Estimate, QStringLiteral("A-2"), QStringLiteral("2026-04-02"), QStringLiteral("見本　太郎"), 2000);
        Window w(d.store(), m);
        w.show();
        QCOMPARE(w.list()->model()->headerData(10, Qt::Horizontal).toString(), QStringLiteral("担当者"));
        QCOMPARE(w.shownText(0, 10), QStringLiteral("Suzuki"));
        QCOMPARE(w.shownText(1, 10), QStringLiteral("山田　花子"));
        auto *person = w.findChild<QLineEdit *>(QStringLiteral("Txt_Person"));
        QCOMPARE(person->accessibleName(), QStringLiteral("担当者"));
        person->setText(QStringLiteral("山田"));
        QTest::keyClick(person, Qt::Key_Return);
        QCOMPARE(w.list()->model()->rowCount(), 1);
        QCOMPARE(w.shownText(0, 3), QStringLiteral("A-1"));
        SnapshotIfAsked(&w, QStringLiteral("issued-documents-person"));
    }

    // 担当者名 shows this PC's setting, keeps what is typed, refuses what is no name and stays open.
    void personDialogKeepsThisPcsName()
    {
        ScriptedMessenger m;
        SetPersonNameSetting(QStringLiteral("山田"));
        frmTantou dialog(m);
        dialog.show();
        QCOMPARE(dialog.nameBox()->text(), QStringLiteral("山田"));
        QCOMPARE(dialog.nameBox()->accessibleName(), QStringLiteral("担当者名"));
        auto *note = dialog.findChild<QLabel *>(QStringLiteral("lblNote"));
        QVERIFY(note->text().contains(LoginName()));
        SnapshotIfAsked(&dialog, QStringLiteral("person-name"));
        dialog.nameBox()->setText(QStringLiteral("山田\t花子"));
        click(&dialog, "cmdOK");
        QCOMPARE(m.informations.size(), 1);
        QVERIFY2(m.informations.first().contains(QStringLiteral("改行やタブ")), qPrintable(m.informations.first()));
        QVERIFY(dialog.isVisible());
        QCOMPARE(PersonNameSetting(), QStringLiteral("山田"));
        dialog.nameBox()->setText(QStringLiteral("佐藤　一郎"));
        click(&dialog, "cmdOK");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(PersonNameSetting(), QStringLiteral("佐藤　一郎"));
    }
};

QTEST_MAIN(TestFrmHakko)
#include "test_frm_hakko.moc"
