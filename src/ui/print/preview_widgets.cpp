/*
 * Keeps an off-screen A4 page image that callers paint through drawPage and that paintEvent copies
 * to the screen with a grey frame, so the preview repaints without redrawing the page.
 * StackedTextButton lets the style draw an empty button, then writes its caption one character per
 * row.
 */
#include "preview_widgets.h"
#include "print/painter_target.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <cmath>

// At 3.5 pixels per millimetre the page is lround(735) by lround(1039.5), that is 735 by 1040
// pixels.
PreviewPicture::PreviewPicture(QWidget *parent)
    : QWidget(parent),
      mImage(int(std::lround(210 * PixelsPerMm)), int(std::lround(297 * PixelsPerMm)), QImage::Format_RGB32)
{
    // Points on the picture follow its own scale, so a page looks as it prints.
    mImage.setDotsPerMeterX(int(std::lround(PixelsPerMm * 1000)));
    mImage.setDotsPerMeterY(int(std::lround(PixelsPerMm * 1000)));
    mImage.fill(Qt::white);
    setFixedSize(mImage.size());
    // The widget is fixed to the image's size and paintEvent covers all of it, so Qt need not
    // clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool PreviewPicture::drawPage(const std::function<bool(DrawTarget &)> &draw)
{
    bool ok;
    {
        // The painter ends with this block, before a failed page is wiped and the widget is
        // scheduled to repaint.
        QPainter painter(&mImage);
        PainterTarget target(painter, PixelsPerMm, PixelsPerMm);
        ok = draw(target);
    }
    if (!ok) mImage.fill(Qt::white);
    update();
    return ok;
}

void PreviewPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, mImage);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

StackedTextButton::StackedTextButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setAccessibleName(text);
}

void StackedTextButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);

    const QFontMetrics fm(font());
    const int step = fm.height();
    // Each character takes one font line: four characters at a line height of 16 take 64 pixels,
    // so in a 100-pixel-tall button the first row starts at y = 18.
    const int total = step * int(text().size());
    int y = (height() - total) / 2;
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    for (const QChar c : text()) {
        p.drawText(QRect(0, y, width(), step), Qt::AlignHCenter | Qt::AlignVCenter, QString(c));
        y += step;
    }
}
