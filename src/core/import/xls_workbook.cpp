#include "xls_workbook.h"
#include "gsf_functions.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void quietLog(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

void initGsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const GsfFunctions &gsf = Libgsf();
        gsf.gsf_init();
        // A damaged file is skipped without a word; the container library's own complaints
        // about it would only clutter the terminal.
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE
                                           | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        gsf.g_log_set_handler("libgsf:msole", levels, quietLog, nullptr);
        gsf.g_log_set_handler("libgsf", levels, quietLog, nullptr);
    });
}

// Takes ownership of a GObject reference and drops it at the end of the scope.
template <typename T>
struct GRef {
    T *p = nullptr;
    explicit GRef(T *ptr) : p(ptr) {}
    ~GRef() { if (p) Libgsf().g_object_unref(p); }
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
};

// The compound file's signature: a file without it is of another kind, not a damaged workbook.
bool startsAsCompoundFile(GsfInput *input)
{
    const GsfFunctions &gsf = Libgsf();
    static const guint8 Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    guint8 head[8];
    return gsf.gsf_input_seek(input, 0, G_SEEK_SET) == FALSE && gsf.gsf_input_read(input, sizeof head, head)
           && std::memcmp(head, Signature, sizeof head) == 0;
}

QByteArray streamOf(GsfInput *input, WorkbookFailure &why)
{
    why = WorkbookFailure::Damaged;
    if (!input) return {};
    const GsfFunctions &gsf = Libgsf();
    GError *err = nullptr;
    GRef<GsfInfile> ole(gsf.gsf_infile_msole_new(input, &err));
    gsf.g_clear_error(&err);
    if (!ole.p) {
        // An empty file is a workbook whose writing was cut off, more likely than another kind.
        if (gsf.gsf_input_size(input) > 0 && !startsAsCompoundFile(input)) why = WorkbookFailure::NotAWorkbook;
        return {};
    }

    // Stream names compare without case, as the container format has it; the usual spelling
    // is looked up directly first.
    GsfInput *child = gsf.gsf_infile_child_by_name(ole.p, "Workbook");
    for (const char *wanted : {"Workbook", "Book"}) {
        if (child) break;
        const int n = gsf.gsf_infile_num_children(ole.p);
        for (int i = 0; i < n && !child; ++i) {
            const char *name = gsf.gsf_infile_name_by_index(ole.p, i);
            if (name && gsf.g_ascii_strcasecmp(name, wanted) == 0) child = gsf.gsf_infile_child_by_index(ole.p, i);
        }
        if (child) break;
    }
    GRef<GsfInput> stream(child);
    // A compound file without a workbook stream is a document of another program. A storage (a
    // folder inside the file) counts its children; a stream says -1.
    const bool storage =
        stream.p && gsf.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance *>(stream.p), gsf.gsf_infile_get_type());
    if (!stream.p || (storage && gsf.gsf_infile_num_children(reinterpret_cast<GsfInfile *>(stream.p)) >= 0)) {
        why = WorkbookFailure::NotAWorkbook;
        return {};
    }
    const gsf_off_t size = gsf.gsf_input_size(stream.p);
    if (size <= 0 || size > XlsWorkbook::MaxStreamSize) return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!gsf.gsf_input_read(stream.p, size_t(size), reinterpret_cast<guint8 *>(bytes.data()))) return {};
    why = WorkbookFailure::None;
    return bytes;
}

// A drawing's workbook is read whole with one system call and taken apart in memory; the
// container library reading a file itself seeks and reads sector by sector. Larger files are
// left to it, so that nothing big is held twice.
constexpr qint64 WholeFileLimit = 4 * 1024 * 1024;

// size bytes of the open file into buffer; false when they cannot all be read.
bool readWhole(int fd, qint64 size, QByteArray &buffer)
{
    buffer.resize(qsizetype(size));
    qsizetype done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + done, size_t(buffer.size() - done));
        if (n > 0) done += n;
        else if (n < 0 && errno == EINTR) continue;
        else return false;  // an error, or the file got shorter while being read
    }
    return true;
}

QByteArray streamOfFile(const QString &path, QByteArray &buffer, WorkbookFailure &why)
{
    initGsf();
    const GsfFunctions &gsf = Libgsf();
    const QByteArray name = QFile::encodeName(path);
    // Not blocking, so that a FIFO under the workbook's name cannot hang the import.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = errno == ENOENT || errno == ENOTDIR ? WorkbookFailure::FileMissing : WorkbookFailure::FileUnreadable;
        return {};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = WorkbookFailure::FileUnreadable;
        return {};
    }
    if (st.st_size <= WholeFileLimit) {
        const bool read = readWhole(fd, st.st_size, buffer);
        ::close(fd);
        if (!read) {
            why = WorkbookFailure::FileUnreadable;
            return {};
        }
        GRef<GsfInput> input(gsf.gsf_input_memory_new(reinterpret_cast<const guint8 *>(buffer.constData()),
                                                  buffer.size(), FALSE));
        return streamOf(input.p, why);
    }
    ::close(fd);
    GError *err = nullptr;
    GRef<GsfInput> input(gsf.gsf_input_stdio_new(name.constData(), &err));
    gsf.g_clear_error(&err);
    if (!input.p) {
        why = WorkbookFailure::FileUnreadable;
        return {};
    }
    return streamOf(input.p, why);
}

} // namespace

QByteArray ReadWorkbookStream(const QString &path)
{
    QByteArray buffer;
    WorkbookFailure why;
    return streamOfFile(path, buffer, why);
}

std::unique_ptr<Workbook> CreateXlsWorkbook() { return std::make_unique<XlsWorkbook>(); }

bool XlsWorkbook::open(const QString &path)
{
    close();
    QByteArray stream = streamOfFile(path, mFile, mFailure);
    return loadStream(std::move(stream));
}

bool XlsWorkbook::openBytes(const QByteArray &file)
{
    close();
    initGsf();
    const GsfFunctions &gsf = Libgsf();
    GRef<GsfInput> input(gsf.gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()),
                                              file.size(), FALSE));
    QByteArray stream = streamOf(input.p, mFailure);
    return loadStream(std::move(stream));
}

bool XlsWorkbook::loadStream(QByteArray stream)
{
    if (mFailure != WorkbookFailure::None) return false;
    mOpen = mBook.load(std::move(stream));
    if (!mOpen) mFailure = WorkbookFailure::Damaged;
    return mOpen;
}

bool XlsWorkbook::selectSheet(const QString &name)
{
    mHasSheet = mOpen && mBook.readSheet(name, mSheet, mWindow);
    if (mHasSheet) mFailure = WorkbookFailure::None;
    else if (!mOpen) mFailure = WorkbookFailure::SheetMissing;
    else mFailure = mBook.hasSheet(name) ? WorkbookFailure::SheetDamaged : WorkbookFailure::SheetMissing;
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
