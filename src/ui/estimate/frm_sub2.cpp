#include "frm_sub2.h"

#include "estimate/cost_statement.h"
#include "shell/design_units.h"
#include "frm_bunrui.h"
#include "import/section_import.h"
#include "estimate/estimate_session.h"
#include "estimate/margins.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/condensing_delegate.h"
#include "shell/menu_builder.h"
#include "shell/messages.h"
#include "shell/text_rules.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

struct Column {
    int twips;
    Qt::Alignment align;
};
// 番号, name, shape, quantity, unit, unit price, amount, remarks; then the row's cost and margin,
// shown (between the amount and the remarks) only while costs and margins are.
constexpr int ColumnCount = 10;
constexpr int CostColumn = 8, MarginColumn = 9;
const Column Columns[ColumnCount] = {
    {530, Qt::AlignHCenter | Qt::AlignBottom}, {2600, Qt::AlignLeft | Qt::AlignBottom},
    {1700, Qt::AlignLeft | Qt::AlignBottom},    {1300, Qt::AlignRight | Qt::AlignBottom},
    {700, Qt::AlignLeft | Qt::AlignBottom},     {1300, Qt::AlignRight | Qt::AlignBottom},
    {1520, Qt::AlignRight | Qt::AlignBottom},   {1720, Qt::AlignLeft | Qt::AlignBottom},
    {0, Qt::AlignRight | Qt::AlignBottom},      {0, Qt::AlignRight | Qt::AlignBottom},
};
// With costs shown the name, shape, quantity and remarks give up the room the two take.
const int MarginWidths[ColumnCount] = {530, 1900, 1200, 1000, 700, 1300, 1520, 1000, 1100, 1120};
constexpr int RowCount = 40;   // row 0 is the heading row
constexpr int RowTwips = 300;
// The total sits just below the grid (its design top touches the grid's last pixel).
constexpr int TotalTop = px(900 + 6615) + 3;
constexpr int TotalWidth = px(1520);
constexpr int MarginLineHeight = 22;
const QColor BelowCostColour(0xff, 0xd8, 0xd8);

// Where the amount column ends, from the page's left: the total stands under it.
int amountRight(bool margins)
{
    int twips = 60;
    for (int c = 0; c <= 6; ++c) twips += margins ? MarginWidths[c] : Columns[c].twips;
    return px(twips);
}
}

frmSub2::frmSub2(EstimateSession &session, QWidget *parent)
    : QWidget(parent), mSession(session), mState(session.state()), mMenuBar(new QMenuBar(this))
{
    setObjectName(QStringLiteral("frmSub2"));
    setWindowTitle(QStringLiteral("内訳書"));
    setAttribute(Qt::WA_DeleteOnClose);  // ended means gone: the next breakdown is built afresh

    buildMenus();

    auto *page = new QWidget(this);
    mPage = page;
    page->setFixedSize(px(11715) + 4, TotalTop + 22);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(mMenuBar);
    layout->addWidget(page);

    mName = new QLabel(page);
    mName->setObjectName(QStringLiteral("Lbl_Name"));
    mName->setFont(QFont(QStringLiteral("ＭＳ 明朝"), 24));
    mName->setGeometry(px(1080), px(180), px(7980 - 1080) - 8, 40);

    const QFont gothic12(QStringLiteral("ＭＳ ゴシック"), 12);
    auto *numberCaption = new QLabel(QStringLiteral("見積番号："), page);
    numberCaption->setFont(gothic12);
    numberCaption->setGeometry(px(7980), px(180) + 8, px(9120 - 7980) + 4, 24);
    mNumber = new QLabel(page);
    mNumber->setObjectName(QStringLiteral("Lbl_NO"));
    mNumber->setFont(gothic12);
    mNumber->setGeometry(px(9120) + 4, px(180) + 8, px(11715 - 9120) - 4, 24);

    mGrid = new QTableWidget(RowCount, ColumnCount, page);
    mGrid->setObjectName(QStringLiteral("Grid1"));
    mGrid->setAccessibleName(QStringLiteral("内訳"));
    mGrid->setGeometry(px(60), px(900), px(11655), px(6615));
    // Beside the costs the name column is narrower: a long name is condensed before it is cut.
    mGrid->setItemDelegateForColumn(1, new CondensingDelegate(mGrid));
    buildGrid();

    buildTotals(page);

    // The line's name, the estimate number, and the rows the session read for this line.
    mName->setText(mState.CurLine.名称);
    mNumber->setText(mState.HeaderRecord.見積番号);
    ShowAllBreakdownRows(mState.BreakdownTable);
    mGrid->setCurrentCell(1, 1);
    showTotal(mState.BreakdownTotal, mSession.breakdownTotalValid());
    showMargins(mSession.marginsShown());

    connect(mGrid, &QTableWidget::cellDoubleClicked, this, &frmSub2::onCellDoubleClicked);
    connect(&mSession, &EstimateSession::breakdownRowChanged, this, &frmSub2::writeRow);
    connect(&mSession, &EstimateSession::breakdownReplaced, this, &frmSub2::ShowAllBreakdownRows);
    connect(&mSession, &EstimateSession::headerChanged, this,
            [this](const EstimateHeader &h) { mNumber->setText(h.見積番号); });
    connect(&mSession, &EstimateSession::breakdownTotalChanged, this, &frmSub2::showTotal);
    connect(&mSession, &EstimateSession::marginsShownChanged, this, &frmSub2::showMargins);
    // Ended elsewhere (閉じる of the estimate): the window goes with its breakdown.
    connect(&mSession, &EstimateSession::breakdownEnded, this, &QWidget::close);
}

