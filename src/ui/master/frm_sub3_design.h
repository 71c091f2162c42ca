#pragma once

#include "shell/design_units.h"

#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// How the classification editor is laid out, shared by the files that build and run it.
namespace Sub3Design {
inline QRect twRect(int left, int top, int width, int height) { return {px(left), px(top), px(width), px(height)}; }

// The lists are a little shorter than designed, and everything below them moves up by as much,
// so that the window with its menu and frame fits the main window's work area whole.
inline constexpr int GridHeight = 5200 - 420;
inline constexpr int Lift = 420;

// An instruction text, its lines broken at its runs of ideographic spaces.
QLabel *note(QWidget *parent, const QString &text, const QRect &geometry);
// A caption, the buddy of `buddy` (which takes its text as accessible name).
QLabel *caption(QWidget *parent, const QString &text, const QRect &geometry, QWidget *buddy = nullptr);
// A text box that takes at most `maxBytes` bytes in Shift_JIS.
QLineEdit *box(QWidget *parent, const QString &name, const QRect &geometry, int maxBytes);
}
