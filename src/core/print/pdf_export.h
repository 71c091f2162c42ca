#pragma once

#include "cost_statement_page.h"

#include <QString>

class Messenger;
class Store;
struct AppState;

// The estimate page and every breakdown page of the open estimate in one A4 portrait PDF, drawn
// as for paper, fonts embedded so the text can be searched and copied. The file appears
// whole or not at all. Throws PrintError when it cannot be written, StoreError when a read fails.
// `scope` says how far it goes (the statement of costs is the last page when it is included).
void WriteEstimatePdf(Store &store, const AppState &state, const QString &fileName, PrintScope scope = PrintScope::Breakdowns);
// The same, reporting a failure through the messenger; true when the file was written.
bool ExportEstimatePdf(Store &store, const AppState &state, Messenger &messenger, const QString &fileName,
                       PrintScope scope = PrintScope::Breakdowns);