// 表示 and 編集.
void frmSub2::buildMenus()
{
    QMenu *v = AddMenu(mMenuBar, "MENU_V", QStringLiteral("表示"));
    AddItem(v, "MENU_V1", QStringLiteral("内訳編集終了"), this, &frmSub2::MENU_V1);
    QMenu *e = AddMenu(mMenuBar, "MENU_E", QStringLiteral("編集"));
    AddItem(e, "MENU_E1", QStringLiteral("入力データの全消去"), this, &frmSub2::MENU_E1);
    AddSeparator(e, "MENU_L1");
    AddItem(e, "MENU_E2", QStringLiteral("縦断面図からの取込"), this, &frmSub2::MENU_E2);
    AddSeparator(e, "MENU_L2");
    AddItem(e, "MENU_E3", QStringLiteral("材料の編集"), this, &frmSub2::MENU_E3);

    AddSeparator(v, "MENU_V_L1");
    mShowMargins = AddItem(v, "MENU_V2", QStringLiteral("原価と粗利を表示"), &mSession, &EstimateSession::setMarginsShown);
    mShowMargins->setCheckable(true);
}

// Under the grid: the total, the costs and margins, and what the rows are made of.
void frmSub2::buildTotals(QWidget *page)
{
    mTotalCaption = new QLabel(QStringLiteral("合　計"), page);
    mTotalCaption->setGeometry(px(6880), TotalTop, px(8190 - 6880), 20);
    mMargin = new QLabel(page);
    mMargin->setObjectName(QStringLiteral("Lbl_Margin"));
    mMargin->setAccessibleName(QStringLiteral("原価と粗利"));
    mMargin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mMargin->setGeometry(px(60), TotalTop + 22, px(11655), 20);
    mTotal = new QLabel(page);
    mTotal->setObjectName(QStringLiteral("Lbl_TTL"));
    mTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mTotal->setGeometry(amountRight(false) - TotalWidth, TotalTop, TotalWidth, 20);  // under the amount column
    // What the rows are made of, left of the total.
    mComposition = new QLabel(page);
    mComposition->setObjectName(QStringLiteral("Lbl_Kosei"));
    mComposition->setGeometry(px(60), TotalTop, px(6820), 20);
    mComposition->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mComposition->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 8));
}

