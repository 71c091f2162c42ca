#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QTableWidget;
class Messenger;
class Store;
struct AppState;
struct EstimateLine;

// The estimate sheet: the open estimate laid out as its printed page, with the 23 lines in
// Grid1. It holds no data of its own; it shows HeaderRecord and LineTable and edits lines
// through the item settings dialog and the breakdown sheet.
class frmSub1 : public QWidget {
    Q_OBJECT
public:
    frmSub1(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);

    // Lbl_oder 0-5 from HeaderRecord; the subject, site and validity in size F_Size.
    void ShowSheetHeader();
    // Lbl_COL 0-7 from PrintSettings slots 0-7, each in its own font.
    void ShowCompanyTexts();
    // Label_M 1-7 from cover texts 1-7 (and the name column's header from cover text 8).
    void ShowCoverTexts();
    // SheetSum, SheetTax, SheetTotal from LineTable and TaxRate, and the three Lbl_TTL labels.
    void ComputeTotals();
    // Writes CurLine into columns 1 to 5 of the given grid row.
    void ShowEstimateLine(int row);

    QTableWidget *grid() const { return mGrid; }
    // The open breakdown sheet, if any (a sibling in the same MDI area, or a window of its own).
    QWidget *openBreakdownSheet() const;

private:
    void LoadSheet();
    void showLine(int row, const EstimateLine &line);
    void gridDoubleClicked(int row, int column);
    void openBreakdown();
    void editLine(int row);
    QLabel *label(const char *name, int leftTwips, int topTwips, const QString &text = QString());
    void placeText(QLabel *label, const QString &text, int rightLimit);
    void placeCompanyLabels();
    void placeLeftColumn();
    int roomBeside(const QLabel *label) const;

    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
    QTableWidget *mGrid = nullptr;
    QLabel *mLabelM[8] = {};   // elements 1 to 7
    QLabel *mOder[6] = {};
    QLabel *mCol[8] = {};
    QLabel *mTtl[3] = {};
    QPointer<QWidget> mBreakdown;
};
