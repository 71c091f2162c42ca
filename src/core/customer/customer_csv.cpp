/*
 * Writes the stored customers as CSV text and reads such text back into a plan of additions,
 * changes and refused rows, without writing anything. Reading decodes the bytes, finds the heading
 * line and maps each known heading to its column. It then walks the rows after the heading: each
 * row is matched to a stored customer by code or by name key, filled from the columns present,
 * checked, and sorted into the plan. A working copy of the customers as they would be after the
 * plan lets each name be checked against stored customers and against rows accepted before it.
 */
#include "customer_csv.h"

#include "customer_checks.h"
#include "shell/honorific.h"

#include <QHash>
#include <array>
#include <map>

namespace {
const QString Reading = QStringLiteral("取引先の読込み");

// Writes a day as the file keeps it: LastDay or more as "末", zero or less as empty, else the
// number, so 15 gives "15"; an empty 必着日 reads back as 0.
QString dayText(qint16 day) { return day >= Customer::LastDay ? QStringLiteral("末") : day <= 0 ? QString() : QString::number(day); }

// A day as a file gives it: a number, "末", or empty (`empty`). False when it is neither.
bool readDay(const QString &text, qint16 empty, qint16 &day)
{
    // NFKC turns full-width digits into ASCII, so "１５日" reads as 15, and every "日" is dropped so
    // "15" and "15日" read the same.
    const QString t = text.normalized(QString::NormalizationForm_KC).trimmed().remove(u'日');
    if (t.isEmpty()) {
        day = empty;
        return true;
    }
    if (t == QStringLiteral("末") || t == QStringLiteral("末日")) {
        day = Customer::LastDay;
        return true;
    }
    bool ok = false;
    const int n = t.toInt(&ok);
    // Only 0 to 31 pass here; the narrower range each field takes is left to CustomerProblem.
    if (!ok || n < 0 || n > 31) return false;
    day = qint16(n);
    return true;
}

// Reads a count or share: a trailing "%" is dropped so "40%" reads 40, blank reads 0, and a
// non-integer or anything outside 0 to 9999 is refused.
bool readNumber(const QString &text, qint16 &value)
{
    QString t = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (t.endsWith(u'%')) t.chop(1);
    if (t.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok || n < 0 || n > 9999) return false;
    value = qint16(n);
    return true;
}

// The enumerators follow CustomerCsvHeading's order, so heading[Name] is the name heading and
// columnAt is indexed by these values; the two lists must change together.
enum Column { Code, Name, Honorific, Postal, Address, Person, Mail, Phone, Closing, Months, PayDay, BillShare, BillDays, ArriveBy, Notes, Stopped, ColumnCount };
}

QStringList CustomerCsvHeading()
{
    return {QStringLiteral("コード"), QStringLiteral("名称"),   QStringLiteral("敬称"),     QStringLiteral("郵便番号"),
            QStringLiteral("住所"),   QStringLiteral("担当者"), QStringLiteral("メール"),   QStringLiteral("電話"),
            QStringLiteral("締日"),   QStringLiteral("支払月"), QStringLiteral("支払日"),   QStringLiteral("手形割合"),
            QStringLiteral("手形サイト"), QStringLiteral("必着日"), QStringLiteral("備考"), QStringLiteral("取引停止")};
}

QString CustomersCsvText(const std::vector<Customer> &customers)
{
    QString text = CsvLine(CustomerCsvHeading());
    // Days go through dayText and 取引停止 is written as "停止" or empty, forms the reader takes back.
    for (const Customer &c : customers)
        text += CsvLine({QString::number(c.コード), c.名称, HonorificCaption(c.敬称), c.郵便番号, c.住所, c.担当者, c.メール, c.電話,
                         dayText(c.締日), QString::number(c.支払月), dayText(c.支払日), QString::number(c.手形割合),
                         QString::number(c.手形サイト), dayText(c.必着日), c.備考, c.取引停止 ? QStringLiteral("停止") : QString()});
    return text;
}

