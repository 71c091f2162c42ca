#pragma once

#include "shell/rows.h"

#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

// The composition of a small class inside the classification editor's frame: 材料単価, 歩掛 and
// 職種 from the company's labour rates, with what the price leaves (労務費, その他) worked out as
// the user types, and a warning when material and labour exceed the price.
class CompositionBox : public QWidget {
    Q_OBJECT
public:
    explicit CompositionBox(QWidget *parent = nullptr);

    // The trades to offer (the company's table as it stands).
    void setRates(const std::vector<LabourRate> &rates);
    void setEntry(const MinorClass &entry);
    void clear();
    // The price as typed in the frame, for the figures shown.
    void setPriceText(const QString &price);
    // The composition as typed into `entry`; the reason when it is refused.
    QString read(MinorClass &entry) const;
    // Material and labour exceed the price: what the warning says, empty when they do not.
    QString excessText() const;

private:
    void update();
    Currency rateOf(const QString &trade) const;

    QLineEdit *mMaterial = nullptr, *mBukake = nullptr;
    QComboBox *mTrade = nullptr;
    QLabel *mSummary = nullptr;
    std::vector<LabourRate> mRates;
    QString mPrice;
};
