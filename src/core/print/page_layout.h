#pragma once

#include "shell/output_recorder.h"
#include "store/page_reads.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

class DrawTarget;

// Dots per inch of paper output (printer and PDF): line widths are counted in these dots, so a
// ruled line has the same weight on every printer and in the PDF.
inline constexpr int PaperResolution = 300;
class Messenger;
class Store;
struct EstimateState;
struct ProgramSettings;
struct EstimateHeader;

// What a page is drawn for. Paper and preview differ only in the width of ruled lines.
enum class OutputMode : qint16 { Printer = 1, Preview = 2 };

// The two printed pages, drawn on a DrawTarget: the estimate page and the breakdown page of one
// work-kind line. Company particulars and page items are read afresh for every page; the lines and
// the breakdown rows as stored (StoredBreakdowns) come from memory, the thick line width from the
// settings. The editing state (BreakdownTable, CurInputLine, CurLine ...) is never touched: what is
// drawn, and for what, are the arguments.
// Store failures throw StoreError, an amount out of range CurrencyOverflow.

void ResetTextStyle(DrawTarget &target);
void DrawEstimatePage(Store &store, const EstimateState &state, const ProgramSettings &settings, DrawTarget &target, OutputMode mode);
// The breakdown page of estimate line `line` (1 to 23).
void DrawBreakdownPage(Store &store, const EstimateState &state, const ProgramSettings &settings, DrawTarget &target, qint16 line, OutputMode mode);
// The captions and ruled lines of a page; line widths follow the mode. On the estimate page the
// caption after the customer's name (the delivered "様", item 11) is the estimate's honorific
// when one is given: another word, or nothing.
void DrawPageItems(Store &store, const ProgramSettings &settings, DrawTarget &target, PageTable table, OutputMode mode,
                   const std::optional<QString> &honorific = std::nullopt);
// The estimate page (0), the breakdown page of line `page`, or a page of the statement of costs
// (24 and after).
void DrawPage(Store &store, const EstimateState &state, const ProgramSettings &settings, DrawTarget &target, qint16 page, OutputMode mode);

// The narrowest a condensed header character may print: a full-width character at least 8
// points across. 8 points is the smallest size generally held readable for printed Japanese by
// every reader, older customers included; narrower, the strokes of dense kanji run together.
inline constexpr double MinLegiblePoints = 8.0;

// How one header text comes out on the printed estimate page at its size: whole, condensed across
// to `stretch` (the page condenses a text too long for its room, down to PagePlan::MinStretch,
// and only then cuts it at a character), or cut to `shown`.
struct HeaderTextFit {
    QString text;
    QString shown;
    double size = 0;    // points
    double stretch = 1;

    bool cut() const;
    // Printed whole and no narrower than MinLegiblePoints.
    bool legible() const;
    // What a cut leaves off the end.
    QString lostEnd() const;
};

// The customer's name, the subject, the site and the validity as the estimate page would print
// them with `header` in place of the open estimate's header, with the company particulars and
// page items of the store. Store failures throw StoreError.
std::array<HeaderTextFit, 4> FitHeaderTexts(Store &store, const EstimateState &state, const ProgramSettings &settings, const EstimateHeader &header);

// The pages of the open estimate in print order: 0 for the estimate page, then the number of
// every line of kind 1.
std::vector<qint16> PrintedPages(const EstimateState &state);

// Wipes the preview surface and draws the estimate page, or the breakdown page of line `line`.
// A failure is reported through the messenger; false then.
bool PreviewEstimatePage(Store &store, const EstimateState &state, const ProgramSettings &settings, DrawTarget &surface, Messenger &messenger);
bool PreviewBreakdownPage(Store &store, const EstimateState &state, const ProgramSettings &settings, DrawTarget &surface, Messenger &messenger, qint16 line);

// A printer: every document it is given is one print job of one page.
class PageSink {
public:
    virtual ~PageSink() = default;
    // Starts a document and gives the surface of its page; throws PrintError.
    virtual DrawTarget &beginDocument(const QString &title) = 0;
    // Sends the finished document; throws PrintError.
    virtual void endDocument() = 0;
    // Drops a document that could not be drawn to the end; nothing of it is printed.
    virtual void abortDocument() = 0;
};

// 全　　頁: asks MSG08, then prints the pages of `scope` (cost_statement_page.h), each as its own
// document. 表示中頁: asks MSG03, then prints `page` (0 the estimate page, n the breakdown of line n).
// Both return true when every page went out; a declined question prints nothing and returns false.
// A failure stops at the page concerned with a message; the open estimate is left as it was.
// How far a print or PDF goes: the estimate page alone, with the breakdown pages, or with the
// statement of costs as well.
enum class PrintScope { Estimate, Breakdowns, CostStatement };
// With a recorder, the PDF of the pages about to be printed is handed to it first; when it fails,
// nothing is printed.
bool PrintAllPages(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, PageSink &printer,
                   const OutputRecorder &recorder = {}, PrintScope scope = PrintScope::Breakdowns);
bool PrintCurrentPage(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, PageSink &printer, qint16 page,
                      const OutputRecorder &recorder = {});

// Title of the document of a page, as a print queue shows it.
QString PageTitle(const EstimateState &state, qint16 page);
