#pragma once

#include "estimate/estimate_session.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "support/money.h"

// Line `row` registered in the item settings dialog as a line of `kind`, as the dialog hands it to
// the session.
inline void typeLine(EstimateSession &s, int row, qint16 kind, const QString &name, const char *amount)
{
    s.pickSheetCell(row, 2);
    s.beginLineEdit(row);
    EstimateLine line = s.state().CurLine;
    line.種別 = kind;
    line.名称 = name;
    line.数量 = QStringLiteral("1");
    line.数量書式 = QStringLiteral("式");
    line.金額 = yen(amount);
    s.registerLine(row, line, false);
}
