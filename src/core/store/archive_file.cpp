#include "archive_file.h"
#include "data_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <new>

namespace {
const QString ManifestFormat = QStringLiteral("corvassa-backup");
constexpr int ManifestFormatVersion = 1;

const ArchiveFunctions &lib() { return ArchiveLibraries(); }

QString fileName(const QString &path) { return QFileInfo(path).fileName(); }

// libzip's own failures, by its code.
QString zipCodeReason(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("zip ではありません");
    case ZIP_ER_MULTIDISK: return QStringLiteral("いくつかに分けられた zip は読めません");
    case ZIP_ER_CRC: case ZIP_ER_COMPRESSED_DATA: case ZIP_ER_ZLIB:
        return QStringLiteral("zip の中身が壊れています");
    case ZIP_ER_EOF: case ZIP_ER_INCONS: return QStringLiteral("zip が壊れているか、途中で切れています");
    case ZIP_ER_EXISTS: return QStringLiteral("同じ名前の項目がすでにあります");
    case ZIP_ER_NOENT: return QStringLiteral("見つかりません");
    case ZIP_ER_MEMORY: return PlainReason(ENOMEM);
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("この zip の圧縮の方式は読めません");
    case ZIP_ER_ENCRNOTSUPP: case ZIP_ER_NOPASSWD: case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("暗号をかけた zip は読めません");
    case ZIP_ER_RDONLY: return PlainReason(EROFS);
    case ZIP_ER_CANCELLED: return PlainReason(ECANCELED);
    default: return QStringLiteral("zip を扱えませんでした（libzip のエラー %1）").arg(code);
    }
}

// The names that stand in the archive more than once: a zip tool would take one of them and the
// program another, so such an archive is read by no one.
QStringList twiceNamed(const QString &path)
{
    int err = 0;
    zip_t *za = lib().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za) return {};
    QSet<QString> seen;
    QStringList twice;
    const zip_int64_t n = lib().zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *name = lib().zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name) continue;
        const QString s = QString::fromUtf8(name);
        if (seen.contains(s) && !twice.contains(s)) twice << s;
        seen.insert(s);
    }
    lib().zip_discard(za);
    return twice;
}
}

QString ZipReason(zip_error_t *e)
{
    if (lib().zip_error_system_type(e) == ZIP_ET_SYS) return PlainReason(lib().zip_error_code_system(e));
    return zipCodeReason(lib().zip_error_code_zip(e));
}

QString ZipReason(zip_t *za) { return ZipReason(lib().zip_get_error(za)); }

QString ZipOpenReason(int code, int systemErrno)
{
    zip_error_t e;
    lib().zip_error_init_with_code(&e, code);
    const bool system = lib().zip_error_system_type(&e) == ZIP_ET_SYS;
    lib().zip_error_fini(&e);
    return system ? PlainReason(systemErrno) : zipCodeReason(code);
}

ArchiveReader::ArchiveReader(const QString &path)
{
    int err = 0;
    mZip = lib().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (mZip) return;
    const int sys = errno;
    if (err == ZIP_ER_NOENT || err == ZIP_ER_OPEN || err == ZIP_ER_READ)
        throw BackupError(CheckingBackup, QStringLiteral("ファイルを読めません（%1）: ").arg(ZipOpenReason(err, sys)) + path);
    if (err == ZIP_ER_EXISTS) {
        const QStringList twice = twiceNamed(path);
        throw BackupError(CheckingBackup, QStringLiteral("%1 の中に同じ名前の項目が二つ以上あります（「%2」）。"
                                                         "どちらが本物か決められないため、バックアップとして読めません。")
                                              .arg(fileName(path), twice.join(QStringLiteral("」「"))));
    }
    throw BackupError(CheckingBackup, QStringLiteral("%1 はバックアップとして読めません。\nzip ではないか、壊れているか、途中で切れています。")
                                          .arg(fileName(path)));
}

ArchiveReader::~ArchiveReader() { lib().zip_discard(mZip); }

