#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// Comma-separated text as spreadsheet programs write it (RFC 4180): fields in double quotes
// where they hold a comma, a quote or a line break, a quote inside doubled, records ended by
// CR LF. Reading is lenient where Excel and LibreOffice are: LF or CR alone ends a record too,
// and a stray quote inside an unquoted field is taken as it stands.

// The two encodings a price list is written in: Shift_JIS (CP932, what Excel in Japan opens by
// a double click) or UTF-8 with a byte-order mark (what Excel recognises as UTF-8); a list saved as
// UTF-16 (Excel's "Unicode text") is read too.
enum class TextEncoding { ShiftJis, Utf8, Utf16 };
// The encoding's name as the user knows it ("Shift_JIS", "UTF-8", "UTF-16").
QString EncodingName(TextEncoding encoding);

// One record with the file line it starts on (1-based; a quoted line break does not start one).
struct CsvRecord {
    int line = 0;
    QStringList fields;
    bool unterminated = false;  // a quoted field ran to the end of the file
};

QString CsvField(const QString &value);          // quoted when it has to be
QString CsvLine(const QStringList &fields);      // the fields joined, with CR LF

// Text to bytes (UTF-16 little-endian with its byte-order mark); false when a character has no
// place in the encoding (Shift_JIS only), and
// `offending` then holds the first such character.
bool EncodeText(const QString &text, TextEncoding encoding, QByteArray &out, QString *offending = nullptr);

// Bytes to text, the encoding detected: a byte-order mark, else UTF-8 when the bytes are valid
// UTF-8, else Shift_JIS (CP932). False when they are neither.
bool DecodeText(const QByteArray &bytes, QString &text, TextEncoding &encoding);

std::vector<CsvRecord> ParseCsv(const QString &text);
