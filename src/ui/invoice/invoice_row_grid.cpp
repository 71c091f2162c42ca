#include "invoice_row_grid.h"

#include "invoice/invoice_rules.h"
#include "shell/messages.h"
#include "shell/numeric_text.h"
#include "shell/text_rules.h"

#include <QComboBox>
#include <QHeaderView>

namespace {
const qint16 TaxCategories[] = {qint16(TaxCategory::Standard), qint16(TaxCategory::Reduced), qint16(TaxCategory::Exempt)};

QString money(Currency c) { return FormatAmount(c, AmountPattern::Zero); }

// A figure typed into the entry cell: full-width forms, grouping, a yen sign or a percent sign
// are forgiven.
bool readFigure(const QString &typed, Currency &value)
{
    QString t = ToHalfWidth(typed).trimmed();
    t.remove(u',');
    t.remove(u'%');
    t.remove(u'\\');
    t.remove(QChar(0x00A5));
    t.remove(QChar(0xFFE5));
    return Currency::tryParse(t, value);
}
}

InvoiceRowGrid::InvoiceRowGrid(Messenger &messenger, QWidget *parent) : QTableWidget(parent), mMessenger(messenger)
{
    setObjectName(QStringLiteral("Grid1"));
    setAccessibleName(QStringLiteral("請求明細"));
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({QStringLiteral("工事名称"), QStringLiteral("税区分"), QStringLiteral("御契約金額"), QStringLiteral("前回まで"),
                               QStringLiteral("請求方法"), QStringLiteral("率・金額"), QStringLiteral("今回"), QStringLiteral("累計"),
                               QStringLiteral("残")});
    const int widths[ColumnCount] = {210, 74, 92, 92, 64, 78, 92, 92, 84};
    for (int c = 0; c < ColumnCount; ++c) setColumnWidth(c, widths[c]);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setMinimumWidth(26);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    connect(this, &QTableWidget::itemChanged, this, &InvoiceRowGrid::entryEdited);
}

void InvoiceRowGrid::setCell(int row, int column, const QString &text, bool editable)
{
    auto *item = new QTableWidgetItem(text);
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (column != Name) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setItem(row, column, item);
}

void InvoiceRowGrid::setRows(const std::vector<InvoiceRow> &rows, bool editable)
{
    mFilling = true;
    mRows = rows;
    mEditable = editable;
    clearContents();
    setRowCount(int(rows.size()));
    for (int r = 0; r < rowCount(); ++r) {
        const InvoiceRow &row = mRows[size_t(r)];
        setCell(r, Name, row.名称);
        item(r, Name)->setToolTip(row.名称);
        if (row.isText()) {
            for (int c = Tax; c < ColumnCount; ++c) setCell(r, c, QString());
            continue;
        }
        auto *tax = new QComboBox;
        tax->setObjectName(QStringLiteral("Cmb_Tax_%1").arg(r + 1));
        tax->setAccessibleName(QStringLiteral("税区分 %1行目").arg(r + 1));
        for (qint16 c : TaxCategories) tax->addItem(TaxCategoryText(c), c);
        tax->setCurrentIndex(qMax(0, tax->findData(row.税区分)));
        tax->setEnabled(editable);
        connect(tax, &QComboBox::currentIndexChanged, this, [this, r, tax] {
            if (mFilling) return;
            mRows[size_t(r)].税区分 = qint16(tax->currentData().toInt());
            emit rowsEdited();
        });
        setCellWidget(r, Tax, tax);
        auto *mode = new QComboBox;
        mode->setObjectName(QStringLiteral("Cmb_Mode_%1").arg(r + 1));
        mode->setAccessibleName(QStringLiteral("請求方法 %1行目").arg(r + 1));
        mode->addItems({QStringLiteral("全額"), QStringLiteral("率"), QStringLiteral("金額")});
        mode->setCurrentIndex(row.請求方法);
        mode->setEnabled(editable);
        connect(mode, &QComboBox::currentIndexChanged, this, [this, r, mode] {
            if (mFilling) return;
            InvoiceRow &changed = mRows[size_t(r)];
            const auto m = BillingMode(mode->currentIndex());
            // A share starts from nothing; an amount from what the row bills now.
            BillRow(changed, m, m == BillingMode::Amount ? changed.今回金額 : Currency());
            showRow(r);
            emit rowsEdited();
        });
        setCellWidget(r, Mode, mode);
        showRow(r);
    }
    mFilling = false;
}

QComboBox *InvoiceRowGrid::taxBox(int row) const { return qobject_cast<QComboBox *>(cellWidget(row, Tax)); }
QComboBox *InvoiceRowGrid::modeBox(int row) const { return qobject_cast<QComboBox *>(cellWidget(row, Mode)); }

void InvoiceRowGrid::showRow(int r)
{
    const bool filling = mFilling;
    mFilling = true;
    const InvoiceRow &row = mRows[size_t(r)];
    setCell(r, Contract, money(row.契約金額));
    setCell(r, Previous, money(row.前回金額));
    const auto mode = BillingMode(row.請求方法);
    const QString entry = mode == BillingMode::Percent ? CurrencyText(row.請求率) + u'%'
                          : mode == BillingMode::Amount ? money(row.今回金額)
                                                        : QString();
    setCell(r, Entry, entry, mEditable && mode != BillingMode::Full);
    item(r, Entry)->setData(Qt::AccessibleTextRole, QStringLiteral("率・金額 %1行目").arg(r + 1));
    setCell(r, Current, money(row.今回金額));
    setCell(r, Cumulative, money(row.累計()));
    setCell(r, Rest, money(row.残()));
    // A row billed beyond its contract amount stands out before it is saved.
    if (BeyondContract(row))
        for (int c : {Current, Cumulative, Rest}) item(r, c)->setForeground(Qt::red);
    mFilling = filling;
}

void InvoiceRowGrid::entryEdited(QTableWidgetItem *changed)
{
    if (mFilling || !changed || changed->column() != Entry) return;
    const int r = changed->row();
    // Rows that are only shown (an issued invoice) never change, whatever is put in a cell.
    if (!mEditable) {
        showRow(r);
        return;
    }
    InvoiceRow &row = mRows[size_t(r)];
    const auto mode = BillingMode(row.請求方法);
    Currency value;
    const bool read = readFigure(changed->text(), value);
    if (!read || (mode == BillingMode::Amount && !(value.truncated() == value))) {
        mMessenger.errorBox(mode == BillingMode::Percent ? QStringLiteral("率は数字で入力してください（例：30）。")
                                                         : QStringLiteral("金額は円単位の数字で入力してください。"));
    } else if (mode == BillingMode::Percent && (value > Currency::fromYen(1000) || value < Currency::fromYen(-1000))) {
        mMessenger.errorBox(QStringLiteral("率が大きすぎます。"));
    } else {
        try {
            BillRow(row, mode, value);
        } catch (const CurrencyOverflow &) {
            mMessenger.errorBox(QStringLiteral("金額が扱える範囲を超えています。"));
        }
    }
    showRow(r);
    emit rowsEdited();
}

void InvoiceRowGrid::enter(int row, const QString &text)
{
    if (QTableWidgetItem *cell = item(row, Entry)) cell->setText(text);
}
