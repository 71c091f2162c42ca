#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

// Runs act on the modal dialog called `name` once the code under test has exec()'d it. Polls,
// because the dialog appears only inside the nested event loop of exec().
inline void OnModal(const QString &name, std::function<void(QDialog *)> act, int tries = 500)
{
    QTimer::singleShot(5, [name, act, tries] {
        auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (w && w->objectName() == name && w->isVisible()) {
            act(w);
            return;
        }
        if (tries > 0) OnModal(name, act, tries - 1);
    });
}

// Double click as a person does it: a click, then the double click, on the cell's centre.
inline void DoubleClickCell(QTableWidget *grid, int row, int column)
{
    QTableWidgetItem *item = grid->item(row, column);
    grid->scrollToItem(item);
    const QPoint at = grid->visualItemRect(item).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

template <typename T> T *Child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QLatin1String(name));
    if (!w) qFatal("no child %s", name);
    return w;
}

// Closes a modal dialog nobody answered within a few seconds, so a dialog that should not
// have appeared fails the test instead of hanging it.
class ModalWatchdog : public QObject {
public:
    QStringList closed;
    ModalWatchdog()
    {
        mTimer.setInterval(100);
        QObject::connect(&mTimer, &QTimer::timeout, this, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (w != mSeen) {
                mSeen = w;
                mTicks = 0;
                return;
            }
            if (w && ++mTicks > 30) {
                closed << w->objectName();
                if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
                else w->close();
            }
        });
        mTimer.start();
    }

private:
    QTimer mTimer;
    QWidget *mSeen = nullptr;
    int mTicks = 0;
};

// Types text key by key, full-width characters included (keyClicks takes Latin-1 only).
inline void TypeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}
