/*
 * Checks the .xls reader at two levels: XlsWorkbook opens a file or bytes, picks a sheet and
 * returns cells by 1-based row and column, while BiffBook and BiffSheet load a raw workbook stream
 * and read a sheet's cells by 0-based position. Inputs come from generated and committed fixture
 * files, from streams put together record by record with StreamBuilder, and from compound files
 * written by libgsf around such a stream. Other tests cut, overwrite or replace files to check
 * that the reader refuses them or reads them without harm, and that it names the WorkbookFailure.
 * The last tests cover converting a CellValue to a double, a 16-bit integer or a zero-or-empty
 * flag.
 */
#include "import/biff_book.h"
#include "import/xls_workbook.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

// Lets CellValue and WorkbookFailure be carried in QTest data columns.
Q_DECLARE_METATYPE(CellValue)
Q_DECLARE_METATYPE(WorkbookFailure)

namespace {

// Whole contents of a fixture; a missing fixture stops the program at once.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(path));
    return f.readAll();
}
// Paths in the directories given by the IMPORT_WORKBOOKS and IMPORT_FIXTURES macros; unlike in the
// import test, the name already carries its ending.
QString generated(const char *name) { return QStringLiteral(IMPORT_WORKBOOKS "/") + QLatin1String(name); }
QString committed(const char *name) { return QStringLiteral(IMPORT_FIXTURES "/") + QLatin1String(name); }

// Little-endian pieces of record bodies.
QByteArray u8(int v) { return QByteArray(1, char(v)); }
// Two bytes, low byte first, so 0x0809 becomes 09 08.
QByteArray u16(int v) { char b[2]; qToLittleEndian<quint16>(quint16(v), b); return QByteArray(b, 2); }
QByteArray u32(quint32 v) { char b[4]; qToLittleEndian<quint32>(v, b); return QByteArray(b, 4); }
// The double's bit pattern, copied with memcpy and written low byte first, as the stream stores
// it.
QByteArray f64(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char b[8];
    qToLittleEndian<quint64>(bits, b);
    return QByteArray(b, 8);
}
// Bytes of a plain C string without its terminating zero.
QByteArray latin(const char *s) { return QByteArray(s); }
// Two bytes per UTF-16 code unit, low byte first, with no length or flag; callers add those.
QByteArray utf16(const QString &s)
{
    QByteArray out;
    for (QChar c : s) out += u16(c.unicode());
    return out;
}
// Common head of a cell record: 0-based row, 0-based column, then a fixed format index of 15.
QByteArray cell(int row, int col) { return u16(row) + u16(col) + u16(15); }

// A workbook stream put together record by record: globals with the sheet names, then each
// sheet's records; BOUNDSHEET offsets are filled in when the stream is finished.
class StreamBuilder {
public:
    // The version goes into every BOF; 0x0600 is the default, and the BIFF5 test passes 0x0500.
    explicit StreamBuilder(int version = 0x0600) : mVersion(version) {}
    // Adds a framed record to the globals, after the globals' BOF and before the sheet list.
    StreamBuilder &global(int id, const QByteArray &body) { mGlobals += rec(id, body); return *this; }
    // nameField is the sheet name already encoded (see name8); records is the sheet's body without
    // the BOF and EOF that build adds; type goes into the sheet's BOUNDSHEET record.
    StreamBuilder &sheet(const QByteArray &nameField, const QByteArray &records, int type = 0)
    {
        mSheets.push_back({nameField, records, type});
        return *this;
    }
    // Layout: the globals' BOF, the added globals, one BOUNDSHEET per sheet, an EOF, then each
    // sheet's BOF, records and EOF. A sheet's offset is the position of its BOF, so with no
    // globals added and one sheet named 系統１ (an 8-byte name field), the first offset is 12 + 18 +
    // 4 = 34.
    QByteArray build() const
    {
        QByteArray globals = rec(0x0809, u16(mVersion) + u16(0x0005) + QByteArray(4, 0)) + mGlobals;
        qsizetype boundSize = 0;
        // Each BOUNDSHEET is a 4-byte header, a 6-byte fixed part and the name field; all of their
        // sizes must be known before the first offset can be written.
        for (const auto &s : mSheets) boundSize += 4 + 6 + s.name.size();
        qsizetype offset = globals.size() + boundSize + 4;  // + the globals' EOF
        QByteArray bounds, bodies;
        for (const auto &s : mSheets) {
            bounds += rec(0x0085, u32(quint32(offset)) + u8(0) + u8(s.type) + s.name);
            // 0x0010 in the sheet BOF marks a worksheet; handBuiltRecords uses 0x0020 for an
            // embedded chart.
            const QByteArray body = rec(0x0809, u16(mVersion) + u16(0x0010) + QByteArray(4, 0)) + s.records + rec(0x000A, {});
            bodies += body;
            // Each later sheet starts right after the one before it.
            offset += body.size();
        }
        return globals + bounds + rec(0x000A, {}) + bodies;
    }
    // The length is taken from the body, so a test that needs a header claiming a different length
    // writes it by hand, as brokenStreams does.
    static QByteArray rec(int id, const QByteArray &body) { return u16(id) + u16(int(body.size())) + body; }
    // A BIFF8 sheet name field: length, flag, characters.
    static QByteArray name8(const QString &name)
    {
        // Wide when any character is above 0xff: 系統１ gives 3, 1 and six bytes of UTF-16, while
        // SHEET1 would give 6, 0 and six Latin-1 bytes; the length counts characters, not bytes.
        bool wide = false;
        for (QChar c : name) wide |= c.unicode() > 0xff;
        return u8(int(name.size())) + u8(wide ? 1 : 0) + (wide ? utf16(name) : name.toLatin1());
    }

private:
    struct Sheet {
        QByteArray name, records;
        int type;
    };
    int mVersion;
    // Global records already framed by rec, in the order they were added.
    QByteArray mGlobals;
    std::vector<Sheet> mSheets;
};

