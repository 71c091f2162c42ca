#pragma once

class Messenger;
class QWidget;
class Store;
class frmSub2;
struct AppState;

// The breakdown sheet's "縦断面図からの取込": asks MSG04, reads the property list, lets the user
// mark properties in frmBukken and imports their workbooks through frmWait. When rows were
// imported the sheet shows them, its total is recomputed and DataChanged becomes 1.
void ImportFromSectionDrawings(Store &store, AppState &state, Messenger &messenger, QWidget *parent,
                               frmSub2 *sheet);
