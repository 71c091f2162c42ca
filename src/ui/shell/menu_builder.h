#pragma once

#include <QAction>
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

template <typename Receiver, typename Slot>
QAction *AddItem(QMenu *menu, const char *name, const QString &caption, const Receiver *receiver, Slot slot)
{
    QAction *a = menu->addAction(caption, receiver, slot);
    a->setObjectName(QLatin1String(name));
    return a;
}

inline QAction *AddSeparator(QMenu *menu, const char *name)
{
    QAction *a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    return a;
}
