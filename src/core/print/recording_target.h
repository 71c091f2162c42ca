#pragma once

#include "draw_target.h"

#include <QList>
#include <QStringList>

// Logs every drawing call, for checking a page without rendering it.
class RecordingTarget : public DrawTarget {
public:
    struct Font {
        QString name = QStringLiteral("ＭＳ 明朝");
        double size = 11;
        bool bold = false, italic = false, underline = false, strikethru = false;
        bool operator==(const Font &) const = default;
    };
    struct Text {
        double x, y;
        QString text;
        Font font;
        QColor color;
        double stretch = 1;  // horizontal scale it was printed with
    };
    struct Line {
        double x1, y1, x2, y2;
        int width, style;
        QColor color;
    };

    QStringList calls;   // every call in order, e.g. "size 14", "text 15.6,53.2 山田"
    QList<Text> texts;
    QList<Line> lines;
    int clears = 0;

    // The first text drawn at a position (within 0.01 mm); nullptr when there is none.
    const Text *textAt(double x, double y) const;
    // Every text drawn, with its position, one per entry: "15.6,53.2|山田".
    QStringList textLog() const;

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
    void setTextStretch(double factor) override;
    void setDrawWidth(int deviceUnits) override;
    void setDrawStyle(int style) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void clear() override;

    const Font &font() const { return mFont; }

private:
    Font mFont;
    QColor mColor = Qt::black;
    double mX = 0, mY = 0;
    double mStretch = 1;
    int mWidth = 1, mStyle = 0;
};
