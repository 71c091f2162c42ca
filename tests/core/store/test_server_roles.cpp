// The office's server set up as the README says (docs/office-server.sql run by psql): the owner's
// first start makes the tables; each person logs in as a role of their own in the PCs' group, which
// may read and write rows and run the program, and nothing more: the tax records (issued invoices,
// their lines and payments, the archive of issued documents), the price history, the number
// counters and the data's version are out of its reach, as are the other people's passwords and
// sessions. Nobody else may connect.
#include "archive/issued_archive.h"
#include "archive/issued_chain.h"
#include "estimate/estimate_session.h"
#include "invoice/invoice_rules.h"
#include "master/classification_store.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "customer/customer_document.h"
#include "store/customer_store.h"
#include "store/database.h"
#include "store/estimate_list.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "invoice/invoice_operations.h"
#include "store/issued_documents.h"
#include "store/print_settings.h"
#include "store/schema.h"
#include "store/server.h"
#include "store/server_guards.h"
#include "store/transaction.h"
#include "support/line_typing.h"
#include "support/money.h"
#include "support/server_pc.h"
#include "support/test_data_dir.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {
QString unique(const char *prefix) { return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12); }

// Runs one statement on the test server as its superuser, in `database`.
void asAdministrator(const QString &sql, const QString &database = QStringLiteral("postgres"))
{
    ServerSetting s = *TestDataDir::testServer();
    s.database = database;
    const QString name = unique("roles-admin-");
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        ConfigureServerConnection(db, s, QString());
        QSqlQuery q(db);
        if (!db.open() || !q.exec(sql)) failure = db.lastError().text() + q.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) qWarning("%s: %s", qPrintable(sql), qPrintable(failure));
}

// The owner, the group made by the script, two people in it, and a database, as the README says;
// dropped at the end.
struct OfficeServer {
    QString owner = unique("corvassa_owner_"), pcs = unique("corvassa_pcs_"), stranger = unique("corvassa_other_");
    QString yamada = unique("corvassa_yamada_"), suzuki = unique("corvassa_suzuki_");
    QString database = unique("corvassa_office_");
    QString password = QUuid::createUuid().toString(QUuid::Id128);
    QString scriptOutput;
    bool made = false;

