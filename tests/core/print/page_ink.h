#pragma once

// The ink of a rendered PDF page, for comparing where two outputs put the same page.

#include <QImage>
#include <QProcess>
#include <QRectF>
#include <algorithm>

// Where a page's ink lies, in millimetres from the corner of the sheet: the box around all of it
// and the first rule that runs across most of the page. The text of a file that went through the
// printer's filters can often no longer be extracted, so a page is compared as it looks.
struct Ink {
    QRectF box;
    double firstLongRule = -1;
};

inline Ink inkOf(const QString &pdf, const QString &scratch)
{
    constexpr int Dpi = 150;
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-gray"),
                                              QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                              QStringLiteral("-singlefile"), pdf, scratch});
    render.waitForFinished(60000);
    const QImage image = QImage(scratch + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
    Ink ink;
    if (image.isNull()) return ink;
    const double mm = 25.4 / Dpi;
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        int dark = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] >= 128) continue;
            ++dark;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        if (ink.firstLongRule < 0 && dark > image.width() * 6 / 10) ink.firstLongRule = y * mm;
    }
    if (right >= 0) ink.box = QRectF(QPointF(left * mm, top * mm), QPointF((right + 1) * mm, (bottom + 1) * mm));
    return ink;
}


inline QString describe(const Ink &i)
{
    return QStringLiteral("ink %1,%2 to %3,%4 mm, first long rule at %5 mm")
        .arg(i.box.left(), 0, 'f', 1).arg(i.box.top(), 0, 'f', 1).arg(i.box.right(), 0, 'f', 1)
        .arg(i.box.bottom(), 0, 'f', 1).arg(i.firstLongRule, 0, 'f', 1);
}

// The largest distance between the edges and rules of two pages, in millimetres.
inline double inkDistance(const Ink &a, const Ink &b)
{
    return std::max({std::abs(a.box.left() - b.box.left()), std::abs(a.box.top() - b.box.top()),
                     std::abs(a.box.right() - b.box.right()), std::abs(a.box.bottom() - b.box.bottom()),
                     std::abs(a.firstLongRule - b.firstLongRule)});
}
