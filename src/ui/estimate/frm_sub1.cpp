#include "frm_sub1.h"

frmSub1::frmSub1(Store &store, AppState &state, Messenger &messenger, QWidget *parent)
    : QWidget(parent), mStore(store), mState(state), mMessenger(messenger)
{
    setObjectName(QStringLiteral("frmSub1"));
}
