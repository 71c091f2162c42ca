#include "frm_kouji.h"
#include "shell/app_state.h"

void ShowWorkOutline(AppState &state, QWidget *, frmSub1 *)
{
    state.OutlineAccepted = 1;
}
