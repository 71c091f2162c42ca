/*
 * Tests ReadBukkenCsv, which reads 登録情報.csv from a folder path that ends in '/' into a
 * PropertyList. It fills BukkenList slots indexed by each line's number and counts the lines read
 * in BukkenCount. The read helper writes CP932 bytes under that file name before each call, and
 * the data tables feed accepted and refused cases. Every refusal must report exactly one ERR24
 * through the messenger. Further tests cover files that are not regular files, the size limit
 * through ReadBoundedFile, and which parts of the list survive a refused read.
 */
#include "import/bukken_csv.h"
#include "shell/property_list.h"
#include "support/scripted_messenger.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The property list reader: what it accepts, what it refuses with ERR24, and what it leaves.
class TestBukkenCsv : public QObject {
    Q_OBJECT

    static QByteArray cp932(const QString &text)
    {
        // Test text is encoded as CP932, so the reader's decoding is exercised, including
        // characters that exist only in that code page.
        QStringEncoder encoder("CP932");
        return encoder.encode(text);
    }
    static bool read(const QByteArray &bytes, PropertyList &state, ScriptedMessenger &messenger, QTemporaryDir &dir)
    {
        QFile f(dir.filePath(QStringLiteral("登録情報.csv")));
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the property list");
        f.write(bytes);
        f.close();
        // The reader takes the folder, not the file, and always looks for the fixed file name
        // inside it.
        return ReadBukkenCsv(dir.path() + u'/', state, messenger);
    }
    // "number=name" of every entry with a number, in number order.
    static QStringList entries(const PropertyList &state)
    {
        QStringList out;
        // BukkenList is walked in slot order, and slots are indexed by number, so the output is in
        // number order whatever the file's line order.
        for (const BukkenEntry &e : state.BukkenList)
            if (!e.number.isEmpty()) out << e.number + u'=' + e.name;
        return out;
    }

private slots:
    void accepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("listed");

