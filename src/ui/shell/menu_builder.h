#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

// Menus of the windows: every menu, item and separator gets its system name as objectName the
// moment it is made, and an item is connected in the same call.

inline QMenu *AddMenu(QMenuBar *bar, const char *name, const QString &caption)
{
    QMenu *m = bar->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name));
    return m;
}

inline QMenu *AddMenu(QMenu *parent, const char *name, const QString &caption)
{
    QMenu *m = parent->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name));
    return m;
}

// A menu closes itself before the item clicked in it acts. An item pressed another way while its
// menu is open (a screen reader's or an automation tool's press action) leaves the menu open, and
// the open menu would swallow the next click in whatever window the item opened.
inline void CloseOpenMenus()
{
    for (int i = 0; i < 8; ++i) {  // a submenu and the menus it hangs from; never forever
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup) return;
        popup->close();
    }
}

template <typename Receiver, typename Slot>
QAction *AddItem(QMenu *menu, const char *name, const QString &caption, const Receiver *receiver, Slot slot)
{
    auto *a = new QAction(caption, menu);
    a->setObjectName(QLatin1String(name));
    // Closed first: the item may run a dialog of its own.
    QObject::connect(a, &QAction::triggered, a, &CloseOpenMenus);
    QObject::connect(a, &QAction::triggered, receiver, slot);
    menu->addAction(a);
    return a;
}

inline QAction *AddSeparator(QMenu *menu, const char *name)
{
    QAction *a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    return a;
}
