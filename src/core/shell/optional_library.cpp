#include "optional_library.h"
#include "operation_error.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <dlfcn.h>
#include <mutex>

namespace {
using TableFunction = const void *(*)(const char *name, std::size_t size);

struct Loaded {
    TableFunction table = nullptr;
    QString problem;
};

// Beside an installed program (../lib/corvassa from its folder), else where the build put it.
Loaded load()
{
    Loaded out;
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QStringList candidates;
    if (!exe.isEmpty())
        candidates << QFileInfo(exe).absolutePath() + QStringLiteral("/../lib/corvassa/libcorvassa_optional.so");
    candidates << QStringLiteral(CORVASSA_OPTIONAL_BUILT);
    QString tried;
    for (const QString &path : candidates) {
        if (!QFileInfo::exists(path)) continue;
        void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried = QString::fromLocal8Bit(::dlerror());
            continue;
        }
        out.table = reinterpret_cast<TableFunction>(::dlsym(handle, OptionalTableSymbol));
        if (out.table) return out;
        tried = path + QStringLiteral(" は、このプログラムの部品ではありません");
    }
    out.problem = QStringLiteral("プログラムの部品 libcorvassa_optional.so を読み込めません（%1）。"
                                 "パッケージ corvassa を入れ直してください。")
                      .arg(tried.isEmpty() ? QStringLiteral("見つかりません") : tried);
    return out;
}
}

const void *OptionalFunctions(const char *name, std::size_t size)
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    const QString operation = QStringLiteral("部品の読み込み");
    if (!loaded.table) throw OperationError(operation, loaded.problem);
    const void *t = loaded.table(name, size);
    if (!t)
        throw OperationError(operation, QStringLiteral("部品 libcorvassa_optional.so が、このプログラムと合いません（%1）。"
                                                       "パッケージ corvassa を入れ直してください。")
                                            .arg(QLatin1String(name)));
    return t;
}
