#include "class_checks.h"

#include "shell/messages.h"
#include "shell/numeric_text.h"
#include "shell/text_rules.h"

int ClassNameError(ClassLevel level, const QString &name)
{
    if (!name.isEmpty()) return 0;
    return level == ClassLevel::Large ? 39 : level == ClassLevel::Middle ? 37 : 31;
}

int ClassDeleteError(ClassLevel level, qint16 code)
{
    if (code != 0) return 0;
    return level == ClassLevel::Large ? 40 : level == ClassLevel::Middle ? 38 : 36;
}

int SmallClassError(const MinorClass &entry)
{
    if (entry.名称.isEmpty()) return 31;
    if (entry.種別.isEmpty()) return 32;
    if (entry.数量書式.isEmpty()) return 33;
    if (ShiftJisLength(entry.数量書式) > 4) return 34;
    return 0;
}

bool sho_check(const MinorClass &entry, Messenger &messenger)
{
    const int error = SmallClassError(entry);
    if (error != 0) messenger.ShowError(error);
    return error == 0;
}

int SmallClassEntryError(const QString &price, MinorClass &entry)
{
    if (price.isEmpty()) return 35;
    if (!IsNumericText(price)) return 19;
    Currency value;
    try {
        value = LeadingNumber(price);
    } catch (const CurrencyOverflow &) {
        return AmountRangeError;
    }
    MinorClass checked = entry;
    checked.単価 = value;
    if (const int error = SmallClassError(checked)) return error;
    entry = checked;
    return 0;
}

bool ReadCostText(const QString &text, std::optional<Currency> &cost)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        cost.reset();
        return true;
    }
    Currency value;
    if (t.size() > 8 || !Currency::tryParse(t, value) || value < Currency()) return false;
    cost = value;
    return true;
}
QString CompositionEntryError(const QString &material, const QString &bukake, const QString &trade, Currency tradeRate,
                              MinorClass &entry)
{
    MinorClass c = entry;
    c.構成 = !material.trimmed().isEmpty() || !bukake.trimmed().isEmpty() || !trade.trimmed().isEmpty();
    c.材料単価 = Currency();
    c.歩掛 = 0;
    c.職種.clear();
    c.労務単価 = Currency();
    if (c.構成) {
        if (!material.trimmed().isEmpty() && (!Currency::tryParse(material.trimmed().remove(u','), c.材料単価) || c.材料単価 < Currency()))
            return QStringLiteral("材料単価「%1」は数ではありません。").arg(material.trimmed());
        if (!bukake.trimmed().isEmpty() && !ParseBukake(bukake, c.歩掛))
            return QStringLiteral("歩掛「%1」は小数３桁までの数で入力してください。").arg(bukake.trimmed());
        if (c.歩掛 > 0 && trade.trimmed().isEmpty()) return QStringLiteral("歩掛の職種を選んでください。");
        if (c.歩掛 > 0) {
            c.職種 = trade.trimmed();
            c.労務単価 = tradeRate;
        }
    }
    entry = c;
    return {};
}

Currency UnitLabour(const MinorClass &entry)
{
    return entry.構成 ? Currency::fromRaw(qint64(entry.歩掛) * 10) * entry.労務単価 : Currency();
}

Currency UnitRest(const MinorClass &entry) { return entry.単価 - entry.材料単価 - UnitLabour(entry); }
