#pragma once

#include <QString>

// Who issues documents on this PC, as each new record of the archive names them: the name set
// on this PC (編集 → 諸設定 → 担当者名), else the user's login name. Kept per PC and user beside
// the database setting, not in the data that several PCs share: each PC says who works at it.

// The name set on this PC; empty when none is.
QString PersonNameSetting();
// Sets the name (surrounding spaces dropped; empty: the login name again). Throws
// OperationError when it is not a name (PersonNameProblem) or cannot be kept.
void SetPersonNameSetting(const QString &name);
// Why `name` cannot be set, in the user's words; empty when it can.
QString PersonNameProblem(const QString &name);
// The most characters a name may have.
inline constexpr int PersonNameLength = 40;
// The user's login name.
QString LoginName();
// The person a new record names: the setting, else the login name.
QString ThisPersonName();
