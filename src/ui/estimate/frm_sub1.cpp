/*
 * Shows the current estimate as a fixed-size sheet: cover captions and header texts, eight company
 * labels on the right, the totals, and a grid of 23 line rows with three cost and margin columns
 * that appear on demand. Session signals drive every refresh: header, line, totals, margin
 * visibility, print settings and cover texts each reach one show method here. Several of these
 * rerun placeLeftColumn, because the room for the left texts depends on where the company labels
 * ended up. LoadSheet creates every grid item once; later methods only change the items' texts,
 * tooltips and colours. Double clicks either open the line editor or emit breakdownRequested.
 */
#include "frm_sub1.h"
#include "shell/design_units.h"
#include "frm_kojiname.h"
#include "estimate/estimate_session.h"
#include "estimate/estimate_totals.h"
#include "estimate/margins.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/condensing_delegate.h"
#include "shell/messages.h"
#include "shell/text_rules.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

namespace {

constexpr int SheetWidthTwips = 11850;
constexpr int SheetHeightTwips = 7950;
// The right edge that header texts and company labels may not cross.
constexpr int RightMarginTwips = 11790;

const QString Gothic = QStringLiteral("ＭＳ ゴシック");
const QString Mincho = QStringLiteral("ＭＳ 明朝");

// Heading text, width in design units and alignment of one grid column; the alignment is used for
// that column's cells.
struct GridColumn {
    const char16_t *header;
    int widthTwips;
    Qt::Alignment align;
};
// The last three, a line's cost, margin and its rate, are shown only while costs and margins
// are; the name and amount columns then give up their room.
constexpr int ColumnCount = 9;
constexpr int CostColumn = 6, MarginColumn = 7, RateColumn = 8;
const GridColumn Columns[ColumnCount] = {
    {u"番号", 540, Qt::AlignHCenter | Qt::AlignVCenter},
    {u"内訳", 550, Qt::AlignHCenter | Qt::AlignBottom},
    {u"", 5000, Qt::AlignLeft | Qt::AlignBottom},
    {u"数量", 500, Qt::AlignRight | Qt::AlignBottom},
    {u"単位", 530, Qt::AlignLeft | Qt::AlignBottom},
    {u"金　額", 2500, Qt::AlignRight | Qt::AlignBottom},
    {u"原価", 1100, Qt::AlignRight | Qt::AlignBottom},
    {u"粗利", 1100, Qt::AlignRight | Qt::AlignBottom},
    {u"粗利率", 900, Qt::AlignRight | Qt::AlignBottom},
};
constexpr int AmountColumn = 5;
constexpr int AmountWidthWithMargins = 1500;
// 5000 + 2500 - 1500 - 1100 - 1100 - 900 = 2900, so name 2900 plus amount 1500 plus the three
// margin columns 3100 make 7500, the same as name 5000 plus amount 2500: the grid keeps its width
// in both views.
constexpr int NameWidthWithMargins = 5000 + 2500 - AmountWidthWithMargins - 1100 - 1100 - 900;
// Must match the grid's left edge in the constructor; placeSum measures the amount column from it.
constexpr int GridLeftTwips = 1020;
const QColor BelowCostColour(0xff, 0xd8, 0xd8);
const QColor FixedCellColour(0xe0, 0xe0, 0xe0);
}

