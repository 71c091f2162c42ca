// 検証 against an earlier 検証票. The chain alone cannot show a record rewritten with every later
// hash recomputed (anyone can recompute them) nor its last records cut off; a 検証票 kept apart
// can, whether it is read back from its file or typed from paper. The slip's file reads back as
// written; what a person types is forgiven its spaces, widths and capitals but never too few
// digits.

#include "archive/issued_archive.h"
#include "archive/issued_chain.h"
#include "archive/issued_slip.h"
#include "print/recording_target.h"
#include "shell/operation_error.h"
#include "store/issued_documents.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Archives n estimates through ArchiveIssued, dated 2026-05-01 onward, with an amount of 10000 × i
// yen. The bytes are "%PDF-" + tag + i, so a second call with another tag archives different
// contents.
void archive(Store &store, int n, const QByteArray &tag = "doc")
{
    for (int i = 1; i <= n; ++i) {
        IssuedDocument d;
        d.種類 = IssuedKind::Estimate;
        d.元ID = i;
        d.番号 = QStringLiteral("A-%1").arg(i);
        d.取引日 = QStringLiteral("2026-05-%1").arg(i, 2, 10, QLatin1Char('0'));
        d.取引先 = QStringLiteral("見本　太郎");
        d.金額 = Currency::fromYen(10000 * i);
        ArchiveIssued(store, d, IssuedHow::Pdf, QStringLiteral("/tmp/a.pdf"), "%PDF-" + tag + QByteArray::number(i), QStringLiteral(".pdf"));
    }
}

// Drops the two triggers that forbid changing and deleting records, so the tampering below can
// run. On a server the DROP TRIGGER statement also names the table.
void dropTriggers(TestDataDir &d)
{
    const QString on = TestDataDir::onServer() ? QStringLiteral(" ON 発行書類") : QString();
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DROP TRIGGER IF EXISTS 発行書類_変更禁止") + on);
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DROP TRIGGER IF EXISTS 発行書類_削除禁止") + on);
}

// What anyone with the file and thirty lines of script can do: change a record's amount and
// recompute its hash and every later one, so that the chain holds again.
void rewriteWithRecomputedHashes(TestDataDir &d, qint64 id, Currency amount)
{
    QList<IssuedDocument> records;
    // Collects every record in chain order; returning true goes on to the next.
    ForEachIssuedDocument(d.store(), [&](const IssuedDocument &r) {
        records << r;
        return true;
    });
    dropTriggers(d);
    // records[id − 2] is record id − 1 because the list starts at ID 1. Record 1 instead chains
    // from FirstPreviousHash.
    QString previous = id == 1 ? FirstPreviousHash() : records[id - 2].記録ハッシュ;
    // For id = 2 of 5, records 2 to 5 get new hashes, each chained to the one before, and the
    // chain verifies again.
    for (IssuedDocument &r : records) {
        if (r.記録ID < id) continue;
        if (r.記録ID == id) r.金額 = amount;
        r.前ハッシュ = previous;
        r.記録ハッシュ = QString::fromLatin1(IssuedRecordHash(r));
        previous = r.記録ハッシュ;
        TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("UPDATE 発行書類 SET 金額 = ?, 前ハッシュ = ?, 記録ハッシュ = ? WHERE 記録ID = ?"),
                          {r.金額.raw(), r.前ハッシュ, r.記録ハッシュ, r.記録ID});
    }
}

// The three tamperings the slip must reveal: a rewrite with its hashes recomputed, the last
// records cut off, and the last records cut off and then replaced by the same number of new
// records.
enum class Tampering { RewrittenAndRecomputed, LastRemoved, LastRemovedAndOthersAdded };
// How the slip returns: its file read back, only the first SlipDigitsToType digits typed, or all
// 64 digits typed.
enum class SlipFrom { File, Typed32, Typed64 };

