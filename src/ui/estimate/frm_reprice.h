#pragma once

#include <QDialog>
#include <array>

class QTreeWidget;
struct EstimateLine;
struct RepricePlan;

// What matching a copied estimate's prices to the master would change, shown before anything
// changes: per line the rows whose price differs (old and new price, difference per row and per
// line, the day the master's price last changed), then the rows that match no master item or
// more than one, which stay as they are.
// exec() gives Accepted for 適用.
class frmReprice : public QDialog {
    Q_OBJECT
public:
    frmReprice(const RepricePlan &plan, const std::array<EstimateLine, 24> &lines, QWidget *parent = nullptr);
    QTreeWidget *list() const { return mList; }

private:
    QTreeWidget *mList;
};