    OfficeServer()
    {
        for (const QString &role : {owner, stranger})
            asAdministrator(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, password));
        const ServerSetting admin = *TestDataDir::testServer();
        QProcess psql;
        psql.setProcessChannelMode(QProcess::MergedChannels);
        psql.start(QStringLiteral("psql"), {QStringLiteral("-h"), admin.host, QStringLiteral("-p"), QString::number(admin.port),
                                            QStringLiteral("-U"), admin.user, QStringLiteral("-d"), admin.database,
                                            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                            QStringLiteral("-v"), QStringLiteral("owner=") + owner,
                                            QStringLiteral("-v"), QStringLiteral("pcs=") + pcs,
                                            QStringLiteral("-v"), QStringLiteral("database=") + database,
                                            QStringLiteral("-f"), QStringLiteral(CORVASSA_SOURCE_DIR "/docs/office-server.sql")});
        psql.waitForFinished(60000);
        scriptOutput = QString::fromLocal8Bit(psql.readAll());
        made = psql.exitStatus() == QProcess::NormalExit && psql.exitCode() == 0;
        // What `createuser --pwprompt --role=<group> <person>` makes.
        for (const QString &person : {yamada, suzuki})
            asAdministrator(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE %3").arg(person, password, pcs));
    }
    ~OfficeServer()
    {
        asAdministrator(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        for (const QString &role : {yamada, suzuki, pcs, owner, stranger}) asAdministrator(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    }
    ServerSetting as(const QString &role) const
    {
        ServerSetting s = *TestDataDir::testServer();
        s.database = database;
        s.user = role;
        return s;
    }
};

// A connection of its own as `role`, for statements typed by hand (psql).
class Session {
public:
    Session(const OfficeServer &office, const QString &role) : mName(unique("roles-session-"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), mName);
        ConfigureServerConnection(db, office.as(role), office.password);
        if (!db.open()) qWarning("%s", qPrintable(db.lastError().text()));
    }
    ~Session() { QSqlDatabase::removeDatabase(mName); }
    QSqlDatabase db() const { return QSqlDatabase::database(mName, false); }
    // The statement's error; empty when it ran.
    QString run(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(db());
        if (values.isEmpty()) return q.exec(sql) ? QString() : q.lastError().text() + u' ';  // DDL cannot be prepared
        if (!q.prepare(sql)) return q.lastError().text() + QStringLiteral(" (prepare)");
        for (const QVariant &v : values) q.addBindValue(v);
        return q.exec() ? QString() : q.lastError().text() + u' ';
    }
    QVariant value(const QString &sql) const
    {
        QSqlQuery q(db());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

private:
    QString mName;
};

// Everything the guarded tables hold, as one text: a refused statement leaves it as it was.
QString guarded(const Session &owner)
{
    QStringList parts;
    for (const char *table : {"請求書", "請求明細", "入金", "単価履歴", "採番", "請求採番", "データ版", "発行書類", "発行書類鍵"})
        parts << owner.value(QStringLiteral("SELECT md5(COALESCE(string_agg(t::text, '|' ORDER BY t::text), '')) FROM %1 t")
                                 .arg(QString::fromUtf8(table)))
                     .toString();
    return parts.join(u',');
}

std::unique_ptr<OfficeServer> office;
qint32 issuedInvoice = 0;
}

class TestServerRoles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!TestDataDir::onServer()) QSKIP("runs on the test server only");
        office = std::make_unique<OfficeServer>();
        QVERIFY2(office->made, qPrintable(office->scriptOutput));
    }
    void cleanupTestCase() { office.reset(); }

    void thePcsRoleRunsTheProgram()
    {
        // A person started on the empty database is told who must start first.
        {
            ServerPc early(office->as(office->yamada), office->password, false);
            try {
                early.store.OpenDatabases();
                QFAIL("a person of the PCs' group set the database up");
            } catch (const StoreError &e) {
                QVERIFY2(e.detail().contains(QStringLiteral("一度、データベースの所有者のユーザーで起動してください")), qPrintable(e.detail()));
            }
        }
        // The owner's first start makes the tables.
        {
            ServerPc first(office->as(office->owner), office->password);
        }

        ServerPc pc(office->as(office->yamada), office->password);
        ResetProgramState(pc.store, pc.state, pc.settings);
        EstimateSession &s = pc.session;
        // An estimate with a breakdown: saved, overwritten, listed, opened again, deleted.
        s.prepareNew();
        QVERIFY(s.startNew(pc.state.HeaderRecord));
        typeLine(s, 1, 1, QStringLiteral("給水工事"), "0");
        std::array<InputLine, 40> rows{};
        rows[1].行番号 = 1;
        rows[1].名称 = QStringLiteral("ＶＰ管");
        rows[1].数量 = yen("3");
        rows[1].数量書式 = QStringLiteral("ｍ");
        rows[1].単価 = yen("1200");
        WriteBreakdown(pc.store, pc.state.CurMSTID, 1, rows);
        QVERIFY2(s.save(), qPrintable(pc.messenger.informations.join(u'|')));
        const qint32 id = pc.state.CurMSTID;
        typeLine(s, 2, 2, QStringLiteral("諸経費"), "500");
        QVERIFY2(s.overwrite(), qPrintable(pc.messenger.informations.join(u'|')));
        EstimateSource names = pc.store.estimateSource();
        QCOMPARE(ListEstimateEntries(pc.store, {}, &names).size(), size_t(1));
        QVERIFY(ReadLineNamesOfAll(names).value(id).contains(QStringLiteral("諸経費")));
        QVERIFY(s.close());
        QVERIFY(s.open(id));
        QCOMPARE(pc.state.LineTable[2].名称, QStringLiteral("諸経費"));
        QCOMPARE(ReadWorkRows(pc.store, id).size(), size_t(1));
        QVERIFY(s.close());
        QVERIFY(s.deleteStored(id));

        // The master (a price changed writes its history) and the company particulars.
        const qint16 d = Dai_Toroku(pc.store, MajorClass{0, QStringLiteral("役割の大分類")});
        const qint16 c = Chu_Toroku(pc.store, MiddleClass{d, 0, QStringLiteral("役割の中分類")});
        MinorClass item;
        item.DCODE = d;
        item.CCODE = c;
        item.名称 = QStringLiteral("役割の品");
        item.種別 = QStringLiteral("品");
        item.数量書式 = QStringLiteral("個");
        const qint16 sc = Sho_Toroku(pc.store, item);
        UpdateMinorClassPrice(pc.store, d, c, sc, yen("1500"));
        Dai_Del(pc.store, d);
        pc.settings.PrintSettings[2].文字 = QStringLiteral("株式会社　役割設備");
        SavePrintSettings(pc.store, pc.settings);
        SaveCoverTexts(pc.store, pc.settings);
        // 取引先: added, changed, stopped, and all of it undone (the 追加 taking the customer away).
        {
            CustomerDocument customers(pc.store, pc.messenger);
            Customer customer;
            customer.名称 = QStringLiteral("役割の取引先");
            customer.締日 = 20;
            const qint32 code = customers.add(customer);
            customer = *customers.find(code);
            customer.担当者 = QStringLiteral("山田");
            customers.change(customer);
            customers.setStopped(code, true);
            QCOMPARE(ReadCustomer(pc.store, code)->版, qint64(2));
            for (int i = 0; i < 3; ++i) customers.undo();
            QVERIFY(!ReadCustomer(pc.store, code));
            QVERIFY2(pc.messenger.errors.isEmpty(), qPrintable(pc.messenger.errors.join(u'|')));
        }
        QVERIFY(pc.messenger.informations.isEmpty());

        // And nothing more: no tables of its own.
        QSqlQuery create(pc.store.PriceMasterDb());
        QVERIFY(!create.exec(QStringLiteral("CREATE TABLE 勝手な表 (a integer)")));
        QVERIFY(!create.exec(QStringLiteral("CREATE TEMPORARY TABLE 勝手な表 (a integer)")));

        // A role the office did not name may not connect at all.
        const ServerCheck other = CheckServer(office->as(office->stranger), office->password);
        QCOMPARE(other.result, ServerCheck::NotPermitted);
        QVERIFY2(other.text.contains(QStringLiteral("接続する権限がありません")), qPrintable(other.text));
    }

    // Every statement the program sends for invoices, payments and the archive goes through for a
    // person: drafts, issuing, payments added and deleted, a correction moving the payments, a
    // withdrawal; records archived and verified.
    void invoicesPaymentsAndTheArchiveRunForAPerson()
    {
        ServerPc pc(office->as(office->yamada), office->password);
        ResetProgramState(pc.store, pc.state, pc.settings);
        EstimateState e;
        e.HeaderRecord.設置者名 = QStringLiteral("見本　太郎");
        e.HeaderRecord.件名 = QStringLiteral("給排水設備工事");
        e.HeaderRecord.日付 = QStringLiteral("令和０８年０４月１０日");
        e.LineTable[1] = {1, 1, QStringLiteral("給水設備工事"), QStringLiteral("1"), QStringLiteral("式"), yen("100000")};
        SaveNewEstimate(pc.store, e);
        const InvoiceSettings settings = ReadInvoiceSettings(pc.store);

        InvoiceRecord a = NewInvoiceFromEstimate(pc.store, e.CurMSTID, settings, QDate(2026, 5, 31));
        SaveInvoice(pc.store, a);
        a.header.備考 = QStringLiteral("下書きは何度でも");
        SaveInvoice(pc.store, a);
        IssueInvoice(pc.store, a, settings, QDateTime(QDate(2026, 5, 31), QTime(9, 0)));
        QCOMPARE(ReadInvoice(pc.store, a.header.請求ID).rows.size(), a.rows.size());
        AddPayment(pc.store, a, InvoicePayment{0, QStringLiteral("2026-06-10"), yen("50000")});
        AddPayment(pc.store, a, InvoicePayment{0, QStringLiteral("2026-06-11"), yen("1")});
        DeletePayment(pc.store, a, 2);
        // The correction takes the payment over and withdraws the original.
        InvoiceRecord b = NewCorrection(pc.store, a, settings);
        IssueInvoice(pc.store, b, settings, QDateTime(QDate(2026, 6, 12), QTime(9, 0)));
        QCOMPARE(ReadInvoice(pc.store, b.header.請求ID).payments.size(), size_t(1));
        QCOMPARE(ReadInvoice(pc.store, a.header.請求ID).state(), InvoiceState::Cancelled);
        // A second estimate's invoice, issued straight from new and then withdrawn.
        e.CurMSTID = 0;
        SaveNewEstimate(pc.store, e);
        InvoiceRecord c = NewInvoiceFromEstimate(pc.store, e.CurMSTID, settings, QDate(2026, 6, 30));
        IssueInvoice(pc.store, c, settings, QDateTime(QDate(2026, 6, 30), QTime(9, 0)));
        CancelInvoice(pc.store, c, QStringLiteral("宛名の誤り"), QDate(2026, 7, 1));
        issuedInvoice = b.header.請求ID;

        for (int i = 1; i <= 3; ++i)
            ArchiveIssued(pc.store, InvoiceParticulars(b), IssuedHow::Pdf, QString(), QByteArray("%PDF-") + QByteArray::number(i),
                          QStringLiteral(".pdf"));
        const ChainCheck check = VerifyIssuedChain(pc.store);
        QVERIFY2(check.ok(), qPrintable(ChainCheckText(check)));
        QCOMPARE(check.records, qint64(3));
        // The server sealed them: not one carries the hash a file would give it.
        ForEachIssuedDocument(pc.store, [](const IssuedDocument &r) {
            if (QString::fromLatin1(IssuedRecordHash(r)) == r.記録ハッシュ) qWarning("record %lld is not sealed", r.記録ID);
            return QString::fromLatin1(IssuedRecordHash(r)) != r.記録ハッシュ;
        });
        QCOMPARE(ReadIssuedDocument(pc.store, 3).記録ハッシュ.size(), 64);
        QVERIFY(QString::fromLatin1(IssuedRecordHash(ReadIssuedDocument(pc.store, 3))) != ReadIssuedDocument(pc.store, 3).記録ハッシュ);
        QVERIFY(pc.messenger.informations.isEmpty());
    }

    // Each of these, typed by a person of the office at psql, is refused and changes nothing.
    void whatAPersonMayNotDo_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        const QVariant invoice = issuedInvoice;
        auto row = [](const char *name, const char *sql, const QVariantList &values = {}) {
            QTest::newRow(name) << QString::fromUtf8(sql) << values;
        };
        row("issued invoice rewritten", "UPDATE 請求書 SET 請求額 = 1 WHERE 請求ID = ?", {invoice});
        row("issued invoice back to a draft", "UPDATE 請求書 SET 状態 = 0 WHERE 請求ID = ?", {invoice});
        row("issued invoice withdrawn with its amount changed", "UPDATE 請求書 SET 状態 = 2, 版 = 版 + 1, 請求額 = 1 WHERE 請求ID = ?", {invoice});
        row("issued invoice deleted", "DELETE FROM 請求書 WHERE 請求ID = ?", {invoice});
        row("withdrawn invoice deleted", "DELETE FROM 請求書 WHERE 状態 = 2");
        row("every invoice emptied", "TRUNCATE 請求書");
        row("issued line rewritten", "UPDATE 請求明細 SET 今回金額 = 1 WHERE 請求ID = ?", {invoice});
        row("issued line deleted", "DELETE FROM 請求明細 WHERE 請求ID = ?", {invoice});
        row("issued line added", "INSERT INTO 請求明細 (請求ID, 行番号) VALUES (?, 99)", {invoice});
        row("payment rewritten", "UPDATE 入金 SET 金額 = 1");
        row("payment moved elsewhere", "UPDATE 入金 SET 請求ID = 請求ID + 1");
        row("price history rewritten", "UPDATE 単価履歴 SET 新値 = 1");
        row("price history deleted", "DELETE FROM 単価履歴");
        row("estimate number set back", "UPDATE 採番 SET 最終 = 0");
        row("estimate numbers deleted", "DELETE FROM 採番");
        row("invoice number set back", "UPDATE 請求採番 SET 最終番号 = 0");
        row("invoice numbers deleted", "DELETE FROM 請求採番");
        row("data version set ahead", "UPDATE データ版 SET 版数 = 99");
        row("data version deleted", "DELETE FROM データ版");
        row("data version added", "INSERT INTO データ版 (版数) VALUES (99)");
        row("archive record rewritten", "UPDATE 発行書類 SET 金額 = 0");
        row("archive record deleted", "DELETE FROM 発行書類");
        row("archive record inserted", "INSERT INTO 発行書類 (記録ID, 種類) SELECT MAX(記録ID) + 1, '請求書' FROM 発行書類");
        row("archive key read", "SELECT 内鍵 FROM 発行書類鍵");
        row("archive key replaced", "UPDATE 発行書類鍵 SET 封印開始 = 999");
        row("a text sealed", "SELECT 発行書類_封印値(ARRAY['forged'])");
        row("another person's password", qPrintable(QStringLiteral("ALTER ROLE %1 PASSWORD 'taken'").arg(office->suzuki)));
        row("the group's password", qPrintable(QStringLiteral("ALTER ROLE %1 PASSWORD 'taken'").arg(office->pcs)));
        row("the group made a login", qPrintable(QStringLiteral("ALTER ROLE %1 LOGIN").arg(office->pcs)));
        row("a table dropped", "DROP TABLE 入金");
        row("a guard dropped", "DROP TRIGGER 請求書_発行後変更禁止 ON 請求書");
        row("another person's session ended", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = ?",
            {office->suzuki});
    }

    void whatAPersonMayNotDo()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        QVERIFY(issuedInvoice > 0);
        Session owner(*office, office->owner), yamada(*office, office->yamada), suzuki(*office, office->suzuki);
        const QString before = guarded(owner);
        const int suzukiPid = suzuki.value(QStringLiteral("SELECT pg_backend_pid()")).toInt();
        QVERIFY(suzukiPid > 0);
        const QString error = yamada.run(sql, values);
        QVERIFY2(!error.isEmpty(), "the statement ran");
        QCOMPARE(guarded(owner), before);
        // Suzuki still works and still logs in.
        QCOMPARE(suzuki.value(QStringLiteral("SELECT pg_backend_pid()")).toInt(), suzukiPid);
        QCOMPARE(CheckServer(office->as(office->suzuki), office->password).result, ServerCheck::Ok);
        QCOMPARE(owner.value(QStringLiteral("SELECT 版数 FROM データ版")).toInt(), CurrentSchemaVersion());
    }

    // A person's own password is theirs to change, and the other people's logins stay as they were.
    void aPersonChangesOnlyTheirOwnPassword()
    {
        Session yamada(*office, office->yamada);
        QCOMPARE(yamada.run(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(office->yamada, office->password)), QString());
        QCOMPARE(CheckServer(office->as(office->yamada), office->password).result, ServerCheck::Ok);
        QCOMPARE(CheckServer(office->as(office->suzuki), office->password).result, ServerCheck::Ok);
    }

    // A record put into the archive past the program, with a hash made as a file's is made and
    // linked to the last record, is found by 検証: only the server can seal.
    void aRecordAppendedByHandFailsVerification()
    {
        ServerPc pc(office->as(office->yamada), office->password);
        QVERIFY(VerifyIssuedChain(pc.store).ok());
        const qint64 last = LastIssuedRecordId(pc.store);
        IssuedDocument forged = ReadIssuedDocument(pc.store, last);
        forged.記録ID = last + 1;
        forged.金額 = yen("1");
        forged.前ハッシュ = forged.記録ハッシュ;
        forged.記録ハッシュ = QString::fromLatin1(IssuedRecordHash(forged));
        // Only the owner may write the table at all.
        Session owner(*office, office->owner);
        QCOMPARE(owner.run(QStringLiteral("INSERT INTO 発行書類 (記録ID, 種類, 元ID, 番号, 取引日, 取引先, 金額, 作成日時, 端末, 方法, 送付先, "
                                          "ファイル名, 取消対象, 理由, SHA256, 前ハッシュ, 記録ハッシュ, 担当者, 内容) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {forged.記録ID, forged.種類, forged.元ID, forged.番号, forged.取引日, forged.取引先, forged.金額.raw(),
                            forged.作成日時, forged.端末, forged.方法, forged.送付先, forged.ファイル名, forged.取消対象, forged.理由,
                            forged.SHA256, forged.前ハッシュ, forged.記録ハッシュ, forged.担当者, forged.内容}),
                 QString());
        const ChainCheck check = VerifyIssuedChain(pc.store);
        QVERIFY(!check.ok());
        QCOMPARE(check.brokenAt, forged.記録ID);
        QVERIFY2(check.problem.contains(QStringLiteral("サーバーの封印と合いません")), qPrintable(check.problem));
    }

    // An office set up before the group: its PCs share one login role that the owner's tables are
    // granted to, and its archive was hashed as the files' are. The owner's first start of this
    // version upgrades it: that role loses what the group may not do, the records it had still
    // verify, and the next one is sealed.
    void anOfficeOfTheVersionBeforeIsLimitedByTheUpgrade()
    {
        OfficeServer before;
        QVERIFY2(before.made, qPrintable(before.scriptOutput));
        const QString shared = before.pcs;
        asAdministrator(QStringLiteral("ALTER ROLE %1 LOGIN PASSWORD '%2'").arg(shared, before.password));
        {
            Session owner(before, before.owner);
            Transaction t(owner.db(), QStringLiteral("test"));
            CreateSchema(t, {DataFileKind::Master, DataFileKind::Estimate},
                         {QStringLiteral(":/sql/master_schema.sql"), QStringLiteral(":/sql/master_rows.sql"),
                          QStringLiteral(":/sql/master_layout.sql"), QStringLiteral(":/sql/estimate_schema.sql")},
                         SealedServerVersion() - 1);
            t.commit();
        }
        // Two records as that version's program wrote them, by the shared role.
        Session old(before, shared);
        QString previous = FirstPreviousHash();
        for (qint64 id = 1; id <= 2; ++id) {
            IssuedDocument r;
            r.記録ID = id;
            r.種類 = QStringLiteral("見積書");
            r.番号 = QStringLiteral("J%1").arg(id);
            r.取引日 = QStringLiteral("2026-04-0%1").arg(id);
            r.内容 = QByteArray("%PDF-") + QByteArray::number(id);
            r.SHA256 = QString::fromLatin1(Sha256Hex(r.内容));
            r.前ハッシュ = previous;
            r.記録ハッシュ = previous = QString::fromLatin1(IssuedRecordHash(r));
            QCOMPARE(old.run(QStringLiteral("INSERT INTO 発行書類 (記録ID, 種類, 番号, 取引日, SHA256, 前ハッシュ, 記録ハッシュ, 内容) "
                                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                             {r.記録ID, r.種類, r.番号, r.取引日, r.SHA256, r.前ハッシュ, r.記録ハッシュ, r.内容}),
                     QString());
        }
        QCOMPARE(old.run(QStringLiteral("UPDATE 単価履歴 SET 新値 = 新値")), QString());

        {
            ServerPc upgrading(before.as(before.owner), before.password);
        }
        for (const char *sql : {"UPDATE 単価履歴 SET 新値 = 新値", "DELETE FROM 採番", "UPDATE データ版 SET 版数 = 99",
                                "INSERT INTO 発行書類 (記録ID) VALUES (3)", "SELECT 内鍵 FROM 発行書類鍵"})
            QVERIFY2(!old.run(QString::fromUtf8(sql)).isEmpty(), sql);
        ServerPc pc(before.as(shared), before.password);
        IssuedDocument next;
        next.種類 = IssuedKind::Estimate;
        next.番号 = QStringLiteral("J3");
        next.取引日 = QStringLiteral("2026-04-03");
        ArchiveIssued(pc.store, next, IssuedHow::Pdf, QString(), QByteArray("%PDF-3"), QStringLiteral(".pdf"));
        const ChainCheck check = VerifyIssuedChain(pc.store);
        QVERIFY2(check.ok(), qPrintable(ChainCheckText(check)));
        QCOMPARE(check.records, qint64(3));
        const IssuedDocument sealed = ReadIssuedDocument(pc.store, 3);
        QCOMPARE(sealed.前ハッシュ, previous);
        QVERIFY(QString::fromLatin1(IssuedRecordHash(sealed)) != sealed.記録ハッシュ);
    }
};

QTEST_GUILESS_MAIN(TestServerRoles)
#include "test_server_roles.moc"
