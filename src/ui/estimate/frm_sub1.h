#pragma once

#include <QWidget>

class QLabel;
class QTableWidget;
class EstimateSession;
struct EstimateState;
struct ProgramSettings;
struct EstimateHeader;
struct EstimateLine;
struct SheetTotals;

// The estimate sheet: the open estimate laid out as its printed page, with the 23 lines in
// Grid1. It holds no data of its own; it shows HeaderRecord and LineTable and edits lines
// through the item settings dialog; a breakdown is asked of the main window, which places it.
class frmSub1 : public QWidget {
    Q_OBJECT
public:
    explicit frmSub1(EstimateSession &session, QWidget *parent = nullptr);

    // Lbl_oder 0-5 from HeaderRecord; the subject, site and validity in size F_Size.
    void ShowSheetHeader();
    // The same from a header as the session's signal carries it.
    void showHeader(const EstimateHeader &header);
    // Lbl_COL 0-7 from PrintSettings slots 0-7, each in its own font.
    void ShowCompanyTexts();
    // Label_M 1-7 from cover texts 1-7 (and the name column's header from cover text 8).
    void ShowCoverTexts();
    // SheetSum, SheetTax, SheetTotal from LineTable and the estimate's own rate, and the three Lbl_TTL labels.
    void ComputeTotals();
    // The three Lbl_TTL labels.
    void showTotals(const SheetTotals &totals);

    QTableWidget *grid() const { return mGrid; }

signals:
    // The breakdown of sheet line `row` is wanted (a double click on its mark, or on any cell
    // while a breakdown is open, which then only comes to the front).
    void breakdownRequested(int row);

private:
    void LoadSheet();
    void showMargins(bool shown);
    void placeSum();
    void showMarginFigures();
    void showLine(int row, const EstimateLine &line);
    void gridDoubleClicked(int row, int column);
    void editLine(int row);
    QLabel *label(const char *name, int leftTwips, int topTwips, const QString &text = QString());
    void placeText(QLabel *label, const QString &text, int rightLimit);
    // A cover text is shown whole: condensed across when longer than its place, as the printed
    // page condenses it.
    void placeCoverText(QLabel *label, const QString &text, int rightLimit);
    void placeAmountCaptions();
    void placeCompanyLabels();
    void placeLeftColumn(const EstimateHeader &header);
    int roomBeside(const QLabel *label) const;

    EstimateSession &mSession;
    const EstimateState &mState;
    const ProgramSettings &mSettings;
    QTableWidget *mGrid = nullptr;
    QLabel *mLabelM[8] = {};   // elements 1 to 7
    QLabel *mOder[6] = {};
    QLabel *mCol[8] = {};
    QLabel *mTtl[3] = {};
    QLabel *mSumCaption = nullptr;  // 合　計, under the amount column with the sum
    QLabel *mMargin = nullptr;  // the estimate's cost, 粗利 and 粗利率, on screen only
};
