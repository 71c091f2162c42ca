#pragma once

#include "draw_target.h"

#include <QFont>
#include <QPen>

class QPainter;

// Draws on any QPainter device: the preview image, a printer, a PDF writer.
// Millimetres are turned into device pixels here rather than by scaling the painter: with one
// unit per millimetre Qt would round glyph advances to whole millimetres and padded numbers
// would drift. Font sizes stay in points and follow the device's own resolution.
class PainterTarget : public DrawTarget {
public:
    // Pixels per millimetre from the device's resolution.
    explicit PainterTarget(QPainter &painter);
    PainterTarget(QPainter &painter, double pixelsPerMmX, double pixelsPerMmY);

    void setFontName(const QString &name) override;
    void setFontSize(double points) override;
    void setFontBold(bool on) override;
    void setFontItalic(bool on) override;
    void setFontUnderline(bool on) override;
    void setFontStrikethru(bool on) override;
    void setForeColor(const QColor &color) override;
    void setCurrentX(double mm) override { mX = mm; }
    void setCurrentY(double mm) override { mY = mm; }
    void printText(const QString &text) override;
    void setTextStretch(double factor) override { mStretch = factor > 0 ? factor : 1; }
    void setDrawWidth(int deviceUnits) override;
    void setDrawStyle(int style) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void clear() override;

private:
    void fontChanged() { mFontDirty = true; }
    void applyFont();

    QPainter &mPainter;
    double mPxX, mPxY;
    double mX = 0, mY = 0;
    QFont mFont;
    bool mFontDirty = true;
    double mAscent = 0;  // of mFont on this device, in pixels
    QColor mColor = Qt::black;
    double mStretch = 1;
    int mWidth = 1;
    int mStyle = 0;
};
