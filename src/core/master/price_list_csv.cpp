/*
 * Turns a price list's text into bytes and back, and splits text into comma-separated records.
 * Writing joins each row with CsvLine, which quotes fields through CsvField, and encodes the whole
 * text with EncodeText. Reading detects the encoding in DecodeText and hands the text to ParseCsv,
 * which records the file line each record starts on so that a refused row can be named by it. Each
 * call of the two helpers makes a new Shift_JIS codec, so no state is shared between calls.
 */
#include "price_list_csv.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
const char Utf8Bom[] = "\xEF\xBB\xBF";

// CP932 is tried first; when no converter has that name, the one named Shift_JIS is used instead.
QStringEncoder shiftJisEncoder()
{
    QStringEncoder enc("CP932");
    if (!enc.isValid()) enc = QStringEncoder("Shift_JIS");
    return enc;
}

QStringDecoder shiftJisDecoder()
{
    QStringDecoder dec("CP932");
    if (!dec.isValid()) dec = QStringDecoder("Shift_JIS");
    return dec;
}
}

QString EncodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Utf16: return QStringLiteral("UTF-16");
    case TextEncoding::ShiftJis: break;
    }
    return QStringLiteral("Shift_JIS");
}

// The field is quoted when it holds a comma, a quote, a line break or blanks at either end, and
// each quote inside is doubled: 5,000 becomes "5,000" and a"b becomes "a""b".
QString CsvField(const QString &value)
{
    bool quote = false;
    for (const QChar c : value) {
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    }
    // Leading or trailing blanks survive a spreadsheet program only inside quotes.
    if (!quote && !value.isEmpty() && (value.front().isSpace() || value.back().isSpace())) quote = true;
    if (!quote) return value;
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    for (const QChar c : value) {
        if (c == u'"') out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

QString CsvLine(const QStringList &fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i) line += u',';
        line += CsvField(fields[i]);
    }
    line += QStringLiteral("\r\n");
    return line;
}

// UTF-8 and UTF-16 always succeed, each with a byte-order mark. Only Shift_JIS can fail, and out
// is still assigned whatever the encoder produced.
bool EncodeText(const QString &text, TextEncoding encoding, QByteArray &out, QString *offending)
{
    if (encoding == TextEncoding::Utf8) {
        out = QByteArray(Utf8Bom) + text.toUtf8();
        return true;
    }
    if (encoding == TextEncoding::Utf16) {
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        out = enc.encode(text);
        return true;
    }
    QStringEncoder enc = shiftJisEncoder();
    out = enc.encode(text);
    if (!enc.hasError()) return true;
    if (offending) {
        // Find the first character that does not survive, for the message.
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A surrogate pair is tried as one character, so a character beyond the basic plane is
            // reported whole. A new encoder for each character keeps one character's error from
            // being reported for the next.
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QStringEncoder one = shiftJisEncoder();
            const QByteArray bytes = one.encode(QStringView(text).mid(i, n));
            if (one.hasError()) {
                *offending = text.mid(i, n);
                break;
            }
            i += n - 1;
        }
    }
    return false;
}

// Detection tries, in order: a UTF-8 mark, a UTF-16 mark (FF FE for little-endian, FE FF for
// big-endian, both reported as Utf16), plain UTF-8, then Shift_JIS. The mark's bytes are left out
// of the text. On false, text and encoding still hold the last attempt.
bool DecodeText(const QByteArray &bytes, QString &text, TextEncoding &encoding)
{
    if (bytes.startsWith(Utf8Bom)) {
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = dec.decode(bytes.mid(3));
        encoding = TextEncoding::Utf8;
        return !dec.hasError();
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::Stateless);
        text = dec.decode(bytes.mid(2));
        encoding = TextEncoding::Utf16;
        return !dec.hasError();
    }
    // Japanese text in Shift_JIS is practically never valid UTF-8, so valid UTF-8 is UTF-8: a
    // file saved back by LibreOffice in UTF-8 has no byte-order mark.
    {
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = dec.decode(bytes);
        if (!dec.hasError()) {
            encoding = TextEncoding::Utf8;
            return true;
        }
    }
    QStringDecoder dec = shiftJisDecoder();
    text = dec.decode(bytes);
    encoding = TextEncoding::ShiftJis;
    return !dec.hasError();
}

std::vector<CsvRecord> ParseCsv(const QString &text)
{
    std::vector<CsvRecord> records;
    const qsizetype n = text.size();
    const QChar *s = text.constData();
    qsizetype i = 0;
    int line = 1;
    while (i < n) {
        CsvRecord rec;
        rec.line = line;
        QString field;
        bool endOfRecord = false;
        while (!endOfRecord) {
            field.clear();
            if (i < n && s[i] == u'"') {
                // Quoted: up to the lone closing quote; what follows it up to the comma is kept too.
                ++i;
                bool closed = false;
                while (i < n) {
                    const QChar c = s[i];
                    if (c == u'"') {
                        if (i + 1 < n && s[i + 1] == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (c == u'\r' || c == u'\n') {
                        const qsizetype len = c == u'\r' && i + 1 < n && s[i + 1] == u'\n' ? 2 : 1;
                        field += QStringView(s + i, len);
                        i += len;
                        ++line;
                        continue;
                    }
                    field += c;
                    ++i;
                }
                // With no closing quote, the rest of the text has become this field and the record
                // is marked. After a closed quote, the loop below appends the text up to the
                // separator, so "ab"c reads abc; an unquoted field keeps its quotes as they stand.
                if (!closed) rec.unterminated = true;
            }
            while (i < n && s[i] != u',' && s[i] != u'\r' && s[i] != u'\n') field += s[i++];
            rec.fields << field;
            if (i >= n) {
                endOfRecord = true;
            } else if (s[i] == u',') {
                ++i;
            } else {
                // CR LF, a lone CR or a lone LF each end the record and count as one line.
                if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
                ++i;
                ++line;
                endOfRecord = true;
            }
        }
        records.push_back(std::move(rec));
    }
    return records;
}
