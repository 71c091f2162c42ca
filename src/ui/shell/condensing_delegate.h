#pragma once

#include <QStyledItemDelegate>

// Draws a cell's text condensed across when it is wider than its cell, down to 60 % as the
// printed pages condense, and only then cut with "…": a name beside the costs stays readable
// whole where it can. The cell's tooltip keeps the whole text.
class CondensingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
