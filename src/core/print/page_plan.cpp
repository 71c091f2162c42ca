#include "page_plan.h"
#include "page_layout.h"
#include "shell/text_rules.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr double RuleGap = 0.6;  // from a rule's centre: clear of its ink at every width in use
constexpr double TextGap = 0.4;  // between two texts on one line; a caption may end just short of its field
constexpr double Slack = 0.01;

// Advances in millimetres as paper lays them out: unhinted outlines at the paper resolution,
// the way PainterTarget sets its fonts up. Kerning is off there, so a text is as wide as its
// characters; their advances are kept per font, since shaping every text of every page again
// would cost more than drawing it.
class Measure {
public:
    struct Face {
        QFontMetricsF metrics;
        double height;  // ascent + descent, millimetres
        QHash<char16_t, double> advances;
    };

    Face &of(const QString &name, double size, bool bold, bool italic)
    {
        if (mLast && mLastName == name && mLastSize == size && mLastBold == bold && mLastItalic == italic) return *mLast;
        const QString key = QStringLiteral("%1|%2|%3%4").arg(name).arg(size).arg(int(bold)).arg(int(italic));
        auto it = mFaces.find(key);
        if (it == mFaces.end()) {
            QFont f(name.trimmed().isEmpty() ? QStringLiteral("ＭＳ 明朝") : name);
            f.setPointSizeF(size > 0 ? size : 1);
            f.setBold(bold);
            f.setItalic(italic);
            f.setHintingPreference(QFont::PreferNoHinting);
            f.setKerning(false);
            QFontMetricsF m(f, &device());
            it = mFaces.emplace(key, Face{m, (m.ascent() + m.descent()) / pxPerMm(), {}}).first;
        }
        mLast = &it->second;
        mLastName = name;
        mLastSize = size;
        mLastBold = bold;
        mLastItalic = italic;
        return *mLast;
    }

    static double width(Face &face, QStringView text)
    {
        double px = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.isHighSurrogate() && i + 1 < text.size()) {
                px += face.metrics.horizontalAdvance(text.mid(i, 2).toString());
                ++i;
                continue;
            }
            auto it = face.advances.constFind(c.unicode());
            if (it == face.advances.constEnd()) it = face.advances.insert(c.unicode(), face.metrics.horizontalAdvance(c));
            px += *it;
        }
        return px / pxPerMm();
    }

private:
    static double pxPerMm() { return PaperResolution / 25.4; }
    static QImage &device()
    {
        static QImage image = [] {
            QImage i(1, 1, QImage::Format_RGB32);
            i.setDotsPerMeterX(qRound(PaperResolution / 0.0254));
            i.setDotsPerMeterY(qRound(PaperResolution / 0.0254));
            return i;
        }();
        return image;
    }

    std::map<QString, Face> mFaces;  // a map keeps its values in place as it grows: mLast stays valid
    Face *mLast = nullptr;
    QString mLastName;
    double mLastSize = 0;
    bool mLastBold = false, mLastItalic = false;
};

bool near(double a, double b) { return std::abs(a - b) < Slack; }

// An amount, a quantity or a price as the pages print them: digits with their separators, a sign,
// the yen mark of the large figures.
bool isFigure(QStringView ink)
{
    bool digit = false;
    for (const QChar c : ink) {
        if (c.isDigit()) digit = true;
        else if (!QStringView(u",.-+\\\u00a5\uffe5 ").contains(c)) return false;
    }
    return digit;
}

} // namespace

void PagePlan::setFontName(const QString &name)
{
    mFont.name = name;
    mOps.push_back({Kind::FontName, 0, 0, 0, 0, name, {}});
}

void PagePlan::setFontSize(double points)
{
    mFont.size = points;
    mOps.push_back({Kind::FontSize, points});
}

void PagePlan::setFontBold(bool on)
{
    mFont.bold = on;
    mOps.push_back({Kind::Bold, double(on)});
}

void PagePlan::setFontItalic(bool on)
{
    mFont.italic = on;
    mOps.push_back({Kind::Italic, double(on)});
}

void PagePlan::setFontUnderline(bool on) { mOps.push_back({Kind::Underline, double(on)}); }
void PagePlan::setFontStrikethru(bool on) { mOps.push_back({Kind::Strike, double(on)}); }
void PagePlan::setForeColor(const QColor &color) { mOps.push_back({Kind::Color, 0, 0, 0, 0, {}, color}); }

