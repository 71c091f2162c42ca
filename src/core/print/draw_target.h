#pragma once

#include <QColor>
#include <QString>
#include "shell/operation_error.h"

// The surface a page is drawn on: the preview picture, a printer page, a PDF page, or a recorder
// in tests. Positions are millimetres from the top left corner of the drawable area; a text is
// printed with the top of its line (not its baseline) at the current position.
class DrawTarget {
public:
    virtual ~DrawTarget() = default;

    virtual void setFontName(const QString &name) = 0;
    virtual void setFontSize(double points) = 0;
    virtual void setFontBold(bool on) = 0;
    virtual void setFontItalic(bool on) = 0;
    virtual void setFontUnderline(bool on) = 0;
    virtual void setFontStrikethru(bool on) = 0;
    virtual void setForeColor(const QColor &color) = 0;

    virtual void setCurrentX(double mm) = 0;
    virtual void setCurrentY(double mm) = 0;
    void setPosition(double x, double y)
    {
        setCurrentX(x);
        setCurrentY(y);
    }
    // Prints a text whose top left corner is the current position; the position stays put.
    virtual void printText(const QString &text) = 0;
    // Horizontal scale of the texts printed from now on: 1 as the font draws them, 0.6 condensed
    // to 60 % of their width (the way forms fit a long entry into its box).
    virtual void setTextStretch(double factor) = 0;

    // Line width in device units: screen pixels on the preview, printer dots on paper.
    virtual void setDrawWidth(int deviceUnits) = 0;
    // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 invisible.
    virtual void setDrawStyle(int style) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;

    // Wipes the surface white (the preview starts every page from a clean picture).
    virtual void clear() = 0;
};

// A printer or PDF file that could not take a page.
class PrintError : public OperationError {
public:
    using OperationError::OperationError;
};