// The slip as the user hands it back: its file read, or its digits typed as the paper shows them.
VerificationSlip handedBack(const VerificationSlip &made, SlipFrom from, const QString &folder)
{
    // A file slip goes through WriteVerificationSlip and ReadVerificationSlip and keeps all its
    // fields.
    if (from == SlipFrom::File) {
        const QString path = QDir(folder).filePath(VerificationSlipFileName(made));
        WriteVerificationSlip(made, path);
        return ReadVerificationSlip(path);
    }
    // A typed slip has only the record count and the digits, so only those two fields are set
    // here.
    QString why;
    VerificationSlip typed;
    // The count goes through the same parser as a person's entry. The result is dereferenced
    // because a positive count is always accepted.
    typed.records = *SlipRecordsTyped(QString::number(made.records), why);
    // Groups of four with spaces, in capitals, as a person copies them off the page.
    QString digits = from == SlipFrom::Typed32 ? made.lastHash.left(SlipDigitsToType) : made.lastHash;
    QStringList groups;
    // 32 digits become eight groups such as "3F2A", which SlipHashTyped must fold back into the
    // digits.
    for (int i = 0; i < digits.size(); i += 4) groups << digits.mid(i, 4).toUpper();
    typed.lastHash = *SlipHashTyped(groups.join(u' '), why);
    return typed;
}
} // namespace

// Registers both enums so that they can be data-table columns read by QFETCH.
Q_DECLARE_METATYPE(Tampering)
Q_DECLARE_METATYPE(SlipFrom)

