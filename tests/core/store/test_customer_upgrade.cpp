// The step that brings in 取引先, on the files and (as test_customer_upgrade_on_server) on the
// server: a customer made of each name the estimates and invoices carried, names that differ only
// in width, blanks or an honorific at the end made one, nothing else merged, every record linked
// (issued invoices on the server too, which refuse any other change), and the notice listing them.
#include "data_fixture.h"
#include "store/backup.h"
#include "store/compaction.h"
#include "store/restore.h"
#include "store/customer_store.h"
#include "store/schema.h"
#include "store/server.h"
#include "store/transaction.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>

namespace {
const int Before = 13;

// A database of the version before, on the engine of the run, with the rows `fill` writes.
class OldDatabase {
public:
    explicit OldDatabase(const std::function<void(Transaction &)> &fill) : mName(uniqueSuffix())
    {
        if (TestDataDir::onServer()) {
            mServer = TestDataDir::createServerDatabase();
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), mName);
            ConfigureServerConnection(db, *mServer, QString());
            db.open();
            mParts = {DataFileKind::Master, DataFileKind::Estimate};
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mName);
            db.setDatabaseName(mDir.filePath(QStringLiteral("見積情報.dat")));
            db.open();
            mParts = {DataFileKind::Estimate};
        }
        QStringList sql{QStringLiteral(":/sql/estimate_schema.sql")};
        if (mParts.contains(DataFileKind::Master))
            sql = QStringList{QStringLiteral(":/sql/master_schema.sql"), QStringLiteral(":/sql/master_rows.sql"),
                              QStringLiteral(":/sql/master_layout.sql")} + sql;
        Transaction t(db(), QStringLiteral("test"));
        CreateSchema(t, mParts, sql, Before);
        fill(t);
        t.commit();
    }
    ~OldDatabase()
    {
        QSqlDatabase::removeDatabase(mName);
        if (mServer) TestDataDir::dropServerDatabase(*mServer);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(mName, false); }
    // Runs the steps up to the program's version; gives the notes.
    QStringList upgrade()
    {
        UpgradeContext context;
        context.companyTaxRate = [] { return qint16(10); };
        Transaction t(db(), QStringLiteral("test"));
        RunUpgradeSteps(t, mParts, context);
        t.commit();
        return *context.notes;
    }
    QStringList column(const QString &sql)
    {
        QStringList values;
        QSqlQuery q(db());
        q.exec(sql);
        while (q.next()) values << q.value(0).toString();
        return values;
    }

private:
    QTemporaryDir mDir;
    QString mName;
    std::optional<ServerSetting> mServer;
    SchemaParts mParts;
};
}

class TestCustomerUpgrade : public QObject {
    Q_OBJECT
private slots:
    void namesBecomeCustomersAndRecordsAreLinked();
    void theFilesOfVersion11AreLinkedAtStart();
    void aBackupCarriesTheCustomers();
    void theFilesOfVersion14KeepTheirCustomers();
};

void TestCustomerUpgrade::namesBecomeCustomersAndRecordsAreLinked()
{
    const QStringList estimates{QStringLiteral("株式会社　元請建設　御中"), QStringLiteral("株式会社元請建設"), QStringLiteral("ＡＢＣ設備"),
                                QStringLiteral("みほん工務店"), QStringLiteral("ミホン工務店"), QStringLiteral("　")};
    OldDatabase old([&](Transaction &t) {
        for (int i = 0; i < estimates.size(); ++i)
            t.exec(QStringLiteral("INSERT INTO マスタ (MSTID, 件名, 設置者名, 敬称) VALUES (?, 'x', ?, ?)"),
                   {i + 1, estimates[i], i == 2 ? QStringLiteral("殿") : QStringLiteral("様")});
        // An issued invoice (状態 1) and a draft, under names of their own spelling.
        t.exec(QStringLiteral("INSERT INTO 請求書 (請求ID, MSTID, 宛名, 状態) VALUES (202600001, 1, 'ABC 設備 様', 1)"));
        t.exec(QStringLiteral("INSERT INTO 請求書 (請求ID, MSTID, 宛名, 状態) VALUES (202600002, 2, '見本　太郎', 0)"));
    });
    const QStringList notes = old.upgrade();
    QCOMPARE(old.column(QStringLiteral("SELECT コード || ':' || 名称 || ':' || 敬称 FROM 取引先 ORDER BY コード")),
             (QStringList{QStringLiteral("1:株式会社　元請建設:御中"), QStringLiteral("2:ＡＢＣ設備:殿"), QStringLiteral("3:みほん工務店:様"),
                          QStringLiteral("4:ミホン工務店:様"), QStringLiteral("5:見本　太郎:様")}));
    QCOMPARE(old.column(QStringLiteral("SELECT 取引先コード FROM マスタ ORDER BY MSTID")),
             (QStringList{"1", "1", "2", "3", "4", "0"}));
    QCOMPARE(old.column(QStringLiteral("SELECT 取引先コード FROM 請求書 ORDER BY 請求ID")), (QStringList{"2", "5"}));
    const QString said = notes.join(u'\n');
    QVERIFY2(said.contains(QStringLiteral("取引先を5件作りました")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("取引先「株式会社　元請建設」（見積 2件・請求書 0件）")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("取引先「ＡＢＣ設備」（見積 1件・請求書 1件）")), qPrintable(said));
    // The next customer gets the code after them.
    Transaction t(old.db(), QStringLiteral("test"));
    std::optional<Customer> none;
    std::optional<Customer> next = Customer{};
    next->名称 = QStringLiteral("山口管工");
    WriteCustomer(t, none, next);
    QCOMPARE(next->コード, 6);
    // On the server the issued invoice is as locked as before.
    if (TestDataDir::onServer()) {
        QSqlQuery q(old.db());
        QVERIFY(!q.exec(QStringLiteral("UPDATE 請求書 SET 取引先コード = 1 WHERE 請求ID = 202600001")));
    }
}