void frmSub2::buildGrid()
{
    mGrid->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    mGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    mGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mGrid->setWordWrap(false);
    mGrid->verticalHeader()->hide();
    mGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mGrid->verticalHeader()->setMinimumSectionSize(px(RowTwips));
    mGrid->verticalHeader()->setDefaultSectionSize(px(RowTwips));

    // Row 0 holds the headings; the header view shows them so they stay in view while the rows
    // scroll, as the fixed row of the grid always did.
    const QString headings[ColumnCount] = {QStringLiteral("番号"), mSession.settings().CoverTexts[9].Text1, mSession.settings().CoverTexts[10].Text1,
                                           QStringLiteral("数量"), QStringLiteral("単位"), QStringLiteral("単価"),
                                           QStringLiteral("金額"), QStringLiteral("摘要"), QStringLiteral("原価"),
                                           QStringLiteral("粗利")};
    QHeaderView *header = mGrid->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignTop);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setHighlightSections(false);
    header->setFixedHeight(px(RowTwips) + 2);
    header->setMinimumSectionSize(10);
    for (int c = 0; c < ColumnCount; ++c) {
        mGrid->setHorizontalHeaderItem(c, new QTableWidgetItem(headings[c]));
        auto *heading = new QTableWidgetItem(headings[c]);
        heading->setFlags(Qt::NoItemFlags);
        mGrid->setItem(0, c, heading);
        mGrid->setColumnWidth(c, px(Columns[c].twips));
    }
    mGrid->setRowHidden(0, true);
    // The cost and margin stand beside the amount, before the remarks.
    header->moveSection(CostColumn, 7);
    header->moveSection(MarginColumn, 8);

    const QBrush fixedBrush = mGrid->palette().button();
    for (int r = 1; r < RowCount; ++r) {
        auto *number = new QTableWidgetItem(QString::number(r));
        number->setFlags(Qt::ItemIsEnabled);
        number->setTextAlignment(Columns[0].align);
        number->setBackground(fixedBrush);
        mGrid->setItem(r, 0, number);
        for (int c = 1; c < ColumnCount; ++c) {
            auto *cell = new QTableWidgetItem;
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            cell->setTextAlignment(Columns[c].align);
            mGrid->setItem(r, c, cell);
        }
    }
}

void frmSub2::writeRow(int row, const InputLine &line)
{
    if (row < 1 || row >= RowCount) return;
    const QString texts[8] = {QString(),
                              line.名称,
                              line.形状寸法,
                              line.数量.isZero() ? QString() : CurrencyText(line.数量),
                              line.数量書式,
                              FormatAmount(line.単価, AmountPattern::Blank),
                              FormatAmount(line.金額, AmountPattern::Blank),
                              line.備考};
    for (int c = 1; c < 8; ++c) mGrid->item(row, c)->setText(texts[c]);
    // Whole, where the narrower name column of the margins' view cuts a long name.
    mGrid->item(row, 1)->setToolTip(line.名称);
    writeMargin(row, line);
}

void frmSub2::writeMargin(int row, const InputLine &line)
{
    QTableWidgetItem *cost = mGrid->item(row, CostColumn);
    QTableWidgetItem *margin = mGrid->item(row, MarginColumn);
    RowMargin m;
    try {
        m = MarginOfRow(line);
    } catch (const CurrencyOverflow &) {
    }
    cost->setText(!m.priced ? QString() : CostText(m.cost));
    margin->setText(m.margin ? FormatAmount(*m.margin, AmountPattern::Zero) : QString());
    cost->setToolTip(line.原価単価 ? QStringLiteral("原価単価 %1").arg(CurrencyText(*line.原価単価))
                     : m.priced   ? QStringLiteral("原価単価が登録されていません")
                                  : QString());
    // A row priced below its cost is marked where the margin stands.
    margin->setBackground(m.belowCost ? QBrush(BelowCostColour) : QBrush());
    margin->setForeground(m.belowCost ? QBrush(QColor(0xc0, 0, 0)) : QBrush());
    margin->setToolTip(m.belowCost ? QStringLiteral("単価が原価単価を下回っています") : QString());
}

