// Writes the workbook stream of each .xls file given into a folder, as bare-stream seeds of the
// workbook fuzz target: extract_streams OUTDIR FILE...
#include "import/xls_workbook.h"

#include <QFile>
#include <QFileInfo>

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QByteArray stream = ReadWorkbookStream(path);
        if (stream.isEmpty()) continue;
        QFile f(out + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral(".biff"));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(stream);
    }
    return 0;
}
