#include "pdf_export.h"
#include "cost_statement_page.h"
#include "draw_target.h"
#include "page_layout.h"
#include "painter_target.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/messages.h"
#include "store/data_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace {
const QString Operation = QStringLiteral("PDF出力");
}

QByteArray EstimatePdfBytes(Store &store, const EstimateState &state, const ProgramSettings &settings, const std::vector<qint16> &pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(PaperResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Millimeter));
        writer.setTitle(PageTitle(state, 0));
        writer.setCreator(QStringLiteral("Corvassa"));
        QPainter painter;
        if (!painter.begin(&writer)) throw PrintError(Operation, QStringLiteral("PDFを作れません。"));
        PainterTarget target(painter);
        bool first = true;
        for (qint16 page : pages) {
            if (!first) writer.newPage();
            first = false;
            DrawPage(store, state, settings, target, page, OutputMode::Printer);
        }
        if (!painter.end()) throw PrintError(Operation, QStringLiteral("PDFを書き終えられません。"));
    }
    return bytes;
}

void WriteEstimatePdf(Store &store, const EstimateState &state, const ProgramSettings &settings, const QString &fileName, const OutputRecorder &recorder,
                      PrintScope scope)
{
    const QByteArray bytes = EstimatePdfBytes(store, state, settings, PrintedPages(state, scope));
    if (recorder) recorder(bytes);
    QString technical;
    if (const QString why = SaveUserFile(fileName, bytes, &technical); !why.isEmpty()) throw PrintError(Operation, why, technical);
}

bool ExportEstimatePdf(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, const QString &fileName,
                       const OutputRecorder &recorder, PrintScope scope)
{
    return Attempt(messenger, [&] { WriteEstimatePdf(store, state, settings, fileName, recorder, scope); });
}
