#pragma once

#include "invoice/invoice_rules.h"

#include <QByteArray>
#include <QString>
#include <functional>

class Messenger;
class PageSink;
class Store;

// Every way an invoice leaves the program goes through one function each: to a printer, to a
// PDF file, to an Excel workbook. Each first makes the exact bytes that go out (for the printer,
// the PDF of the very pages it is sent), hands them to the recorder when there is one, and only
// then writes or sends them; a failure is reported through the messenger and gives false.
enum class InvoiceOutputKind { Printer, Pdf, Workbook };

// Given what is about to leave, before it does; an exception from it stops the output.
using InvoiceOutputRecorder =
    std::function<void(const InvoiceRecord &record, InvoiceOutputKind kind, const QByteArray &bytes)>;

bool PrintInvoice(Store &store, const InvoiceRecord &record, DraftMark mark, PageSink &printer, Messenger &messenger,
                  const InvoiceOutputRecorder &recorder = {});
bool ExportInvoicePdf(Store &store, const InvoiceRecord &record, DraftMark mark, const QString &fileName,
                      Messenger &messenger, const InvoiceOutputRecorder &recorder = {});
bool ExportInvoiceWorkbook(Store &store, const InvoiceRecord &record, DraftMark mark, const QString &fileName,
                           Messenger &messenger, const InvoiceOutputRecorder &recorder = {});

// The PDF of the invoice's page, in memory: A4 portrait, drawn as for paper, fonts embedded.
// Throws PrintError, StoreError.
QByteArray InvoicePdfBytes(Store &store, const InvoiceRecord &record, DraftMark mark);
// The name offered for a file of the invoice: "請求書_2026-0001.pdf".
QString InvoiceFileName(const InvoiceRecord &record, const QString &suffix);