zip_int64_t ArchiveReader::find(const QString &name) const
{
    return lib().zip_name_locate(mZip, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
}

qint64 ArchiveReader::size(zip_int64_t index) const
{
    zip_stat_t st;
    lib().zip_stat_init(&st);
    if (lib().zip_stat_index(mZip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return -1;
    return qint64(st.size);
}

bool ArchiveReader::read(zip_int64_t index, const std::function<void(const char *, qint64)> &sink) const
{
    zip_file_t *f = lib().zip_fopen_index(mZip, zip_uint64_t(index), 0);
    if (!f) return false;
    QByteArray buf(1 << 20, Qt::Uninitialized);
    zip_int64_t n;
    while ((n = lib().zip_fread(f, buf.data(), zip_uint64_t(buf.size()))) > 0) sink(buf.constData(), n);
    lib().zip_fclose(f);
    return n == 0;
}

QByteArray ArchiveReader::manifestText() const
{
    const zip_int64_t index = find(ManifestEntry);
    if (index < 0)
        throw BackupError(CheckingBackup, QStringLiteral("Corvassa のバックアップではありません（%1 がありません）。").arg(ManifestEntry));
    const BackupError damaged(CheckingBackup, QStringLiteral("バックアップの説明（%1）が壊れています。").arg(ManifestEntry));
    if (size(index) > 64 * 1024) throw damaged;
    QByteArray text;
    if (!read(index, [&](const char *d, qint64 n) { text.append(d, n); })) throw damaged;
    return text;
}

std::optional<BackupManifest> ManifestOf(const QString &archivePath)
{
    try {
        const ArchiveReader a(archivePath);
        return ReadManifest(a.manifestText());
    } catch (const StoreError &) {
        return std::nullopt;
    }
}

QByteArray WriteManifest(const BackupManifest &m)
{
    auto file = [](const QString &name, qint64 size, const QByteArray &sha) {
        return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("size"), double(size)},
                           {QStringLiteral("sha256"), QString::fromLatin1(sha)}};
    };
    QJsonObject o{
        {QStringLiteral("format"), ManifestFormat},
        {QStringLiteral("formatVersion"), ManifestFormatVersion},
        {QStringLiteral("created"), m.created.toOffsetFromUtc(m.created.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("programVersion"), m.programVersion},
        {QStringLiteral("estimates"), double(m.estimates)},
        {QStringLiteral("masterItems"), double(m.masterItems)},
        {QStringLiteral("files"), QJsonArray{file(ArchiveNames::MasterEntry, m.masterSize, m.masterSha256),
                                             file(ArchiveNames::EstimateEntry, m.estimateSize, m.estimateSha256)}}};
    if (m.invoices >= 0) o.insert(QStringLiteral("invoices"), double(m.invoices));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

BackupManifest ReadManifest(const QByteArray &json)
{
    const BackupError bad(CheckingBackup, QStringLiteral("バックアップの説明（%1）が正しくありません。").arg(ManifestEntry));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) throw bad;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != ManifestFormat)
        throw BackupError(CheckingBackup, QStringLiteral("Corvassa のバックアップではありません。"));
    if (o.value(QStringLiteral("formatVersion")).toInt(-1) != ManifestFormatVersion)
        throw BackupError(CheckingBackup, QStringLiteral("このバックアップは別の版の形式で書かれていて読めません。"));

    auto count = [&](const QString &key) {
        const QJsonValue v = o.value(key);
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 0 || d != double(qint64(d))) throw bad;
        return qint64(d);
    };
    BackupManifest m;
    m.created = QDateTime::fromString(o.value(QStringLiteral("created")).toString(), Qt::ISODate);
    if (!m.created.isValid()) throw bad;
    if (!o.value(QStringLiteral("programVersion")).isString()) throw bad;
    m.programVersion = o.value(QStringLiteral("programVersion")).toString();
    m.estimates = count(QStringLiteral("estimates"));
    m.masterItems = count(QStringLiteral("masterItems"));
    // Archives from before invoices existed do not name them.
    if (o.contains(QStringLiteral("invoices"))) m.invoices = count(QStringLiteral("invoices"));

    const QJsonArray files = o.value(QStringLiteral("files")).toArray();
    bool haveMaster = false, haveEstimate = false;
    for (const QJsonValue &v : files) {
        const QJsonObject f = v.toObject();
        const QString name = f.value(QStringLiteral("name")).toString();
        const QByteArray sha = f.value(QStringLiteral("sha256")).toString().toLatin1();
        const QJsonValue sizeValue = f.value(QStringLiteral("size"));
        const double size = sizeValue.toDouble(-1);
        const bool shaOk = sha.size() == 64 && QByteArray::fromHex(sha).toHex() == sha;
        if (!shaOk || !sizeValue.isDouble() || size < 0 || size != double(qint64(size))) throw bad;
        if (name == ArchiveNames::MasterEntry && !haveMaster) {
            haveMaster = true;
            m.masterSha256 = sha;
            m.masterSize = qint64(size);
        } else if (name == ArchiveNames::EstimateEntry && !haveEstimate) {
            haveEstimate = true;
            m.estimateSha256 = sha;
            m.estimateSize = qint64(size);
        } else {
            throw bad;
        }
    }
    if (!haveMaster || !haveEstimate) throw bad;
    return m;
}
