#include "class_grid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace {
const QColor SelectedColour(0, 255, 255);
const QColor UnselectedColour(255, 255, 255);
}

ClassGrid::ClassGrid(const QString &name, int columnWidth, QWidget *parent) : QTableWidget(parent)
{
    setObjectName(name);
    setColumnCount(1);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setColumnWidth(0, columnWidth);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
    fill({});
}

void ClassGrid::fill(const QList<QPair<qint16, QString>> &entries)
{
    const int rows = std::max<int>(MinimumRows, int(entries.size()) + 1);
    // Refilling does not scroll: the row being worked on stays in view.
    const int top = verticalScrollBar()->value();
    setUpdatesEnabled(false);
    clearContents();
    setRowCount(rows);
    mCodes.assign(size_t(rows) + 1, 0);
    for (int r = 0; r < rows; ++r) {
        auto *item = new QTableWidgetItem(r < entries.size() ? entries[r].second : QString());
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        item->setBackground(UnselectedColour);
        setItem(r, 0, item);
        if (r < entries.size()) mCodes[size_t(r)] = entries[r].first;
    }
    setCurrentCell(0, 0);
    if (mSelected >= rows) mSelected = rows - 1;
    verticalScrollBar()->setValue(top);
    setUpdatesEnabled(true);
}

qint16 ClassGrid::codeAt(int row) const
{
    return row >= 0 && size_t(row) < mCodes.size() ? mCodes[size_t(row)] : 0;
}

void ClassGrid::paintRow(int row, const QColor &colour)
{
    if (QTableWidgetItem *it = item(row, 0)) it->setBackground(colour);
}

void ClassGrid::selectRow(int row)
{
    paintRow(mSelected, UnselectedColour);
    mSelected = std::clamp(row, 0, rowCount() - 1);
    paintRow(mSelected, SelectedColour);
}

void ClassGrid::mousePressEvent(QMouseEvent *event)
{
    const int row = rowAt(int(event->position().y()));
    mPressedRow = row;
    if (row >= 0) emit rowPressed(row, event->modifiers());
}

void ClassGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = rowAt(int(event->position().y()));
    const bool click = row >= 0 && row == mPressedRow;
    mPressedRow = -1;
    if (click) emit rowClicked(row);
}

// The second press of a double click is not a new press: the first one already acted.
void ClassGrid::mouseDoubleClickEvent(QMouseEvent *) {}

// No drag-selection or drag-scrolling: the selection follows presses only.
void ClassGrid::mouseMoveEvent(QMouseEvent *) {}
