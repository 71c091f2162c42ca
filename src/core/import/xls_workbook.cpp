#include "xls_workbook.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void quietLog(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

void initGsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // A damaged file is skipped without a word; the container library's own complaints
        // about it would only clutter the terminal.
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE
                                           | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        g_log_set_handler("libgsf:msole", levels, quietLog, nullptr);
        g_log_set_handler("libgsf", levels, quietLog, nullptr);
    });
}

// Takes ownership of a GObject reference and drops it at the end of the scope.
template <typename T>
struct GRef {
    T *p = nullptr;
    explicit GRef(T *ptr) : p(ptr) {}
    ~GRef() { if (p) g_object_unref(p); }
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
};

QByteArray streamOf(GsfInput *input)
{
    if (!input) return {};
    GError *err = nullptr;
    GRef<GsfInfile> ole(gsf_infile_msole_new(input, &err));
    g_clear_error(&err);
    if (!ole.p) return {};

    // Stream names compare without case, as the container format has it; the usual spelling
    // is looked up directly first.
    GsfInput *child = gsf_infile_child_by_name(ole.p, "Workbook");
    for (const char *wanted : {"Workbook", "Book"}) {
        if (child) break;
        const int n = gsf_infile_num_children(ole.p);
        for (int i = 0; i < n && !child; ++i) {
            const char *name = gsf_infile_name_by_index(ole.p, i);
            if (name && g_ascii_strcasecmp(name, wanted) == 0) child = gsf_infile_child_by_index(ole.p, i);
        }
        if (child) break;
    }
    GRef<GsfInput> stream(child);
    // A storage (a folder inside the file) counts its children; a stream says -1.
    if (!stream.p || (GSF_IS_INFILE(stream.p) && gsf_infile_num_children(GSF_INFILE(stream.p)) >= 0)) return {};
    const gsf_off_t size = gsf_input_size(stream.p);
    if (size <= 0 || size > XlsWorkbook::MaxStreamSize) return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!gsf_input_read(stream.p, size_t(size), reinterpret_cast<guint8 *>(bytes.data()))) return {};
    return bytes;
}

// A drawing's workbook is read whole with one system call and taken apart in memory; the
// container library reading a file itself seeks and reads sector by sector. Larger files are
// left to it, so that nothing big is held twice.
constexpr qint64 WholeFileLimit = 4 * 1024 * 1024;

// The whole file into buffer; false when it cannot be read or is larger than the limit.
bool readWholeFile(const QByteArray &path, QByteArray &buffer)
{
    // Not blocking, so that a FIFO under the workbook's name cannot hang the import.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= WholeFileLimit;
    if (ok) {
        buffer.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (ok && done < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + done, size_t(buffer.size() - done));
            if (n > 0) done += n;
            else if (n < 0 && errno == EINTR) continue;
            else ok = false;  // an error, or the file got shorter while being read
        }
    }
    ::close(fd);
    return ok;
}

QByteArray streamOfFile(const QString &path, QByteArray &buffer)
{
    initGsf();
    const QByteArray name = QFile::encodeName(path);
    if (readWholeFile(name, buffer)) {
        GRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8 *>(buffer.constData()),
                                                  buffer.size(), FALSE));
        return streamOf(input.p);
    }
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    GError *err = nullptr;
    GRef<GsfInput> input(gsf_input_stdio_new(name.constData(), &err));
    g_clear_error(&err);
    return streamOf(input.p);
}

} // namespace

QByteArray ReadWorkbookStream(const QString &path)
{
    QByteArray buffer;
    return streamOfFile(path, buffer);
}

QByteArray ReadWorkbookStreamFromBytes(const QByteArray &file)
{
    initGsf();
    GRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()),
                                              file.size(), FALSE));
    return streamOf(input.p);
}

std::unique_ptr<Workbook> CreateXlsWorkbook() { return std::make_unique<XlsWorkbook>(); }

bool XlsWorkbook::open(const QString &path)
{
    close();
    mOpen = mBook.load(streamOfFile(path, mFile));
    return mOpen;
}

bool XlsWorkbook::openBytes(const QByteArray &file)
{
    close();
    mOpen = mBook.load(ReadWorkbookStreamFromBytes(file));
    return mOpen;
}

bool XlsWorkbook::selectSheet(const QString &name)
{
    mHasSheet = mOpen && mBook.readSheet(name, mSheet, mWindow);
    return mHasSheet;
}

CellValue XlsWorkbook::cell(int row, int column) const
{
    if (!mHasSheet) return {};
    return mSheet.value(row - 1, column - 1);
}

void XlsWorkbook::close()
{
    mOpen = false;
    mHasSheet = false;
    mSheet.clear();
    mBook.load(QByteArray());
}
