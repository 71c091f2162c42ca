#pragma once

#include "master/price_history.h"

#include <QDialog>
#include <vector>

class QTreeWidget;

// An item's history of prices and costs, newest first: when, what, before, after, and how.
class frmPriceHistory : public QDialog {
    Q_OBJECT
public:
    frmPriceHistory(const QString &itemName, const std::vector<PriceHistoryEntry> &entries, QWidget *parent = nullptr);
    QTreeWidget *list() const { return mList; }

private:
    QTreeWidget *mList;
};
