#include "frm_kagami.h"
#include "estimate/estimate_session.h"
#include "shell/design_units.h"
#include "shell/ok_cancel_row.h"

#include "print/page_layout.h"
#include "print/painter_target.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/messages.h"
#include "store/database.h"
#include "store/page_reads.h"
#include "store/store_error.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

// Where each box goes when its text has no row to take the position from: the design positions
// (twips) turned into page millimetres at the picture's scale.
struct DesignBox {
    int left, top, width;
};
const DesignBox Design[11] = {{0, 0, 0},
                              {3510, 120, 4380}, {240, 1260, 4815}, {240, 1620, 1275}, {240, 1980, 1260},
                              {240, 2340, 1260}, {240, 2880, 1740}, {240, 3240, 1740}, {2145, 3645, 4980},
                              {540, 5130 - 4080, 2595}, {3120, 5130 - 4080, 1755}};

constexpr double PageWidthMm = 210.0;
constexpr int BoxPadding = 3;  // from a box's edge to its text

// The width of a text printed at `points` in the pages' fixed-pitch fonts, in millimetres.
double printedWidth(const QString &text, double points)
{
    double halves = 0;
    for (const QChar c : text) halves += c.unicode() < 0x80 || (c.unicode() >= 0xff61 && c.unicode() <= 0xff9f) ? 1 : 2;
    return halves * points * 25.4 / 72 / 2;
}

// The first column right of `from` on the picture's rows `top` to `bottom` where something is
// printed (another text, a rule down the page); the picture's width when nothing is.
int nextInk(const QImage &picture, int from, int top, int bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, picture.height() - 1);
    for (int x = std::max(from, 0); x < picture.width(); ++x)
        for (int y = top; y <= bottom; ++y)
            if (qGray(picture.pixel(x, y)) < 160) return x;
    return picture.width();
}

QImage blankPicture(double depthMm)
{
    QImage image(qRound(PageWidthMm * FrmKagami::PictureScale), qRound(depthMm * FrmKagami::PictureScale),
                 QImage::Format_RGB32);
    // Font sizes in points follow the picture's own resolution, so the page keeps its proportions.
    image.setDotsPerMeterX(qRound(FrmKagami::PictureScale * 1000));
    image.setDotsPerMeterY(qRound(FrmKagami::PictureScale * 1000));
    image.fill(Qt::white);
    return image;
}
}

FrmKagami::FrmKagami(EstimateSession &session, QWidget *parent)
    : QDialog(parent), mSession(session), mStore(session.store()), mState(session.state()), mSettings(session.settings()),
      mMessenger(session.messenger())
{
    // Another PC may have saved the texts since this one read them at its start.
    mSession.readCoverTextsAgain();
    setObjectName(QStringLiteral("FrmKagami"));
    setWindowTitle(QStringLiteral("  鑑の文字の編集"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));

    const std::array<Placement, 11> at = placements();
    double estimateDepth = 40, breakdownDepth = 20;
    for (int i = 1; i <= 10; ++i) {
        double &depth = i <= 8 ? estimateDepth : breakdownDepth;
        depth = std::max(depth, std::min(at[i].y + 10.0, 297.0));
    }
    drawPictures(estimateDepth, breakdownDepth);

    auto *estimate = new QLabel;
    estimate->setObjectName(QStringLiteral("EstimatePicture"));
    estimate->setPixmap(QPixmap::fromImage(mEstimatePicture));
    estimate->setFixedSize(mEstimatePicture.size());
    estimate->setFrameShape(QFrame::NoFrame);
    auto *breakdown = new QLabel;
    breakdown->setObjectName(QStringLiteral("BreakdownPicture"));
    breakdown->setPixmap(QPixmap::fromImage(mBreakdownPicture));
    breakdown->setFixedSize(mBreakdownPicture.size());

    for (int i = 1; i <= 10; ++i) {
        QLabel *picture = i <= 8 ? estimate : breakdown;
        auto *box = new QLineEdit(picture);
        box->setObjectName(QStringLiteral("Txt_M_%1").arg(i));
        box->setAccessibleName(i <= 8 ? QStringLiteral("鑑の文字%1").arg(i) : QStringLiteral("内訳書の文字%1").arg(i - 8));
        box->setFont(i == 1 ? QFont(QStringLiteral("ＭＳ 明朝"), 18) : QFont(QStringLiteral("ＭＳ ゴシック"), 10));
        box->setText(mSettings.CoverTexts[i].Text1);
        box->setCursorPosition(0);
        mTxtM[i] = box;
    }
    for (int i = 1; i <= 10; ++i) placeBox(i, at);

    auto *heading = new QLabel(QStringLiteral("　内訳書の文字の編集"));
    heading->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 12));
    auto *fixedFonts = new QLabel(QStringLiteral("文字種・サイズの変更は行なえません。"));

    auto *pages = new QVBoxLayout;
    pages->setSpacing(6);
    pages->addWidget(estimate);
    pages->addWidget(heading);
    pages->addWidget(breakdown);
    pages->addWidget(fixedFonts);

    QPushButton *ok = nullptr;
    QVBoxLayout *buttons = OkCancelColumn(this, &ok, QSize(px(1095), px(375)), px(660 - 135 - 375));
    connect(ok, &QPushButton::clicked, this, &FrmKagami::Com_Ok);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(12);
    outer->addLayout(pages);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