void TestCustomerUpgrade::theFilesOfVersion11AreLinkedAtStart()
{
    if (TestDataDir::onServer()) QSKIP("the files of a version are started on, on the files");
    QTemporaryDir dir;
    for (const QString &f : {QStringLiteral("単価マスタ.dat"), QStringLiteral("見積情報.dat")}) {
        QVERIFY(copyFile(QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version11/paid/") + f, QDir(dir.path()).filePath(f)));
        QVERIFY(QFile::setPermissions(QDir(dir.path()).filePath(f), QFile::ReadOwner | QFile::WriteOwner));
    }
    Store s(dir.path(), uniqueSuffix());
    const QString notice = s.OpenDatabases().join(u'\n');
    QVERIFY2(notice.contains(QStringLiteral("取引先を1件作りました")), qPrintable(notice));
    const std::vector<Customer> customers = ListCustomers(s);
    QCOMPARE(customers.size(), size_t(1));
    QVERIFY2(notice.contains(QStringLiteral("取引先「%1」（見積 1件・請求書 2件）").arg(customers[0].名称)), qPrintable(notice));
    QCOMPARE(TestDataDir::scalar(s.EstimateDb(), QStringLiteral("SELECT count(*) FROM 請求書 WHERE 取引先コード = 1")).toInt(), 2);
}

// An archive holds the customers with the estimates that name them; restoring it brings back the
// customers as they were, and codes go on from the numbering the archive kept.
void TestCustomerUpgrade::aBackupCarriesTheCustomers()
{
    if (TestDataDir::onServer()) QSKIP("an archive is made of the files");
    QTemporaryDir dir, out;
    Store s(dir.path(), uniqueSuffix());
    s.OpenDatabases();
    auto write = [&](std::optional<Customer> from, std::optional<Customer> to) {
        Transaction t(s.EstimateDb(), QStringLiteral("test"));
        WriteCustomer(t, from, to);
        t.commit();
        return to;
    };
    Customer first;
    first.名称 = QStringLiteral("株式会社　元請建設");
    first.締日 = 20;
    first = *write(std::nullopt, first);
    const QString archive = out.filePath(QStringLiteral("backup.zip"));
    CreateBackup(s.paths(), archive);

    Customer changed = first;
    changed.締日 = 10;
    write(first, changed);
    Customer second;
    second.名称 = QStringLiteral("ミホン工務店");
    write(std::nullopt, second);

    PreparedRestore prepared = PrepareRestore(s.paths(), archive);
    CommitRestore(s, prepared);
    const std::vector<Customer> back = ListCustomers(s);
    QCOMPARE(back.size(), size_t(1));
    QCOMPARE(back[0], first);
    // The code given after the archive was made is given again: the archive's numbering is the
    // data's own, as it is for estimates.
    QCOMPARE(write(std::nullopt, second)->コード, 2);
}

// Files the first version with customers made: opened (and upgraded by any later step) with their
// customers, versions and links as they were.
void TestCustomerUpgrade::theFilesOfVersion14KeepTheirCustomers()
{
    if (TestDataDir::onServer()) QSKIP("the files of a version are started on, on the files");
    QTemporaryDir dir;
    for (const QString &f : {QStringLiteral("単価マスタ.dat"), QStringLiteral("見積情報.dat")}) {
        QVERIFY(copyFile(QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version14/customers/") + f, QDir(dir.path()).filePath(f)));
        QVERIFY(QFile::setPermissions(QDir(dir.path()).filePath(f), QFile::ReadOwner | QFile::WriteOwner));
    }
    Store s(dir.path(), uniqueSuffix());
    s.OpenDatabases();
    const std::vector<Customer> customers = ListCustomers(s);
    QCOMPARE(customers.size(), size_t(3));
    QCOMPARE(customers[0].名称, QStringLiteral("株式会社　元請建設"));
    QCOMPARE(customers[0].締日, qint16(15));
    QCOMPARE(customers[0].手形サイト, qint16(120));
    QCOMPARE(customers[0].必着日, qint16(20));
    QCOMPARE(customers[0].版, qint64(2));
    QVERIFY(customers[2].取引停止);
    auto column = [&](const QString &sql) {
        QStringList values;
        QSqlQuery q(s.EstimateDb());
        q.exec(sql);
        while (q.next()) values << q.value(0).toString();
        return values;
    };
    QCOMPARE(column(QStringLiteral("SELECT 取引先コード FROM マスタ ORDER BY MSTID")), (QStringList{"1", "2", "0"}));
    QCOMPARE(column(QStringLiteral("SELECT 取引先コード || ' ' || 支払期限 FROM 請求書")), QStringList{QStringLiteral("1 2026-07-10")});
}

QTEST_GUILESS_MAIN(TestCustomerUpgrade)
#include "test_customer_upgrade.moc"
