/*
 * Gathers what a contractor's form is filled with: captions for its fields and columns, a template
 * made from a workbook's bytes with their SHA-256, numbers written as exact decimal text, our
 * particulars taken from the print-setting rows, and the header and row values of an invoice.
 * FormValuesOf takes its figures from InvoiceTotalsOf and builds one row map per invoice row.
 * SampleFormValues builds marker texts from the template's own mapping, and TestFillForm hands
 * them to FillForm.
 */
#include "form_fill.h"
#include "form_fill_package.h"
#include "form_fill_sheet.h"
#include "form_fill_workbook.h"

#include "shell/invoice_totals.h"
#include "store/sha256.h"

#include <QRegularExpression>
#include <QSet>

QString FormFieldCaption(FormField field)
{
    switch (field) {
    case FormField::InvoiceDate: return QStringLiteral("請求日");
    case FormField::InvoiceNumber: return QStringLiteral("請求番号");
    case FormField::Subject: return QStringLiteral("工事名・件名");
    case FormField::Site: return QStringLiteral("工事場所");
    case FormField::OrderNumber: return QStringLiteral("注文番号");
    case FormField::CompanyName: return QStringLiteral("会社名");
    case FormField::CompanyAddress: return QStringLiteral("住所");
    case FormField::CompanyPhone: return QStringLiteral("電話番号");
    case FormField::RegistrationNumber: return QStringLiteral("登録番号");
    case FormField::Net: return QStringLiteral("今回請求額（税抜）");
    case FormField::Tax: return QStringLiteral("消費税");
    case FormField::Total: return QStringLiteral("今回請求額（税込）");
    case FormField::Previous: return QStringLiteral("前回まで");
    case FormField::Cumulative: return QStringLiteral("累計");
    case FormField::Remaining: return QStringLiteral("残");
    }
    return {};
}

QString FormColumnCaption(FormColumn column)
{
    switch (column) {
    case FormColumn::Name: return QStringLiteral("名称");
    case FormColumn::Quantity: return QStringLiteral("数量");
    case FormColumn::Unit: return QStringLiteral("単位");
    case FormColumn::UnitPrice: return QStringLiteral("単価");
    case FormColumn::Contract: return QStringLiteral("契約金額");
    case FormColumn::Previous: return QStringLiteral("前回まで");
    case FormColumn::Current: return QStringLiteral("今回");
    case FormColumn::Cumulative: return QStringLiteral("累計");
    case FormColumn::Remaining: return QStringLiteral("残");
    case FormColumn::Rate: return QStringLiteral("率");
    }
    return {};
}

std::vector<FormField> AllFormFields()
{
    std::vector<FormField> out;
    // This relies on the enum's order: InvoiceDate first, Remaining last, no gaps. A field
    // declared after Remaining would be left out.
    for (int f = int(FormField::InvoiceDate); f <= int(FormField::Remaining); ++f) out.push_back(FormField(f));
    return out;
}

std::vector<FormColumn> AllFormColumns()
{
    std::vector<FormColumn> out;
    for (int c = int(FormColumn::Name); c <= int(FormColumn::Rate); ++c) out.push_back(FormColumn(c));
    return out;
}

QByteArray FormWorkbookDigest(const QByteArray &bytes)
{
    Sha256 sha;
    sha.add(bytes);
    return sha.hex();
}

FormTemplate MakeFormTemplate(const QString &name, const QByteArray &workbook)
{
    const FormPackage package(workbook);
    // Called only for its check, and its result is dropped: bytes that cannot be read as a
    // workbook throw here, before any template exists.
    ReadWorkbookParts(package);
    FormTemplate form;
    form.name = name;
    form.workbook = workbook;
    form.sha256 = FormWorkbookDigest(workbook);
    return form;
}

bool IsTemplateWorkbook(const FormTemplate &form, const QByteArray &bytes) { return FormWorkbookDigest(bytes) == form.sha256; }

