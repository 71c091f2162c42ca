#pragma once

#include <QString>
#include <QStringList>

// 敬称: what is printed after the recipient's name. A person is 様, a company or an office 御中,
// 殿 where a customer asks for it; none when the name carries its own ("見本太郎様", "各位").

// The choices as stored: 様, 御中, 殿 and the empty text for none.
QStringList HonorificChoices();
// The word a person sees for a stored choice: "なし" for none.
QString HonorificCaption(const QString &stored);
// The name already ends in an honorific (様, さま, 御中, 殿, 各位, 先生, 宛), blanks after it
// forgiven.
bool EndsWithHonorific(const QString &name);
// The choice for a name typed: none when it carries its own, else `chosen`.
QString HonorificFor(const QString &name, const QString &chosen);
// The name and its honorific as a page prints them, the honorific once: "株式会社　元請建設　御中".
QString AddressedName(const QString &name, const QString &honorific);