        // The first line is a heading and is never read as an entry; "line feeds only" uses "h" as
        // its heading.
        const QString h = QStringLiteral("番号,物件名\r\n");
        QTest::newRow("one line") << h + "12,北側排水\r\n" << 1 << QStringList{"12=北側排水"};
        QTest::newRow("leading zeros") << h + "0012,A\r\n" << 1 << QStringList{"12=A"};
        QTest::newRow("blanks around the number") << h + "  7 ,B\r\n" << 1 << QStringList{"7=B"};
        // Both lines land in slot 5, so the second name replaces the first, while the count still
        // adds one per line.
        QTest::newRow("duplicate: later name wins, counted twice") << h + "5,A\r\n5,B\r\n" << 2 << QStringList{"5=B"};
        // 0 and 1001 are the ends of the accepted range; 1002 is refused.
        QTest::newRow("numbers 0 and 1001 are read") << h + "0,zero\r\n1001,last\r\n" << 2
                                                     << QStringList{"0=zero", "1001=last"};
        QTest::newRow("empty name after a comma") << h + "12,\r\n" << 1 << QStringList{"12="};
        QTest::newRow("extra fields ignored, name cut at comma") << h + "3,南,側,x\r\n" << 1 << QStringList{"3=南"};
        // Only the number is trimmed; the name keeps its spaces exactly.
        QTest::newRow("spaces belong to the name") << h + "4, 東 \r\n" << 1 << QStringList{"4= 東 "};
        QTest::newRow("no line ending after the last line") << h + "9,A" << 1 << QStringList{"9=A"};
        QTest::newRow("line feeds only") << "h\n1,A\n2,B\n" << 2 << QStringList{"1=A", "2=B"};
        QTest::newRow("characters only CP932 has") << h + "8,①㈱～邸\r\n" << 1 << QStringList{"8=①㈱～邸"};
        QTest::newRow("many lines in number order") << h + "30,C\r\n10,A\r\n20,B\r\n" << 3
                                                    << QStringList{"10=A", "20=B", "30=C"};
    }
    void accepted()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QStringList, listed);
        QTemporaryDir dir;
        PropertyList state;
        ScriptedMessenger messenger;
        QVERIFY(read(cp932(text), state, messenger, dir));
        QVERIFY(messenger.errors.isEmpty());
        // The count is compared with the number of lines read, which differs from the listed
        // entries when numbers repeat.
        QCOMPARE(int(state.BukkenCount), count);
        QCOMPARE(entries(state), listed);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        const QString h = QStringLiteral("番号,物件名\r\n");
        QTest::newRow("number 1002") << h + "1002,A\r\n";
        QTest::newRow("not a number") << h + "abc,A\r\n";
        QTest::newRow("negative") << h + "-1,A\r\n";
        QTest::newRow("decimal") << h + "1.5,A\r\n";
        QTest::newRow("digits beyond any integer") << h + "99999999999999999999999,A\r\n";
        QTest::newRow("empty number") << h + ",A\r\n";
        // A blank line after the data is refused, while a missing final line ending is accepted.
        QTest::newRow("blank line after the last line") << h + "12,A\r\n\r\n";
        // A file with only a heading is refused even though nothing in it is wrong, so at least
        // one entry is required.
        QTest::newRow("heading only") << h;
        QTest::newRow("heading only without line end") << QStringLiteral("番号,物件名");
        QTest::newRow("empty file") << QString();
        QTest::newRow("number without a comma") << h + "12\r\n";
        QTest::newRow("bad line after good ones") << h + "1,A\r\n2,B\r\nx,C\r\n";
        // 40000 name characters, more than a signed 16-bit value can hold.
        QTest::newRow("line too long for 16-bit positions") << h + "1," + QString(40000, u'x') + "\r\n";
    }
    void refused()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        PropertyList state;
        ScriptedMessenger messenger;
        QVERIFY(!read(cp932(text), state, messenger, dir));
        // The whole message text is compared, so a second message or a different wording fails.
        QCOMPARE(messenger.errors, QStringList{QStringLiteral("ERR24 登録情報.csvが存在しないか、形式が違います")});
    }

    void missingFileIsRefused()
    {
        QTemporaryDir dir;
        PropertyList state;
        ScriptedMessenger messenger;
        QVERIFY(!ReadBukkenCsv(dir.path() + u'/', state, messenger));
        QCOMPARE(messenger.errors.size(), 1);
        QVERIFY(messenger.errors.first().startsWith(QStringLiteral("ERR24")));
    }

    // Things under the list's name that are not a list: refused at once with ERR24, without
    // waiting on a pipe or reading a device without end.
    void notARegularFileIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO without a writer") << QStringLiteral("fifo");
        QTest::newRow("FIFO with a writer that never ends") << QStringLiteral("fifo, written");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("one byte over the limit") << QStringLiteral("large");
    }
    void notARegularFileIsRefusedAtOnce()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("登録情報.csv"));
        const QByteArray native = QFile::encodeName(path);
        int writer = -1;
        if (kind.startsWith(QStringLiteral("fifo"))) {
            // A FIFO opened without a writer would block a plain open or read, so the reader must
            // refuse it without reading.
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
            if (kind.endsWith(QStringLiteral("written"))) {
                // Held open for writing with a line in it, as a program still writing would.
                writer = ::open(native.constData(), O_RDWR | O_NONBLOCK);
                QVERIFY(writer >= 0);
                // The 9 bytes are a heading and one valid line, so only the file type can cause
                // the refusal.
                QVERIFY(::write(writer, "h\r\n1,A\r\n", 9) == 9);
            }
        } else if (kind == QStringLiteral("zero")) {
            // A symbolic link to a character device; the boundedReadTakesFilesUpToTheLimit test
            // shows that a link to a regular file is followed.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(cp932(QStringLiteral("h\r\n1,A\r\n")));
            // resize pads the valid content with zero bytes up to one byte past MaxBukkenCsvSize,
            // so only the size is wrong.
            QVERIFY(f.resize(MaxBukkenCsvSize + 1));
        }
        PropertyList state;
        ScriptedMessenger messenger;
        QVERIFY(!ReadBukkenCsv(dir.path() + u'/', state, messenger));
        // The writer is closed only after the reader has returned, so the FIFO had an open writer
        // for the whole read.
        if (writer >= 0) ::close(writer);
        QCOMPARE(messenger.errors, QStringList{QStringLiteral("ERR24 登録情報.csvが存在しないか、形式が違います")});
        // These refusals come before any line is read, so the count stays 0.
        QCOMPARE(int(state.BukkenCount), 0);
    }

    // A file up to the limit is read whole, one byte more is refused; a link to a file is followed.
    void boundedReadTakesFilesUpToTheLimit()
    {
        QTemporaryDir dir;
        const QByteArray bytes = cp932(QStringLiteral("h\r\n7,南側\r\n"));
        QFile f(dir.filePath(QStringLiteral("list.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QByteArray read;
        // A limit equal to the file's size is accepted, and the whole content comes back.
        QVERIFY(ReadBoundedFile(f.fileName(), bytes.size(), read));
        QCOMPARE(read, bytes);
        // One byte under the size fails, and the output is cleared, though it held the earlier
        // read's content.
        QVERIFY(!ReadBoundedFile(f.fileName(), bytes.size() - 1, read));
        QVERIFY(read.isEmpty());
        QVERIFY(QFile::link(f.fileName(), dir.filePath(QStringLiteral("登録情報.csv"))));
        PropertyList state;
        ScriptedMessenger messenger;
        QVERIFY(ReadBukkenCsv(dir.path() + u'/', state, messenger));
        // The read through the link fills slot 7 from the linked file.
        QCOMPARE(state.BukkenList[7].name, QStringLiteral("南側"));
    }

    // A read starts from a clean list: marks and numbers of an earlier read are gone; entries
    // read before a refusal keep what they got.
    void readClearsMarksAndKeepsWhatWasReadBeforeAFault()
    {
        QTemporaryDir dir;
        PropertyList state;
        ScriptedMessenger messenger;
        // Slot 40 is given a number, a name and 1 in its third field, and slot 3 is given a mark,
        // before the read.
        state.BukkenList[40] = {QStringLiteral("40"), QStringLiteral("old"), 1};
        state.BukkenList[3].selected = 1;
        // The second data line "xx" is refused after line "3,A" was read.
        QVERIFY(!read(cp932(QStringLiteral("h\r\n3,A\r\nxx,B\r\n")), state, messenger, dir));
        // Slot 40 no longer shows, so its number was cleared; slot 3 keeps the name read before
        // the fault.
        QCOMPARE(entries(state), QStringList{"3=A"});
        QCOMPARE(state.BukkenList[3].selected, qint16(0));
        QCOMPARE(state.BukkenList[40].selected, qint16(0));
        // The count covers only the one line read before the refusal.
        QCOMPARE(int(state.BukkenCount), 1);
    }
};

QTEST_GUILESS_MAIN(TestBukkenCsv)
#include "test_bukken_csv.moc"
