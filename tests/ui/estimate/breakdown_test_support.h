#pragma once

#include "estimate/frm_bunrui.h"
#include "estimate_test_helpers.h"
#include "store/database.h"
#include "support/test_data_dir.h"

#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

// Shared by the breakdown window tests: a small master of our own (the delivered one may hold
// anything), the list double click, and a way to act on the item picker while the sheet runs it.

// Large 1 給水工事, 3 排水工事, 4 空; middle (1,1) 管材, (1,3) 継手, (3,2) 排水管; small
// (1,1,1) VP13 333 円, (1,1,2) VP20 450 円, (1,3,4) エルボ 120 円, (1,3,8) チーズ 150 円 without a
// shape, (3,2,1) VU100 2500 円. Codes have gaps at every level.
inline void PutSmallMaster(Store &store)
{
    QSqlDatabase db = store.PriceMasterDb();
    for (const char *t : {"分類大", "分類中", "分類小"})
        TestDataDir::exec(db, QStringLiteral("DELETE FROM ") + QString::fromUtf8(t));
    TestDataDir::exec(db, QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (1, '給水工事'), (3, '排水工事'), (4, '空')"));
    TestDataDir::exec(db, QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (1, 1, '管材'), (1, 3, '継手'), (3, 2, '排水管')"));
    TestDataDir::exec(db, QStringLiteral(
        "INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES "
        "(1, 1, 1, 'VP13', 'ｍ', 3330000, '硬質塩ビ管', 'VP 13'), "
        "(1, 1, 2, 'VP20', 'ｍ', 4500000, '硬質塩ビ管', 'VP 20'), "
        "(1, 3, 4, 'エルボ13', '個', 1200000, 'エルボ', '13A'), "
        "(1, 3, 8, 'チーズ13', '個', 1500000, 'チーズ', NULL), "
        "(3, 2, 1, 'VU100', '本', 25000000, '排水管', 'VU 100')"));
}

// Every price written to 分類小 from now on is logged in price_log (this connection only).
inline void LogPriceWrites(Store &store)
{
    QSqlDatabase db = store.PriceMasterDb();
    TestDataDir::exec(db, QStringLiteral("CREATE TEMP TABLE price_log (d, c, s, price)"));
    TestDataDir::exec(db, QStringLiteral("CREATE TEMP TRIGGER log_price AFTER UPDATE ON 分類小 BEGIN "
                                         "INSERT INTO price_log VALUES (new.DCODE, new.CCODE, new.SCODE, new.単価); END"));
}

inline qint64 PriceOf(Store &store, int d, int c, int s)
{
    return TestDataDir::scalar(store.PriceMasterDb(),
                               QStringLiteral("SELECT 単価 FROM 分類小 WHERE DCODE = ? AND CCODE = ? AND SCODE = ?"),
                               {d, c, s}).toLongLong();
}

// Double click on the list entry at position (1 upwards).
inline void DoubleClickEntry(QTreeWidget *list, int position)
{
    QTreeWidgetItem *item = list->topLevelItem(position - 1);
    QVERIFY(item);
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

template <class T> T *Find(QWidget *in, const char *name)
{
    T *w = in->findChild<T *>(QString::fromUtf8(name));
    if (!w) qWarning("no %s", name);
    return w;
}

// Runs `act` on the item picker once it is shown modally; a picker still open afterwards is
// cancelled so a failed check cannot leave the test waiting.
inline void OnPicker(std::function<void(frmBunrui *)> act)
{
    QTimer::singleShot(0, [act] {
        frmBunrui *picker = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<frmBunrui *>(w); p && p->isVisible()) picker = p;
        if (!picker) {
            qWarning("the item picker is not shown");
            return;
        }
        act(picker);
        if (picker->isVisible()) picker->reject();
    });
}
