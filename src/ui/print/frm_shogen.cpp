#include "frm_shogen.h"

frmShogen::frmShogen(Store &store, AppState &state, Messenger &messenger, QWidget *parent)
    : QDialog(parent), mStore(store), mState(state), mMessenger(messenger)
{
    setObjectName(QStringLiteral("frmShogen"));
}
