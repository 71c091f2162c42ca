// Start-up on data files as they are found on real machines: a full or read-only disk, links,
// shared and read-only files, damage, a folder where the scratch file goes, the wrong file under
// a name.
#include "data_fixture.h"
#include "master/classification_store.h"
#include "second_group.h"
#include "store/input_lines.h"
#include "store/store_error.h"
#include "tmpfs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

class TestStartupFiles : public QObject {
    Q_OBJECT

    QTemporaryDir mSource;  // one data directory with free pages, copied into each case

    QString source(const QString &file) const { return QDir(mSource.path()).filePath(file); }
    void copyData(const QString &to) const
    {
        QVERIFY(copyFile(source(QStringLiteral("単価マスタ.dat")), QDir(to).filePath(QStringLiteral("単価マスタ.dat"))));
        QVERIFY(copyFile(source(QStringLiteral("見積情報.dat")), QDir(to).filePath(QStringLiteral("見積情報.dat"))));
    }
    qint64 dataBytes() const
    {
        return QFileInfo(source(QStringLiteral("単価マスタ.dat"))).size() + QFileInfo(source(QStringLiteral("見積情報.dat"))).size();
    }

    // The data as a save cut off in the middle leaves it in `to`: the estimate file with changed
    // pages already written, and its journal beside it.
    void crashedInTheMiddleOfASave(const QString &to) const
    {
        QTemporaryDir dir;
        copyData(dir.path());
        const DataPaths p = DataPathsFor(dir.path()), c = DataPathsFor(to);
        QVERIFY(copyFile(p.master, c.master));
        const QString name = uniqueSuffix();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(p.estimate);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA cache_size = 2")));
            QVERIFY(db.transaction());
            QVERIFY(q.exec(QStringLiteral("UPDATE マスタ SET 件名 = '途中' || 件名")));
            QVERIFY(QFileInfo(p.estimate + QStringLiteral("-journal")).size() > 0);
            QVERIFY(copyFile(p.estimate, c.estimate));
            QVERIFY(copyFile(p.estimate + QStringLiteral("-journal"), c.estimate + QStringLiteral("-journal")));
            db.rollback();
        }
        QSqlDatabase::removeDatabase(name);
    }

