// The person on a record of 発行書類: the name set on this PC, else the login name; covered by
// the record's hash, so that it cannot be changed, added or taken away unnoticed, while records
// made before records named a person keep their hashes; carried by 書出し. A server database of
// the version before is upgraded with its records still verifying.

#include "archive/issued_archive.h"
#include "archive/issued_chain.h"
#include "archive/issued_export.h"
#include "archive/issued_person.h"
#include "shell/operation_error.h"
#include "store/database.h"
#include "store/issued_documents.h"
#include "store/schema.h"
#include "store/server.h"
#include "store/transaction.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {
IssuedDocument particulars(int i)
{
    IssuedDocument d;
    d.種類 = IssuedKind::Invoice;
    d.元ID = i;
    d.番号 = QStringLiteral("2026-%1").arg(i, 4, 10, QLatin1Char('0'));
    d.取引日 = QStringLiteral("2026-06-01");
    d.取引先 = QStringLiteral("見本　花子");
    d.金額 = Currency::fromYen(5500 * i);
    return d;
}

IssuedDocument archived(Store &store, int i)
{
    return ArchiveIssued(store, particulars(i), IssuedHow::Pdf, QStringLiteral("/tmp/i.pdf"), "%PDF-" + QByteArray::number(i),
                         QStringLiteral(".pdf"));
}

// A record as the program made them before records named a person: appended without one.
IssuedDocument archivedWithoutPerson(Store &store, int i)
{
    IssuedDocument r = particulars(i);
    r.作成日時 = QStringLiteral("2026-06-01T09:00:00.000+09:00");
    r.端末 = QStringLiteral("office-pc");
    r.方法 = IssuedHow::Pdf;
    r.ファイル名 = QStringLiteral("請求書.pdf");
    r.内容 = "%PDF-old" + QByteArray::number(i);
    AppendIssuedDocument(store, r, r.取引先);
    return r;
}

void tamper(TestDataDir &d, const QString &sql, const QVariantList &values)
{
    const QString on = TestDataDir::onServer() ? QStringLiteral(" ON 発行書類") : QString();
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DROP TRIGGER IF EXISTS 発行書類_変更禁止") + on);
    TestDataDir::exec(d.store().EstimateDb(), sql, values);
}
} // namespace

