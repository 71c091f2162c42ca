#include "frm_vyu.h"

frmVyu::frmVyu(Store &store, AppState &state, Messenger &messenger, QWidget *parent)
    : QWidget(parent), mStore(store), mState(state), mMessenger(messenger)
{
    setObjectName(QStringLiteral("frmVyu"));
}
