#pragma once

#include "archive_functions.h"

#include <QByteArray>
#include <new>

// SHA-256 through libcrypto, the library libzip already brings in: it uses the processor's SHA
// instructions and is several times faster than Qt's own on files of tens of megabytes.
class Sha256 {
public:
    Sha256() : mCtx(ArchiveLibraries().EVP_MD_CTX_new())
    {
        if (!mCtx || ArchiveLibraries().EVP_DigestInit_ex(mCtx, ArchiveLibraries().EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
    }
    ~Sha256() { ArchiveLibraries().EVP_MD_CTX_free(mCtx); }
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    void add(const void *data, qint64 size) { ArchiveLibraries().EVP_DigestUpdate(mCtx, data, size_t(size)); }
    void add(const QByteArray &bytes) { add(bytes.constData(), bytes.size()); }
    // Lower-case hexadecimal, 64 characters.
    QByteArray hex()
    {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        ArchiveLibraries().EVP_DigestFinal_ex(mCtx, md, &len);
        return QByteArray(reinterpret_cast<const char *>(md), int(len)).toHex();
    }

private:
    EVP_MD_CTX *mCtx;
};
