/*
 * Chains the import steps and returns at the first one that fails or is declined: the MSG04
 * question, reading the property CSV, the marking dialog and then the import window.
 */
#include "section_import.h"

#include "frm_bukken.h"
#include "frm_wait.h"
#include "estimate/estimate_session.h"
#include "import/workbook_import.h"
#include "import/bukken_csv.h"
#include "shell/property_list.h"
#include "shell/messages.h"
#include "store/database.h"

void ImportFromSectionDrawings(EstimateSession &session, QWidget *parent)
{
    Messenger &messenger = session.messenger();
    if (messenger.AskQuestion(4) != Messenger::Yes) return;
    PropertyList list;
    if (!ReadBukkenCsv(session.store().paths().dir, list, messenger)) return;
    if (list.BukkenCount == 0) {
        messenger.ShowError(25);
        return;
    }
    {
        // The block is scoped so the marking dialog is destroyed before the import window opens,
        // and both dialogs work on the same list.
        frmBukken marking(session, list, parent);
        if (marking.exec() != QDialog::Accepted) return;
    }

    frmWait wait(session, list, parent);
    wait.exec();
    // 中止 changes nothing, and neither does an import the store refused.
    if (!wait.imported()) return;
    const QString report = ImportOutcomeText(wait.outcome());
    // An empty report text shows nothing.
    if (!report.isEmpty()) messenger.information(QStringLiteral("縦断面図からの取込"), report);
}
