#pragma once

#include <QDate>
#include <QString>

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// The controls the tabs of 労務単価・材料費等の設定 are built of.
namespace RoumuParts {
// A right-aligned box for a number, with its accessible name.
QLineEdit *numberBox(QWidget *parent, const QString &name, const QString &caption);
QPushButton *button(QWidget *parent, const char *name, const QString &caption);
QDateEdit *dateBox(QWidget *parent, const char *name, const QString &caption, const QDate &date);
// A tab's row of versions: the dates, a new date, 追加 and 削除.
QHBoxLayout *versionRow(QWidget *parent, QComboBox *dates, QDateEdit *newDate, QPushButton *add, QPushButton *remove);
QComboBox *prefectureBox(QWidget *parent, const char *name, const QString &caption);
}
