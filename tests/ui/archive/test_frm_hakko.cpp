// The 発行書類 window and the preview's メールで送る, driven as a user does: the search fields
// narrow the list, 開く hands over the file as archived, 取消 and 検証 answer through the
// messenger, 書出し writes a .zip; the preview's outputs each leave one record.

#include "archive/frm_hakko.h"
#include "archive/issued_archive.h"
#include "archive/issued_chain.h"
#include "print/frm_vyu.h"
#include "print/draw_target.h"
#include "print/page_layout.h"
#include "sample_estimate.h"
#include "shell/frm_bg.h"
#include "store/backup.h"
#include "store/issued_documents.h"
#include "store/restore.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {
class Window : public frmHakko {
public:
    using frmHakko::frmHakko;
    QStringList opened;

protected:
    void openFile(const QString &path) override { opened << path; }
};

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
private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void searchOpenWithdrawVerifyExport()
    {
        TestDataDir d;
        ScriptedMessenger m;
        archive(d.store(), IssuedKind::Estimate, QStringLiteral("A-1"), QStringLiteral("2026-04-01"), QStringLiteral("やまだ　太郎"), 110000);
        archive(d.store(), IssuedKind::Invoice, QStringLiteral("2026-0001"), QStringLiteral("2026-04-30"), QStringLiteral("ﾔﾏﾀﾞ工務店"), 550000);
        archive(d.store(), IssuedKind::Estimate, QStringLiteral("A-2"), QStringLiteral("2026-05-10"), QStringLiteral("佐藤　花子"), 33000);
        Window w(d.store(), m);
        w.show();
        QCOMPARE(w.list()->topLevelItemCount(), 3);
        // Every control named, every box with its caption.
        for (const char *name : {"Chk_Period", "Dat_From", "Dat_To", "Txt_MinAmount", "Txt_MaxAmount", "Txt_Counterparty",
                                 "Cmb_Kind", "Txt_Number", "Com_Search", "ListView1", "Com_Open", "Com_Withdraw", "Com_Export",
                                 "Com_Verify", "Com_Close"})
            QVERIFY2(w.findChild<QWidget *>(QLatin1String(name)), name);

        w.findChild<QLineEdit *>(QStringLiteral("Txt_Counterparty"))->setText(QStringLiteral("ヤマダ"));
        click(&w, "Com_Search");
        QCOMPARE(w.list()->topLevelItemCount(), 2);
        w.findChild<QLineEdit *>(QStringLiteral("Txt_MinAmount"))->setText(QStringLiteral("550,000"));
        w.findChild<QLineEdit *>(QStringLiteral("Txt_MaxAmount"))->setText(QStringLiteral("５５００００"));
        click(&w, "Com_Search");
        QCOMPARE(w.list()->topLevelItemCount(), 1);
        QCOMPARE(w.list()->topLevelItem(0)->text(3), QStringLiteral("2026-0001"));
        w.findChild<QLineEdit *>(QStringLiteral("Txt_MinAmount"))->setText(QStringLiteral("abc"));
        click(&w, "Com_Search");
        QCOMPARE(m.errors.size(), 1);
        QCOMPARE(w.list()->topLevelItemCount(), 1);
        m.clear();
        for (const char *n : {"Txt_MinAmount", "Txt_MaxAmount", "Txt_Counterparty"}) w.findChild<QLineEdit *>(QLatin1String(n))->clear();
        w.findChild<QComboBox *>(QStringLiteral("Cmb_Kind"))->setCurrentText(IssuedKind::Estimate);
        click(&w, "Com_Search");
        QCOMPARE(w.list()->topLevelItemCount(), 2);

        w.list()->setCurrentItem(w.list()->topLevelItem(1));
        click(&w, "Com_Open");
        QCOMPARE(w.opened.size(), 1);
        QFile opened(w.opened.first());
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll(), QByteArray("%PDF-A-1"));

        m.texts << QStringLiteral("宛名の誤り");
        click(&w, "Com_Withdraw");
        QCOMPARE(CountIssuedDocuments(d.store()), qint64(4));
        QCOMPARE(ReadIssuedDocument(d.store(), 4).取消対象, qint64(1));
        QCOMPARE(w.list()->topLevelItemCount(), 3);

        click(&w, "Com_Verify");
        QCOMPARE(m.informations.size(), 1);
        QVERIFY2(m.informations.first().contains(QStringLiteral("4 件")), qPrintable(m.informations.first()));

        QTemporaryDir out;
        m.choiceAnswers << 0;
        m.fileNames << out.filePath(QStringLiteral("調査"));
        click(&w, "Com_Export");
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("調査.zip"))));
        QCOMPARE(m.informations.size(), 2);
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
        QCOMPARE(w.list()->topLevelItemCount(), 2);
        QTreeWidgetItem *taken = w.list()->topLevelItem(0);
        QCOMPARE(taken->text(0), QStringLiteral("2"));
        QVERIFY2(taken->text(10).contains(QStringLiteral("Corvassa-backup-20260402-1700.zip")) &&
                     taken->text(10).endsWith(QStringLiteral("の記録 1 から")),
                 qPrintable(taken->text(10)));
        QCOMPARE(w.list()->topLevelItem(1)->text(10), QString());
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
    }
};

QTEST_MAIN(TestFrmHakko)
#include "test_frm_hakko.moc"
