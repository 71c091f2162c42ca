#include "workbook.h"

#include <QLocale>
#include <cmath>

namespace {
// A number held as text, as a person or a drawing program types it: blanks around it, full-width
// digits and signs allowed.
std::optional<double> textNumber(const QString &text)
{
    QString t = text;
    for (QChar c : t) {
        if (c.unicode() > 0x7f) {
            t = t.normalized(QString::NormalizationForm_KC);
            break;
        }
    }
    t = t.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}
}

std::optional<double> CellToDouble(const CellValue &cell)
{
    if (cell.isEmpty()) return 0.0;  // a formula giving the empty text counts as a blank cell
    switch (cell.kind) {
    case CellValue::Kind::Empty: return 0.0;
    case CellValue::Kind::Number:
        if (!std::isfinite(cell.number)) return std::nullopt;
        return cell.number;
    case CellValue::Kind::Boolean: return cell.number != 0 ? -1.0 : 0.0;
    case CellValue::Kind::Text: return textNumber(cell.text);
    case CellValue::Kind::Error: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint16> CellToInt16(const CellValue &cell)
{
    qint16 v;
    if (!CellToInt16(cell, v)) return std::nullopt;
    return v;
}

std::optional<bool> CellIsZeroOrEmpty(const CellValue &cell)
{
    if (cell.isEmpty()) return true;
    const std::optional<double> v = CellToDouble(cell);
    if (!v) return std::nullopt;
    return *v == 0.0;
}
