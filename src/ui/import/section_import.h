#pragma once

class EstimateSession;
class QWidget;

// The breakdown sheet's "縦断面図からの取込": asks MSG04, reads the property list, lets the user
// mark properties in frmBukken and imports their workbooks through frmWait into the session's
// open breakdown, which then counts as changed and is totalled again.
void ImportFromSectionDrawings(EstimateSession &session, QWidget *parent);
