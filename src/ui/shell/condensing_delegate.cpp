/*
 * Narrows a cell's font stretch so text wider than its cell fits, never below 60 %; Qt's own
 * eliding still cuts what remains too wide.
 */
#include "condensing_delegate.h"

#include <QApplication>
#include <QStyle>

void CondensingDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->text.isEmpty() || option->rect.width() <= 0) return;
    const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
    const int room = option->rect.width() - 2 * margin;
    const int needed = option->fontMetrics.horizontalAdvance(option->text);
    if (needed <= room || room <= 0) return;
    // For example, with 100 px of room and 125 px of text the stretch is 80; with 300 px of text
    // it is held at 60.
    option->font.setStretch(std::max(60, 100 * room / needed));
    option->fontMetrics = QFontMetrics(option->font);
}