void PagePlan::setCurrentX(double mm)
{
    mX = mm;
    mOps.push_back({Kind::X, mm});
}

void PagePlan::setCurrentY(double mm)
{
    mY = mm;
    mOps.push_back({Kind::Y, mm});
}

void PagePlan::printText(const QString &text)
{
    mOps.push_back({Kind::Text, double(mTexts.size())});
    mTexts.push_back({mX, mY, text, mFont});
}

void PagePlan::printFigure(const QString &text, int chars)
{
    if (text.size() <= chars || !isFigure(QStringView(text).trimmed())) {
        printText(text.size() <= chars ? RightAlign(text, chars) : text);
        mTexts.back().figure = isFigure(QStringView(text).trimmed());
        return;
    }
    printText(text);
    mTexts.back().fieldChars = chars;
}

void PagePlan::setTextStretch(double factor) { mOps.push_back({Kind::Stretch, factor}); }
void PagePlan::setDrawWidth(int deviceUnits) { mOps.push_back({Kind::Width, double(deviceUnits)}); }
void PagePlan::setDrawStyle(int style) { mOps.push_back({Kind::Style, double(style)}); }

void PagePlan::drawLine(double x1, double y1, double x2, double y2)
{
    mOps.push_back({Kind::Line, x1, y1, x2, y2});
    mLines.push_back({x1, y1, x2, y2});
}

void PagePlan::clear() { mOps.push_back({Kind::Clear}); }

double PagePlan::limitOf(const Text &t) const
{
    double limit = PageRight;
    const double top = t.top + 0.2, bottom = t.bottom - 0.2;  // the line the characters occupy
    for (const Line &l : mLines) {
        const double left = std::min(l.x1, l.x2), right = std::max(l.x1, l.x2);
        if (near(l.x1, l.x2)) {
            // A rule down the page ends the room where it crosses the text's line.
            if (left > t.inkLeft + Slack && std::min(l.y1, l.y2) < bottom && std::max(l.y1, l.y2) > top)
                limit = std::min(limit, left - RuleGap);
        } else if (near(l.y1, l.y2)) {
            if (l.y1 > top && l.y1 < bottom) {
                // A rule across the text's line, starting to its right.
                if (left > t.inkLeft + Slack) limit = std::min(limit, left - RuleGap);
            } else if (l.y1 >= t.bottom - 0.2 && l.y1 <= t.bottom + 2.0 && left <= t.inkLeft + 0.5 && right > t.inkLeft) {
                // The rule the text stands on: its cell ends where the rule ends.
                limit = std::min(limit, right);
            }
        }
    }
    for (const Text &o : mTexts) {
        if (o.inkWidth <= 0 || o.inkLeft <= t.inkLeft + Slack) continue;
        if (std::min(o.bottom, t.bottom) - std::max(o.top, t.top) > 0.3) limit = std::min(limit, o.inkLeft - TextGap);
    }
    return limit;
}

// The room of a right-anchored figure to the left: up to the nearest rule down the page or the
// end of the nearest text on its line before the field's end, at their natural widths.
double PagePlan::leftLimitOf(const Text &t, double fieldEnd) const
{
    double limit = 0;
    const double top = t.top + 0.2, bottom = t.bottom - 0.2;
    for (const Line &l : mLines) {
        if (!near(l.x1, l.x2) || l.x1 >= fieldEnd - Slack) continue;
        if (std::min(l.y1, l.y2) < bottom && std::max(l.y1, l.y2) > top) limit = std::max(limit, l.x1 + RuleGap);
    }
    for (const Text &o : mTexts) {
        if (&o == &t || o.inkWidth <= 0 || o.fieldChars > 0) continue;
        const double right = o.inkLeft + o.inkWidth;
        if (o.inkLeft >= fieldEnd - Slack || right > fieldEnd) continue;
        if (std::min(o.bottom, t.bottom) - std::max(o.top, t.top) > 0.3) limit = std::max(limit, right + TextGap);
    }
    return limit;
}

