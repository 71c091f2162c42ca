#include "pdf_export.h"
#include "draw_target.h"
#include "page_layout.h"
#include "painter_target.h"
#include "shell/app_state.h"
#include "shell/messages.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {
const QString Operation = QStringLiteral("PDF出力");
}

void WriteEstimatePdf(Store &store, const AppState &state, const QString &fileName, PrintScope scope)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw PrintError(Operation, QStringLiteral("「%1」に書き込めません。\n%2").arg(fileName, file.errorString()));

    {
        QPdfWriter writer(&file);
        writer.setResolution(PaperResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Millimeter));
        writer.setTitle(PageTitle(state, 0));
        writer.setCreator(QStringLiteral("Corvassa"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw PrintError(Operation, QStringLiteral("「%1」を作れません。").arg(fileName));
        PainterTarget target(painter);
        bool first = true;
        for (qint16 page : PrintedPages(state, scope)) {
            if (!first) writer.newPage();
            first = false;
            DrawPage(store, state, target, page, OutputMode::Printer);
        }
        if (!painter.end())
            throw PrintError(Operation, QStringLiteral("「%1」を書き終えられません。").arg(fileName));
    }
    if (!file.commit())
        throw PrintError(Operation, QStringLiteral("「%1」に書き込めません。\n%2").arg(fileName, file.errorString()));
}

bool ExportEstimatePdf(Store &store, const AppState &state, Messenger &messenger, const QString &fileName, PrintScope scope)
{
    return Attempt(messenger, [&] { WriteEstimatePdf(store, state, fileName, scope); });
}
