#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <functional>
#include <vector>

// A long list for a QTreeView: the window keeps its rows, this model shows some of them in some
// order. Filling, narrowing and sorting the list are each one change of the view, so the view,
// and through it the desktop's accessibility bridge, hears of one change and asks only for the
// rows it shows; a QTreeWidget makes an item of every row and reports each one.
class RowListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // What the window's row `row` shows in `column` for `role` (Qt::DisplayRole and the like).
    using Cell = std::function<QVariant(int row, int column, int role)>;
    // Whether row `a` stands before row `b` when the list is sorted up by `column`.
    using Less = std::function<bool(int a, int b, int column)>;

    RowListModel(const QStringList &headings, Cell cell, QObject *parent = nullptr);
    void setHeadingAlignment(int column, Qt::Alignment alignment);
    // Without one, sort() leaves the order as it is.
    void setLess(Less less) { mLess = std::move(less); }

    // `count` rows anew, in their own order, all of them shown.
    void setRows(int count);
    // Shows the rows for which `shows` holds, in the present order.
    void narrow(const std::function<bool(int row)> &shows);
    int allRows() const { return int(mOrder.size()); }
    // The window's row shown at `position` (-1 when there is none), and the position of a row
    // (-1 when it is not shown).
    int rowAt(int position) const;
    int rowAt(const QModelIndex &index) const { return index.isValid() ? rowAt(index.row()) : -1; }
    int positionOf(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    // The shown rows made again from the order and the filter.
    void collect();

    QStringList mHeadings;
    QHash<int, Qt::Alignment> mHeadingAlignment;
    Cell mCell;
    Less mLess;
    std::vector<int> mOrder;     // every row, as sorted
    std::vector<char> mShows;    // by row: whether the filter lets it through
    std::vector<int> mShown;     // by position: the row shown there
    std::vector<int> mPosition;  // by row: where it is shown, -1 when not
};