void frmSub2::showMargins(bool shown)
{
    mMarginsShown = shown;
    mShowMargins->setChecked(shown);
    for (int c = 0; c < ColumnCount; ++c) mGrid->setColumnWidth(c, px(shown ? MarginWidths[c] : Columns[c].twips));
    mGrid->setColumnHidden(CostColumn, !shown);
    mGrid->setColumnHidden(MarginColumn, !shown);
    mMargin->setVisible(shown);
    // The sheet keeps its size, which the main window shows whole: the grid (which scrolls) gives
    // up two rows' height to the composition's line, moved under the total where the narrower
    // columns leave it room, and the margins' line below it.
    mGrid->setFixedHeight(px(6615) - (shown ? 2 * MarginLineHeight : 0));
    mMargin->move(px(60), totalTop() + 22 + MarginLineHeight);
    showTotal(mState.BreakdownTotal, mSession.breakdownTotalValid());
}

int frmSub2::totalTop() const { return TotalTop - (mMarginsShown ? 2 * MarginLineHeight : 0); }

void frmSub2::showMarginSummary()
{
    MarginSummary s;
    try {
        s = SummariseMargins(mState.BreakdownTable);
    } catch (const CurrencyOverflow &) {
    }
    mMargin->setText(MarginSummaryText(s));
    QPalette p = mMargin->palette();
    p.setColor(QPalette::WindowText, s.belowCost() ? QColor(0xc0, 0, 0) : palette().color(QPalette::WindowText));
    mMargin->setPalette(p);
}

void frmSub2::ShowAllBreakdownRows(const BreakdownRows &rows)
{
    for (int r = 1; r < RowCount; ++r) writeRow(r, rows[size_t(r)]);
}

void frmSub2::showTotal(const Currency &total, bool valid)
{
    QString composition;
    try {
        composition = RowsSummaryText(SummariseRows(mState.BreakdownTable));
    } catch (const CurrencyOverflow &) {
    }
    mComposition->setText(composition);
    mComposition->setToolTip(composition);
    const QString text = valid ? FormatAmount(total, AmountPattern::Zero) : QStringLiteral("―");
    // A figure is never shown cut: one too wide for the amount column is drawn smaller, and
    // failing that its label reaches left into the caption's room.
    QFont f = font();
    const qreal smallest = f.pointSizeF() * 0.7;
    while (QFontMetrics(f).horizontalAdvance(text) + 4 > TotalWidth && f.pointSizeF() - 0.5 >= smallest)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    const int needed = std::max(TotalWidth, QFontMetrics(f).horizontalAdvance(text) + 4);
    const int right = amountRight(mMarginsShown);
    const int top = totalTop();
    mTotalCaption->move(right - TotalWidth - px(8190 - 6880), top);
    // The composition's line ends where the caption begins; with the margins' columns, on a line
    // of its own under the total.
    if (mMarginsShown) mComposition->setGeometry(px(60), top + 22, px(11655), 20);
    else mComposition->setGeometry(px(60), top, mTotalCaption->x() - px(60) - 4, 20);
    mTotal->setFont(f);
    mTotal->setGeometry(right - needed, top, needed, 20);
    showMarginSummary();
    mTotal->setText(text);
    mTotal->setToolTip(f == font() ? QString() : text);
}

void frmSub2::onCellDoubleClicked(int row, int)
{
    if (row < 1 || row >= RowCount || !mSession.breakdownLoaded()) return;
    mSession.pickBreakdownRow(row);
    {
        frmBunrui picker(mSession, row, this);
        picker.exec();
    }
    mGrid->setCurrentCell(row, 1);
}

void frmSub2::MENU_V1() { close(); }

void frmSub2::closeEvent(QCloseEvent *event)
{
    // However the window is closed, its rows go to the line first; a failure keeps it open.
    if (!mSession.endBreakdown()) {
        event->ignore();
        return;
    }
    event->accept();
}

void frmSub2::MENU_E1()
{
    if (mSession.messenger().AskQuestion(7) != Messenger::Yes) return;
    mSession.clearBreakdown();
}

void frmSub2::MENU_E2() { ImportFromSectionDrawings(mSession, this); }

void frmSub2::MENU_E3() { emit materialEditorRequested(); }