// Shorthand, so the tests below can write rec(...) without the class name.
QByteArray rec(int id, const QByteArray &body) { return StreamBuilder::rec(id, body); }

// A compound file holding one stream of that name, written with libgsf's own writer.
QByteArray compoundFile(const char *streamName, const QByteArray &stream)
{
    gsf_init();
    GsfOutput *memory = gsf_output_memory_new();
    GsfOutfile *ole = gsf_outfile_msole_new(memory);
    GsfOutput *child = gsf_outfile_new_child(ole, streamName, FALSE);
    gsf_output_write(child, size_t(stream.size()), reinterpret_cast<const guint8 *>(stream.constData()));
    // The child stream is closed before the container, and the container before the bytes are
    // taken, so the memory output holds the finished file.
    gsf_output_close(child);
    g_object_unref(child);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    // Copied out before the last reference to the memory output is dropped.
    const QByteArray bytes(reinterpret_cast<const char *>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
                           qsizetype(gsf_output_size(memory)));
    g_object_unref(memory);
    return bytes;
}

} // namespace

// The .xls reader: names, shared strings and every kind of cell value as spreadsheet programs
// write them, and files that are damaged or something else altogether.
class TestXlsReader : public QObject {
    Q_OBJECT

private slots:
    void sheetNamesOfGeneratedAndWrittenFiles()
    {
        XlsWorkbook wb;
        QVERIFY(wb.open(generated("formatted.xls")));
        QCOMPARE(wb.book().sheetNames(),
                 (QStringList{"表紙", "系統１", "メモ", "系統２", "集計表"}));
        QVERIFY(wb.selectSheet(QStringLiteral("系統１")));
        // 系統３ is not among the sheet names listed above, so the pick fails.
        QVERIFY(!wb.selectSheet(QStringLiteral("系統３")));
        QCOMPARE(wb.cell(4, 12), CellValue{});  // no sheet picked after a failed pick

        // open on the same object replaces the workbook read before.
        QVERIFY(wb.open(generated("no_keito.xls")));
        QVERIFY(!wb.selectSheet(QStringLiteral("系統１")));  // "系統1" has a half-width digit
        QVERIFY(wb.selectSheet(QStringLiteral("SHEET1")));   // other names compare without case
    }

    void cells_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<CellValue>("expected");
        using C = CellValue;
        // Rows and columns here are 1-based, so (4, 12) is cell L4.
        const QString forms = generated("number_forms.xls");
        QTest::newRow("number as text") << forms << "系統１" << 4 << 12 << C::fromText("12.5");
        // Text comes back as stored, blanks included; turning " 7 " into 7 is left to the
        // conversions tested at the end.
        QTest::newRow("code as text with blanks") << forms << "系統１" << 4 << 17 << C::fromText(" 7 ");
        QTest::newRow("integer (RK)") << forms << "系統１" << 5 << 12 << C::fromNumber(2);
        QTest::newRow("hundredths (RK)") << forms << "系統１" << 6 << 12 << C::fromNumber(0.1);
        QTest::newRow("decimal (NUMBER)") << forms << "系統１" << 7 << 12 << C::fromNumber(1234567.891);
        QTest::newRow("negative half") << forms << "系統１" << 9 << 12 << C::fromNumber(-70000.5);
        QTest::newRow("full-width text") << forms << "系統２" << 4 << 12 << C::fromText("１．５");
        QTest::newRow("blank cell") << forms << "系統１" << 4 << 13 << C{};
        // A position far beyond any written cell gives an empty value, not an error.
        QTest::newRow("beyond the sheet") << forms << "系統１" << 60000 << 200 << C{};

        const QString fmt = generated("formatted.xls");
        // The merged title is read from its top-left cell, (1, 1).
        QTest::newRow("merged title") << fmt << "系統１" << 1 << 1 << C::fromText("系統１　管路延長");
        QTest::newRow("styled number") << fmt << "系統１" << 5 << 12 << C::fromNumber(1.25);
        QTest::newRow("repeated shared string") << fmt << "系統１" << 23 << 3 << C::fromText("塩ビ管");
        // Strings near the end of a shared-string table long enough to span several records; (150,
        // 10) is string 1499 of the table checked in full below.
        QTest::newRow("last string of a long table") << fmt << "メモ" << 150 << 10
                                                      << C::fromText("メモ1499 排水桝・汚水管の設置");
        QTest::newRow("latin string of a long table") << fmt << "メモ" << 100 << 10
                                                       << C::fromText("note 0999 plain latin text");

