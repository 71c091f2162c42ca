#pragma once

#include <QDialog>
#include <QImage>
#include <array>

class EstimateSession;
class Messenger;
class QLabel;
class QLineEdit;
class Store;
struct EstimateState;
struct ProgramSettings;

// The cover text dialog: the eight texts of the estimate page and the two column headings of the
// breakdown page, each edited in a box that lies over the place where it is printed on a picture
// of the top of the two pages, drawn by the page layout from the current data.
class FrmKagami : public QDialog {
    Q_OBJECT
public:
    // Pixels per millimetre of the page pictures.
    static constexpr double PictureScale = 3.5;

    explicit FrmKagami(EstimateSession &session, QWidget *parent = nullptr);

    // The two pictures as drawn when the dialog opened (white where drawing failed).
    const QImage &estimatePicture() const { return mEstimatePicture; }
    const QImage &breakdownPicture() const { return mBreakdownPicture; }

private:
    struct Placement {
        double x = 0, y = 0;  // millimetres on the page
        bool found = false;
        double points = 0;    // the printed size of its text; 0 when not known
    };
    std::array<Placement, 11> placements();
    void drawPictures(double estimateDepth, double breakdownDepth);
    void placeBox(int i, const std::array<Placement, 11> &at);
    void Com_Ok();

    EstimateSession &mSession;
    Store &mStore;
    const EstimateState &mState;
    const ProgramSettings &mSettings;
    Messenger &mMessenger;
    QImage mEstimatePicture, mBreakdownPicture;
    std::array<QLineEdit *, 11> mTxtM{};
};
