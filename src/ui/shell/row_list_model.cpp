#include "row_list_model.h"

#include <algorithm>

RowListModel::RowListModel(const QStringList &headings, Cell cell, QObject *parent)
    : QAbstractTableModel(parent), mHeadings(headings), mCell(std::move(cell))
{
}

void RowListModel::setHeadingAlignment(int column, Qt::Alignment alignment)
{
    mHeadingAlignment.insert(column, alignment);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void RowListModel::setRows(int count)
{
    beginResetModel();
    mOrder.resize(size_t(count));
    for (int i = 0; i < count; ++i) mOrder[size_t(i)] = i;
    mShows.assign(size_t(count), 1);
    collect();
    endResetModel();
}

void RowListModel::narrow(const std::function<bool(int row)> &shows)
{
    std::vector<char> now(mShows.size());
    for (size_t r = 0; r < now.size(); ++r) now[r] = shows(int(r)) ? 1 : 0;
    if (now == mShows) return;
    // One reset rather than a removal per stretch of rows that went: the view lays itself out once.
    beginResetModel();
    mShows = std::move(now);
    collect();
    endResetModel();
}

void RowListModel::collect()
{
    mShown.clear();
    mPosition.assign(mOrder.size(), -1);
    for (int row : mOrder) {
        if (!mShows[size_t(row)]) continue;
        mPosition[size_t(row)] = int(mShown.size());
        mShown.push_back(row);
    }
}

int RowListModel::rowAt(int position) const
{
    return position >= 0 && position < int(mShown.size()) ? mShown[size_t(position)] : -1;
}

int RowListModel::positionOf(int row) const
{
    return row >= 0 && row < int(mPosition.size()) ? mPosition[size_t(row)] : -1;
}

int RowListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(mShown.size()); }

int RowListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(mHeadings.size()); }

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(mShown.size())) return {};
    return mCell(mShown[size_t(index.row())], index.column(), role);
}

QVariant RowListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= mHeadings.size()) return {};
    if (role == Qt::DisplayRole) return mHeadings[section];
    if (role == Qt::TextAlignmentRole && mHeadingAlignment.contains(section)) return QVariant::fromValue(mHeadingAlignment.value(section));
    return {};
}

void RowListModel::sort(int column, Qt::SortOrder order)
{
    if (!mLess || column < 0 || column >= mHeadings.size()) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowsBefore;
    rowsBefore.reserve(size_t(before.size()));
    for (const QModelIndex &i : before) rowsBefore.push_back(rowAt(i.row()));
    if (order == Qt::AscendingOrder)
        std::stable_sort(mOrder.begin(), mOrder.end(), [&](int a, int b) { return mLess(a, b, column); });
    else
        std::stable_sort(mOrder.begin(), mOrder.end(), [&](int a, int b) { return mLess(b, a, column); });
    collect();
    // The selection and the current row stay on the rows they were on.
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int position = positionOf(rowsBefore[size_t(i)]);
        after << (position < 0 ? QModelIndex() : index(position, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
