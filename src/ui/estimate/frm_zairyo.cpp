/*
 * Shows the estimate's cost statement, one grid row per statement line and a closing total row,
 * with the rates it was computed from and the notices to check before printing. It also lets the
 * days and the safety and aid costs of a chosen work kind be set. refresh rebuilds all of it from
 * the session's costStatement, at construction and again on each workKindCostChanged or
 * lineChanged signal. It then calls showSelected, which loads the chosen row's stored
 * WorkKindCosts entry into the entry box. applyEntry turns that box back into a WorkKindCostEntry
 * and hands it to the session; carryWelfare asks the session to put a welfare line into the
 * estimate.
 */
#include "frm_zairyo.h"

#include "estimate/estimate_session.h"
#include "master/prefectures.h"
#include "shell/estimate_state.h"
#include "shell/messages.h"
#include "shell/text_rules.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Grid column indices in display order; Count is not a column but the number of them, used to size
// the grid and bound its loops.
enum Column { Name, Amount, Material, Labour, Days, Welfare, Safety, Aid, Other, Unclassified, WorkDays, PrepDays, Count };
}

frmZairyo::frmZairyo(EstimateSession &session, QWidget *parent) : QDialog(parent), mSession(session)
{
    setObjectName(QStringLiteral("frmZairyo"));
    setWindowTitle(QStringLiteral("材料費等の内訳"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));
    auto *layout = new QVBoxLayout(this);
    mGrid = new QTableWidget(0, Count, this);
    mGrid->setObjectName(QStringLiteral("GRD_Zairyo"));
    mGrid->setAccessibleName(QStringLiteral("材料費等の内訳"));
    mGrid->setHorizontalHeaderLabels(CostStatementHeadings());
    mGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    mGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    mGrid->verticalHeader()->hide();
    mGrid->setColumnWidth(Name, 150);
    // Safety, Aid, Other and Unclassified get 84 and Amount, Material, Labour and Welfare get 76;
    // Days meets the condition too, but the next line sets it to 52.
    for (int c = Amount; c < Count; ++c) mGrid->setColumnWidth(c, c >= Days && c != Welfare && c < WorkDays ? 84 : 76);
    mGrid->setColumnWidth(Days, 52);
    mGrid->setColumnWidth(WorkDays, 60);
    mGrid->setColumnWidth(PrepDays, 60);
    mGrid->setMinimumSize(1080, 300);
    layout->addWidget(mGrid);
    mRates = new QLabel(this);
    mRates->setObjectName(QStringLiteral("LBL_Ritsu"));
    mRates->setAccessibleName(QStringLiteral("計算に使う率"));
    mRates->setWordWrap(true);
    layout->addWidget(mRates);

    auto *lower = new QHBoxLayout;
    QGroupBox *entry = buildEntry();
    lower->addWidget(entry);

    auto *right = new QVBoxLayout;
    auto *noticeCaption = new QLabel(QStringLiteral("印刷の前に確かめてください"), this);
    right->addWidget(noticeCaption);
    mNotices = new QPlainTextEdit(this);
    mNotices->setObjectName(QStringLiteral("TXT_Kakunin"));
    mNotices->setAccessibleName(noticeCaption->text());
    mNotices->setReadOnly(true);
    right->addWidget(mNotices);
    auto *buttons = new QHBoxLayout;
    mWelfare = new QPushButton(QStringLiteral("法定福利費を見積に計上"), this);
    mWelfare->setObjectName(QStringLiteral("CMD_Fukuri"));
    mWelfare->setMinimumWidth(mWelfare->fontMetrics().horizontalAdvance(mWelfare->text()) + 24);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("CMD_Close"));
    buttons->addStretch();
    buttons->addWidget(mWelfare);
    buttons->addWidget(close);
    right->addLayout(buttons);
    lower->addLayout(right, 1);
    layout->addLayout(lower);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // mApply is created inside buildEntry, so this connection must come after that call.
    connect(mApply, &QPushButton::clicked, this, &frmZairyo::applyEntry);
    connect(mWelfare, &QPushButton::clicked, this, &frmZairyo::carryWelfare);
    connect(mGrid, &QTableWidget::itemSelectionChanged, this, &frmZairyo::showSelected);
    connect(&session, &EstimateSession::workKindCostChanged, this, &frmZairyo::refresh);
    connect(&session, &EstimateSession::lineChanged, this, &frmZairyo::refresh);
    // The grid is filled once here and afterwards only through the two session signals above; it
    // has to run after every widget that refresh and showSelected touch exists.
    refresh();
}

