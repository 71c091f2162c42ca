#pragma once

#include "shell/invoice_rows.h"
#include "shell/operation_error.h"
#include "shell/rows.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

// A general contractor's own invoice form (指定請求書, 出来高調書): its workbook as the contractor
// handed it out, and where our figures go in it. Filling writes a copy of that very workbook in
// which only the mapped cells change; everything else in the package stays as it was, byte for
// byte, so the contractor's formats, formulas, images and print settings survive.

// A failure to read or fill a form, in the user's words.
class FormFillError : public OperationError {
public:
    using OperationError::OperationError;
};

// What a header cell of the form is filled with.
enum class FormField {
    InvoiceDate,      // 請求日
    InvoiceNumber,    // 請求番号
    Subject,          // 工事名・件名
    Site,             // 工事場所
    OrderNumber,      // 注文番号
    CompanyName,      // 会社名
    CompanyAddress,   // 住所
    CompanyPhone,     // 電話番号
    RegistrationNumber,  // 登録番号
    Net,              // 今回請求額（税抜）
    Tax,              // 消費税
    Total,            // 今回請求額（税込）
    Previous,         // 前回まで
    Cumulative,       // 累計
    Remaining,        // 残
};
// What a column of the form's row range is filled with.
enum class FormColumn {
    Name,        // 名称
    Quantity,    // 数量
    Unit,        // 単位
    UnitPrice,   // 単価
    Contract,    // 契約金額
    Previous,    // 前回まで
    Current,     // 今回
    Cumulative,  // 累計
    Remaining,   // 残
    Rate,        // 率 (出来高率: 累計 ÷ 契約, as a fraction for a percent format)
};
QString FormFieldCaption(FormField field);
QString FormColumnCaption(FormColumn column);
std::vector<FormField> AllFormFields();
std::vector<FormColumn> AllFormColumns();

// A cell of the form: the sheet's name and "D5".
struct FormCell {
    QString sheet, cell;
    bool operator==(const FormCell &) const = default;
};
// The rows of the form that take our rows, and the column ("B") of each field they show.
struct FormRowRange {
    QString sheet;
    int firstRow = 0, lastRow = 0;  // as the spreadsheet numbers them
    std::map<FormColumn, QString> columns;
    int size() const { return lastRow - firstRow + 1; }
    bool operator==(const FormRowRange &) const = default;
};

// A form with its mapping. The workbook's SHA-256 is kept with it, so that a workbook the
// contractor changed later is told apart from the one that was mapped.
struct FormTemplate {
    QString name;
    int version = 1;
    QByteArray workbook;  // the .xlsx as handed out
    QByteArray sha256;    // of `workbook`, lower-case hexadecimal
    std::multimap<FormField, FormCell> header;  // a field may stand on several sheets
    std::optional<FormRowRange> rows;
};
// A template of the workbook's bytes with nothing mapped yet. Throws FormFillError when the bytes
// are no .xlsx workbook that can be read.
FormTemplate MakeFormTemplate(const QString &name, const QByteArray &workbook);
// Lower-case hexadecimal SHA-256 of the bytes.
QByteArray FormWorkbookDigest(const QByteArray &bytes);
// The bytes are the workbook the template was mapped on.
bool IsTemplateWorkbook(const FormTemplate &form, const QByteArray &bytes);

// A value for one cell: a text, a number (exact decimal text, written whole) or a date (written
// as the spreadsheet's day number when the cell shows dates, else as text).
struct FormValue {
    enum class Kind { Empty, Text, Number, Date };
    Kind kind = Kind::Empty;
    QString text;    // the text, or the number as plain decimal text ("-1234.5")
    QDate date;
    static FormValue ofText(const QString &t) { return {Kind::Text, t, {}}; }
    static FormValue ofNumber(Currency c);
    static FormValue ofNumber(double d);
    static FormValue ofDate(const QDate &d) { return {Kind::Date, {}, d}; }
    bool operator==(const FormValue &) const = default;
};
using FormRowValues = std::map<FormColumn, FormValue>;
struct FormValues {
    std::map<FormField, FormValue> header;
    std::vector<FormRowValues> rows;
};

// Our particulars as the form asks for them.
struct FormCompany {
    QString name, address, phone, registrationNumber;
};
// The company particulars from the 緒言 rows (name, address, phone) and the registration number.
FormCompany FormCompanyOf(const std::vector<PrintSettingRow> &particulars, const QString &registrationNumber);
// The values of an invoice: its figures from InvoiceTotalsOf, its rows in order (a comment row
// fills 名称 alone). An issued invoice gives the registration number it was issued with.
FormValues FormValuesOf(const InvoiceRecord &record, const FormCompany &company, const QString &orderNumber);
// Sample values marking every mapped cell with what goes there (【請求日】, 【名称 3】), every
// row of the range included: what a test fill shows.
FormValues SampleFormValues(const FormTemplate &form);

// Rows beyond the range: onto continuation sheets copied from the range's sheet ("明細 (2)",
// "明細 (3)" …), or refused with the count that did not fit.
enum class FormOverflow { Continue, Refuse };

struct FilledForm {
    QByteArray bytes;              // the .xlsx
    QStringList addedSheets;       // continuation sheets, in order
    QStringList changedEntries;    // package entries written afresh
    bool calcChainDropped = false; // see FillForm
};
// The form filled with the values. Only the mapped cells change (their value and type, their
// style kept); text goes in as inline strings, numbers as numbers, whole. The workbook is marked
// to recalculate when opened, so the form's own formulas show our figures. The calculation chain
// is dropped (with its relationship and content type) only when it would name a cell that no
// longer holds a formula or miss a sheet's formulas: Excel repairs a workbook whose chain is stale
// but rebuilds a missing one silently. Throws FormFillError: the workbook unreadable, the mapping
// naming a sheet it lacks, or (with Refuse) more rows than the range holds, saying how many.
FilledForm FillForm(const FormTemplate &form, const FormValues &values, FormOverflow overflow);
// The test fill: FillForm with SampleFormValues.
FilledForm TestFillForm(const FormTemplate &form);
