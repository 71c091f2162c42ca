#pragma once

class EstimateSession;
class QWidget;

// The breakdown sheet's "縦断面図からの取込": asks MSG04, reads the property list, lets the user
// mark properties in frmBukken and reads their workbooks through frmWait, whose rows the session
// puts in place of its open breakdown's, as one step, and totals again.
void ImportFromSectionDrawings(EstimateSession &session, QWidget *parent);
