#include "frm_kagami.h"

FrmKagami::FrmKagami(Store &store, AppState &state, Messenger &messenger, QWidget *parent)
    : QDialog(parent), mStore(store), mState(state), mMessenger(messenger)
{
    setObjectName(QStringLiteral("FrmKagami"));
}
