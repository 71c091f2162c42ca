/*
 * Sends an invoice out by printer, PDF file or Excel file. Each public function reads the print
 * data from the store, with the draft flag taken from the DraftMark, and builds the outgoing bytes
 * in memory. It passes them to the recorder when one is set, and only then draws the pages or
 * writes the file, all inside Attempt with the messenger. The PDF comes from drawing the page with
 * a QPainter onto a QPdfWriter over an in-memory buffer, and the workbook from
 * InvoiceWorkbookBytes.
 */
#include "invoice_output.h"
#include "store/data_file.h"

#include "export/invoice_workbook.h"
#include "invoice/invoice_rules.h"
#include "print/draw_target.h"
#include "print/invoice_page.h"
#include "print/painter_target.h"
#include "shell/messages.h"
#include "shell/operation_error.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace {
// A non-empty reason from SaveUserFile means the save failed; it becomes a PrintError that also
// carries the technical detail.
void writeFile(const QString &operation, const QString &fileName, const QByteArray &bytes)
{
    QString technical;
    if (const QString why = SaveUserFile(fileName, bytes, &technical); !why.isEmpty()) throw PrintError(operation, why, technical);
}

QByteArray pdfOf(const InvoicePrintData &data)
{
    const QString operation = QStringLiteral("PDF出力");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(PaperResolution);
        // Zero margins leave the whole A4 sheet to the page drawing.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Millimeter));
        writer.setTitle(InvoiceTitle(data.record));
        writer.setCreator(QStringLiteral("Corvassa"));
        QPainter painter;
        if (!painter.begin(&writer)) throw PrintError(operation, QStringLiteral("PDFを作れません。"));
        PainterTarget target(painter);
        DrawInvoicePage(data, target, OutputMode::Printer);
        if (!painter.end()) throw PrintError(operation, QStringLiteral("PDFを書き終えられません。"));
    }
    return bytes;
}

bool draftMark(DraftMark mark) { return mark == DraftMark::With; }
}

QByteArray InvoicePdfBytes(Store &store, const InvoiceRecord &record, DraftMark mark)
{
    return pdfOf(ReadInvoicePrintData(store, record, draftMark(mark)));
}

bool PrintInvoice(Store &store, const InvoiceRecord &record, DraftMark mark, PageSink &printer, Messenger &messenger,
                  const InvoiceOutputRecorder &recorder)
{
    // The PDF given to the recorder is drawn from the same data as the printed pages. A drawing
    // failure aborts the printer document before it is rethrown to Attempt, and endDocument is
    // reached only when drawing succeeded.
    return Attempt(messenger, [&] {
        const InvoicePrintData data = ReadInvoicePrintData(store, record, draftMark(mark));
        if (recorder) recorder(record, InvoiceOutputKind::Printer, pdfOf(data));
        DrawTarget &target = printer.beginDocument(InvoiceTitle(record));
        try {
            DrawInvoicePage(data, target, OutputMode::Printer);
        } catch (...) {
            printer.abortDocument();
            throw;
        }
        printer.endDocument();
    });
}

bool ExportInvoicePdf(Store &store, const InvoiceRecord &record, DraftMark mark, const QString &fileName,
                      Messenger &messenger, const InvoiceOutputRecorder &recorder)
{
    return Attempt(messenger, [&] {
        const QByteArray bytes = InvoicePdfBytes(store, record, mark);
        if (recorder) recorder(record, InvoiceOutputKind::Pdf, bytes);
        writeFile(QStringLiteral("PDF出力"), fileName, bytes);
    });
}

bool ExportInvoiceWorkbook(Store &store, const InvoiceRecord &record, DraftMark mark, const QString &fileName,
                           Messenger &messenger, const InvoiceOutputRecorder &recorder)
{
    return Attempt(messenger, [&] {
        const QByteArray bytes = InvoiceWorkbookBytes(ReadInvoicePrintData(store, record, draftMark(mark)));
        if (recorder) recorder(record, InvoiceOutputKind::Workbook, bytes);
        writeFile(QStringLiteral("Excel出力"), fileName, bytes);
    });
}

QString InvoiceFileName(const InvoiceRecord &record, const QString &suffix)
{
    const QString number = InvoiceNumberText(record.header.請求ID);
    // An unnumbered invoice gives just 請求書 and the suffix, e.g. 請求書.pdf.
    return (number.isEmpty() ? QStringLiteral("請求書") : QStringLiteral("請求書_") + number) + suffix;
}
