#include "frm_sub2.h"

frmSub2::frmSub2(Store &store, AppState &state, Messenger &messenger, frmSub1 *sheet, QWidget *parent)
    : QWidget(parent), mStore(store), mState(state), mMessenger(messenger), mSheet(sheet)
{
    setObjectName(QStringLiteral("frmSub2"));
}