private slots:
    void initTestCase()
    {
        makeFreePages(mSource.path());
        QVERIFY(freePages(source(QStringLiteral("見積情報.dat"))) > 100);
        QCOMPARE(freePages(source(QStringLiteral("単価マスタ.dat"))), qint64(0));
    }

    // Compaction is housekeeping: too little room for the copy opens the data as it is and says
    // so once, naming the file.
    void tooLittleRoomToCompactOpensTheDataAndWarns()
    {
        Tmpfs fs(dataBytes() + 256 * 1024);
        REQUIRE_TMPFS(fs);
        copyData(fs.path());
        const DataPaths p = DataPathsFor(fs.path());
        const QByteArray before = digest(p.estimate);
        Store s(fs.path(), uniqueSuffix());
        QStringList notices;
        try {
            notices = startUp(s);
        } catch (const StoreError &e) {
            QFAIL(qPrintable(QStringLiteral("start-up stopped: ") + e.operation() + u' ' + e.detail()));
        }
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(QStringLiteral("見積情報.dat")) && notices[0].contains(QStringLiteral("ディスクの空き")),
                 qPrintable(notices[0]));
        // The two figures differ as the sizes do: below a megabyte in kilobytes, the room needed
        // above the room there is.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("必要 約(\\d+(?:\\.\\d)?)(KB|MB)、空き 約(\\d+(?:\\.\\d)?)(KB|MB)")).match(notices[0]);
        QVERIFY2(m.hasMatch(), qPrintable(notices[0]));
        auto bytes = [&](int at) { return m.captured(at).toDouble() * (m.captured(at + 1) == QStringLiteral("KB") ? 1024 : 1024 * 1024); };
        QVERIFY2(bytes(1) > bytes(3), qPrintable(notices[0]));
        QCOMPARE(m.captured(4), QStringLiteral("KB"));
        QCOMPARE(estimates(s), 1000);
        QCOMPARE(digest(p.estimate), before);
        QVERIFY(!QFileInfo::exists(p.scratch));
    }

    // The room runs out while the copy is being written (something else filled the disk after
    // the check): the scratch file and its journal go, the data opens as it was.
    void diskFullWhileCompactingLeavesNoScratchOrJournal()
    {
        Tmpfs fs(dataBytes() * 3);
        REQUIRE_TMPFS(fs);
        copyData(fs.path());
        const DataPaths p = DataPathsFor(fs.path());
        const QByteArray before = digest(p.estimate);
        QStringList notices;
        {
            Store s(fs.path(), uniqueSuffix());
            try {
                notices = startUp(s, [&](CompactStep at, const QString &) {
                    if (at == CompactStep::WriteScratch) fillUp(fs.path());
                });
            } catch (const StoreError &e) {
                QFAIL(qPrintable(QStringLiteral("start-up stopped: ") + e.detail()));
            }
            QCOMPARE(estimates(s), 1000);
        }
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(QStringLiteral("見積情報.dat")) && notices[0].contains(QStringLiteral("空き")), qPrintable(notices[0]));
        QVERIFY(!QFileInfo::exists(p.scratch));
        QVERIFY(!QFileInfo::exists(p.scratch + QStringLiteral("-journal")));
        QCOMPARE(digest(p.estimate), before);
        // With the room back the next start compacts.
        QVERIFY(QFile::remove(fs.path() + QStringLiteral("/filler")));
        {
            Store s(fs.path(), uniqueSuffix());
            QCOMPARE(startUp(s), QStringList());
            QCOMPARE(estimates(s), 1000);
        }
        QCOMPARE(freePages(p.estimate), qint64(0));
    }

    void readOnlyMediumOpensTheDataAndSaysSo()
    {
        Tmpfs fs(dataBytes() * 3);
        REQUIRE_TMPFS(fs);
        copyData(fs.path());
        QVERIFY(fs.makeReadOnly());
        const DataPaths p = DataPathsFor(fs.path());
        Store s(fs.path(), uniqueSuffix());
        QStringList notices;
        try {
            notices = startUp(s);
        } catch (const StoreError &e) {
            QFAIL(qPrintable(QStringLiteral("start-up stopped: ") + e.detail()));
        }
        QCOMPARE(notices.size(), 2);
        QVERIFY2(notices[0].contains(QStringLiteral("単価マスタ.dat")) && notices[0].contains(QStringLiteral("読み取り専用")), qPrintable(notices[0]));
        QVERIFY2(notices[1].contains(QStringLiteral("見積情報.dat")) && notices[1].contains(QStringLiteral("読み取り専用")), qPrintable(notices[1]));
        QCOMPARE(estimates(s), 1000);
        QVERIFY(!QFileInfo::exists(p.scratch));
    }

    // A data folder that cannot be written, opened read-only as the start does it: one notice,
    // estimates open (their working rows kept in memory), and every write refused naming why.
    void readOnlyFolderOpensEstimatesAndRefusesWritesSayingWhy()
    {
        Tmpfs fs(dataBytes() * 3);
        REQUIRE_TMPFS(fs);
        copyData(fs.path());
        const DataPaths p = DataPathsFor(fs.path());
        {
            Store writable(fs.path(), uniqueSuffix());
            startUp(writable);
            QSqlQuery q(writable.EstimateDb());
            QVERIFY(q.exec(QStringLiteral("INSERT INTO 入力DATA (MSTID, 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考) VALUES (1, 1, 1, '配管', '  ', 10000, 'ｍ', 12000000, '   ')")));
        }
        const QByteArray before = digest(p.estimate);
        QVERIFY(fs.makeReadOnly());
        Store s(fs.path(), uniqueSuffix());
        s.setReadOnly(QStringLiteral("読み取り専用で開きます"));
        QCOMPARE(startUp(s), QStringList{QStringLiteral("読み取り専用で開きます")});
        QCOMPARE(estimates(s), 1000);

        EstimateState state;
        state.CurMSTID = 1;
        ClearInputTemp(s);
        CopyInputDataToTemp(s, state);
        QSqlQuery rows(s.WorkDb());
        QVERIFY(rows.exec(QStringLiteral("SELECT COUNT(*) FROM 入力TEMP WHERE MSTID = 1")) && rows.next());
        QCOMPARE(rows.value(0).toInt(), 1);

        auto refused = [&](const std::function<void()> &write) {
            try {
                write();
            } catch (const StoreError &e) {
                return e.detail();
            }
            return QString();
        };
        for (const QString &why : {refused([&] { SaveNewEstimate(s, state); }),
                                   refused([&] { Dai_Toroku(s, MajorClass{0, QStringLiteral("新しい分類")}); })})
            QVERIFY2(why.contains(QStringLiteral("読み取り専用")) && why.contains(fs.path()), qPrintable(why));
        QCOMPARE(estimates(s), 1000);
        QCOMPARE(digest(p.estimate), before);
    }

    // What is not there cannot be made in a read-only folder: the start ends naming the file.
    void readOnlyFolderWithoutItsFilesNamesTheMissingOne()
    {
        Tmpfs fs(1 << 20);
        REQUIRE_TMPFS(fs);
        QVERIFY(fs.makeReadOnly());
        Store s(fs.path(), uniqueSuffix());
        s.setReadOnly(QStringLiteral("読み取り専用で開きます"));
        try {
            startUp(s);
            QFAIL("started without its files");
        } catch (const StoreError &e) {
            QVERIFY2(e.detail().contains(QStringLiteral("単価マスタ.dat がありません")), qPrintable(e.detail()));
        }
    }

    // One damaged page in a file with free pages: the copy fails, the quick check names the damage,
    // and the estimates that can be read are there.
    void damagedFileWithFreePagesOpensAndNamesTheDamage()
    {
        QTemporaryDir dir;
        copyData(dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        // The leaf page of マスタ that holds MSTID 500, overwritten with garbage.
        qint64 pageSize = pragma(p.estimate, "page_size"), page = -1;
        {
            const QString name = uniqueSuffix();
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(p.estimate);
                QVERIFY(db.open());
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'マスタ' AND pagetype = 'leaf' "
                                          "ORDER BY pageno LIMIT 1 OFFSET 40")) && q.next())
                    page = q.value(0).toLongLong();
            }
            QSqlDatabase::removeDatabase(name);
        }
        if (page < 0) QSKIP("this SQLite has no dbstat table to find a page by");
        {
            QFile f(p.estimate);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek((page - 1) * pageSize);
            f.write(QByteArray(int(pageSize), '\xff'));
        }
        const QByteArray before = digest(p.estimate);
        Store s(dir.path(), uniqueSuffix());
        QStringList notices;
        try {
            notices = startUp(s);
        } catch (const StoreError &e) {
            QFAIL(qPrintable(QStringLiteral("start-up stopped: ") + e.operation() + u' ' + e.detail()));
        }
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(QStringLiteral("見積情報.dat")) && notices[0].contains(QStringLiteral("壊れ")), qPrintable(notices[0]));
        QVERIFY2(!notices[0].contains(QStringLiteral("途中でやめ")), qPrintable(notices[0]));
        QCOMPARE(digest(p.estimate), before);
        QVERIFY(!QFileInfo::exists(p.scratch));
        QVERIFY(!QFileInfo::exists(p.scratch + QStringLiteral("-journal")));
        EstimateState state;
        state.CurMSTID = 1;
        ReadEstimateHeader(s, state);
        QCOMPARE(state.HeaderRecord.件名, Title);
    }

    // Read-only files are told as such, stay read-only and are not compacted.
    void readOnlyFileKeepsItsModeAndIsReported()
    {
        QTemporaryDir dir;
        copyData(dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        QVERIFY(::chmod(native(p.estimate).constData(), 0444) == 0);
        const qint64 freeBefore = freePages(p.estimate);
        Store s(dir.path(), uniqueSuffix());
        const QStringList notices = startUp(s);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(QStringLiteral("見積情報.dat は読み取り専用です")), qPrintable(notices[0]));
        QCOMPARE(statOf(p.estimate).st_mode & 07777, mode_t(0444));
        QCOMPARE(freePages(p.estimate), freeBefore);
        QCOMPARE(estimates(s), 1000);
        // Not even a user the system lets write everything writes it.
        QSqlQuery q(s.EstimateDb());
        QVERIFY(!q.exec(QStringLiteral("DELETE FROM マスタ")));
        QCOMPARE(estimates(s), 1000);
        // An estimate still opens, its working rows in memory; saving says why it cannot.
        EstimateState state;
        state.CurMSTID = 1;
        ClearInputTemp(s);
        CopyInputDataToTemp(s, state);
        try {
            SaveNewEstimate(s, state);
            QFAIL("saved into a read-only file");
        } catch (const StoreError &e) {
            QVERIFY2(e.detail().contains(QStringLiteral("見積情報.dat は読み取り専用のため")), qPrintable(e.detail()));
        }
        QCOMPARE(estimates(s), 1000);
    }

    // A read-only file with the journal of a save that was cut off: the journal can only be
    // played back by writing the file, so the start says that, not that the file is damaged, and
    // leaves it as it is; once it may be written, the next start rolls the save back.
    void readOnlyFileWithAnInterruptedSaveIsNotCalledDamaged()
    {
        QTemporaryDir crashed;
        const DataPaths c = DataPathsFor(crashed.path());
        crashedInTheMiddleOfASave(crashed.path());
        QVERIFY(::chmod(native(c.estimate).constData(), 0444) == 0);
        const QByteArray before = digest(c.estimate), journal = digest(c.estimate + QStringLiteral("-journal"));
        try {
            Store s(crashed.path(), uniqueSuffix());
            startUp(s);
            QFAIL("a file that needs its journal played back opened read-only");
        } catch (const StoreError &e) {
            qInfo("%s", qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(QStringLiteral("見積情報.dat には、保存の途中で止まった記録")) &&
                         e.detail().contains(QStringLiteral("読み取り専用")) && e.detail().contains(QStringLiteral("データは壊れていません")),
                     qPrintable(e.detail()));
            QVERIFY2(!e.detail().contains(QStringLiteral("壊れています")), qPrintable(e.detail()));
            // The engine's English ("attempt to write a readonly database") is not shown.
            QVERIFY2(!QString(e.detail()).remove(QStringLiteral("見積情報.dat-journal")).remove(crashed.path()).contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))),
                     qPrintable(e.detail()));
        }
        QCOMPARE(digest(c.estimate), before);
        QCOMPARE(digest(c.estimate + QStringLiteral("-journal")), journal);

        QVERIFY(::chmod(native(c.estimate).constData(), 0600) == 0);
        Store s(crashed.path(), uniqueSuffix());
        startUp(s);
        QCOMPARE(estimates(s), 1000);
        QSqlQuery q(s.EstimateDb());
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM マスタ WHERE 件名 LIKE '途中%'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // A file that may be written, in a folder that may not, with the journal of a save that was cut
    // off: playing it back would write the file and fail to remove the journal. The start says
    // what is there, where and what to do, in words, and writes nothing; once the folder may be
    // written, the next start rolls the save back.
    void writableFileInAReadOnlyFolderWithAnInterruptedSaveIsNotWritten()
    {
        // Root is stopped by no folder's mode: its folder is a small disk made read-only, the
        // file mounted into it from a disk that is not.
        Tmpfs folder(16 << 20), writable(16 << 20);
        QTemporaryDir plain;
        const bool root = ::geteuid() == 0;
        if (root) REQUIRE_TMPFS(folder);
        if (root) REQUIRE_TMPFS(writable);
        const QString dir = root ? folder.path() : plain.path();
        const DataPaths c = DataPathsFor(dir);
        crashedInTheMiddleOfASave(dir);
        QString mounted;
        auto unmount = qScopeGuard([&] {
            if (!mounted.isEmpty()) ::umount2(native(mounted).constData(), MNT_DETACH);
            if (!root) ::chmod(native(dir).constData(), 0700);
        });
        if (root) {
            const QString real = QDir(writable.path()).filePath(QStringLiteral("見積情報.dat"));
            QVERIFY(copyFile(c.estimate, real));
            QVERIFY(::mount(native(real).constData(), native(c.estimate).constData(), nullptr, MS_BIND, nullptr) == 0);
            mounted = c.estimate;
            QVERIFY(folder.makeReadOnly());
        } else {
            QVERIFY(::chmod(native(dir).constData(), 0555) == 0);
        }
        QCOMPARE(::access(native(c.estimate).constData(), W_OK), 0);
        QVERIFY(::access(native(dir).constData(), W_OK) != 0);
        const QByteArray before = digest(c.estimate), journal = digest(c.estimate + QStringLiteral("-journal"));
        for (const bool asTheLockFindsIt : {false, true}) {
            try {
                Store s(dir, uniqueSuffix());
                if (asTheLockFindsIt) s.setReadOnly(QStringLiteral("読み取り専用で開きます"));
                startUp(s);
                QFAIL("a file whose cut-off save cannot be played back was opened");
            } catch (const StoreError &e) {
                const QString said = e.detail();
                QVERIFY2(said.contains(QStringLiteral("見積情報.dat には、保存の途中で止まった記録（見積情報.dat-journal）が残っています")) &&
                             said.contains(QDir::toNativeSeparators(dir)) && said.contains(QStringLiteral("そのフォルダに書き込めません")) &&
                             said.contains(QStringLiteral("書き込めるようにしてから")) && said.contains(QStringLiteral("何も書き込みません")) &&
                             said.contains(QStringLiteral("データは壊れていません")),
                         qPrintable(said));
                QVERIFY2(!said.contains(QStringLiteral("読み書きの途中でエラー")), qPrintable(said));
                QVERIFY2(!QString(said).remove(dir).remove(QStringLiteral("見積情報.dat-journal")).contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))),
                         qPrintable(said));
            }
            QCOMPARE(digest(c.estimate), before);
            QCOMPARE(digest(c.estimate + QStringLiteral("-journal")), journal);
        }

        // The folder may be written again: the save is rolled back, and the estimates are as before it.
        if (root) {
            QVERIFY(::mount("tmpfs", native(dir).constData(), "tmpfs", MS_REMOUNT, nullptr) == 0);
        } else {
            QVERIFY(::chmod(native(dir).constData(), 0700) == 0);
        }
        Store s(dir, uniqueSuffix());
        startUp(s);
        QCOMPARE(estimates(s), 1000);
        QSqlQuery q(s.EstimateDb());
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM マスタ WHERE 件名 LIKE '途中%'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(!QFileInfo::exists(c.estimate + QStringLiteral("-journal")));
    }

    // A folder shared by a group: the compacted files keep mode, owner and group.
    void groupSharedFilesKeepModeOwnerAndGroup()
    {
        const gid_t group = SecondGroup();
        if (!group) QSKIP("needs root or a second group of the user's own");
        QTemporaryDir dir;
        copyData(dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        for (const QString &f : {p.master, p.estimate}) {
            QVERIFY(::chown(native(f).constData(), ::geteuid(), group) == 0);
            QVERIFY(::chmod(native(f).constData(), 0660) == 0);
        }
        {
            Store s(dir.path(), uniqueSuffix());
            QCOMPARE(startUp(s), QStringList());
            QCOMPARE(estimates(s), 1000);
        }
        QCOMPARE(freePages(p.estimate), qint64(0));  // it was compacted
        for (const QString &f : {p.master, p.estimate}) {
            const struct stat st = statOf(f);
            QCOMPARE(st.st_mode & 07777, mode_t(0660));
            QCOMPARE(st.st_uid, ::geteuid());
            QCOMPARE(st.st_gid, group);
        }
    }

    // Another user's file in a shared folder is not taken over by compacting it.
    void anotherUsersFileIsNotCompacted()
    {
        if (::geteuid() != 0) QSKIP("giving a file to another user needs root");
        QTemporaryDir dir;
        copyData(dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        QVERIFY(::chown(native(p.estimate).constData(), 4321, 4321) == 0);
        QVERIFY(::chmod(native(p.estimate).constData(), 0660) == 0);
        const QByteArray before = digest(p.estimate);
        Store s(dir.path(), uniqueSuffix());
        const QStringList notices = startUp(s);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(QStringLiteral("見積情報.dat は他の利用者")), qPrintable(notices[0]));
        const struct stat st = statOf(p.estimate);
        QCOMPARE(st.st_uid, uid_t(4321));
        QCOMPARE(st.st_gid, gid_t(4321));
        QCOMPARE(st.st_mode & 07777, mode_t(0660));
        QCOMPARE(digest(p.estimate), before);
        QCOMPARE(estimates(s), 1000);
    }

    // The scratch file has the original's mode while the copy is being written, whatever the
    // umask, so a crash never leaves a copy others can read.
    void scratchFileHasTheOriginalsModeWhileBeingWritten_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("umask");
        QTest::newRow("private file, open umask") << 0600 << 0022;
        QTest::newRow("group file, strict umask") << 0640 << 0077;
    }
    void scratchFileHasTheOriginalsModeWhileBeingWritten()
    {
        QFETCH(int, mode);
        QFETCH(int, umask);
        QTemporaryDir dir;
        copyData(dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        QVERIFY(::chmod(native(p.estimate).constData(), mode_t(mode)) == 0);
        const mode_t saved = ::umask(mode_t(umask));
        QList<int> seen;
        {
            Store s(dir.path(), uniqueSuffix());
            startUp(s, {}, [&](StartupStep step, const QString &file) {
                if (step == StartupStep::Compact && file == QStringLiteral("見積情報.dat") && QFileInfo::exists(p.scratch))
                    seen << int(statOf(p.scratch).st_mode & 07777);
            });
        }
        ::umask(saved);
        QVERIFY2(!seen.isEmpty(), "the copy was never seen while being written");
        for (int m : seen) QCOMPARE(m, mode);
        QCOMPARE(int(statOf(p.estimate).st_mode & 07777), mode);
        QCOMPARE(freePages(p.estimate), qint64(0));
    }

    // Something named Tmp.mdb that is not a file does not keep the program from starting.
    void folderNamedTmpMdbDoesNotBlockStart()
    {
        QTemporaryDir dir;
        copyData(dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        QVERIFY(QDir().mkpath(p.scratch + QStringLiteral("/inside")));
        Store s(dir.path(), uniqueSuffix());
        QStringList notices;
        try {
            notices = startUp(s);
        } catch (const StoreError &e) {
            QFAIL(qPrintable(QStringLiteral("start-up stopped: ") + e.detail()));
        }
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(QStringLiteral("「Tmp.mdb」という名前のフォルダ")), qPrintable(notices[0]));
        QVERIFY(QFileInfo(p.scratch + QStringLiteral("/inside")).isDir());
        QCOMPARE(estimates(s), 1000);
    }

    // A link to a file elsewhere stays a link; compaction works beside the target and the saves
    // reach the target.
    void linkedFileStaysALinkAndTheTargetReceivesTheSaves()
    {
        QTemporaryDir dir, elsewhere;
        copyData(elsewhere.path());
        const DataPaths p = DataPathsFor(dir.path()), target = DataPathsFor(elsewhere.path());
        QVERIFY(QFile::link(target.estimate, p.estimate));
        {
            Store s(dir.path(), uniqueSuffix());
            QCOMPARE(startUp(s), QStringList());
            EstimateState state;
            state.HeaderRecord.件名 = QStringLiteral("リンク先へ");
            SaveNewEstimate(s, state);
            QCOMPARE(estimates(s), 1001);
        }
        QVERIFY(S_ISLNK(statOf(p.estimate).st_mode));
        QCOMPARE(QFileInfo(p.estimate).symLinkTarget(), target.estimate);
        QCOMPARE(freePages(target.estimate), qint64(0));
        QVERIFY(!QFileInfo::exists(p.scratch));
        QVERIFY(!QFileInfo::exists(target.scratch));
        // The target holds the new estimate: read it without the link.
        Store direct(elsewhere.path(), uniqueSuffix());
        direct.OpenDatabases();
        QCOMPARE(estimates(direct), 1001);
    }

    // A link whose target is not there (a drive not mounted): refused, naming the target; nothing
    // is created over the link or at the target.
    void danglingLinkIsRefusedNamingTheTarget_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("estimate file") << QStringLiteral("見積情報.dat");
        QTest::newRow("master file") << QStringLiteral("単価マスタ.dat");
    }
    void danglingLinkIsRefusedNamingTheTarget()
    {
        QFETCH(QString, file);
        QTemporaryDir dir, gone;
        const QString target = gone.path() + QStringLiteral("/usb/") + file;
        const QString link = QDir(dir.path()).filePath(file);
        QVERIFY(QFile::link(target, link));
        Store s(dir.path(), uniqueSuffix());
        try {
            s.OpenDatabases();
            QFAIL("a dangling link was taken as a missing file");
        } catch (const StoreError &e) {
            QVERIFY2(e.detail().contains(target), qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(file), qPrintable(e.detail()));
        }
        QVERIFY(S_ISLNK(statOf(link).st_mode));
        QVERIFY(!QFileInfo::exists(target));
    }

    // The wrong file under a name is found at start, naming the file and what is wrong.
    void wrongKindOfFileIsNamedAtStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("master copied in as the estimate file")
            << QStringLiteral("見積情報.dat") << QStringLiteral("copy master")
            << QStringList{"見積情報.dat は見積のファイルではありません", "「マスタ」", "単価マスタ.dat を写したもの"};
        QTest::newRow("estimate file copied in as the master")
            << QStringLiteral("単価マスタ.dat") << QStringLiteral("copy estimate")
            << QStringList{"単価マスタ.dat は単価マスタのファイルではありません", "「分類小」", "見積情報.dat を写したもの"};
        QTest::newRow("a column gone")
            << QStringLiteral("見積情報.dat") << QStringLiteral("ALTER TABLE 見積内容 DROP COLUMN 数量書式")
            << QStringList{"見積情報.dat", "表「見積内容」の列が違います", "「数量書式」がありません"};
        QTest::newRow("a table gone")
            << QStringLiteral("単価マスタ.dat") << QStringLiteral("DROP TABLE 印刷内訳書")
            << QStringList{"単価マスタ.dat", "表「印刷内訳書」がありません"};
    }
    void wrongKindOfFileIsNamedAtStart()
    {
        QFETCH(QString, file);
        QFETCH(QString, sql);
        QFETCH(QStringList, words);
        QTemporaryDir dir;
        copyData(dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        const QString path = QDir(dir.path()).filePath(file);
        if (sql == QStringLiteral("copy master")) {
            QVERIFY(copyFile(p.master, path));
        } else if (sql == QStringLiteral("copy estimate")) {
            QVERIFY(copyFile(p.estimate, path));
        } else {
            const QString name = uniqueSuffix();
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(path);
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY2(q.exec(sql), qPrintable(sql));
            }
            QSqlDatabase::removeDatabase(name);
        }
        const QByteArray before = digest(path);
        Store s(dir.path(), uniqueSuffix());
        try {
            s.OpenDatabases();
            QFAIL("the wrong file was opened");
        } catch (const StoreError &e) {
            for (const QString &w : words) QVERIFY2(e.detail().contains(w), qPrintable(e.detail() + QStringLiteral(" lacks ") + w));
        }
        QCOMPARE(digest(path), before);
    }
};

QTEST_GUILESS_MAIN(TestStartupFiles)
#include "test_startup_files.moc"
