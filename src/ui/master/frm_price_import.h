#pragma once

#include <QDialog>

class QTabWidget;
class QTreeWidget;
struct PriceImportPlan;

// 単価表の読込み, before anything is written: what the price list would add (classes and items),
// which names and prices it would change (old → new, with the difference), and which lines it
// refuses and why. Nothing is deleted by a price list. exec() gives Accepted for 読込み実行.
class frmPriceImport : public QDialog {
    Q_OBJECT
public:
    frmPriceImport(const PriceImportPlan &plan, const QString &fileName, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return mTabs; }
    // The lists, by tab: new, names, prices, refused.
    QTreeWidget *list(int tab) const;

private:
    QTabWidget *mTabs;
};