// The days and costs of the work kind chosen in the grid, with 反映.
QGroupBox *frmZairyo::buildEntry()
{
    auto *entry = new QGroupBox(QStringLiteral("選んだ工種の日数と経費"), this);
    auto *form = new QFormLayout(entry);
    mSelected = new QLabel(entry);
    mSelected->setObjectName(QStringLiteral("LBL_Koshu"));
    form->addRow(mSelected);
    mWorkDays = new QSpinBox(entry);
    mWorkDays->setObjectName(QStringLiteral("SPN_Sagyo"));
    mWorkDays->setRange(0, 9999);
    mWorkDays->setAccessibleName(QStringLiteral("作業日数"));
    form->addRow(QStringLiteral("作業日数"), mWorkDays);
    mPrepDays = new QSpinBox(entry);
    mPrepDays->setObjectName(QStringLiteral("SPN_Junbi"));
    mPrepDays->setRange(0, 9999);
    mPrepDays->setAccessibleName(QStringLiteral("準備日数"));
    form->addRow(QStringLiteral("準備日数"), mPrepDays);
    // Builds one row of a mode combo and its value field. The combo index is the mode stored in
    // the entry: 0 the default, 1 a rate or a daily amount, 2 an amount in yen. Both showSelected
    // and applyEntry read it that way.
    auto choice = [&](const QString &name, const QString &caption, const QStringList &kinds, QComboBox *&kind, QLineEdit *&value) {
        auto *row = new QHBoxLayout;
        kind = new QComboBox(entry);
        kind->setObjectName(QStringLiteral("CMB_") + name);
        kind->addItems(kinds);
        kind->setAccessibleName(caption);
        value = new QLineEdit(entry);
        value->setObjectName(QStringLiteral("TXT_") + name);
        value->setAccessibleName(caption + QStringLiteral("の値"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMaximumWidth(100);
        row->addWidget(kind);
        row->addWidget(value);
        form->addRow(caption, row);
    };
    choice(QStringLiteral("Anzen"), QStringLiteral("安全衛生経費"),
           {QStringLiteral("既定の率"), QStringLiteral("率（％）"), QStringLiteral("金額（円）")}, mSafetyKind, mSafety);
    choice(QStringLiteral("Kentai"), QStringLiteral("建退共掛金"),
           {QStringLiteral("既定の日額"), QStringLiteral("日額（円／人工）"), QStringLiteral("金額（円）")}, mAidKind, mAid);
    mApply = new QPushButton(QStringLiteral("反映"), entry);
    mApply->setObjectName(QStringLiteral("CMD_Set"));
    form->addRow(mApply);
    return entry;
}

void frmZairyo::refresh()
{
    // currentRow is -1 when nothing is selected, clamped to 0 so the reselection below lands on
    // the first row.
    const int keep = std::max(0, mGrid->currentRow());
    // A statement the session cannot produce is replaced by an empty one, so the grid then shows
    // only the total row.
    if (!mSession.costStatement(mStatement)) mStatement = CostStatement();
    // One row more than the statement's lines, for the total, which put writes last.
    mGrid->setRowCount(int(mStatement.lines.size()) + 1);
    auto put = [&](int row, const WorkKindCost &c) {
        const QStringList cells = CostStatementCells(c, mStatement.welfareOnTop);
        for (int col = 0; col < Count; ++col) {
            auto *item = new QTableWidgetItem(cells.value(col));
            item->setTextAlignment(col == Name ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            // Red marks a labour cost flagged below, and an unclassified cell with rows that have
            // no classification.
            if (c.below && col == Labour) item->setForeground(QColor(0xb0, 0, 0));
            if (!c.区分なし行.isEmpty() && col == Unclassified) item->setForeground(QColor(0xb0, 0, 0));
            mGrid->setItem(row, col, item);
        }
    };
    int row = 0;
    for (const WorkKindCost &c : mStatement.lines) put(row++, c);
    put(row, mStatement.total);
    const CostStatement &s = mStatement;
    mRates->setText(QStringLiteral("保険料率など：%1　設計労務単価：%2（%3）　介護保険の対象：労務費の%4％　労務費の基準：設計労務単価の%5％")
                        .arg(TableDateCaption(s.ratesFrom), s.design.都道府県 ? PrefectureName(s.design.都道府県) : QStringLiteral("都道府県の指定なし"),
                             TableDateCaption(s.design.適用日))
                        .arg(s.careShare)
                        .arg(s.standardShare));
    QStringList notices = mStatement.notices();
    if (mStatement.welfareOnTop)
        notices.prepend(QStringLiteral("※ 法定福利費は単価に含めず、見積に別に計上する設定です。"));
    mNotices->setPlainText(notices.isEmpty() ? QStringLiteral("確かめることはありません。") : notices.join(u'\n'));
    // Carrying welfare makes sense only when welfare is kept out of unit prices, and is refused
    // while a breakdown is open.
    mWelfare->setEnabled(mStatement.welfareOnTop && !mSession.hasOpenBreakdown());
    // The row selected before the refresh is kept when it still exists. For example, with three
    // lines and row 5 selected, rowCount is 4 and row 3, the total, is selected.
    mGrid->selectRow(std::min(keep, mGrid->rowCount() - 1));
    showSelected();
}

void frmZairyo::showSelected()
{
    const int index = mGrid->currentRow();
    // Only a statement line of a work kind can be edited; the total row, whose index equals
    // lines.size(), and other lines disable the whole entry box.
    const bool workKind = index >= 0 && index < int(mStatement.lines.size()) && mStatement.lines[size_t(index)].workKind;
    for (QWidget *w : std::initializer_list<QWidget *>{mWorkDays, mPrepDays, mSafetyKind, mAidKind, mSafety, mAid, mApply})
        w->setEnabled(workKind);
    if (!workKind) {
        mSelected->setText(QStringLiteral("工種の行を選んでください"));
        return;
    }
    const WorkKindCost &c = mStatement.lines[size_t(index)];
    // c.row indexes the session's WorkKindCosts table, not the grid.
    const WorkKindCostEntry &e = mSession.state().WorkKindCosts[size_t(c.row)];
    mSelected->setText(QStringLiteral("項目 %1「%2」").arg(c.row).arg(c.名称));
    mWorkDays->setValue(e.作業日数);
    mPrepDays->setValue(e.準備日数);
    mSafetyKind->setCurrentIndex(e.安全衛生方式);
    // The stored safety value is a rate under mode 1 and a raw currency under mode 2; under mode 0
    // the field is left blank.
    mSafety->setText(e.安全衛生方式 == 1 ? RateText(qint32(e.安全衛生値))
                     : e.安全衛生方式 == 2 ? CurrencyText(Currency::fromRaw(e.安全衛生値))
                                           : QString());
    mAidKind->setCurrentIndex(e.建退共方式);
    mAid->setText(e.建退共方式 ? CurrencyText(Currency::fromRaw(e.建退共値)) : QString());
}

void frmZairyo::applyEntry()
{
    const int index = mGrid->currentRow();
    if (index < 0 || index >= int(mStatement.lines.size())) return;
    // A fresh entry: any value not set below, such as the value of a mode 0 choice, keeps its
    // default.
    WorkKindCostEntry e;
    e.作業日数 = mWorkDays->value();
    e.準備日数 = mPrepDays->value();
    e.安全衛生方式 = qint16(mSafetyKind->currentIndex());
    e.建退共方式 = qint16(mAidKind->currentIndex());
    if (e.安全衛生方式 == 1) {
        qint32 rate = 0;
        // A rate that does not parse ends the method with an error box, leaving the session
        // unchanged.
        if (!ParseRate(mSafety->text(), rate))
            return mSession.messenger().errorBox(QStringLiteral("安全衛生経費の率は、小数３桁までの％で入力してください。"));
        e.安全衛生値 = rate;
    }
    // Both value fields share one parse. Mode 0 is skipped, and so is the safety rate already
    // parsed above. Everything else, including the aid's daily amount under mode 1, is read as yen
    // after trimming and removing commas, so "12,500" gives 12500. A negative amount is refused
    // with the field's own caption.
    for (auto [kind, box, value, caption] : {std::tuple{e.安全衛生方式, mSafety, &e.安全衛生値, QStringLiteral("安全衛生経費")},
                                             std::tuple{e.建退共方式, mAid, &e.建退共値, QStringLiteral("建退共掛金")}}) {
        if (kind == 0 || (kind == 1 && box == mSafety)) continue;
        Currency amount;
        if (!Currency::tryParse(box->text().trimmed().remove(u','), amount) || amount < Currency())
            return mSession.messenger().errorBox(caption + QStringLiteral("の金額は、円で入力してください。"));
        *value = amount.raw();
    }
    // The entry is stored under the work kind's item number; the grid follows through the
    // workKindCostChanged connection when the session emits it.
    mSession.setWorkKindCost(mStatement.lines[size_t(index)].row, e);
}

void frmZairyo::carryWelfare()
{
    // A false return from the session is reported as having no room in the estimate sheet for the
    // welfare line.
    if (!mSession.carryWelfareLine(mStatement))
        mSession.messenger().information(QStringLiteral("Corvassa"), QStringLiteral("見積書に法定福利費の行を入れる空きがありません。"));
}
