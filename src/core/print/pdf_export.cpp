#include "pdf_export.h"
#include "draw_target.h"
#include "page_layout.h"
#include "painter_target.h"
#include "shell/app_state.h"
#include "shell/messages.h"
#include "store/store_error.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {
const QString Operation = QStringLiteral("PDF出力");

// Pages of a PDF are drawn as for the printer; the preview's mode comes back afterwards.
class PrinterMode {
public:
    explicit PrinterMode(AppState &state) : mState(state), mSaved(state.OutputMode) { state.OutputMode = 1; }
    ~PrinterMode() { mState.OutputMode = mSaved; }

private:
    AppState &mState;
    qint16 mSaved;
};
}

void WriteEstimatePdf(Store &store, AppState &state, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw PrintError(Operation, QStringLiteral("「%1」に書き込めません。\n%2").arg(fileName, file.errorString()));

    PrinterMode mode(state);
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
        for (qint16 page : PrintedPages(state)) {
            if (!first) writer.newPage();
            first = false;
            if (page == 0) DrawEstimatePage(store, state, target);
            else DrawBreakdownPage(store, state, target, page);
        }
        if (!painter.end())
            throw PrintError(Operation, QStringLiteral("「%1」を書き終えられません。").arg(fileName));
    }
    if (!file.commit())
        throw PrintError(Operation, QStringLiteral("「%1」に書き込めません。\n%2").arg(fileName, file.errorString()));
}

bool ExportEstimatePdf(Store &store, AppState &state, Messenger &messenger, const QString &fileName)
{
    try {
        WriteEstimatePdf(store, state, fileName);
        return true;
    } catch (const PrintError &e) {
        messenger.failure(e.operation(), e.detail());
    } catch (const StoreError &e) {
        messenger.failure(e.operation(), e.detail());
    } catch (const CurrencyOverflow &e) {
        messenger.failure(Operation, QString::fromUtf8(e.what()));
    }
    return false;
}