class TestIssuedPerson : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // This PC's setting: the tests' own, never the user's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mConfig.path()));
    }
    void init() { SetPersonNameSetting(QString()); }

    void newRecordsNameThePerson()
    {
        TestDataDir d;
        QVERIFY(!LoginName().isEmpty());
        QCOMPARE(PersonNameSetting(), QString());
        QCOMPARE(archived(d.store(), 1).担当者, LoginName());

        SetPersonNameSetting(QStringLiteral("　山田　花子 "));
        QCOMPARE(PersonNameSetting(), QStringLiteral("山田　花子"));
        QCOMPARE(archived(d.store(), 2).担当者, QStringLiteral("山田　花子"));
        const IssuedDocument withdrawal = WithdrawIssued(d.store(), 1, QStringLiteral("金額違い"));
        QCOMPARE(ReadIssuedDocument(d.store(), withdrawal.記録ID).担当者, QStringLiteral("山田　花子"));
        // An empty name gives the login name back.
        SetPersonNameSetting(QStringLiteral("　"));
        QCOMPARE(archived(d.store(), 3).担当者, LoginName());

        const ChainCheck check = VerifyIssuedChain(d.store());
        QVERIFY2(check.ok(), qPrintable(ChainCheckText(check)));
        // 書出し's index names the person of each record, after the PC.
        const std::vector<IssuedDocument> found = SearchIssuedDocuments(d.store(), IssuedQuery(), {});
        const QStringList lines = QString::fromUtf8(IssuedIndexCsv(found).mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.first().split(u',').mid(9, 2), (QStringList{QStringLiteral("端末"), QStringLiteral("担当者")}));
        QStringList persons;
        for (const QString &line : lines.mid(1)) persons << line.split(u',').value(10);
        persons.sort();
        QCOMPARE(persons, (QStringList{u'"' + LoginName() + u'"', u'"' + LoginName() + u'"', QStringLiteral("\"山田　花子\""),
                                       QStringLiteral("\"山田　花子\"")}));
    }

    // The person is part of what the hash covers: changed, taken away or put on a record that had
    // none, by hand, the record no longer fits its hash.
    void thePersonIsCoveredByTheHash_data()
    {
        QTest::addColumn<int>("record");  // 1 made without a person, 2 with one
        QTest::addColumn<QVariant>("person");
        QTest::newRow("another person") << 2 << QVariant(QStringLiteral("佐藤"));
        QTest::newRow("the person taken away") << 2 << QVariant(QMetaType::fromType<QString>());
        QTest::newRow("the person emptied") << 2 << QVariant(QStringLiteral(""));
        QTest::newRow("a person put on an old record") << 1 << QVariant(QStringLiteral("佐藤"));
    }

    void thePersonIsCoveredByTheHash()
    {
        QFETCH(int, record);
        QFETCH(QVariant, person);
        TestDataDir d;
        SetPersonNameSetting(QStringLiteral("山田"));
        archivedWithoutPerson(d.store(), 1);
        archived(d.store(), 2);
        archived(d.store(), 3);
        QCOMPARE(ReadIssuedDocument(d.store(), 1).担当者, QString());
        QVERIFY(VerifyIssuedChain(d.store()).ok());
        tamper(d, QStringLiteral("UPDATE 発行書類 SET 担当者 = ? WHERE 記録ID = ?"), {person, record});
        const ChainCheck check = VerifyIssuedChain(d.store());
        QCOMPARE(check.brokenAt, qint64(record));
        QVERIFY2(check.problem.contains(QStringLiteral("項目")), qPrintable(check.problem));
    }

    // A record without a person hashes as every record did before the person was added, so the
    // hashes already in archives (and on the 検証票 made of them) stay what they were.
    void aRecordWithoutAPersonKeepsItsHash()
    {
        if (TestDataDir::onServer()) QSKIP("a server seals the records it makes (test_server_roles); its older records are checked below");
        TestDataDir d;
        const IssuedDocument old = archivedWithoutPerson(d.store(), 1);
        IssuedDocument same = ReadIssuedDocument(d.store(), 1);
        QCOMPARE(same.担当者, QString());
        // The hash the program of the previous version gave this record (its text was these
        // fields, each with its length, under the first tag).
        QByteArray text("corvassa-issued-1;");
        for (const QString &f : {QStringLiteral("1"), old.種類, QStringLiteral("1"), old.番号, old.取引日, old.取引先,
                                 QString::number(old.金額.raw()), old.作成日時, old.端末, old.方法, old.送付先, old.ファイル名,
                                 QStringLiteral("0"), old.理由, same.SHA256, FirstPreviousHash()})
            text += QByteArray::number(f.toUtf8().size()) + ':' + f.toUtf8() + ';';
        QCOMPARE(same.記録ハッシュ, QString::fromLatin1(Sha256Hex(text)));
        same.担当者 = QStringLiteral("山田");
        QVERIFY(QString::fromLatin1(IssuedRecordHash(same)) != same.記録ハッシュ);
    }

    void whatIsNoNameIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("says");
        QTest::newRow("too long") << QString(PersonNameLength + 1, u'山') << QStringLiteral("%1 文字まで").arg(PersonNameLength);
        QTest::newRow("a tab") << QStringLiteral("山田\t花子") << QStringLiteral("改行やタブ");
        QTest::newRow("a line break") << QStringLiteral("山田\n花子") << QStringLiteral("改行やタブ");
    }

    void whatIsNoNameIsRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, says);
        SetPersonNameSetting(QStringLiteral("山田"));
        try {
            SetPersonNameSetting(typed);
            QFAIL("a name that is none was kept");
        } catch (const OperationError &e) {
            QVERIFY2(e.detail().contains(says), qPrintable(e.detail()));
        }
        QCOMPARE(PersonNameSetting(), QStringLiteral("山田"));
        // The longest name there may be is kept whole.
        SetPersonNameSetting(QString(PersonNameLength, u'田'));
        QCOMPARE(PersonNameSetting(), QString(PersonNameLength, u'田'));
    }

    // A server's database of the version before, holding records without a person, is upgraded by
    // the first PC of this version: the records still verify, and new ones follow them.
    void aServerDatabaseOfTheVersionBeforeIsUpgraded()
    {
        if (!TestDataDir::onServer()) QSKIP("the files of the version before are upgraded in test_schema");
        const ServerSetting target = TestDataDir::createServerDatabase();
        constexpr int BeforeThePerson = 9;  // the data version before records named the person
        const QString name = QStringLiteral("version-before");
        QStringList hashes;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            ConfigureServerConnection(db, target, QString());
            QVERIFY(db.open());
            Transaction t(db, QStringLiteral("test"));
            CreateSchema(t, {DataFileKind::Master, DataFileKind::Estimate},
                         {QStringLiteral(":/sql/master_schema.sql"), QStringLiteral(":/sql/master_rows.sql"),
                          QStringLiteral(":/sql/master_layout.sql"), QStringLiteral(":/sql/estimate_schema.sql")},
                         BeforeThePerson);
            // The records of the files of that version, as that program made them.
            QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name + QStringLiteral("-file"));
            old.setDatabaseName(QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version8/issued/見積情報.dat"));
            old.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(old.open());
            const QString columns = QStringLiteral("記録ID, 種類, 元ID, 番号, 取引日, 取引先, 取引先検索, 金額, 作成日時, 端末, 方法, 送付先, "
                                                   "ファイル名, 取消対象, 理由, SHA256, 前ハッシュ, 記録ハッシュ, 内容");
            QSqlQuery q(old);
            QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM 発行書類 ORDER BY 記録ID").arg(columns)));
            while (q.next()) {
                QVariantList values;
                for (int c = 0; c < 19; ++c) values << q.value(c);
                if (values[18].isNull()) values[18] = QVariant(QMetaType::fromType<QByteArray>());
                hashes << q.value(17).toString();
                t.exec(QStringLiteral("INSERT INTO 発行書類 (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(columns), values);
            }
            q.finish();
            old.close();
            t.commit();
        }
        QSqlDatabase::removeDatabase(name + QStringLiteral("-file"));
        QSqlDatabase::removeDatabase(name);
        QCOMPARE(hashes.size(), 4);
        {
            QTemporaryDir pc;
            Store s(pc.path(), QStringLiteral("-upgrading"), target);
            // The upgrade's notice tells what the new version brings.
            const QString notices = s.OpenDatabases().join(u'\n');
            QVERIFY2(notices.contains(QStringLiteral("担当者")), qPrintable(notices));
            QCOMPARE(SchemaVersionOf(s.EstimateDb(), QStringLiteral("test")), CurrentSchemaVersion());
            ChainCheck check = VerifyIssuedChain(s);
            QVERIFY2(check.ok(), qPrintable(ChainCheckText(check)));
            QCOMPARE(check.records, qint64(4));
            QCOMPARE(check.lastHash, hashes.last());
            SetPersonNameSetting(QStringLiteral("山田"));
            const IssuedDocument next = archived(s, 5);
            QCOMPARE(next.前ハッシュ, hashes.last());
            // The server sealed the new record: it does not carry the hash a file would give it.
            QVERIFY(QString::fromLatin1(IssuedRecordHash(next)) != next.記録ハッシュ);
            QCOMPARE(ReadIssuedDocument(s, 5).担当者, QStringLiteral("山田"));
            QCOMPARE(ReadIssuedDocument(s, 2).担当者, QString());
            check = VerifyIssuedChain(s);
            QVERIFY2(check.ok(), qPrintable(ChainCheckText(check)));
        }
        TestDataDir::dropServerDatabase(target);
    }

private:
    QTemporaryDir mConfig;
};

QTEST_MAIN(TestIssuedPerson)
#include "test_issued_person.moc"