void PagePlan::fit()
{
    static Measure measure;
    for (Text &t : mTexts) {
        t.shown = t.text;
        Measure::Face &m = measure.of(t.font.name, t.font.size, t.font.bold, t.font.italic);
        qsizetype first = 0;
        while (first < t.text.size() && t.text.at(first).isSpace()) ++first;
        qsizetype end = t.text.size();
        while (end > first && t.text.at(end - 1).isSpace()) --end;
        const QStringView text(t.text);
        t.inkLeft = t.x + Measure::width(m, text.left(first));
        t.inkWidth = end > first ? Measure::width(m, text.mid(first, end - first)) : 0;
        t.top = t.y;
        t.bottom = t.y + m.height;
    }
    // Figures wider than their fields first, against the texts before them as they stand, so that
    // a caption sharing the field's padding keeps its words. A figure padded to its field whose
    // characters reach left over a rule or a caption (a line's amount of fifteen digits starting
    // left of its column) is one of them too: it keeps its right end and is condensed into its
    // room, never dropped.
    for (Text &t : mTexts) {
        if (t.inkWidth <= 0) continue;
        Measure::Face &m = measure.of(t.font.name, t.font.size, t.font.bold, t.font.italic);
        double fieldEnd = 0;
        if (t.fieldChars > 0) {
            fieldEnd = t.x + t.fieldChars * Measure::width(m, u" ");
        } else {
            if (!t.figure) continue;
            fieldEnd = t.inkLeft + t.inkWidth;
            if (leftLimitOf(t, fieldEnd) <= t.inkLeft + Slack) continue;
        }
        const double room = fieldEnd - leftLimitOf(t, fieldEnd);
        t.anchored = true;
        t.stretch = room > 0 && t.inkWidth > room ? room / t.inkWidth : 1;
        t.inkWidth *= t.stretch;
        t.inkLeft = fieldEnd - t.inkWidth;
        t.shown = t.text.trimmed();
    }
    for (Text &t : mTexts) {
        if (t.inkWidth <= 0 || t.anchored) continue;
        const double room = limitOf(t) - t.inkLeft;
        if (t.inkWidth <= room + Slack) continue;
        Measure::Face &m = measure.of(t.font.name, t.font.size, t.font.bold, t.font.italic);
        QString ink = t.text.trimmed();
        if (t.inkWidth * MinStretch <= room || (room > 0 && isFigure(ink))) {
            t.stretch = room / t.inkWidth;
        } else {
            t.stretch = MinStretch;
            while (!ink.isEmpty() && Measure::width(m, ink) * MinStretch > room) {
                ink.chop(ink.size() >= 2 && ink.at(ink.size() - 1).isLowSurrogate() ? 2 : 1);
                while (!ink.isEmpty() && ink.back().isSpace()) ink.chop(1);
            }
        }
        t.shown = ink;
    }
}

std::vector<PagePlan::Outcome> PagePlan::outcomes()
{
    fit();
    std::vector<Outcome> out;
    out.reserve(mTexts.size());
    for (const Text &t : mTexts) out.push_back({t.shown, t.stretch, t.font.size});
    return out;
}

void PagePlan::drawOn(DrawTarget &target)
{
    fit();
    for (const Op &op : mOps) {
        switch (op.kind) {
        case Kind::FontName: target.setFontName(op.name); break;
        case Kind::FontSize: target.setFontSize(op.a); break;
        case Kind::Bold: target.setFontBold(op.a != 0); break;
        case Kind::Italic: target.setFontItalic(op.a != 0); break;
        case Kind::Underline: target.setFontUnderline(op.a != 0); break;
        case Kind::Strike: target.setFontStrikethru(op.a != 0); break;
        case Kind::Color: target.setForeColor(op.color); break;
        case Kind::X: target.setCurrentX(op.a); break;
        case Kind::Y: target.setCurrentY(op.a); break;
        case Kind::Stretch: target.setTextStretch(op.a); break;
        case Kind::Width: target.setDrawWidth(int(op.a)); break;
        case Kind::Style: target.setDrawStyle(int(op.a)); break;
        case Kind::Line: target.drawLine(op.a, op.b, op.c, op.d); break;
        case Kind::Clear: target.clear(); break;
        case Kind::Text: {
            const Text &t = mTexts[size_t(op.a)];
            if (t.fieldChars == 0 && t.stretch == 1 && t.shown == t.text) {
                target.printText(t.text);
                break;
            }
            // Condensed from where the characters start, so leading blanks do not shift them.
            target.setCurrentX(t.inkLeft);
            target.setTextStretch(t.stretch);
            target.printText(t.shown);
            target.setTextStretch(1);
            target.setCurrentX(t.x);
            break;
        }
        }
    }
}