FormValue FormValue::ofNumber(Currency c)
{
    const qint64 raw = c.raw();
    // The magnitude is taken in unsigned arithmetic, so the most negative qint64 does not overflow
    // when negated.
    const quint64 size = raw < 0 ? quint64(0) - quint64(raw) : quint64(raw);
    QString text = QString::number(size / quint64(Currency::Scale));
    // A zero fraction writes no point. Otherwise it is padded to four digits and its trailing
    // zeros are cut, e.g. a fraction of 500 becomes "0500", then "05", giving ".05".
    if (const quint64 fraction = size % quint64(Currency::Scale)) {
        QString digits = QString::number(fraction).rightJustified(4, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    if (raw < 0) text.prepend(QLatin1Char('-'));
    return {Kind::Number, text, {}};
}

// Shortest form that reads back as the same double, e.g. 0.25 rather than 0.250000.
FormValue FormValue::ofNumber(double d) { return {Kind::Number, QString::number(d, 'g', QLocale::FloatingPointShortest), {}}; }

FormCompany FormCompanyOf(const std::vector<PrintSettingRow> &particulars, const QString &registrationNumber)
{
    // The phone line is printed with its label ("ＴＥＬ　000-000-0000"); the form has its own.
    static const QRegularExpression label(QStringLiteral("^\\s*(ＴＥＬ|TEL|Tel|電話|℡)[\\s　:：.．]*"));
    FormCompany c;
    // A later row with the same ID overwrites an earlier one; an ID that never appears leaves that
    // particular empty.
    for (const PrintSettingRow &r : particulars) {
        if (r.ID == 2) c.name = r.文字.trimmed();
        else if (r.ID == 5) c.address = r.文字.trimmed();
        else if (r.ID == 6) c.phone = QString(r.文字).remove(label).trimmed();
    }
    c.registrationNumber = registrationNumber;
    return c;
}

namespace {
// 単価 of a row: the contract amount over the quantity when it divides exactly; the form shows
// no unit price rather than one rounded behind the user's back.
FormValue unitPriceOf(const InvoiceRow &row, const Currency *quantity)
{
    // A blank or non-numeric quantity arrives as null; it and a zero quantity both give an empty
    // cell.
    if (!quantity || quantity->isZero()) return {};
    // Widened to 128 bits so that multiplying by Scale cannot overflow. E.g. contract 1000 over
    // quantity 4 divides exactly and gives 250; over quantity 3 it leaves a remainder, so the cell
    // stays empty.
    const __int128 scaled = __int128(row.契約金額.raw()) * Currency::Scale;
    if (scaled % quantity->raw() != 0) return {};
    return FormValue::ofNumber(Currency::fromRaw(qint64(scaled / quantity->raw())));
}

FormRowValues rowValues(const InvoiceRow &row)
{
    FormRowValues v;
    v[FormColumn::Name] = FormValue::ofText(row.名称);
    // A comment row carries its name and nothing else.
    if (row.isText()) return v;
    Currency quantity;
    // The trimmed text is parsed. Text that is not a number goes in as written, and a blank
    // quantity leaves the cell empty.
    const bool numeric = Currency::tryParse(row.数量.trimmed(), quantity);
    if (numeric) v[FormColumn::Quantity] = FormValue::ofNumber(quantity);
    else if (!row.数量.trimmed().isEmpty()) v[FormColumn::Quantity] = FormValue::ofText(row.数量);
    if (!row.数量書式.isEmpty()) v[FormColumn::Unit] = FormValue::ofText(row.数量書式);
    v[FormColumn::UnitPrice] = unitPriceOf(row, numeric ? &quantity : nullptr);
    v[FormColumn::Contract] = FormValue::ofNumber(row.契約金額);
    v[FormColumn::Previous] = FormValue::ofNumber(row.前回金額);
    v[FormColumn::Current] = FormValue::ofNumber(row.今回金額);
    v[FormColumn::Cumulative] = FormValue::ofNumber(row.累計());
    v[FormColumn::Remaining] = FormValue::ofNumber(row.残());
    // Only with a nonzero contract. E.g. cumulative 300 of a contract of 1200 gives 0.25.
    if (!row.契約金額.isZero()) v[FormColumn::Rate] = FormValue::ofNumber(row.累計().toDouble() / row.契約金額.toDouble());
    return v;
}
}

FormValues FormValuesOf(const InvoiceRecord &record, const FormCompany &company, const QString &orderNumber)
{
    const InvoiceHeader &h = record.header;
    const InvoiceTotals t = InvoiceTotalsOf(record);
    FormValues v;
    auto &f = v.header;
    // The date is stored as ISO text; text that does not parse leaves the cell empty.
    const QDate date = QDate::fromString(h.請求日, Qt::ISODate);
    f[FormField::InvoiceDate] = date.isValid() ? FormValue::ofDate(date) : FormValue{};
    // An ID of zero leaves the number empty.
    f[FormField::InvoiceNumber] = h.請求ID ? FormValue::ofText(InvoiceNumberText(h.請求ID)) : FormValue{};
    f[FormField::Subject] = FormValue::ofText(h.件名);
    f[FormField::Site] = FormValue::ofText(h.現場名称);
    f[FormField::OrderNumber] = FormValue::ofText(orderNumber);
    f[FormField::CompanyName] = FormValue::ofText(company.name);
    f[FormField::CompanyAddress] = FormValue::ofText(company.address);
    f[FormField::CompanyPhone] = FormValue::ofText(company.phone);
    // An issued invoice went out with the number it carries; a draft takes the settings'.
    const bool fixed = record.state() != InvoiceState::Draft && !h.登録番号.isEmpty();
    // An issued invoice with no stored number also falls back to the company's.
    f[FormField::RegistrationNumber] = FormValue::ofText(fixed ? h.登録番号 : company.registrationNumber);
    f[FormField::Net] = FormValue::ofNumber(t.net());
    f[FormField::Tax] = FormValue::ofNumber(t.tax());
    f[FormField::Total] = FormValue::ofNumber(t.total());
    f[FormField::Previous] = FormValue::ofNumber(t.previous);
    f[FormField::Cumulative] = FormValue::ofNumber(t.cumulative);
    f[FormField::Remaining] = FormValue::ofNumber(t.remaining);
    for (const InvoiceRow &row : record.rows) v.rows.push_back(rowValues(row));
    return v;
}

FormValues SampleFormValues(const FormTemplate &form)
{
    FormValues v;
    // Only the mapped fields get a marker. A field mapped on several sheets gets one entry, which
    // every one of its cells shares.
    for (const auto &[field, cell] : form.header) v.header[field] = FormValue::ofText(QStringLiteral("【%1】").arg(FormFieldCaption(field)));
    // Without a row range the sample is the header alone.
    if (!form.rows) return v;
    // One marked row per row of the range, numbered from 1. E.g. rows 10 to 12 give markers 1, 2
    // and 3.
    for (int n = 1; n <= form.rows->size(); ++n) {
        FormRowValues row;
        for (const auto &[column, letters] : form.rows->columns)
            row[column] = FormValue::ofText(QStringLiteral("【%1 %2】").arg(FormColumnCaption(column)).arg(n));
        v.rows.push_back(row);
    }
    return v;
}

// The sample has exactly as many rows as the range, so Refuse never trips on them.
FilledForm TestFillForm(const FormTemplate &form) { return FillForm(form, SampleFormValues(form), FormOverflow::Refuse); }
