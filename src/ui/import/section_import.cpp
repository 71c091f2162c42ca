#include "section_import.h"

#include "shell/messages.h"

void ImportFromSectionDrawings(Store &, AppState &, Messenger &messenger, QWidget *, frmSub2 *)
{
    if (messenger.AskQuestion(4) != Messenger::Yes) return;
}