frmSub1::frmSub1(EstimateSession &session, QWidget *parent)
    : QWidget(parent), mSession(session), mState(session.state()), mSettings(session.settings())
{
    setObjectName(QStringLiteral("frmSub1"));
    setWindowTitle(QStringLiteral("見積書"));
    setFont(QFont(Gothic, 10));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedSize(px(SheetWidthTwips), px(SheetHeightTwips));

    // Most labels start empty and are filled and sized by the Show methods; only the fixed
    // captions get their text here.
    mLabelM[1] = label("Label_M_1", 3720, 120);
    mLabelM[1]->setFont(QFont(Mincho, 24));
    label("Label_No", 8760, 300, QStringLiteral("見積番号："));
    mOder[4] = label("Lbl_oder_4", 9900, 300);
    mOder[0] = label("Lbl_oder_0", 8580, 600);
    mOder[1] = label("Lbl_oder_1", 300, 900);
    mOder[1]->setFont(QFont(Mincho, 14));
    mLabelM[2] = label("Label_M_2", 240, 1320);
    mLabelM[3] = label("Label_M_3", 240, 1680);
    mOder[2] = label("Lbl_oder_2", 1440, 1680);
    mLabelM[4] = label("Label_M_4", 240, 2040);
    mOder[3] = label("Lbl_oder_3", 1440, 2040);
    mLabelM[5] = label("Label_M_5", 240, 2400);
    mOder[5] = label("Lbl_oder_5", 1440, 2400);
    mLabelM[6] = label("Label_M_6", 240, 2940);
    mTtl[0] = label("Lbl_TTL_0", 1380, 2880);
    mLabelM[7] = label("Label_M_7", 240, 3300);
    mTtl[1] = label("Lbl_TTL_1", 1380, 3240);
    mSumCaption = label("Label_Sum", 7110, 7560, QStringLiteral("合　計"));
    mTtl[2] = label("Lbl_TTL_2", 8130, 7560);
    QFont total(font());
    total.setPointSize(14);
    total.setBold(true);
    mTtl[0]->setFont(total);
    mTtl[1]->setFont(total);
    for (QLabel *l : {mTtl[0], mTtl[1], mTtl[2]}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The eight company labels get their fonts and texts in ShowCompanyTexts and their places in
    // placeCompanyLabels.
    for (int i = 0; i < 8; ++i) {
        mCol[i] = new QLabel(this);
        mCol[i]->setObjectName(QStringLiteral("Lbl_COL_%1").arg(i));
    }

    mMargin = new QLabel(this);
    mMargin->setObjectName(QStringLiteral("Lbl_Margin"));
    mMargin->setAccessibleName(QStringLiteral("見積の原価と粗利"));
    mMargin->setFont(QFont(Gothic, 9));
    mMargin->setGeometry(px(4920), px(2900), px(7200 - 4920), px(600));
    mMargin->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mMargin->setWordWrap(true);

    // Row 0 holds the hidden captions; rows 1 to 23 hold the estimate's lines.
    mGrid = new QTableWidget(24, ColumnCount, this);
    mGrid->setObjectName(QStringLiteral("Grid1"));
    mGrid->setAccessibleName(QStringLiteral("見積明細"));
    mGrid->setGeometry(px(1020), px(3640), px(9915), px(3935));
    mGrid->setFont(QFont(Gothic, 11));
    // Beside the costs the name column is narrower: a long name is condensed before it is cut.
    mGrid->setItemDelegateForColumn(2, new CondensingDelegate(mGrid));
    connect(mGrid, &QTableWidget::cellDoubleClicked, this, &frmSub1::gridDoubleClicked);

    connect(&mSession, &EstimateSession::headerChanged, this, &frmSub1::showHeader);
    connect(&mSession, &EstimateSession::lineChanged, this, &frmSub1::showLine);
    connect(&mSession, &EstimateSession::totalsChanged, this, &frmSub1::showTotals);
    // Both slots follow totalsChanged: the totals labels, then the per-line and whole-estimate
    // margin figures.
    connect(&mSession, &EstimateSession::totalsChanged, this, &frmSub1::showMarginFigures);
    connect(&mSession, &EstimateSession::marginsShownChanged, this, &frmSub1::showMargins);
    connect(&mSession, &EstimateSession::printSettingsChanged, this, &frmSub1::ShowCompanyTexts);
    connect(&mSession, &EstimateSession::coverTextsChanged, this, &frmSub1::ShowCoverTexts);

    // Runs last, once every label exists and every signal is connected.
    LoadSheet();
}

QLabel *frmSub1::label(const char *name, int leftTwips, int topTwips, const QString &text)
{
    auto *l = new QLabel(text, this);
    l->setObjectName(QLatin1String(name));
    l->move(px(leftTwips), px(topTwips));
    // A label created empty keeps its default size until a place method sizes it.
    if (!text.isEmpty()) l->adjustSize();
    return l;
}

void frmSub1::placeText(QLabel *l, const QString &text, int rightLimit)
{
    // A text too long for its place is cut with an ellipsis rather than drawn over its
    // neighbour; the whole text stays in the tooltip.
    const QFontMetrics fm(l->font());
    // room never goes below zero even when the label starts past the limit. For example, with 200
    // pixels of room, a text measuring 180 gets a 184-pixel label and no tooltip; one measuring
    // 250 is elided to 196.
    const int room = std::max(0, rightLimit - l->x());
    const int width = fm.horizontalAdvance(text) + 4;
    if (width <= room) {
        l->setText(text);
        l->setToolTip(QString());
        l->resize(width, fm.height() + 2);
    } else {
        l->setText(fm.elidedText(text, Qt::ElideRight, room - 4));
        l->setToolTip(text);
        l->resize(room, fm.height() + 2);
    }
}

void frmSub1::placeCoverText(QLabel *l, const QString &text, int rightLimit)
{
    QFont f = l->font();
    // The stretch is reset on every call, so a caption condensed before is measured afresh at full
    // width.
    f.setStretch(QFont::Unstretched);
    const int room = std::max(0, rightLimit - l->x());
    int width = QFontMetrics(f).horizontalAdvance(text) + 4;
    // Since width > room > 4, width - 4 is positive and the proportion below cannot divide by
    // zero; with room of 4 or less the text is shown at full width.
    if (width > room && room > 4) {
        // The narrowest stretch that fits, found from the proportion and checked, since glyph
        // advances are rounded at each size.
        int stretch = std::clamp((room - 4) * 100 / (width - 4) + 2, 1, 99);
        for (;; --stretch) {
            f.setStretch(stretch);
            width = QFontMetrics(f).horizontalAdvance(text) + 4;
            if (width <= room || stretch == 1) break;
        }
    }
    l->setFont(f);
    l->setText(text);
    // A tooltip appears only when the caption was condensed.
    l->setToolTip(f.stretch() == QFont::Unstretched ? QString() : text);
    l->resize(width, QFontMetrics(f).height() + 2);
}

void frmSub1::placeAmountCaptions()
{
    // The amounts are right-aligned in their boxes: a caption may take the blank before the figure.
    for (int i = 0; i < 2; ++i) {
        const QLabel *amount = mTtl[i];
        const int figure = QFontMetrics(amount->font()).horizontalAdvance(amount->text());
        // The caption may run up to 12 pixels before the left edge of the drawn figure, but its
        // limit never drops below 4 pixels short of the amount box's left edge.
        const int limit = std::max(px(1380) - 4, amount->x() + amount->width() - figure - 12);
        placeCoverText(mLabelM[6 + i], mSettings.CoverTexts[size_t(6 + i)].Text1, limit);
    }
}

void frmSub1::LoadSheet()
{
    mGrid->horizontalHeader()->setVisible(true);
    mGrid->verticalHeader()->setVisible(false);
    mGrid->verticalHeader()->setMinimumSectionSize(px(300));
    mGrid->verticalHeader()->setDefaultSectionSize(px(300));
    mGrid->horizontalHeader()->setFixedHeight(px(300));
    mGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignTop);
    mGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mGrid->horizontalHeader()->setHighlightSections(false);
    mGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    mGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    mGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mGrid->setWordWrap(false);
    QStringList headers;
    for (int c = 0; c < ColumnCount; ++c) {
        QString header = QString::fromUtf16(Columns[c].header);
        // The name column's heading comes from cover text 8; ShowCoverTexts sets both this item
        // and the header item when that text changes.
        if (c == 2) header = mSettings.CoverTexts[8].Text1;
        headers << header;
        mGrid->setColumnWidth(c, px(Columns[c].widthTwips));
        // Row 0 is the grid's fixed row; it holds the captions and stays hidden behind the
        // header view, which keeps them in sight while the lines scroll.
        auto *head = new QTableWidgetItem(header);
        head->setFlags(Qt::ItemIsEnabled);
        head->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        head->setBackground(FixedCellColour);
        mGrid->setItem(0, c, head);
    }
    mGrid->setHorizontalHeaderLabels(headers);
    mGrid->setRowHidden(0, true);
    // The number column is neither selectable nor editable; other cells can be selected, and
    // NoEditTriggers keeps them from being edited in place.
    for (int r = 1; r <= 23; ++r) {
        auto *number = new QTableWidgetItem(QString::number(r));
        number->setFlags(Qt::ItemIsEnabled);
        number->setTextAlignment(Columns[0].align);
        number->setBackground(FixedCellColour);
        mGrid->setItem(r, 0, number);
        for (int c = 1; c < ColumnCount; ++c) {
            auto *cell = new QTableWidgetItem;
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            cell->setTextAlignment(Columns[c].align);
            mGrid->setItem(r, c, cell);
        }
    }

    // Header, cover texts and company texts each end by placing the left column again, so the left
    // texts are finally fitted to the company labels as placed last.
    ShowSheetHeader();
    ShowCoverTexts();
    ShowCompanyTexts();
    ComputeTotals();
    // Each line row is filled from LineTable by the same method the lineChanged signal uses.
    for (int r = 1; r <= 23; ++r) showLine(r, mState.LineTable[r]);
    showMargins(mSession.marginsShown());
    mGrid->setCurrentCell(1, 2);
}

