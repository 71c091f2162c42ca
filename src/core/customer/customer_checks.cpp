#include "customer_checks.h"

#include "shell/payment_terms.h"
#include "shell/honorific.h"

#include <QRegularExpression>

namespace {
bool dayOfMonth(qint16 day) { return (day >= 1 && day <= 28) || day == Customer::LastDay; }
}

QString CustomerProblem(const Customer &c, const std::vector<Customer> &others)
{
    if (c.名称.trimmed().isEmpty()) return QStringLiteral("取引先の名前を入れてください。");
    const QString key = CustomerNameKey(c.名称);
    if (key.isEmpty() || NameWithoutHonorific(QStringLiteral("名") + c.名称.trimmed()) == QStringLiteral("名")) return QStringLiteral("取引先の名前が敬称だけです。名前を入れてください。");
    for (const Customer &o : others)
        if (o.コード != c.コード && CustomerNameKey(o.名称) == key)
            return QStringLiteral("同じ名前の取引先がもうあります（コード %1「%2」%3）。").arg(o.コード).arg(o.名称, o.取引停止 ? QStringLiteral("・取引停止中") : QString());
    if (!HonorificChoices().contains(c.敬称)) return QStringLiteral("敬称は様・御中・殿・なしのどれかです。");
    const QString postal = c.郵便番号.normalized(QString::NormalizationForm_KC).trimmed();
    static const QRegularExpression postalForm(QStringLiteral("^\\d{3}-?\\d{4}$"));
    if (!postal.isEmpty() && !postalForm.match(postal).hasMatch()) return QStringLiteral("郵便番号は「123-4567」の形で入れてください。");
    const QString mail = c.メール.trimmed();
    static const QRegularExpression mailForm(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!mail.isEmpty() && !mailForm.match(mail).hasMatch()) return QStringLiteral("メールアドレスの形が違います（例: info@example.co.jp）。");
    const QString phone = c.電話.normalized(QString::NormalizationForm_KC).trimmed();
    static const QRegularExpression phoneForm(QStringLiteral("^[0-9()\\- ]+$"));
    if (!phone.isEmpty() && !phoneForm.match(phone).hasMatch()) return QStringLiteral("電話番号は数字とハイフンで入れてください。");
    if (!dayOfMonth(c.締日)) return QStringLiteral("締日は1〜28日か末です。");
    if (c.支払月 < 0 || c.支払月 > 12) return QStringLiteral("支払は締日の0〜12か月後です。");
    if (!dayOfMonth(c.支払日)) return QStringLiteral("支払日は1〜28日か末です。");
    if (c.支払月 == 0 && c.支払日 != Customer::LastDay && c.締日 != Customer::LastDay && c.支払日 <= c.締日)
        return QStringLiteral("当月払いの支払日は締日より後の日にしてください。");
    if (c.手形割合 < 0 || c.手形割合 > 100) return QStringLiteral("手形の割合は0〜100%です。");
    if (c.手形割合 > 0 && (c.手形サイト < 1 || c.手形サイト > 365)) return QStringLiteral("手形のサイトは1〜365日で入れてください。");
    if (c.手形割合 == 0 && c.手形サイト != 0) return QStringLiteral("手形の割合が0%のときは、サイトを空けてください。");
    if (c.必着日 != 0 && !dayOfMonth(c.必着日)) return QStringLiteral("必着日は1〜28日か末、またはなしです。");
    return {};
}

QDate ClosingDateOf(const Customer &c, const QDate &date)
{
    if (!date.isValid()) return {};
    if (c.締日 >= Customer::LastDay) return QDate(date.year(), date.month(), date.daysInMonth());
    if (date.day() <= c.締日) return QDate(date.year(), date.month(), c.締日);
    const QDate next = date.addMonths(1);
    return QDate(next.year(), next.month(), c.締日);
}

QDate CustomerDueDate(const Customer &c, const QDate &date)
{
    const QDate closing = ClosingDateOf(c, date);
    return closing.isValid() ? DueDate(closing, c.支払月, c.支払日) : QDate();
}

QString CustomerTermsText(const Customer &c)
{
    QString text = MonthDayText(c.締日) + QStringLiteral("締め ") + PaymentTermText(c.支払月, c.支払日) + QStringLiteral("払い");
    if (c.手形割合 > 0) text += QStringLiteral(" 手形%1%（%2日）").arg(c.手形割合).arg(c.手形サイト);
    if (c.必着日 > 0) text += u' ' + MonthDayText(c.必着日) + QStringLiteral("必着");
    return text;
}
