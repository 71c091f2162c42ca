#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>
#include <future>
#include <memory>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTreeView;
class EstimateSession;
class Messenger;
class ListCollation;
class RowListModel;
class SearchFolding;
struct EstimateListEntry;

// The list of saved estimates, newest first: choose one to open,
// copy one as a new estimate, or delete one after a question naming its date and site. A search
// box and a period narrow the list as the user types; every column sorts by its heading.
// exec() gives Accepted when an estimate was chosen; chosenId() names it and copyChosen() says
// whether it is to be copied as a new one (with repriceChosen() when its prices are to follow the
// master).
class frmSel : public QDialog {
    Q_OBJECT
public:
    explicit frmSel(EstimateSession &session, QWidget *parent = nullptr);
    ~frmSel() override;
    QTreeView *list() const { return mList; }
    qint32 chosenId() const { return mChosen; }
    bool copyChosen() const { return mCopy; }
    bool repriceChosen() const { return mReprice; }
    // 請求書作成 was chosen: an invoice of the estimate is to be made (it is not opened).
    bool invoiceChosen() const { return mInvoice; }
    // Entries shown after the search and the period.
    int shownCount() const;
    // The text of column `column` of the entry shown at `position` (from 0).
    QString shownText(int position, int column) const;
    // The entries shown, by their text in `column`, top to bottom.
    QStringList shownTexts(int column) const;

private:
    // The constructor's steps.
    void buildSearch();
    void buildList();
    // One saved estimate as listed. Its sort keys of the text columns are made when the list is
    // first sorted by that column, so opening the list costs nothing more.
    struct Entry {
        qint64 id = 0, day = 0, amount = 0;
        QDate date;
        QStringList texts;
        QString site;  // for the deletion question
        QString key;   // folded search text; empty until the keys are taken
        mutable std::vector<QByteArray> sortKeys;
    };
    QVariant cell(int row, int column, int role) const;
    bool less(int a, int b, int column) const;
    // The entry shown as current; null when none is.
    const Entry *currentEntry() const;
    void fillList();
    void applyFilter();
    // The search texts of every entry: made on another thread while the list is shown, taken
    // here when the first search needs them.
    bool takeSearchKeys();
    bool takeSelected();
    void choose();
    void copySelected();
    void invoiceSelected();
    void deleteSelected();

    EstimateSession &mSession;
    Messenger &mMessenger;
    std::unique_ptr<SearchFolding> mFolding;
    std::unique_ptr<ListCollation> mCollation;
    QDate mFirstDate, mLastDate;  // the span of the dated entries listed
    std::future<QHash<qint32, QString>> mPendingKeys;
    bool mKeysFailed = false;
    QLineEdit *mFind;
    QCheckBox *mPeriod;
    QDateEdit *mFrom, *mTo;
    std::vector<Entry> mEntries;
    QTreeView *mList;
    RowListModel *mModel;
    QLabel *mCount;
    QCheckBox *mRepriceBox;
    qint32 mChosen = -1;
    bool mCopy = false;
    bool mReprice = false;
    bool mInvoice = false;
};