void frmSub1::ShowSheetHeader() { showHeader(mState.HeaderRecord); }

void frmSub1::showHeader(const EstimateHeader &h)
{
    // A header font size of zero or less falls back to 11 points.
    const qint16 size = h.F_Size > 0 ? h.F_Size : 11;
    for (int i : {2, 3, 5}) mOder[i]->setFont(QFont(Mincho, size));
    placeText(mOder[0], h.日付, px(RightMarginTwips));
    placeText(mOder[4], h.見積番号, px(RightMarginTwips));
    placeLeftColumn(h);
}

int frmSub1::roomBeside(const QLabel *l) const
{
    // A text on the left runs up to the first company particular that shares its height.
    const int height = QFontMetrics(l->font()).height() + 2;
    // The band runs from the label's left edge to the sheet's right edge, at the label's own line
    // height.
    const QRect band(l->x(), l->y(), width(), height);
    int limit = px(RightMarginTwips);
    for (const QLabel *c : mCol) {
        // Empty company labels and those starting at or left of this label do not limit it.
        if (c->text().isEmpty() || c->x() <= l->x()) continue;
        if (c->geometry().intersects(band)) limit = std::min(limit, c->x() - 8);
    }
    return limit;
}

void frmSub1::placeLeftColumn(const EstimateHeader &h)
{
    placeText(mOder[1], h.設置者名, roomBeside(mOder[1]));
    placeText(mOder[2], h.件名, roomBeside(mOder[2]));
    placeText(mOder[3], h.現場名称, roomBeside(mOder[3]));
    placeText(mOder[5], h.期限, roomBeside(mOder[5]));
    // This caption is placed here, not in ShowCoverTexts' loop, because its room depends on the
    // company labels.
    placeCoverText(mLabelM[2], mSettings.CoverTexts[2].Text1, roomBeside(mLabelM[2]));
}

