#pragma once

#include <QDialog>
#include <memory>

class CustomerDocument;
class Messenger;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class SearchFolding;
class Store;
struct Customer;

// 取引先: the list of customers, searched as you type, with 追加, 変更, 取引停止/再開 and the CSV file
// out and in; a view of the customers' document, whose steps 編集 → 元に戻す and やり直し take.
class frmTorihikisaki : public QDialog {
    Q_OBJECT
public:
    // Reads the customers; throws StoreError when they cannot be read.
    frmTorihikisaki(Store &store, Messenger &messenger, QWidget *parent = nullptr);
    ~frmTorihikisaki() override;

    CustomerDocument &document() const { return *mDocument; }
    // The code of the customer selected; 0 for none.
    int selectedCode() const;

    void Com_Add();
    void Com_Change();
    void Com_Stop();
    void MENU_TF1();  // CSV書出し
    void MENU_TF2();  // CSV読込み

private:
    void buildMenus();
    void fillList(int select = 0);
    void showSelection();
    void showUndoState();
    // Runs a save of the document: a change another PC made meanwhile is told, and the customers
    // are read again when the user says so.
    void save(const std::function<void()> &operation);

    Store &mStore;
    Messenger &mMessenger;
    std::unique_ptr<CustomerDocument> mDocument;
    std::unique_ptr<SearchFolding> mFolding;
    QLineEdit *mSearch = nullptr;
    QCheckBox *mShowStopped = nullptr;
    QTableWidget *mList = nullptr;
    QLabel *mCount = nullptr;
    QPushButton *mChange = nullptr, *mStop = nullptr;
    QAction *mUndo = nullptr, *mRedo = nullptr;
};
