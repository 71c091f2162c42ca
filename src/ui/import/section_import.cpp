#include "section_import.h"

#include "estimate/frm_sub2.h"
#include "frm_bukken.h"
#include "frm_wait.h"
#include "estimate/breakdown_rules.h"
#include "import/bukken_csv.h"
#include "import/workbook_import.h"
#include "shell/app_state.h"
#include "shell/messages.h"
#include "store/database.h"

void ImportFromSectionDrawings(Store &store, AppState &state, Messenger &messenger, QWidget *parent, frmSub2 *sheet)
{
    if (messenger.AskQuestion(4) != Messenger::Yes) return;
    if (!ReadBukkenCsv(store.paths().dir, state, messenger)) return;
    if (state.BukkenCount == 0) {
        messenger.ShowError(25);
        return;
    }
    {
        frmBukken list(state, messenger, parent);
        list.exec();
    }
    if (state.BukkenResult != 1) return;

    frmWait wait(store, state, messenger, parent);
    if (sheet) wait.setShowRow([sheet](int row) { sheet->ShowBreakdownRow(row); });
    wait.exec();
    // 中止 changes nothing, and neither does an import the store refused.
    if (!wait.imported()) return;
    if (sheet) sheet->ComputeBreakdownTotal();
    else state.BreakdownTotal = BreakdownSum(state.BreakdownTable);
    state.DataChanged = 1;
    const QString report = ImportOutcomeText(wait.outcome());
    if (!report.isEmpty()) messenger.information(QStringLiteral("縦断面図からの取込"), report);
}