        const QString f = committed("formulas/formulas.xls");
        QTest::newRow("formula number") << f << "系統１" << 4 << 12 << C::fromNumber(2.5);
        QTest::newRow("formula text result") << f << "系統１" << 4 << 20 << C::fromText("5");
        // (5, 21) is one of several constants stored together in one MULRK record.
        QTest::newRow("constants side by side (MULRK)") << f << "系統１" << 5 << 21 << C::fromNumber(2);
        QTest::newRow("formula empty text") << f << "系統１" << 6 << 12 << C::fromText("");
        // The stored result is the double 0.1 + 0.2, compared as that double rather than as 0.3.
        QTest::newRow("formula inexact sum") << f << "系統１" << 7 << 12 << C::fromNumber(0.1 + 0.2);
        QTest::newRow("formula referring to a cell") << f << "系統１" << 7 << 17 << C::fromNumber(7);
        QTest::newRow("formula error") << f << "系統２" << 1 << 2 << C::fromError(7);
        QTest::newRow("formula boolean") << f << "系統２" << 1 << 3 << C::fromBoolean(true);
        // A boolean constant here reads as the number 0, while a formula's boolean result keeps
        // its boolean kind.
        QTest::newRow("boolean constant, stored as a number") << f << "系統２" << 1 << 4 << C::fromNumber(0);
        QTest::newRow("text constant") << f << "系統２" << 1 << 5 << C::fromText("排水桝");
    }
    void cells()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(CellValue, expected);
        XlsWorkbook wb;
        QVERIFY(wb.open(file));
        QVERIFY(wb.selectSheet(sheet));
        const CellValue got = wb.cell(row, col);
        QCOMPARE(int(got.kind), int(expected.kind));
        QCOMPARE(got.number, expected.number);
        QCOMPARE(got.text, expected.text);
    }

    // A text result longer than one record goes on in CONTINUE records.
    void longFormulaTextAcrossRecords()
    {
        XlsWorkbook wb;
        QVERIFY(wb.open(committed("formulas/formulas.xls")));
        QVERIFY(wb.selectSheet(QStringLiteral("系統２")));
        // "排水" repeated 3000 times is 6000 UTF-16 characters, which the reader must join from the
        // STRING record and its CONTINUE records.
        QCOMPARE(wb.cell(1, 1).text, QStringLiteral("排水").repeated(3000));
    }

    void everySharedStringOfALongTable()
    {
        XlsWorkbook wb;
        QVERIFY(wb.open(generated("formatted.xls")));
        QVERIFY(wb.selectSheet(QStringLiteral("メモ")));
        auto want = [](int i) {
            return i % 3 ? QStringLiteral("メモ%1 排水桝・汚水管の設置").arg(i, 4, 10, QChar(u'0'))
                         : QStringLiteral("note %1 plain latin text").arg(i, 4, 10, QChar(u'0'));
        };
        // String i sits at row i / 10 + 1 and column i % 10 + 1, so 1499 is at (150, 10); strings
        // whose index divides by 3 are Latin text, the others Japanese.
        for (int i = 0; i < 1500; ++i) QCOMPARE(wb.cell(i / 10 + 1, i % 10 + 1).text, want(i));
        // Backwards and in jumps as well: the lookup must not depend on the order of asking.
        for (int i = 1499; i >= 0; i -= 7) QCOMPARE(wb.cell(i / 10 + 1, i % 10 + 1).text, want(i));
        for (int i = 0; i < 1500; i += 131) {
            QCOMPARE(wb.cell(i / 10 + 1, i % 10 + 1).text, want(i));
            // Column 11 was never written, so a lookup past the written columns gives an empty
            // value.
            QCOMPARE(wb.cell(i / 10 + 1, 11), CellValue{});
        }
    }

    // Records put together by hand, for what no writer at hand produces on purpose.
    void handBuiltRecords_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("row");  // 0-based
        QTest::addColumn<int>("col");
        QTest::addColumn<CellValue>("expected");
        using C = CellValue;
        // Every hand-built sheet is named 系統１ in the wide form, and handBuiltRecords reads that
        // sheet.
        const QByteArray name = StreamBuilder::name8(QStringLiteral("系統１"));
        // One sheet with the given records; a non-empty globals argument becomes a shared-string
        // table record ahead of the sheet list.
        auto one = [&](const QByteArray &records, const QByteArray &globals = {}) {
            StreamBuilder b;
            if (!globals.isEmpty()) b.global(0x00FC, globals);
            return b.sheet(name, records).build();
        };

        // LABEL: cell head, 16-bit character count, flag byte, characters; flag 0 gives one byte
        // per character, flag 1 UTF-16.
        QTest::newRow("LABEL compressed") << one(rec(0x0204, cell(3, 11) + u16(3) + u8(0) + latin("abc")))
                                          << 3 << 11 << C::fromText("abc");
        QTest::newRow("LABEL UTF-16") << one(rec(0x0204, cell(3, 11) + u16(2) + u8(1) + utf16("排水")))
                                      << 3 << 11 << C::fromText("排水");
        // RSTRING: the text is followed by a one-byte run count and four bytes of formatting runs,
        // none of which may end up in the text.
        QTest::newRow("RSTRING with runs") << one(rec(0x00D6, cell(0, 0) + u16(2) + u8(0) + latin("ab") + u8(1) + QByteArray(4, 0)))
                                           << 0 << 0 << C::fromText("ab");
        // BOOLERR: a value byte, then a kind byte, 0 for a boolean and 1 for an error code, as
        // this row and the next show.
        QTest::newRow("BOOLERR true") << one(rec(0x0205, cell(1, 1) + u8(1) + u8(0))) << 1 << 1 << C::fromBoolean(true);
        QTest::newRow("BOOLERR error") << one(rec(0x0205, cell(1, 1) + u8(0x2A) + u8(1))) << 1 << 1 << C::fromError(0x2A);
        // RK values keep flags in their low two bits. With bit 1 set, the upper 30 bits are a
        // signed integer, as in -5 << 2 | 2; bit 0 set divides by 100, so 1250 with both bits
        // gives 12.5. With bit 1 clear, the 32 bits are the high half of a double whose low half
        // is zero, and 0x40040000 gives 2.5.
        QTest::newRow("RK integer") << one(rec(0x027E, cell(0, 0) + u32(quint32(-5) << 2 | 2))) << 0 << 0 << C::fromNumber(-5);
        QTest::newRow("RK integer hundredths") << one(rec(0x027E, cell(0, 0) + u32(1250u << 2 | 3))) << 0 << 0 << C::fromNumber(12.5);
        QTest::newRow("RK float") << one(rec(0x027E, cell(0, 0) + u32(0x40040000))) << 0 << 0 << C::fromNumber(2.5);
        // MULRK: row 2 and first column 5, then three format-and-RK pairs for columns 5, 6 and 7,
        // then the last column, 7; the third value, 3, belongs to (2, 7).
        QTest::newRow("MULRK third value") << one(rec(0x00BD, u16(2) + u16(5) + u16(15) + u32(1u << 2 | 2) + u16(15) + u32(2u << 2 | 2)
                                                                + u16(15) + u32(3u << 2 | 2) + u16(7)))
                                           << 2 << 7 << C::fromNumber(3);
        // FORMULA head whose result starts with 0 and ends with 0xFFFF, which sends the text to
        // the STRING record that follows; then zeroed fields and a formula of length 0.
        const QByteArray formulaString = cell(4, 2) + u8(0) + QByteArray(5, 0) + u16(0xFFFF) + u16(0) + u32(0) + u16(0);
        QTest::newRow("FORMULA text in STRING") << one(rec(0x0006, formulaString) + rec(0x0207, u16(1) + u8(1) + utf16("桝")))
                                                << 4 << 2 << C::fromText("桝");
        // A SHRFMLA record between the formula and its STRING is passed over.
        QTest::newRow("FORMULA text after SHRFMLA") << one(rec(0x0006, formulaString) + rec(0x04BC, QByteArray(10, 0))
                                                           + rec(0x0207, u16(1) + u8(0) + latin("x")))
                                                    << 4 << 2 << C::fromText("x");
        // STRING says four characters but holds two; the rest comes in CONTINUE with its own flag
        // byte, here UTF-16, giving ab排水.
        QTest::newRow("FORMULA text in STRING and CONTINUE")
            << one(rec(0x0006, formulaString) + rec(0x0207, u16(4) + u8(0) + latin("ab")) + rec(0x003C, u8(1) + utf16("排水")))
            << 4 << 2 << C::fromText("ab排水");
        // A cell record where the STRING should be leaves the formula's text empty.
        QTest::newRow("FORMULA text without STRING") << one(rec(0x0006, formulaString) + rec(0x0203, cell(9, 9) + f64(1)))
                                                     << 4 << 2 << C::fromText("");
        // A first result byte of 3 with the 0xFFFF marker gives empty text, and no STRING record
        // follows.
        QTest::newRow("FORMULA empty text") << one(rec(0x0006, cell(0, 0) + u8(3) + QByteArray(5, 0) + u16(0xFFFF) + QByteArray(8, 0)))
                                            << 0 << 0 << C::fromText("");
        QTest::newRow("later record for the same cell wins")
            << one(rec(0x0203, cell(0, 0) + f64(1)) + rec(0x0203, cell(0, 0) + f64(2))) << 0 << 0 << C::fromNumber(2);
        // A BOF of type 0x0020 opens an embedded chart; records up to its EOF belong to the chart,
        // so (0, 0) stays empty, while (0, 1) after the EOF is a cell of the sheet.
        QTest::newRow("embedded chart records are not cells")
            << one(rec(0x0809, u16(0x0600) + u16(0x0020) + QByteArray(4, 0)) + rec(0x0203, cell(0, 0) + f64(9)) + rec(0x000A, {})
                   + rec(0x0203, cell(0, 1) + f64(4)))
            << 0 << 0 << C{};
        QTest::newRow("cells after an embedded chart")
            << one(rec(0x0809, u16(0x0600) + u16(0x0020) + QByteArray(4, 0)) + rec(0x000A, {}) + rec(0x0203, cell(0, 1) + f64(4)))
            << 0 << 1 << C::fromNumber(4);

        // Shared strings: the second string starts compressed, goes on in UTF-16 in the first
        // CONTINUE and compressed again in the second; the third has runs and an extension
        // that are cut by a record boundary without a flag byte.
        const QByteArray sst = u32(3) + u32(3) + u16(1) + u8(0) + latin("A") + u16(6) + u8(0) + latin("ab");
        const QByteArray cont1 = u8(1) + utf16("排水");
        // Ends string two with cd, then string three: two characters, its flags, one run, three
        // extension bytes, xy, and two of the run's four bytes.
        const QByteArray cont2 = u8(0) + latin("cd") + u16(2) + u8(0x0C) + u16(1) + u32(3) + latin("xy") + QByteArray(2, 0);
        // The other two run bytes and the three extension bytes, with no flag byte in front, as
        // they are not characters.
        const QByteArray cont3 = QByteArray(2, 0) + QByteArray(3, 0);
        StreamBuilder sb;
        sb.global(0x00FC, sst).global(0x003C, cont1).global(0x003C, cont2).global(0x003C, cont3);
        auto sstCell = [&](int index) {
            // A copy, so every row gets the same globals and a sheet of its own.
            StreamBuilder b = sb;
            return b.sheet(name, rec(0x00FD, cell(0, 0) + u32(quint32(index)))).build();
        };
        QTest::newRow("SST first") << sstCell(0) << 0 << 0 << C::fromText("A");
        QTest::newRow("SST switching across CONTINUE") << sstCell(1) << 0 << 0 << C::fromText("ab排水cd");
        QTest::newRow("SST runs and extension across CONTINUE") << sstCell(2) << 0 << 0 << C::fromText("xy");
        // An index past the three strings gives an error value with code -1.
        QTest::newRow("SST index beyond the table") << sstCell(3) << 0 << 0 << C::fromError(-1);
        // A malformed file with two string tables: each is read up to its own count, so the
        // string after the first table's count is not taken.
        StreamBuilder twoTables;
        // The first table says one string but holds two; the X after its count is not taken, so
        // index 1 is B from the second table.
        twoTables.global(0x00FC, u32(1) + u32(1) + u16(1) + u8(0) + latin("A") + u16(1) + u8(0) + latin("X"))
            .global(0x00FC, u32(2) + u32(2) + u16(1) + u8(0) + latin("B"));
        QTest::newRow("SST in two tables") << twoTables.sheet(name, rec(0x00FD, cell(0, 0) + u32(1))).build() << 0 << 0
                                           << C::fromText("B");
    }
    void handBuiltRecords()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(CellValue, expected);
        BiffBook book;
        // BiffBook takes the workbook stream itself, without a compound-file container around it.
        QVERIFY(book.load(stream));
        BiffSheet sheet;
        QVERIFY(book.readSheet(QStringLiteral("系統１"), sheet));
        const CellValue got = sheet.value(row, col);
        QCOMPARE(int(got.kind), int(expected.kind));
        QCOMPARE(got.number, expected.number);
        QCOMPARE(got.text, expected.text);
    }

    // A window keeps the cells inside it, whatever records they come in, and the rest read as
    // empty; a broken record outside the window still breaks the sheet.
    void windowKeepsOnlyItsCells()
    {
        const QByteArray name = StreamBuilder::name8(QStringLiteral("系統１"));
        // Formula result fields that send the text to the next STRING record, as in
        // handBuiltRecords.
        const QByteArray formulaText = u8(0) + QByteArray(5, 0) + u16(0xFFFF) + u16(0) + u32(0) + u16(0);
        // 0-based: the window below is rows 3..22, columns 11..21.
        const QByteArray records =
            rec(0x0203, cell(3, 10) + f64(1))                                             // left of it
            + rec(0x00BD, u16(3) + u16(9) + u16(15) + u32(9u << 2 | 2) + u16(15) + u32(10u << 2 | 2) + u16(15)
                          + u32(11u << 2 | 2) + u16(15) + u32(12u << 2 | 2) + u16(12))    // J..M of row 4
            + rec(0x0006, cell(3, 30) + formulaText) + rec(0x0207, u16(1) + u8(0) + latin("z"))  // right of it
            + rec(0x0006, cell(4, 15) + formulaText) + rec(0x0207, u16(2) + u8(1) + utf16("桝蓋"))
            + rec(0x0204, cell(4, 20) + u16(2) + u8(0) + latin("ok"))
            + rec(0x0203, cell(2, 11) + f64(7))                                           // above it
            + rec(0x0203, cell(23, 11) + f64(8))                                          // below it
            + rec(0x0203, cell(22, 21) + f64(5));
        BiffBook book;
        QVERIFY(book.load(StreamBuilder().sheet(name, records).build()));
        BiffSheet whole, part;
        QVERIFY(book.readSheet(QStringLiteral("系統１"), whole));
        // The window is given 1-based, rows 4 to 23 and columns 12 to 22, which are the 0-based
        // bounds in the comment above.
        QVERIFY(book.readSheet(QStringLiteral("系統１"), part, CellWindow{4, 23, 12, 22}));
        const std::vector<std::pair<int, int>> inside{{3, 11}, {3, 12}, {4, 15}, {4, 20}, {22, 21}};
        const std::vector<std::pair<int, int>> outside{{3, 10}, {3, 9}, {3, 30}, {2, 11}, {23, 11}};
        // Each inside cell must be non-empty in the whole sheet, so an empty value in the window
        // could not pass by chance.
        for (auto [r, c] : inside) {
            QVERIFY(!whole.value(r, c).isEmpty());
            QCOMPARE(part.value(r, c), whole.value(r, c));
        }
        for (auto [r, c] : outside) {
            QVERIFY(!whole.value(r, c).isEmpty());
            QCOMPARE(part.value(r, c), CellValue{});
        }
        QCOMPARE(part.value(3, 12), CellValue::fromNumber(12));
        QCOMPARE(part.value(4, 15), CellValue::fromText(QStringLiteral("桝蓋")));
        // Five cells: of the MULRK row, only (3, 11) and (3, 12) fall inside.
        QCOMPARE(part.cellCount(), qsizetype(inside.size()));
        // A window too large for a grid, one beyond any sheet, and empty ones.
        QVERIFY(book.readSheet(QStringLiteral("系統１"), part, CellWindow{4, 200, 12, 40}));
        for (auto [r, c] : inside) QCOMPARE(part.value(r, c), whole.value(r, c));
        QCOMPARE(part.value(3, 30), CellValue::fromText(QStringLiteral("z")));
        QCOMPARE(part.value(23, 11), CellValue::fromNumber(8));
        QCOMPARE(part.value(3, 10), CellValue{});
        QVERIFY(book.readSheet(QStringLiteral("系統１"), part, CellWindow{INT_MIN, INT_MAX, INT_MIN, INT_MAX}));
        QCOMPARE(part.cellCount(), whole.cellCount());
        // A window whose last row or column is below its first holds no cell, and reading it still
        // succeeds.
        for (const CellWindow &empty : {CellWindow{1, 100, 1, -1}, CellWindow{1, 0, 1, 100}, CellWindow{30, 20, 1, 100}}) {
            QVERIFY(book.readSheet(QStringLiteral("系統１"), part, empty));
            QCOMPARE(part.cellCount(), 0);
        }

        // Broken outside the window: a STRING cut short after a formula far to the right.
        const QByteArray broken = rec(0x0203, cell(3, 11) + f64(1)) + rec(0x0006, cell(3, 30) + formulaText)
                                  + rec(0x0207, u16(40) + u8(0) + latin("z"));
        QVERIFY(book.load(StreamBuilder().sheet(name, broken).build()));
        QVERIFY(!book.readSheet(QStringLiteral("系統１"), whole));
        QVERIFY(!book.readSheet(QStringLiteral("系統１"), part, CellWindow{4, 23, 12, 22}));

        // The same through the workbook layer, from a file.
        XlsWorkbook wb;
        QVERIFY(wb.openBytes(compoundFile("Workbook", StreamBuilder().sheet(name, records).build())));
        // The window is set before the sheet is picked; wb.cell takes 1-based positions, so (4,
        // 13) is 0-based (3, 12), holding 12, and (4, 11) is 0-based (3, 10), left of the window.
        wb.setWindow({4, 23, 12, 22});
        QVERIFY(wb.selectSheet(QStringLiteral("系統１")));
        QCOMPARE(wb.cell(4, 13), CellValue::fromNumber(12));
        QCOMPARE(wb.cell(4, 11), CellValue{});
    }

    // The older format of a "Book" stream: names and texts in the workbook's code page.
    void biff5NamesAndTextsInTheCodePage()
    {
        // Text in code page 932, made with QStringEncoder's CP932 codec.
        QStringEncoder enc("CP932");
        const QByteArray sjisName = enc.encode(QStringLiteral("系統１"));
        const QByteArray sjisText = enc.encode(QStringLiteral("汚水桝"));
        StreamBuilder b(0x0500);
        // Version 0x0500 in each BOF, and a code-page record holding 932 among the globals.
        b.global(0x0042, u16(932));
        // The BIFF5 forms: the sheet name as a length byte and bytes, and a LABEL as a 16-bit
        // length and bytes, both without a flag byte.
        b.sheet(u8(int(sjisName.size())) + sjisName,
                rec(0x0204, cell(3, 11) + u16(int(sjisText.size())) + sjisText) + rec(0x0203, cell(3, 15) + f64(3)));
        BiffBook book;
        QVERIFY(book.load(b.build()));
        QCOMPARE(book.version(), 5);
        BiffSheet sheet;
        QVERIFY(book.readSheet(QStringLiteral("系統１"), sheet));
        QCOMPARE(sheet.value(3, 11).text, QStringLiteral("汚水桝"));
        QCOMPARE(sheet.value(3, 15).number, 3.0);
    }

    // The workbook stream is found under its older name and in any case; a compound file
    // without one is no workbook.
    void streamNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Workbook") << QByteArray("Workbook") << true;
        QTest::newRow("older Book") << QByteArray("Book") << true;
        QTest::newRow("upper case") << QByteArray("WORKBOOK") << true;
        QTest::newRow("another stream") << QByteArray("Contents") << false;
    }
    void streamNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, opens);
        const QByteArray stream = StreamBuilder()
                                      .sheet(StreamBuilder::name8(QStringLiteral("系統１")), rec(0x0203, cell(3, 11) + f64(12.5)))
                                      .build();
        XlsWorkbook wb;
        QCOMPARE(wb.openBytes(compoundFile(name.constData(), stream)), opens);
        if (!opens) return;
        QVERIFY(wb.selectSheet(QStringLiteral("系統１")));
        // (4, 12) counted from 1 is the cell written at 0-based (3, 11).
        QCOMPARE(wb.cell(4, 12), CellValue::fromNumber(12.5));
    }

    // Structures whose lengths or offsets point outside the data: refused, not read past.
    void brokenStreams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("loads");
        const QByteArray name = StreamBuilder::name8(QStringLiteral("系統１"));
        const QByteArray good = StreamBuilder().sheet(name, rec(0x0203, cell(3, 11) + f64(1))).build();

        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not a BOF") << rec(0x0203, QByteArray(14, 0)) << false;
        QTest::newRow("BOF of a sheet first") << rec(0x0809, u16(0x0600) + u16(0x0010)) << false;
        QTest::newRow("unknown version") << rec(0x0809, u16(0x0400) + u16(0x0005)) << false;
        QTest::newRow("short BOF") << rec(0x0809, u16(0x0600)) << false;
        // The header is written by hand so that it can claim 500 body bytes where 20 follow.
        QTest::newRow("record longer than the stream")
            << rec(0x0809, u16(0x0600) + u16(0x0005)) + u16(0x0085) + u16(500) + QByteArray(20, 'x') << false;
        // Per the row name, 0x002F among the globals marks the workbook as encrypted, which load
        // refuses.
        QTest::newRow("encrypted") << StreamBuilder().global(0x002F, QByteArray(6, 0)).sheet(name, {}).build() << false;
        // The name field claims 200 characters where three follow.
        QTest::newRow("sheet name longer than its record")
            << StreamBuilder().sheet(u8(200) + u8(1) + utf16("系統１"), {}).build() << false;
        // Counts of 0xFFFFFFFF and a first string claiming 60000 characters with two bytes
        // present: the book still loads, and the cell pointing at it must read empty or as an
        // error.
        QTest::newRow("string table counting more than it holds")
            << StreamBuilder().global(0x00FC, u32(0xFFFFFFFF) + u32(0xFFFFFFFF) + u16(60000) + u8(1) + latin("ab"))
                   .sheet(name, rec(0x00FD, cell(0, 0) + u32(0)))
                   .build()
            << true;
        // From here on, load succeeds and the damage lies in the sheet; brokenStreams accepts
        // either a failed readSheet or a harmless value.
        QTest::newRow("cell record too short") << StreamBuilder().sheet(name, rec(0x0203, cell(3, 11))).build() << true;
        QTest::newRow("LABEL longer than its record")
            << StreamBuilder().sheet(name, rec(0x0204, cell(0, 0) + u16(9000) + u8(1) + latin("ab"))).build() << true;
        QTest::newRow("MULRK without values") << StreamBuilder().sheet(name, rec(0x00BD, u16(0) + u16(0) + u16(0))).build() << true;
        // Only the sheet's closing EOF is removed.
        QTest::newRow("sheet cut before its EOF") << good.left(good.size() - 4) << true;
        QByteArray farOffset = good;
        // Finds the BOUNDSHEET id, 85 00 low byte first, and overwrites the offset that follows
        // its 4-byte header.
        const qsizetype bound = farOffset.indexOf(QByteArray::fromHex("8500"));
        qToLittleEndian<quint32>(0x7FFFFFF0u, farOffset.data() + bound + 4);
        QTest::newRow("sheet offset beyond the stream") << farOffset << true;
        QByteArray intoGlobals = good;
        // Offset 4 lands inside the globals' BOF body instead of on a record start.
        qToLittleEndian<quint32>(4u, intoGlobals.data() + bound + 4);
        QTest::newRow("sheet offset inside a record") << intoGlobals << true;
    }
    void brokenStreams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, loads);
        BiffBook book;
        QCOMPARE(book.load(stream), loads);
        if (!loads) return;
        BiffSheet sheet;
        if (book.readSheet(QStringLiteral("系統１"), sheet)) {
            // What a damaged sheet gives is either nothing or an error value, never garbage text.
            const CellValue v = sheet.value(0, 0);
            QVERIFY(v.kind == CellValue::Kind::Empty || v.kind == CellValue::Kind::Error);
        }
    }

    // Whole files cut short or with bytes changed, and files of another kind under the name:
    // each either fails to open or reads without harm.
    void damagedAndForeignFiles()
    {
        const QByteArray good = fileBytes(generated("same_triple.xls"));
        // Opens the bytes and, if that works, reads a 30 by 25 block of each 系統 sheet found; the
        // values are thrown away, since only getting through matters. Returns whether the open
        // worked.
        auto exercise = [](const QByteArray &bytes) {
            XlsWorkbook wb;
            if (!wb.openBytes(bytes)) return false;
            for (const char *s : {"系統１", "系統２", "系統３", "系統４"}) {
                if (!wb.selectSheet(QString::fromUtf8(s))) continue;
                for (int r = 1; r <= 30; ++r)
                    for (int c = 1; c <= 25; ++c) (void)wb.cell(r, c);
            }
            return true;
        };
        QVERIFY(exercise(good));
        // Every 97th prefix, from empty up to nearly the whole file; whether each opens is not
        // asserted.
        for (qsizetype n = 0; n < good.size(); n += 97) exercise(good.left(n));
        QVERIFY(!exercise(good.left(good.size() / 2)));
        // A fixed seed, so every run tries the same 1500 variants, each with 1 to 8 bytes set to
        // random values at random positions.
        QRandomGenerator rng(20240607);
        for (int i = 0; i < 1500; ++i) {
            QByteArray bad = good;
            const int flips = 1 + int(rng.bounded(8));
            for (int f = 0; f < flips; ++f) bad[qsizetype(rng.bounded(quint32(bad.size())))] = char(rng.bounded(256));
            exercise(bad);
        }
        // Four inputs that are no workbook at all must fail to open.
        QVERIFY(!exercise(QByteArray("番号,物件名\r\n12,A\r\n")));
        QVERIFY(!exercise(QByteArray::fromHex("89504E470D0A1A0A0000000D49484452")));
        QVERIFY(!exercise(QByteArray(4096, '\0')));
        QVERIFY(!exercise(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\xff')));

        XlsWorkbook wb;
        // A path that does not exist and a directory both fail to open.
        QVERIFY(!wb.open(QStringLiteral("/nonexistent/12.xls")));
        QVERIFY(!wb.open(QStringLiteral(IMPORT_WORKBOOKS)));  // a folder
    }

    // Why a workbook or a sheet could not be read, for the import's report: the kind of the
    // file decides between "another kind of file" and "damaged".
    void failureReasons_data()
    {
        QTest::addColumn<QString>("kind");        // "file", "missing", "folder" or "fifo"
        QTest::addColumn<QByteArray>("content");  // of the file
        QTest::addColumn<QString>("sheet");       // picked after a successful open
        QTest::addColumn<WorkbookFailure>("failure");
        const QByteArray good = fileBytes(generated("two_sheets.xls"));
        const QByteArray name = StreamBuilder::name8(QStringLiteral("系統１"));
        // One good number record, then a record header claiming 500 bytes with far fewer after it,
        // so the workbook opens but the sheet is damaged.
        const QByteArray broken = StreamBuilder()
                                      .sheet(name, rec(0x0203, cell(3, 11) + f64(1)) + u16(0x0203) + u16(500) + cell(4, 11))
                                      .build();
        const QString keito1 = QStringLiteral("系統１"), keito3 = QStringLiteral("系統３");
        using F = WorkbookFailure;
        QTest::newRow("good") << "file" << good << keito1 << F::None;
        QTest::newRow("no such file") << "missing" << QByteArray() << QString() << F::FileMissing;
        QTest::newRow("a folder") << "folder" << QByteArray() << QString() << F::FileUnreadable;
        QTest::newRow("a FIFO") << "fifo" << QByteArray() << QString() << F::FileUnreadable;
        QTest::newRow("empty file") << "file" << QByteArray() << QString() << F::Damaged;
        QTest::newRow("cut in half") << "file" << good.left(good.size() / 2) << QString() << F::Damaged;
        QTest::newRow("compound signature, then garbage")
            << "file" << QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\xff') << QString() << F::Damaged;
        QTest::newRow("workbook stream broken")
            << "file" << compoundFile("Workbook", rec(0x0809, u16(0x0600))) << QString() << F::Damaged;
        QTest::newRow("text file") << "file" << QByteArray("番号,物件名\r\n12,A\r\n") << QString() << F::NotAWorkbook;
        QTest::newRow("PNG image") << "file" << QByteArray::fromHex("89504E470D0A1A0A0000000D49484452") << QString()
                                   << F::NotAWorkbook;
        QTest::newRow("compound file of another program")
            << "file" << compoundFile("Contents", StreamBuilder().sheet(name, {}).build()) << QString() << F::NotAWorkbook;
        QTest::newRow("sheet missing") << "file" << good << keito3 << F::SheetMissing;
        QTest::newRow("sheet damaged") << "file" << compoundFile("Workbook", broken) << keito1 << F::SheetDamaged;
    }
    void failureReasons()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, sheet);
        QFETCH(WorkbookFailure, failure);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("12.xls"));
        if (kind == u"file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        } else if (kind == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("12.xls")));
        } else if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        XlsWorkbook wb;
        const bool opened = wb.open(path);
        // Rows with a sheet name are exactly those whose file opens; the others expect open to
        // fail with the failure below.
        QCOMPARE(opened, sheet.size() > 0);
        if (opened) {
            // A successful open leaves no failure, and selectSheet then succeeds only on the good
            // row.
            QCOMPARE(wb.failure(), WorkbookFailure::None);
            QCOMPARE(wb.selectSheet(sheet), failure == WorkbookFailure::None);
        }
        QCOMPARE(wb.failure(), failure);
        // The same file from memory, where it can be had there.
        if (kind == u"file") {
            XlsWorkbook inMemory;
            // openBytes must agree with open on the same bytes; the folder and FIFO rows have no
            // bytes and are skipped.
            QCOMPARE(inMemory.openBytes(content), opened);
            if (opened) inMemory.selectSheet(sheet);
            QCOMPARE(inMemory.failure(), failure);
        }
    }

    // Small files are read whole; a large one is read by the container library from the disk,
    // with the same result. A FIFO under the name is refused at once instead of waiting.
    void filesLargeAndSpecial()
    {
        QTemporaryDir dir;
        const QByteArray good = fileBytes(generated("second.xls"));
        QFile big(dir.filePath(QStringLiteral("big.xls")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(good);
        big.write(QByteArray(6 * 1024 * 1024, '\0'));  // past the end of the compound file: unused
        big.close();
        XlsWorkbook small, large;
        QVERIFY(small.open(generated("second.xls")));
        QVERIFY(large.open(big.fileName()));
        QVERIFY(small.selectSheet(QStringLiteral("系統１")));
        QVERIFY(large.selectSheet(QStringLiteral("系統１")));
        // Every cell of rows 1 to 24 and columns 1 to 22 must match between the two ways of
        // reading.
        for (int r = 1; r <= 24; ++r)
            for (int c = 1; c <= 22; ++c) QCOMPARE(large.cell(r, c), small.cell(r, c));

        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("12.xls")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // large already holds a workbook, and opening the FIFO path must fail rather than block.
        QVERIFY(!large.open(QString::fromLocal8Bit(fifo)));
    }

    void conversions_data()
    {
        QTest::addColumn<CellValue>("cell");
        QTest::addColumn<QString>("asDouble");  // "fail" or the number
        QTest::addColumn<QString>("asInt16");
        QTest::addColumn<QString>("zeroOrEmpty");
        using C = CellValue;
        // Empty values and empty text read as 0 and count as zero or empty, whereas text of blanks
        // fails.
        QTest::newRow("empty") << C{} << "0" << "0" << "true";
        QTest::newRow("empty text") << C::fromText("") << "0" << "0" << "true";
        QTest::newRow("zero") << C::fromNumber(0) << "0" << "0" << "true";
        // Rounding to a 16-bit integer goes half to even: 12.5 gives 12, 13.5 gives 14 and -2.5
        // gives -2.
        QTest::newRow("12.5") << C::fromNumber(12.5) << "12.5" << "12" << "false";
        QTest::newRow("13.5 to even") << C::fromNumber(13.5) << "13.5" << "14" << "false";
        QTest::newRow("-2.5 to even") << C::fromNumber(-2.5) << "-2.5" << "-2" << "false";
        QTest::newRow("32767.4") << C::fromNumber(32767.4) << "32767.4" << "32767" << "false";
        // 32767.5 rounds to 32768, one past the qint16 range, so only the integer conversion
        // fails.
        QTest::newRow("32767.5 out of range") << C::fromNumber(32767.5) << "32767.5" << "fail" << "false";
        QTest::newRow("-32768") << C::fromNumber(-32768) << "-32768" << "-32768" << "false";
        QTest::newRow("text number") << C::fromText(" 7 ") << "7" << "7" << "false";
        QTest::newRow("text zero") << C::fromText("0") << "0" << "0" << "true";
        // Full-width digits and point are accepted, so １２．５ reads as 12.5.
        QTest::newRow("full-width text") << C::fromText("１２．５") << "12.5" << "12" << "false";
        QTest::newRow("text word") << C::fromText("延長") << "fail" << "fail" << "fail";
        // Text that a number parser could take as infinity is refused.
        QTest::newRow("text infinity") << C::fromText("inf") << "fail" << "fail" << "fail";
        QTest::newRow("blank text") << C::fromText("  ") << "fail" << "fail" << "fail";
        // true converts to -1 and is not zero; false converts to 0.
        QTest::newRow("true") << C::fromBoolean(true) << "-1" << "-1" << "false";
        QTest::newRow("false") << C::fromBoolean(false) << "0" << "0" << "true";
        QTest::newRow("error") << C::fromError(7) << "fail" << "fail" << "fail";
        QTest::newRow("not a number") << C::fromNumber(std::numeric_limits<double>::quiet_NaN()) << "fail" << "fail" << "fail";
    }
    void conversions()
    {
        QFETCH(CellValue, cell);
        QFETCH(QString, asDouble);
        QFETCH(QString, asInt16);
        QFETCH(QString, zeroOrEmpty);
        const auto d = CellToDouble(cell);
        // Each result is printed, or shown as fail when the optional is empty, so one string
        // column covers both cases.
        QCOMPARE(d ? QString::number(*d) : QStringLiteral("fail"), asDouble);
        const auto i = CellToInt16(cell);
        QCOMPARE(i ? QString::number(*i) : QStringLiteral("fail"), asInt16);
        const auto z = CellIsZeroOrEmpty(cell);
        // CellIsZeroOrEmpty returns an optional bool, empty when the cell is no number at all.
        QCOMPARE(z ? QString(*z ? "true" : "false") : QStringLiteral("fail"), zeroOrEmpty);
    }
};

QTEST_GUILESS_MAIN(TestXlsReader)
#include "test_xls_reader.moc"
