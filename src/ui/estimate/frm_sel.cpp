#include "frm_sel.h"

frmSel::frmSel(Store &store, AppState &state, Messenger &messenger, QWidget *parent)
    : QDialog(parent), mStore(store), mState(state), mMessenger(messenger)
{
    setObjectName(QStringLiteral("frmSel"));
}
