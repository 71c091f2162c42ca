#pragma once

#include "page_layout.h"
#include "shell/output_recorder.h"

#include <QByteArray>
#include <QString>
#include <vector>

class Messenger;
class Store;
struct EstimateState;
struct ProgramSettings;

// The estimate page and every breakdown page of the open estimate in one A4 portrait PDF, drawn
// as for paper, fonts embedded so the text can be searched and copied. The file appears
// whole or not at all. Throws PrintError when it cannot be written, StoreError when a read fails.
// The bytes are made first and handed to the recorder, when there is one, before the file is written.
// `scope` says how far it goes (the statement of costs is the last page when it is included).
void WriteEstimatePdf(Store &store, const EstimateState &state, const ProgramSettings &settings, const QString &fileName, const OutputRecorder &recorder = {},
                      PrintScope scope = PrintScope::Breakdowns);
// The same, reporting a failure through the messenger; true when the file was written.
bool ExportEstimatePdf(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, const QString &fileName,
                       const OutputRecorder &recorder = {}, PrintScope scope = PrintScope::Breakdowns);
// The PDF of the given pages (0 the estimate page, n the breakdown of line n, 24 the statement of
// costs), in memory.
QByteArray EstimatePdfBytes(Store &store, const EstimateState &state, const ProgramSettings &settings, const std::vector<qint16> &pages);
