#include "recording_target.h"

#include <cmath>

namespace {
QString mm(double v) { return QString::number(v, 'g', 6); }
}

const RecordingTarget::Text *RecordingTarget::textAt(double x, double y) const
{
    for (const Text &t : texts)
        if (std::abs(t.x - x) < 0.01 && std::abs(t.y - y) < 0.01) return &t;
    return nullptr;
}

QStringList RecordingTarget::textLog() const
{
    QStringList out;
    for (const Text &t : texts) out << mm(t.x) + u',' + mm(t.y) + u'|' + t.text;
    return out;
}

void RecordingTarget::setFontName(const QString &name)
{
    mFont.name = name;
    calls << QStringLiteral("font ") + name;
}

void RecordingTarget::setFontSize(double points)
{
    mFont.size = points;
    calls << QStringLiteral("size ") + mm(points);
}

void RecordingTarget::setFontBold(bool on)
{
    mFont.bold = on;
    calls << QStringLiteral("bold %1").arg(int(on));
}

void RecordingTarget::setFontItalic(bool on)
{
    mFont.italic = on;
    calls << QStringLiteral("italic %1").arg(int(on));
}

void RecordingTarget::setFontUnderline(bool on)
{
    mFont.underline = on;
    calls << QStringLiteral("underline %1").arg(int(on));
}

void RecordingTarget::setFontStrikethru(bool on)
{
    mFont.strikethru = on;
    calls << QStringLiteral("strikethru %1").arg(int(on));
}

void RecordingTarget::setForeColor(const QColor &color)
{
    mColor = color;
    calls << QStringLiteral("color ") + color.name();
}

void RecordingTarget::printText(const QString &text)
{
    texts.append({mX, mY, text, mFont, mColor, mStretch});
    calls << QStringLiteral("text ") + mm(mX) + u',' + mm(mY) + u' ' + text;
}

void RecordingTarget::setTextStretch(double factor)
{
    mStretch = factor;
    calls << QStringLiteral("stretch ") + mm(factor);
}

void RecordingTarget::setDrawWidth(int deviceUnits)
{
    mWidth = deviceUnits;
    calls << QStringLiteral("width %1").arg(deviceUnits);
}

void RecordingTarget::setDrawStyle(int style)
{
    mStyle = style;
    calls << QStringLiteral("style %1").arg(style);
}

void RecordingTarget::drawLine(double x1, double y1, double x2, double y2)
{
    lines.append({x1, y1, x2, y2, mWidth, mStyle, mColor});
    calls << QStringLiteral("line ") + mm(x1) + u',' + mm(y1) + u' ' + mm(x2) + u',' + mm(y2);
}

void RecordingTarget::clear()
{
    ++clears;
    texts.clear();
    lines.clear();
    calls << QStringLiteral("clear");
}