void frmSub1::ShowCoverTexts()
{
    // Each caption ends where its neighbour begins: the title before the date, the greeting
    // before the company particulars, the captions before their values.
    const int limits[8] = {0, px(8580) - 4, 0, px(1440) - 4, px(1440) - 4, px(1440) - 4, px(1380) - 4, px(1380) - 4};
    for (int i = 1; i <= 5; ++i)
        if (i != 2) placeCoverText(mLabelM[i], mSettings.CoverTexts[i].Text1, limits[i]);
    placeAmountCaptions();
    placeLeftColumn(mState.HeaderRecord);
    const QString nameHeader = mSettings.CoverTexts[8].Text1;
    mGrid->item(0, 2)->setText(nameHeader);
    if (QTableWidgetItem *h = mGrid->horizontalHeaderItem(2)) h->setText(nameHeader);
}

void frmSub1::ShowCompanyTexts()
{
    for (int i = 0; i < 8; ++i) {
        const PrintSettingRow &s = mSettings.PrintSettings[i];
        // An empty font name falls back to Mincho, and a size of zero or less keeps that font's
        // default size.
        QFont f(s.フォント.isEmpty() ? Mincho : s.フォント);
        if (s.サイズ > 0) f.setPointSize(s.サイズ);
        f.setBold(s.太文字);
        f.setItalic(s.斜体);
        mCol[i]->setFont(f);
        mCol[i]->setText(s.文字);
    }
    // Placement follows the font changes because it measures with the labels' fonts; the left
    // column follows because roomBeside reads the labels' new places.
    placeCompanyLabels();
    placeLeftColumn(mState.HeaderRecord);
}

