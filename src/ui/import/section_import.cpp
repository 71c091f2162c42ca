#include "section_import.h"

#include "frm_bukken.h"
#include "frm_wait.h"
#include "estimate/estimate_session.h"
#include "import/bukken_csv.h"
#include "import/workbook_import.h"
#include "shell/app_state.h"
#include "shell/messages.h"
#include "store/database.h"

void ImportFromSectionDrawings(EstimateSession &session, QWidget *parent)
{
    Messenger &messenger = session.messenger();
    AppState &state = session.state();
    if (messenger.AskQuestion(4) != Messenger::Yes) return;
    if (!ReadBukkenCsv(session.store().paths().dir, state, messenger)) return;
    if (state.BukkenCount == 0) {
        messenger.ShowError(25);
        return;
    }
    {
        frmBukken list(state, messenger, parent);
        if (list.exec() != QDialog::Accepted) return;
    }

    frmWait wait(session.store(), state, messenger, parent);
    wait.setShowRow([&session](int row) { session.showBreakdownRow(row); });
    wait.exec();
    // 中止 changes nothing, and neither does an import the store refused.
    if (!wait.imported()) return;
    session.breakdownImported();
    const QString report = ImportOutcomeText(wait.outcome());
    if (!report.isEmpty()) messenger.information(QStringLiteral("縦断面図からの取込"), report);
}
