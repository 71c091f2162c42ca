#include "frm_sub3.h"

frmSub3::frmSub3(Store &store, AppState &state, Messenger &messenger, QWidget *parent)
    : QWidget(parent), mStore(store), mState(state), mMessenger(messenger)
{
    setObjectName(QStringLiteral("frmSub3"));
}
