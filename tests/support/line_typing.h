#pragma once

#include "estimate/estimate_session.h"
#include "shell/app_state.h"
#include "support/money.h"

// What the item settings dialog leaves in CurLine for a line of `kind`, ended as the dialog ends it.
inline void typeLine(EstimateSession &s, int row, qint16 kind, const QString &name, const char *amount)
{
    s.pickSheetCell(row, 2);
    s.beginLineEdit(row);
    AppState &st = s.state();
    st.CurLine.種別 = kind;
    st.CurLine.名称 = name;
    st.CurLine.数量 = QStringLiteral("1");
    st.CurLine.数量書式 = QStringLiteral("式");
    st.CurLine.金額 = yen(amount);
    st.DataChanged = 1;
    s.endLineEdit(row);
}
