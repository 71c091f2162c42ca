#include "printer_sink.h"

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

QString PrinterSink::printerLabel() const
{
    return mPrinter.printerName().isEmpty() ? QStringLiteral("（プリンタなし）") : mPrinter.printerName();
}

DrawTarget &PrinterSink::beginDocument(const QString &title)
{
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
    mTarget.emplace(mPainter);
    return *mTarget;
}

void PrinterSink::endDocument()
{
    mTarget.reset();
    const bool ended = mPainter.end();
    if (!ended || mPrinter.printerState() == QPrinter::Error)
        throw PrintError(Operation, QStringLiteral("プリンタ「%1」に送れませんでした。").arg(printerLabel()));
}

void PrinterSink::abortDocument()
{
    mTarget.reset();
    mPrinter.abort();
    if (mPainter.isActive()) mPainter.end();
}
