#pragma once

#include "draw_target.h"

#include <QList>
#include <vector>

// A page collected before it is drawn, so that every text can be fitted to its room: the room of
// a text runs from where its characters start to the first thing on its line to the right (a
// rule crossing its line, the start of another text, the end of the rule it stands on, or the
// page's right edge). A text longer than its room is condensed across, down to MinStretch, and
// only then cut at a character; positions never move. Lines and texts that fit are passed on
// exactly as they were drawn. A figure (digits and their separators only) is never cut: a wrong
// amount on paper is worse than a narrow one, so it is condensed as far as its room needs.
class PagePlan : public DrawTarget {
public:
    static constexpr double MinStretch = 0.6;  // narrower is hard to read
    static constexpr double PageRight = 200.0; // millimetres; the printable area ends soon after

    void setFontName(const QString &name) override;
    void setFontSize(double points) override;
    void setFontBold(bool on) override;
    void setFontItalic(bool on) override;
    void setFontUnderline(bool on) override;
    void setFontStrikethru(bool on) override;
    void setForeColor(const QColor &color) override;
    void setCurrentX(double mm) override;
    void setCurrentY(double mm) override;
    void printText(const QString &text) override;
    void setTextStretch(double factor) override;
    void setDrawWidth(int deviceUnits) override;
    void setDrawStyle(int style) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void clear() override;

    // A figure right-aligned in a field of `chars` half-width characters from the current position,
    // as RightAlign pads it. One wider than its field is printed whole, its right end where the
    // field ends, condensed into the room it has to the left (up to the text or rule before it).
    void printFigure(const QString &text, int chars);

    // Fits the texts and draws the page on `target`.
    void drawOn(DrawTarget &target);

    // How a text comes out once fitted: what is printed of it, condensed across to `stretch`,
    // at its size in points. Texts are numbered in the order they were printed.
    struct Outcome {
        QString shown;
        double stretch = 1;
        double size = 0;
    };
    int textCount() const { return int(mTexts.size()); }
    // Fits the texts without drawing them.
    std::vector<Outcome> outcomes();

private:
    struct Font {
        QString name = QStringLiteral("ＭＳ 明朝");
        double size = 11;
        bool bold = false, italic = false;
    };
    struct Text {
        double x, y;
        QString text;
        Font font;
        // Filled by fitting: where the characters start, how far across they reach, the line
        // they occupy, and how they are to be drawn.
        double inkLeft = 0, inkWidth = 0, top = 0, bottom = 0;
        double stretch = 1;
        QString shown;
        int fieldChars = 0;  // a figure wider than its field of this many characters: right-anchored
        bool figure = false;    // a figure right-aligned in its field by printFigure
        bool anchored = false;  // fitted as a figure held at its right end
    };
    struct Line {
        double x1, y1, x2, y2;
    };
    enum class Kind : quint8 { FontName, FontSize, Bold, Italic, Underline, Strike, Color, X, Y, Text, Stretch, Width, Style, Line, Clear };
    struct Op {
        Kind kind;
        double a = 0, b = 0, c = 0, d = 0;
        QString name;
        QColor color;
    };

    void fit();
    double limitOf(const Text &t) const;
    double leftLimitOf(const Text &t, double fieldEnd) const;

    std::vector<Op> mOps;
    std::vector<Text> mTexts;
    std::vector<Line> mLines;
    Font mFont;
    double mX = 0, mY = 0;
};
