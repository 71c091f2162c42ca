#pragma once

#include "shell/output_recorder.h"

#include <QByteArray>
#include <QString>
#include <vector>

class Messenger;
class Store;
struct AppState;

// The estimate page and every breakdown page of the open estimate in one A4 portrait PDF, drawn
// as for paper, fonts embedded so the text can be searched and copied. The file appears
// whole or not at all. Throws PrintError when it cannot be written, StoreError when a read fails.
// The bytes are made first and handed to the recorder, when there is one, before the file is written.
void WriteEstimatePdf(Store &store, const AppState &state, const QString &fileName, const OutputRecorder &recorder = {});
// The same, reporting a failure through the messenger; true when the file was written.
bool ExportEstimatePdf(Store &store, const AppState &state, Messenger &messenger, const QString &fileName,
                       const OutputRecorder &recorder = {});
// The PDF of the given pages (0 the estimate page, n the breakdown of line n), in memory.
QByteArray EstimatePdfBytes(Store &store, const AppState &state, const std::vector<qint16> &pages);
