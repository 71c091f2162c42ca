#include "painter_target.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace {
constexpr double MmPerInch = 25.4;
}

PainterTarget::PainterTarget(QPainter &painter)
    : PainterTarget(painter, painter.device()->logicalDpiX() / MmPerInch, painter.device()->logicalDpiY() / MmPerInch)
{
}

PainterTarget::PainterTarget(QPainter &painter, double pixelsPerMmX, double pixelsPerMmY)
    : mPainter(painter), mPxX(pixelsPerMmX), mPxY(pixelsPerMmY)
{
    mFont.setFamily(QStringLiteral("ＭＳ 明朝"));
    mFont.setPointSizeF(11);
    // Outline metrics, so a half-width character is exactly half an em at every resolution.
    mFont.setHintingPreference(QFont::PreferNoHinting);
    mFont.setKerning(false);
    mPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
}

void PainterTarget::setFontName(const QString &name)
{
    // A row without a font name prints in the default face rather than in whatever Qt picks.
    const QString family = name.trimmed().isEmpty() ? QStringLiteral("ＭＳ 明朝") : name;
    if (mFont.family() == family) return;
    mFont.setFamily(family);
    fontChanged();
}

void PainterTarget::setFontSize(double points)
{
    // A size of 0 or less has no meaning for a font; the smallest size keeps the text visible.
    const double pt = points > 0 ? points : 1;
    if (mFont.pointSizeF() == pt) return;
    mFont.setPointSizeF(pt);
    fontChanged();
}

void PainterTarget::setFontBold(bool on)
{
    if (mFont.bold() == on) return;
    mFont.setBold(on);
    fontChanged();
}

void PainterTarget::setFontItalic(bool on)
{
    if (mFont.italic() == on) return;
    mFont.setItalic(on);
    fontChanged();
}

void PainterTarget::setFontUnderline(bool on)
{
    if (mFont.underline() == on) return;
    mFont.setUnderline(on);
    fontChanged();
}

void PainterTarget::setFontStrikethru(bool on)
{
    if (mFont.strikeOut() == on) return;
    mFont.setStrikeOut(on);
    fontChanged();
}

void PainterTarget::setForeColor(const QColor &color) { mColor = color; }

void PainterTarget::applyFont()
{
    mPainter.setFont(mFont);
    mAscent = QFontMetricsF(mFont, mPainter.device()).ascent();
    mFontDirty = false;
}

void PainterTarget::printText(const QString &text)
{
    if (text.isEmpty()) return;
    if (mFontDirty) applyFont();
    mPainter.setPen(QPen(mColor));
    if (mStretch == 1) {
        mPainter.drawText(QPointF(mX * mPxX, mY * mPxY + mAscent), text);
        return;
    }
    mPainter.save();
    mPainter.translate(mX * mPxX, mY * mPxY + mAscent);
    mPainter.scale(mStretch, 1);
    mPainter.drawText(QPointF(0, 0), text);
    mPainter.restore();
}

void PainterTarget::setDrawWidth(int deviceUnits) { mWidth = deviceUnits < 1 ? 1 : deviceUnits; }

void PainterTarget::setDrawStyle(int style) { mStyle = style; }

void PainterTarget::drawLine(double x1, double y1, double x2, double y2)
{
    Qt::PenStyle style = Qt::SolidLine;
    switch (mStyle) {
    case 1: style = Qt::DashLine; break;
    case 2: style = Qt::DotLine; break;
    case 3: style = Qt::DashDotLine; break;
    case 4: style = Qt::DashDotDotLine; break;
    case 5: return;
    default: break;
    }
    // Square caps close the corners where a frame's lines meet.
    QPen pen(mColor, mWidth, style, Qt::SquareCap, Qt::MiterJoin);
    mPainter.setPen(pen);
    mPainter.drawLine(QPointF(x1 * mPxX, y1 * mPxY), QPointF(x2 * mPxX, y2 * mPxY));
}

void PainterTarget::clear()
{
    const QRect r = mPainter.viewport();
    mPainter.fillRect(QRect(0, 0, r.width(), r.height()), Qt::white);
}
