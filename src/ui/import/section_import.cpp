#include "section_import.h"

#include "frm_bukken.h"
#include "frm_wait.h"
#include "estimate/estimate_session.h"
#include "import/workbook_import.h"
#include "shell/app_state.h"
#include "shell/messages.h"
#include "store/database.h"

void ImportFromSectionDrawings(EstimateSession &session, QWidget *parent)
{
    Messenger &messenger = session.messenger();
    if (messenger.AskQuestion(4) != Messenger::Yes) return;
    if (!session.readPropertyList()) return;
    if (session.state().BukkenCount == 0) {
        messenger.ShowError(25);
        return;
    }
    {
        frmBukken list(session, parent);
        if (list.exec() != QDialog::Accepted) return;
    }

    frmWait wait(session, parent);
    wait.exec();
    // 中止 changes nothing, and neither does an import the store refused.
    if (!wait.imported()) return;
    const QString report = ImportOutcomeText(wait.outcome());
    if (!report.isEmpty()) messenger.information(QStringLiteral("縦断面図からの取込"), report);
}
