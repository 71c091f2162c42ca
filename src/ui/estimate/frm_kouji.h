#pragma once

class QWidget;
struct AppState;
class frmSub1;

// Shows the work outline dialog modally over HeaderRecord; sets OutlineAccepted and, when
// accepted and a sheet is given, refreshes the sheet's header.
void ShowWorkOutline(AppState &state, QWidget *parent, frmSub1 *sheet);
