#pragma once

#include "print/page_layout.h"
#include "print/painter_target.h"

#include <QPainter>
#include <optional>

class QPrinter;

// A printer reached through Qt's printing (CUPS underneath): every document is one print job,
// sent only to the queue chosen; a queue that is gone or refuses the job is reported as a
// PrintError naming the printer and the reason.
class PrinterSink : public PageSink {
public:
    explicit PrinterSink(QPrinter &printer);
    ~PrinterSink() override;

    DrawTarget &beginDocument(const QString &title) override;
    void endDocument() override;
    void abortDocument() override;

private:
    QString printerLabel() const;
    bool toQueue() const;  // a print queue rather than a file

    QPrinter &mPrinter;
    QPainter mPainter;
    std::optional<PainterTarget> mTarget;
};