void frmSub1::placeCompanyLabels()
{
    // One line each from the top in the order 0, 1, 2, 3 (with 4 beside it), 5, 6, 7. A line too
    // long for the space right of the header moves left, so the particulars stay whole.
    const int right = px(RightMarginTwips);
    const int designLeft = px(7275);
    const int lowestLeft = px(4500);
    // Each pair names the labels on one line; -1 means the line holds a single label.
    const int rows[7][2] = {{0, -1}, {1, -1}, {2, -1}, {3, 4}, {5, -1}, {6, -1}, {7, -1}};
    for (int r = 0; r < 7; ++r) {
        const int top = px(1275 + r * 330);
        QLabel *first = mCol[rows[r][0]];
        QLabel *second = rows[r][1] >= 0 ? mCol[rows[r][1]] : nullptr;
        const QFontMetrics fm1(first->font());
        const QString text1 = mSettings.PrintSettings[rows[r][0]].文字;
        const int w1 = fm1.horizontalAdvance(text1) + 4;
        int w2 = 0, gap = 0;
        QString text2;
        if (second) {
            text2 = mSettings.PrintSettings[rows[r][1]].文字;
            w2 = QFontMetrics(second->font()).horizontalAdvance(text2) + 4;
            // The gap puts the second label at 8775 when the first sits at its design place, and
            // shrinks to zero when the first is wider than that.
            gap = std::max(0, px(8775) - designLeft - w1);
        }
        int left = designLeft;
        const int needed = w1 + gap + w2;
        // For example, with the right edge at 1000 pixels, the design left at 600 and 500 pixels
        // needed, the line starts at 500 instead, but never left of lowestLeft.
        if (left + needed > right) left = std::max(lowestLeft, right - needed);
        first->move(left, top);
        // The first label stops where the second still has its full width before the right edge.
        placeText(first, text1, second ? right - w2 : right);
        if (second) {
            // The second follows the first's actual width, which may be shorter after eliding.
            second->move(first->x() + first->width() + gap, top);
            placeText(second, text2, right);
            // Both labels on one line share a baseline.
            const int base = top + fm1.ascent();
            second->move(second->x(), base - QFontMetrics(second->font()).ascent());
        }
    }
}

void frmSub1::ComputeTotals() { mSession.computeTotals(); }

void frmSub1::showTotals(const SheetTotals &totals)
{
    const QString yen = QStringLiteral("円");
    const int amountRight = px(4800);
    for (int i = 0; i < 2; ++i) {
        // Box 0 shows the total and box 1 the tax.
        const Currency v = i == 0 ? totals.total : totals.tax;
        mTtl[i]->setText(FormatAmount(v, AmountPattern::Zero) + yen);
        // Both boxes span from 1380 to 4800 with right-aligned text, so the figure's left edge
        // depends on its length.
        mTtl[i]->setGeometry(px(1380), mTtl[i]->y(), amountRight - px(1380),
                             QFontMetrics(mTtl[i]->font()).height() + 2);
    }
    // The captions are placed after the figures, since their limit depends on each figure's drawn
    // width.
    placeAmountCaptions();
    mTtl[2]->setText(FormatAmount(totals.sum, AmountPattern::Zero));
    placeSum();
}

// The sum and its caption under the amount column, right-aligned with it, wherever the columns
// shown put it.
void frmSub1::placeSum()
{
    const bool margins = mSession.marginsShown();
    const int width = margins ? AmountWidthWithMargins : Columns[AmountColumn].widthTwips;
    int left = GridLeftTwips;
    for (int c = 0; c < AmountColumn; ++c)
        left += c == 2 && margins ? NameWidthWithMargins : Columns[c].widthTwips;
    mTtl[2]->setGeometry(px(left - 10), mTtl[2]->y(), px(width), QFontMetrics(mTtl[2]->font()).height() + 2);
    mSumCaption->move(px(left - 1030), mSumCaption->y());
}

void frmSub1::showLine(int row, const EstimateLine &line)
{
    // Row 0 holds the captions, and rows beyond 23 have no grid row.
    if (row < 1 || row > 23) return;
    mGrid->item(row, 1)->setText(line.種別 == 1 ? QStringLiteral("○") : QString());
    // A line not at the estimate's rate says so after its name, as the printed page marks it.
    const TaxCategory tax = line.種別 == 0 || line.種別 == 3 ? TaxCategory::Standard : TaxCategoryOf(line.税区分);
    const QString mark = tax == TaxCategory::Reduced ? QStringLiteral("　※8%") : tax == TaxCategory::Exempt ? QStringLiteral("　（対象外）") : QString();
    mGrid->item(row, 2)->setText(line.名称 + mark);
    // Whole, where the narrower name column of the margins' view cuts a long name or comment.
    mGrid->item(row, 2)->setToolTip(line.名称 + mark);
    mGrid->item(row, 3)->setText(line.数量);
    mGrid->item(row, 4)->setText(line.数量書式);
    mGrid->item(row, 5)->setText(FormatAmount(line.金額, AmountPattern::Blank));
}

