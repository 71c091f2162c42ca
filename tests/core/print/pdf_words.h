#pragma once

// The words of a PDF page where pdftotext finds them, and the faults of their placing.

#include "print/recording_target.h"

#include <QFile>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStringList>

inline QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A word of a PDF page and its box in millimetres, as pdftotext lays it out.
struct Word {
    QString text;
    QRectF box;
};

inline QList<Word> words(const QString &pdf, int page)
{
    const QString html = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                                           QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    const double mm = 25.4 / 72;
    QList<Word> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto w = it.next();
        out.append({w.captured(5), QRectF(QPointF(w.captured(1).toDouble() * mm, w.captured(2).toDouble() * mm),
                                          QPointF(w.captured(3).toDouble() * mm, w.captured(4).toDouble() * mm))});
    }
    return out;
}

// Words that overprint each other, cross a rule of the page or leave it.
inline QStringList overprints(const QList<Word> &words, const QList<RecordingTarget::Line> &rules)
{
    QStringList faults;
    for (int i = 0; i < words.size(); ++i) {
        const QRectF a = words[i].box.adjusted(0.1, 0.1, -0.1, -0.1);
        if (a.right() > 200.5) faults << QStringLiteral("beyond the page: ") + words[i].text;
        for (int j = i + 1; j < words.size(); ++j)
            if (a.intersects(words[j].box))
                faults << QStringLiteral("overlap: %1 / %2").arg(words[i].text, words[j].text);
        for (const RecordingTarget::Line &l : rules) {
            const QRectF rule = QRectF(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2)).normalized().adjusted(-0.05, -0.05, 0.05, 0.05);
            if (rule.intersects(words[i].box.adjusted(0.2, 0.2, -0.2, -0.2)))
                faults << QStringLiteral("rule %1,%2-%3,%4 through: %5").arg(l.x1).arg(l.y1).arg(l.x2).arg(l.y2).arg(words[i].text);
        }
    }
    return faults;
}

// Keeps a copy of an output for looking at it, when CORVASSA_PRINT_OUT names a folder.
inline void keepOutput(const QString &file, const QString &name)
{
    const QString dir = qEnvironmentVariable("CORVASSA_PRINT_OUT");
    if (dir.isEmpty()) return;
    QFile::remove(dir + u'/' + name);
    QFile::copy(file, dir + u'/' + name);
}
