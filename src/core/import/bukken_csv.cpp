#include "bukken_csv.h"

#include "shell/property_list.h"
#include "shell/messages.h"
#include "shell/text_rules.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A line of the file without its ending; false when the file has no more lines. Lines end in
// CR LF as the drawing program writes them; a lone LF or CR ends a line as well.
bool nextLine(const QString &text, qsizetype &pos, QString &line)
{
    if (pos >= text.size()) return false;
    qsizetype end = pos;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    line = text.mid(pos, end - pos);
    if (end < text.size() && text[end] == u'\r') ++end;
    if (end < text.size() && text[end] == u'\n') ++end;
    pos = end;
    return true;
}

// The property number: a decimal integer, blanks around it allowed. Values far out of range
// are held at 99999 so that a long run of digits cannot overflow.
bool propertyNumber(const QString &field, int &n)
{
    const QString t = field.trimmed();
    if (t.isEmpty()) return false;
    int value = 0;
    for (QChar c : t) {
        if (c < u'0' || c > u'9') return false;
        value = std::min(value * 10 + (c.unicode() - u'0'), 99999);
    }
    n = value;
    return true;
}

} // namespace

bool ParseBukkenCsv(const QByteArray &bytes, PropertyList &list)
{
    for (BukkenEntry &e : list.BukkenList) {
        e.number.clear();
        e.selected = 0;
    }
    list.BukkenCount = 0;
    if (bytes.size() > MaxBukkenCsvSize) return false;

    QStringDecoder decoder("CP932");
    const QString text = decoder.decode(bytes);
    qsizetype pos = 0;
    QString line;
    if (!nextLine(text, pos, line)) return false;  // not even a heading
    for (;;) {
        if (!nextLine(text, pos, line)) return false;  // the file ended where a line was due
        // NextField counts in 16 bits; no property line comes near that length.
        if (line.size() > 32000) return false;
        qint16 fieldPos = 1;
        const QString numberField = NextField(line, fieldPos);
        int n = -1;
        if (!propertyNumber(numberField, n) || n < 0 || n > 1001) return false;
        if (fieldPos > line.size() + 1) return false;  // no comma: the name is missing
        const QString name = NextField(line, fieldPos);
        if (list.BukkenCount == 32767) return false;
        BukkenEntry &entry = list.BukkenList[size_t(n)];
        entry.number = QString::number(n);
        entry.name = name;
        ++list.BukkenCount;
        if (pos >= text.size()) return true;
    }
}

bool ReadBukkenCsv(const QString &dataDir, PropertyList &list, Messenger &messenger)
{
    QByteArray bytes;
    bool ok = ReadBoundedFile(dataDir + QStringLiteral("登録情報.csv"), MaxBukkenCsvSize, bytes);
    if (ok) ok = ParseBukkenCsv(bytes, list);
    else ParseBukkenCsv(QByteArray(), list);  // clears the list as a read would
    if (!ok) messenger.ShowError(24);
    return ok;
}

bool ReadBoundedFile(const QString &path, qint64 limit, QByteArray &bytes)
{
    bytes.clear();
    // Not blocking, so that a FIFO under the name cannot hang the window; only a regular file is
    // read, so that a device or an endless pipe cannot grow the memory without end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit;
    if (ok) {
        // One byte more than its size (so at most limit + 1): a file that grew since is caught.
        bytes.resize(qsizetype(st.st_size) + 1);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n > 0) done += n;
            else if (n < 0 && errno == EINTR) continue;
            else if (n == 0) break;
            else { ok = false; break; }
        }
        bytes.resize(done);
        // Grown while being read: it is being written, or it is not a plain list at all.
        if (done > st.st_size) ok = false;
    }
    ::close(fd);
    if (!ok) bytes.clear();
    return ok;
}