void frmSub1::gridDoubleClicked(int row, int column)
{
    if (row < 1 || row > 23) return;
    // One breakdown, one CurLine: while a breakdown is open, a double click here must not swap
    // the line under it, or ending it would store its rows under the wrong line. The open
    // breakdown only comes to the front.
    if (mSession.hasOpenBreakdown()) {
        emit breakdownRequested(mSession.breakdownRow());
        return;
    }
    mSession.pickSheetCell(row, column);
    // A double click in column 1 requests a breakdown only when the picked line is of 種別 1; column
    // 2 opens the line editor; any other column only picks the cell.
    if (column == 1) {
        if (mState.CurLine.種別 == 1) emit breakdownRequested(row);
    } else if (column == 2) {
        editLine(row);
    }
}

void frmSub1::editLine(int row)
{
    mSession.beginLineEdit(row);
    {
        // The dialog is scoped so it is destroyed before the current cell is set back on the
        // edited line.
        frmKojiName dialog(mSession, this);
        dialog.exec();
    }
    mGrid->setCurrentCell(row, 2);
}

void frmSub1::showMargins(bool shown)
{
    // The name and amount columns swap between 5000/2500 and 2900/1500 design units, matching
    // NameWidthWithMargins.
    mGrid->setColumnWidth(2, px(shown ? NameWidthWithMargins : Columns[2].widthTwips));
    mGrid->setColumnWidth(AmountColumn, px(shown ? AmountWidthWithMargins : Columns[AmountColumn].widthTwips));
    for (int c : {CostColumn, MarginColumn, RateColumn}) mGrid->setColumnHidden(c, !shown);
    mMargin->setVisible(shown);
    // The amount column moves with these widths, so the sum follows; the figures are filled now,
    // since showMarginFigures does nothing while the margin columns are hidden.
    placeSum();
    showMarginFigures();
}

void frmSub1::showMarginFigures()
{
    if (!mSession.marginsShown()) return;
    const EstimateMargins m = mSession.estimateMargins();
    for (int r = 1; r <= 23; ++r) {
        // The margin lines are indexed by sheet row, the same as the grid.
        const MarginSummary &s = m.lines[size_t(r)];
        const bool any = s.knownRows + s.unknownRows > 0;
        const std::optional<Currency> margin = s.margin();
        QTableWidgetItem *cost = mGrid->item(r, CostColumn);
        QTableWidgetItem *profit = mGrid->item(r, MarginColumn);
        QTableWidgetItem *rate = mGrid->item(r, RateColumn);
        // The cost stays blank for a line with no rows and reads 不明 when no margin can be worked
        // out; the margin and rate are then left blank.
        cost->setText(!any ? QString() : margin ? FormatAmount(s.cost, AmountPattern::Zero) : QStringLiteral("不明"));
        profit->setText(margin ? FormatAmount(*margin, AmountPattern::Zero) : QString());
        rate->setText(margin ? MarginRateText(s.rateTenths()) : QString());
        // The note appears only when some rows lack a cost yet a margin was still worked out from
        // the rest.
        const QString note = s.unknownRows > 0 && margin ? QStringLiteral("原価不明 %1 行を除く").arg(s.unknownRows) : QString();
        for (QTableWidgetItem *i : {cost, profit, rate}) {
            i->setToolTip(note);
            i->setBackground(s.belowCost() ? QBrush(BelowCostColour) : QBrush());
        }
    }
    // Broken where its parts meet, so the narrow label never wraps inside a word.
    QString whole = MarginSummaryText(m.total);
    // Each replace acts only when its exact text is present; otherwise the summary is left as it
    // is.
    whole.replace(QStringLiteral("　粗利 "), QStringLiteral("\n粗利 "));
    whole.replace(QStringLiteral("（原価不明"), QStringLiteral("\n（原価不明"));
    // An empty summary leaves the label empty, without the 見積全体 prefix.
    mMargin->setText(whole.isEmpty() ? QString() : QStringLiteral("見積全体　") + whole);
    QPalette p = mMargin->palette();
    p.setColor(QPalette::WindowText, m.total.belowCost() ? QColor(0xc0, 0, 0) : QColor(Qt::black));
    mMargin->setPalette(p);
}
