#include "printer_sink.h"
#include "print_queue.h"

#include <QPageLayout>
#include <QPrinter>

namespace {
const QString Operation = QStringLiteral("印刷");
}

PrinterSink::PrinterSink(QPrinter &printer) : mPrinter(printer) {}

PrinterSink::~PrinterSink()
{
    if (mPainter.isActive()) abortDocument();
}

bool PrinterSink::toQueue() const { return mPrinter.outputFormat() == QPrinter::NativeFormat; }

QString PrinterSink::printerLabel() const
{
    return mPrinter.printerName().isEmpty() ? QStringLiteral("（プリンタなし）") : mPrinter.printerName();
}

DrawTarget &PrinterSink::beginDocument(const QString &title)
{
    // A queue that is gone or refuses jobs is named before anything is sent, and a job is never
    // handed to another queue in its place.
    const QString chosen = mPrinter.printerName();
    if (toQueue()) {
        const QString refusal = QueueRefusal(chosen);
        if (!refusal.isEmpty()) throw PrintError(Operation, refusal);
    }
    mPrinter.setDocName(title);
    mPrinter.setPageSize(QPageSize(QPageSize::A4));
    mPrinter.setPageOrientation(QPageLayout::Portrait);
    mPrinter.setResolution(PaperResolution);
    // The page's millimetres count from the corner of the sheet, as in the PDF: the painter's
    // origin is the sheet's corner, not the corner of Qt's default margins.
    mPrinter.setFullPage(true);
    mPrinter.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!mPainter.begin(&mPrinter))
        throw PrintError(Operation, QStringLiteral("プリンタ「%1」に出力できません。").arg(printerLabel()));
    if (toQueue() && mPrinter.printerName() != chosen) {
        abortDocument();
        throw PrintError(Operation, QStringLiteral("プリンタ「%1」に送れません。ほかのプリンタには送っていません。").arg(chosen));
    }
    mTarget.emplace(mPainter);
    return *mTarget;
}

void PrinterSink::endDocument()
{
    mTarget.reset();
    const bool ended = mPainter.end();
    if (!ended || mPrinter.printerState() == QPrinter::Error)
        throw PrintError(Operation, QStringLiteral("プリンタ「%1」に送れませんでした。").arg(printerLabel()));
    // The job went to the scheduler when the painter ended; its answer is still to be read.
    if (toQueue()) {
        const QString refusal = LastJobRefusal(mPrinter.printerName());
        if (!refusal.isEmpty()) throw PrintError(Operation, refusal);
    }
}

void PrinterSink::abortDocument()
{
    mTarget.reset();
    mPrinter.abort();
    if (mPainter.isActive()) mPainter.end();
}