class TestIssuedSlip : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        InstallFontSubstitutions();
        // The person a record names is this PC's setting: the tests' own, never the user's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mConfig.path()));
    }

    void tamperingsAreFoundAgainstAnEarlierSlip_data()
    {
        QTest::addColumn<Tampering>("tampering");
        QTest::addColumn<SlipFrom>("from");
        QTest::addColumn<QString>("says");
        // The words each tampering must produce. A rewrite, or new records after a cut, gives
        // record 5 a different hash from the slip's. Cutting records 4 and 5 is reported as
        // deleted from record 4 onward.
        const struct {
            const char *name;
            Tampering t;
            const char *says;
        } tamperings[] = {
            {"amount rewritten, later hashes recomputed", Tampering::RewrittenAndRecomputed, "記録 5 のハッシュが"},
            {"last two records removed", Tampering::LastRemoved, "記録 4 から後が削除されています"},
            {"last two removed, two others added", Tampering::LastRemovedAndOthersAdded, "記録 5 のハッシュが"},
        };
        const struct {
            const char *name;
            SlipFrom from;
        } froms[] = {{"file", SlipFrom::File}, {"typed, 32 digits", SlipFrom::Typed32}, {"typed, 64 digits", SlipFrom::Typed64}};
        // Three tamperings times three ways the slip comes back gives nine rows.
        for (const auto &t : tamperings)
            for (const auto &f : froms)
                QTest::addRow("%s; slip from %s", t.name, f.name) << t.t << f.from << QString::fromUtf8(t.says);
    }

    void tamperingsAreFoundAgainstAnEarlierSlip()
    {
        QFETCH(Tampering, tampering);
        QFETCH(SlipFrom, from);
        QFETCH(QString, says);
        // Each row starts from fresh data, so the tampering of one row never reaches another.
        TestDataDir d;
        QTemporaryDir kept;
        // The slip is made while all five records are intact.
        archive(d.store(), 5);
        const ChainCheck then = VerifyIssuedChain(d.store());
        QVERIFY(then.ok());
        const VerificationSlip slip = handedBack(MakeVerificationSlip(then), from, kept.path());
        QCOMPARE(slip.records, qint64(5));

        switch (tampering) {
        case Tampering::RewrittenAndRecomputed:
            // Record 2 becomes 1 yen, and records 2 to 5 are rehashed.
            rewriteWithRecomputedHashes(d, 2, Currency::fromYen(1));
            QCOMPARE(ReadIssuedDocument(d.store(), 2).金額, Currency::fromYen(1));
            break;
        case Tampering::LastRemoved:
            dropTriggers(d);
            // Removes records 4 and 5, leaving three.
            TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DELETE FROM 発行書類 WHERE 記録ID > 3"));
            break;
        case Tampering::LastRemovedAndOthersAdded:
            dropTriggers(d);
            TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DELETE FROM 発行書類 WHERE 記録ID > 3"));
            // Two new records bring the count back to five, with contents the slip never saw.
            archive(d.store(), 2, "other");
            break;
        }
        // The chain alone holds: nothing in it shows what was done. Not on a server, whose records
        // are sealed with a key the one who rewrote them could not read: there the chain alone
        // finds the first record rewritten.
        const bool sealed = TestDataDir::onServer() && tampering == Tampering::RewrittenAndRecomputed;
        const ChainCheck alone = VerifyIssuedChain(d.store());
        if (sealed) {
            QCOMPARE(alone.brokenAt, qint64(2));
            QVERIFY2(alone.problem.contains(QStringLiteral("サーバーの封印と合いません")), qPrintable(alone.problem));
        } else {
            QVERIFY2(alone.ok(), qPrintable(ChainCheckText(alone)));
        }
        // The slip shows it, in words.
        const ChainCheck against = VerifyIssuedChain(d.store(), &slip);
        // The chain still holds in every case except the sealed one, yet the check against the
        // slip must fail every time.
        QCOMPARE(against.chainHolds(), !sealed);
        QVERIFY(!against.ok());
        QVERIFY2(against.slipProblem.contains(says), qPrintable(against.slipProblem));
        const QString text = ChainCheckText(against);
        QVERIFY2(text.contains(QStringLiteral("以前の検証票と合いません")) && text.contains(says), qPrintable(text));
        // Only a slip read from its file names its count in this form; a typed slip carries just
        // the count and the digits.
        if (from == SlipFrom::File) QVERIFY2(text.contains(QStringLiteral("の検証票（記録 5 件）")), qPrintable(text));
    }

    // Records made after the slip, and a slip of the whole chain as it is, find nothing wrong.
    void aChainThatGrewStillStartsAsTheSlipSays()
    {
        TestDataDir d;
        archive(d.store(), 3);
        // The slip covers three records.
        const VerificationSlip slip = MakeVerificationSlip(VerifyIssuedChain(d.store()));
        QCOMPARE(VerifyIssuedChain(d.store(), &slip).slipProblem, QString());
        // After the slip, four records are added and record 2 is withdrawn. A total of 8 = 3 + 4 +
        // 1 shows that the withdrawal is appended as a record of its own.
        archive(d.store(), 4, "later");
        WithdrawIssued(d.store(), 2, QStringLiteral("宛名違い"));
        const ChainCheck check = VerifyIssuedChain(d.store(), &slip);
        QVERIFY2(check.ok(), qPrintable(ChainCheckText(check)));
        QCOMPARE(check.records, qint64(8));
        // compared shows that the slip was really checked, not skipped.
        QVERIFY(check.compared);
        QVERIFY2(ChainCheckText(check).contains(QStringLiteral("照らし合わせました")), qPrintable(ChainCheckText(check)));
    }

    // Every digit typed is compared, not only the first 32.
    void everyTypedDigitCounts()
    {
        TestDataDir d;
        archive(d.store(), 2);
        VerificationSlip slip = MakeVerificationSlip(VerifyIssuedChain(d.store()));
        // The 64th digit is flipped between '0' and '1', so it always changes.
        QChar &last = slip.lastHash[63];
        last = last == u'0' ? u'1' : u'0';
        QVERIFY(VerifyIssuedChain(d.store(), &slip).slipProblem.contains(QStringLiteral("記録 2 のハッシュが")));
        // Cut to SlipDigitsToType digits, the slip no longer holds the flipped digit, so it
        // matches again.
        slip.lastHash.truncate(SlipDigitsToType);
        QCOMPARE(VerifyIssuedChain(d.store(), &slip).slipProblem, QString());
        // Fewer digits are no slip to check against.
        slip.lastHash.chop(1);
        // Below SlipDigitsToType digits, VerifyIssuedChain refuses by throwing OperationError
        // rather than reporting a slip problem.
        QVERIFY_THROWS_EXCEPTION(OperationError, VerifyIssuedChain(d.store(), &slip));
    }

    void theSlipFileReadsBack()
    {
        TestDataDir d;
        QTemporaryDir kept;
        archive(d.store(), 3);
        const VerificationSlip made = MakeVerificationSlip(VerifyIssuedChain(d.store()));
        QCOMPARE(made.lastHash, ReadIssuedDocument(d.store(), 3).記録ハッシュ);
        // The last record is described by its ID, kind, number and date.
        QCOMPARE(made.lastRecord, QStringLiteral("記録 3（見積書 A-3、取引日 2026-05-03）"));
        QVERIFY(VerificationSlipFileName(made).startsWith(QStringLiteral("検証票_")));
        // The file name ends with the record count.
        QVERIFY(VerificationSlipFileName(made).endsWith(QStringLiteral("_記録3件.txt")));
        const QString path = kept.filePath(VerificationSlipFileName(made));
        WriteVerificationSlip(made, path);
        const VerificationSlip read = ReadVerificationSlip(path);
        QCOMPARE(read.records, made.records);
        QCOMPARE(read.lastHash, made.lastHash);
        QCOMPARE(read.madeAt, made.madeAt);
        QCOMPARE(read.pc, made.pc);
        QCOMPARE(read.person, made.person);
        QCOMPARE(read.lastRecord, made.lastRecord);
        // A person reads it as it stands.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The file is plain UTF-8 with one "label: value" per line, which a person can read.
        QVERIFY2(text.contains(QStringLiteral("記録件数: 3\n")) && text.contains(QStringLiteral("最後の記録のハッシュ: ") + made.lastHash),
                 qPrintable(text));
    }

    void whatIsNoSlipFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        // 64 'a' characters form a hash of the right length, so each row is refused for its own
        // flaw only.
        const QByteArray hash(64, 'a');
        QTest::newRow("another file") << QByteArray("記録件数: 3\n") << QStringLiteral("1行目");
        QTest::newRow("no hash") << QByteArray("Corvassa 発行書類 検証票\n記録件数: 3\n") << QStringLiteral("ハッシュがありません");
        QTest::newRow("no count") << "Corvassa 発行書類 検証票\n最後の記録のハッシュ: " + hash + "\n" << QStringLiteral("記録件数がありません");
        QTest::newRow("a hash cut short") << "Corvassa 発行書類 検証票\n記録件数: 3\n最後の記録のハッシュ: " + hash.left(40) + "\n"
                                          << QStringLiteral("64 桁");
        // A count of 0 is refused even with a well-formed hash.
        QTest::newRow("a count of no records") << "Corvassa 発行書類 検証票\n記録件数: 0\n最後の記録のハッシュ: " + hash + "\n"
                                               << QStringLiteral("記録件数「0」");
    }

    void whatIsNoSlipFileIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("検証票.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The reader must throw OperationError, and its detail must name both the flaw and the
        // path.
        try {
            ReadVerificationSlip(path);
            QFAIL("read as a slip");
        } catch (const OperationError &e) {
            QVERIFY2(e.detail().contains(says) && e.detail().contains(path), qPrintable(e.detail()));
        }
    }

    void typedRecords_data()
    {
        QTest::addColumn<QString>("typed");
        // 0 marks a refused entry. A typed 0 is therefore expected to be refused too.
        QTest::addColumn<qint64>("records");  // 0: refused
        QTest::newRow("plain") << QStringLiteral("12") << qint64(12);
        QTest::newRow("separators and 件") << QStringLiteral("1,234 件") << qint64(1234);
        QTest::newRow("full width") << QStringLiteral("１，２３４") << qint64(1234);
        QTest::newRow("none") << QStringLiteral("0") << qint64(0);
        QTest::newRow("negative") << QStringLiteral("-3") << qint64(0);
        QTest::newRow("words") << QStringLiteral("十二") << qint64(0);
        QTest::newRow("empty") << QString() << qint64(0);
    }

    void typedRecords()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, records);
        QString why;
        const std::optional<qint64> n = SlipRecordsTyped(typed, why);
        QCOMPARE(n.value_or(0), records);
        // why is set exactly when the entry is refused.
        QCOMPARE(why.isEmpty(), records != 0);
    }

    void typedHash_data()
    {
        const QString hash = QStringLiteral("3f2a91c077de0b4e5a1f22c39d80e6b1c0ffee00deadbeef0123456789abcdef");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("hash");  // empty: refused
        QTest::addColumn<QString>("says");
        // 32 digits is the shortest accepted entry; groups and spaces are dropped.
        QTest::newRow("32 digits in groups") << QStringLiteral("3f2a 91c0 77de 0b4e 5a1f 22c3 9d80 e6b1") << hash.left(32) << QString();
        // Full-width digits and letters, full-width and ASCII hyphens, the ideographic space and
        // capitals all fold to the plain lower-case 32 digits.
        QTest::newRow("capitals, full width, hyphens") << QStringLiteral("３Ｆ２Ａ－91C0-77DE　0B4E 5A1F 22C3 9D80 E6B1") << hash.left(32)
                                                       << QString();
        QTest::newRow("all 64") << hash << hash << QString();
        QTest::newRow("31 digits") << hash.left(31) << QString() << QStringLiteral("32 桁以上");
        QTest::newRow("nothing") << QString() << QString() << QStringLiteral("32 桁以上");
        // 'g' is not a hex digit and is named in the message.
        QTest::newRow("a letter that is no digit") << hash.left(31) + u'g' << QString() << QStringLiteral("「g」");
        // 65 digits is over the 64-digit limit.
        QTest::newRow("one digit too many") << hash + u'0' << QString() << QStringLiteral("64 桁まで");
    }

    void typedHash()
    {
        QFETCH(QString, typed);
        QFETCH(QString, hash);
        QFETCH(QString, says);
        QString why;
        const std::optional<QString> got = SlipHashTyped(typed, why);
        QCOMPARE(got.value_or(QString()), hash);
        QVERIFY2(says.isEmpty() ? why.isEmpty() : why.contains(says), qPrintable(why));
    }

    // The printed slip: what a person files and types back from, with the first 32 digits boxed.
    void thePrintedSlipShowsWhatIsTypedBack()
    {
        TestDataDir d;
        archive(d.store(), 12);
        const VerificationSlip slip = MakeVerificationSlip(VerifyIssuedChain(d.store()));
        RecordingTarget page;
        DrawVerificationSlip(slip, page);
        QStringList texts;
        for (const RecordingTarget::Text &t : page.texts) texts << t.text;
        const QString drawn = texts.join(u'\n');
        QStringList first, second;
        // The 64 digits make 16 groups of four. Groups that start below SlipDigitsToType form the
        // first line, which is the boxed part.
        for (int i = 0; i < 64; i += 4) (i < SlipDigitsToType ? first : second) << slip.lastHash.mid(i, 4);
        for (const QString &expected : {QStringLiteral("発行書類　検証票"), QStringLiteral("12 件"), slip.lastRecord, slip.pc, slip.person,
                                        first.join(u' '), second.join(u' '), QStringLiteral("先頭 32 桁")})
            QVERIFY2(drawn.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + drawn));
        const QByteArray pdf = VerificationSlipPdf(slip);
        QVERIFY(pdf.startsWith("%PDF"));
        // When the environment variable is set, the PDF is also written there for inspection;
        // otherwise nothing is written.
        if (const QByteArray dir = qgetenv("CORVASSA_SNAPSHOT_DIR"); !dir.isEmpty()) {
            QFile out(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("verification-slip.pdf")));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(pdf);
        }
    }

private:
    // Holds the settings directory for the whole test object, so it is removed after the last
    // test.
    QTemporaryDir mConfig;
};

QTEST_MAIN(TestIssuedSlip)
#include "test_issued_slip.moc"