std::array<FrmKagami::Placement, 11> FrmKagami::placements()
{
    std::array<Placement, 11> at{};
    std::vector<PageItem> cover, breakdown;
    try {
        cover = ReadPageItems(mStore, PageTable::Cover);
        breakdown = ReadPageItems(mStore, PageTable::Breakdown);
    } catch (const StoreError &) {
        // without the rows the boxes keep their design places
    }
    for (int i = 1; i <= 10; ++i) {
        const std::vector<PageItem> &items = i <= 8 ? cover : breakdown;
        const auto it = std::find_if(items.begin(), items.end(),
                                     [&](const PageItem &p) { return p.LINE_NO == mSettings.CoverTexts[i].LINE_NO; });
        if (it != items.end()) {
            at[i] = {it->X1, it->Y1, true, it->FontSize};
        } else {
            at[i] = {Design[i].left / 15.0 / PictureScale, Design[i].top / 15.0 / PictureScale, false};
        }
    }
    return at;
}

void FrmKagami::placeBox(int i, const std::array<Placement, 11> &at)
{
    QLineEdit *box = mTxtM[i];
    QWidget *picture = box->parentWidget();
    // The box's text starts where the page prints it: the box stands a padding to the left and is
    // centred on the printed line. It is as wide as its text with room to spare, and stops short
    // of the next box on the same printed line, so that it hides no more of the page than needed.
    const QFontMetrics metrics = box->fontMetrics();
    const int em = metrics.horizontalAdvance(QChar(0x3042));
    const int height = i == 1 ? std::max(px(480), metrics.height() + 6) : metrics.height() + 5;
    const int x = qRound(at[i].x * PictureScale) - BoxPadding;
    int y = qRound(at[i].y * PictureScale) - (height - metrics.height()) / 2;
    int right = picture->width();
    const int first = i <= 8 ? 1 : 9, last = i <= 8 ? 8 : 10;
    for (int j = first; j <= last; ++j) {
        const int otherX = qRound(at[j].x * PictureScale) - BoxPadding;
        if (j != i && std::abs(at[j].y - at[i].y) < 3.0 && otherX > x) right = std::min(right, otherX - 2);
    }
    int wanted = std::max(metrics.horizontalAdvance(box->text()) + 2 * em, 4 * em);
    // Nor does it reach over what the page prints after its text on the same line (the subject
    // after 「件　　名：」): it covers its own printed text and stops before the next ink.
    if (at[i].found && at[i].points > 0) {
        const QImage &page = i <= 8 ? mEstimatePicture : mBreakdownPicture;
        const double textEnd = at[i].x + printedWidth(mSettings.CoverTexts[size_t(i)].Text1, at[i].points);
        const int top = qRound(at[i].y * PictureScale), bottom = qRound((at[i].y + at[i].points * 25.4 / 72 * 0.9) * PictureScale);
        right = std::min(right, nextInk(page, qRound(textEnd * PictureScale) + 2, top, bottom) - 2);
        wanted = std::max(wanted, qRound(textEnd * PictureScale) - x + BoxPadding);
    }
    const int left = std::clamp(x, 0, std::max(0, picture->width() - 4 * em));
    const int width = std::max(std::min(wanted, right - left), 2 * em);
    y = std::clamp(y, 0, std::max(0, picture->height() - height));
    box->setGeometry(left, y, width, height);
}

void FrmKagami::drawPictures(double estimateDepth, double breakdownDepth)
{
    mEstimatePicture = blankPicture(estimateDepth);
    mBreakdownPicture = blankPicture(breakdownDepth);
    // Drawn as the preview draws; nothing of the open estimate changes.
    qint16 line = 1;
    for (qint16 n = 1; n <= 23; ++n) {
        if (mState.LineTable[n].種別 == 1) {
            line = n;
            break;
        }
    }
    auto draw = [&](QImage &image, auto drawPage) {
        QPainter painter(&image);
        PainterTarget target(painter, PictureScale, PictureScale);
        try {
            drawPage(target);
        } catch (const std::exception &) {
            // The picture is only a guide: a page that cannot be drawn leaves it plain.
            painter.end();
            image.fill(Qt::white);
        }
    };
    draw(mEstimatePicture, [&](PainterTarget &t) { DrawEstimatePage(mStore, mState, mSettings, t, OutputMode::Preview); });
    draw(mBreakdownPicture, [&](PainterTarget &t) { DrawBreakdownPage(mStore, mState, mSettings, t, line, OutputMode::Preview); });
}

void FrmKagami::Com_Ok()
{
    std::array<QString, 11> texts;
    for (size_t i = 1; i <= 10; ++i) texts[i] = mTxtM[i]->text();
    const EstimateSession::SettingsSave saved = mSession.saveCoverTexts(texts);
    if (saved == EstimateSession::SettingsSave::ReadAgain)
        for (int i = 1; i <= 10; ++i) {
            mTxtM[i]->setText(mSettings.CoverTexts[i].Text1);
            mTxtM[i]->setCursorPosition(0);
        }
    if (saved != EstimateSession::SettingsSave::Saved) return;
    accept();
}