CustomerImportPlan PlanCustomerImport(const QByteArray &bytes, const std::vector<Customer> &stored)
{
    CustomerImportPlan plan;
    QString text;
    // DecodeText also records the encoding it found in the plan, for the summary.
    if (!DecodeText(bytes, text, plan.encoding))
        throw CustomerCsvError(Reading, QStringLiteral("ファイルが Shift_JIS でも UTF-8 でもない文字を含んでいます。"));
    const std::vector<CsvRecord> records = ParseCsv(text);
    const QStringList heading = CustomerCsvHeading();
    auto isHeading = [&](const CsvRecord &r) {
        QStringList names;
        for (const QString &f : r.fields) names << f.trimmed();
        // The heading is the first record naming 名称 together with コード or 敬称; records above it are
        // skipped, so a title line before the heading does no harm.
        return names.contains(heading[Name]) && (names.contains(heading[Code]) || names.contains(heading[Honorific]));
    };
    auto first = std::find_if(records.begin(), records.end(), isHeading);
    if (first == records.end())
        throw CustomerCsvError(Reading, QStringLiteral("取引先の一覧ではありません（「コード,名称,…」の見出しの行がありません）。"));

    // Columns are found by their heading, so a file may leave some out or change their order.
    std::array<int, ColumnCount> columnAt;
    columnAt.fill(-1);
    for (int i = 0; i < first->fields.size(); ++i) {
        const int column = int(heading.indexOf(first->fields[i].trimmed()));
        // When a heading appears twice its first column is used; unknown headings are ignored, and
        // -1 marks a column the file lacks.
        if (column >= 0 && columnAt[size_t(column)] < 0) columnAt[size_t(column)] = i;
    }
    // byCode gives each stored customer by code; codeOfKey gives a stored code by name key, for
    // rows that leave the code empty.
    std::map<qint32, Customer> byCode;
    QHash<QString, qint32> codeOfKey;
    for (const Customer &c : stored) {
        byCode[c.コード] = c;
        codeOfKey.insert(CustomerNameKey(c.名称), c.コード);
    }
    // The customers as they will be once the plan is applied, to check each row's name against.
    std::vector<Customer> after = stored;
    // Name keys of rows already accepted, with their line, so a second row of the same name can
    // name the first.
    QHash<QString, int> lineOfKey;

    for (auto it = first + 1; it != records.end(); ++it) {
        const CsvRecord &r = *it;
        // Rows of blanks only are skipped and counted nowhere in the plan.
        if (std::all_of(r.fields.begin(), r.fields.end(), [](const QString &f) { return f.trimmed().isEmpty(); })) continue;
        auto has = [&](int c) { return columnAt[size_t(c)] >= 0; };
        auto field = [&](int c) { return has(c) ? r.fields.value(columnAt[size_t(c)]).trimmed() : QString(); };
        auto refuse = [&](const QString &reason) { plan.refused.push_back({r.line, field(Name), reason}); };
        if (r.unterminated) {
            refuse(QStringLiteral("引用符（\"）が閉じられていません"));
            continue;
        }
        // A column the file leaves out leaves the customer's as it is; a new one's as the form has it.
        Customer c;
        const QString code = field(Code).normalized(QString::NormalizationForm_KC);
        if (!code.isEmpty()) {
            bool ok = false;
            c.コード = code.toInt(&ok);
            // A code that is not a whole number above zero, such as "0" or "A1", is refused.
            if (!ok || c.コード <= 0) {
                refuse(QStringLiteral("コード「%1」は数字ではありません").arg(code));
                continue;
            }
            if (!byCode.count(c.コード)) {
                refuse(QStringLiteral("コード %1 の取引先はありません（新しい取引先はコードを空けてください）").arg(c.コード));
                continue;
            }
        } else {
            // Without a code, a row whose name key matches a stored customer changes it; otherwise
            // 0 makes it a new customer.
            c.コード = codeOfKey.value(CustomerNameKey(field(Name)), 0);
        }
        // Starting from the stored customer keeps the values of every column the file leaves out.
        if (c.コード != 0) c = byCode[c.コード];
        c.名称 = field(Name);
        auto take = [&](int column, QString &into) {
            if (has(column)) into = field(column);
        };
        // "なし" in the honorific column reads as an empty honorific.
        if (has(Honorific)) c.敬称 = field(Honorific) == QStringLiteral("なし") ? QString() : field(Honorific);
        take(Postal, c.郵便番号);
        take(Address, c.住所);
        take(Person, c.担当者);
        take(Mail, c.メール);
        take(Phone, c.電話);
        // 備考 is taken untrimmed, so blanks the file puts around it are kept.
        if (has(Notes)) c.備考 = r.fields.value(columnAt[Notes]);
        // Any mark other than empty or "0" stops the customer, so "停止", "1" or "x" all read as
        // stopped.
        if (has(Stopped)) c.取引停止 = !field(Stopped).isEmpty() && field(Stopped) != QStringLiteral("0");
        auto day = [&](int column, qint16 empty, qint16 &into) { return !has(column) || readDay(field(column), empty, into); };
        auto number = [&](int column, qint16 &into) { return !has(column) || readNumber(field(column), into); };
        // Empty 締日 and 支払日 read as the last day and an empty 必着日 as 0; the checks stop at the
        // first bad field and the whole row is refused.
        if (!day(Closing, Customer::LastDay, c.締日) || !number(Months, c.支払月) || !day(PayDay, Customer::LastDay, c.支払日) ||
            !number(BillShare, c.手形割合) || !number(BillDays, c.手形サイト) || !day(ArriveBy, 0, c.必着日)) {
            refuse(QStringLiteral("締日・支払月・支払日・手形割合・手形サイト・必着日は数字か「末」で入れてください"));
            continue;
        }
        const QString key = CustomerNameKey(c.名称);
        // Only accepted rows enter lineOfKey, so a row refused earlier does not block a later one
        // of the same name.
        if (lineOfKey.contains(key)) {
            refuse(QStringLiteral("%1行目と同じ名前です").arg(lineOfKey.value(key)));
            continue;
        }
        // Checked against `after`, so names are compared with stored customers as changed by
        // earlier rows and with customers those rows added.
        if (const QString problem = CustomerProblem(c, after); !problem.isEmpty()) {
            // The closing "。" is dropped since the summary sets the reason inside its own line.
            refuse(problem.chopped(problem.endsWith(u'。') ? 1 : 0));
            continue;
        }
        lineOfKey.insert(key, r.line);
        // A new customer keeps code 0 and goes into `after` so later rows cannot take its name.
        if (c.コード == 0) {
            plan.added.push_back(c);
            after.push_back(c);
            continue;
        }
        const Customer &was = byCode[c.コード];
        c.版 = was.版;
        // A row equal to the stored customer in every field is only counted.
        if (c == was) {
            ++plan.unchanged;
            continue;
        }
        plan.changed.emplace_back(was, c);
        // The changed customer replaces its copy in `after`, so later rows are checked against its
        // new name.
        for (Customer &a : after)
            if (a.コード == c.コード) a = c;
    }
    return plan;
}

QString CustomerImportSummary(const CustomerImportPlan &plan)
{
    // For example "追加 2件・変更 1件・変わらない 5件・読めない行 1件", followed by one line per refused row with its
    // line, name and reason.
    QString text = QStringLiteral("文字コード: %1\n追加 %2件・変更 %3件・変わらない %4件・読めない行 %5件")
                       .arg(EncodingName(plan.encoding))
                       .arg(plan.added.size())
                       .arg(plan.changed.size())
                       .arg(plan.unchanged)
                       .arg(plan.refused.size());
    for (const RefusedCustomerRow &r : plan.refused) text += QStringLiteral("\n　%1行目「%2」: %3").arg(r.line).arg(r.name, r.reason);
    return text;
}
