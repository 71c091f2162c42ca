#include "frm_sel.h"
#include "shell/design_units.h"
#include "estimate/estimate_session.h"
#include "shell/app_state.h"
#include "shell/operation_error.h"
#include "shell/messages.h"
#include "store/estimate_records.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <cmath>

namespace {
// Where the entry's date and site are kept for the deletion question.
constexpr int DateRole = Qt::UserRole;
constexpr int SiteRole = Qt::UserRole + 1;
}

frmSel::frmSel(EstimateSession &session, QWidget *parent)
    : QDialog(parent), mSession(session), mState(session.state()), mMessenger(session.messenger()),
      mList(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("frmSel"));
    setWindowTitle(QStringLiteral("作成済み見積書選択"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    setFixedSize(px(7470), px(4335));

    mList->setObjectName(QStringLiteral("ListView1"));
    mList->setAccessibleName(QStringLiteral("作成済み見積書"));
    mList->setGeometry(px(60), px(60), px(7335), px(3555));
    mList->setRootIsDecorated(false);
    mList->setUniformRowHeights(true);
    mList->setAllColumnsShowFocus(true);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setHeaderLabels({QStringLiteral("No."), QStringLiteral("請求書番号"), QStringLiteral("施工日"),
                            QStringLiteral("場所")});
    const int widths[4] = {500, 1100, 2500, 2900};
    for (int c = 0; c < 4; ++c) mList->setColumnWidth(c, px(widths[c]));
    mList->header()->setStretchLastSection(true);
    connect(mList, &QTreeWidget::itemDoubleClicked, this, [this] { choose(); });

    auto button = [this](const char *name, const QString &caption, int left) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(px(left), px(3840), px(1335), px(375));
        b->setAutoDefault(false);
        return b;
    };
    auto *cancel = button("Com_Sel_Can", QStringLiteral("ｷｬﾝｾﾙ"), 1020);
    auto *del = button("Com_Del", QStringLiteral("削除"), 3120);
    auto *sel = button("Com_Sel", QStringLiteral("選択"), 5160);
    sel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &frmSel::reject);
    connect(del, &QPushButton::clicked, this, &frmSel::deleteSelected);
    connect(sel, &QPushButton::clicked, this, &frmSel::choose);
    setTabOrder(mList, cancel);
    setTabOrder(cancel, del);
    setTabOrder(del, sel);

    fillList();
}

void frmSel::fillList()
{
    mList->clear();
    std::vector<EstimateHeader> headers;
    if (!Attempt(mMessenger, [&] { headers = ListEstimates(mSession.store()); })) return;
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(headers.size()));
    for (const EstimateHeader &h : headers) {
        auto *item = new QTreeWidgetItem({QString::number(h.MSTID), h.見積番号, h.日付, h.現場名称});
        item->setData(0, DateRole, h.日付);
        item->setData(0, SiteRole, h.現場名称);
        item->setToolTip(3, h.現場名称); // a long site is cut in its column
        items << item;
    }
    mList->addTopLevelItems(items);
    if (!items.isEmpty()) mList->setCurrentItem(items.first());
}

bool frmSel::takeSelected()
{
    QTreeWidgetItem *item = mList->currentItem();
    if (!item) {
        mState.EstimateChosen = 0;
        return false;
    }
    mState.CurMSTID = qint32(std::lround(item->text(0).toDouble()));
    mChosen = mState.CurMSTID;
    return true;
}

void frmSel::choose()
{
    if (!takeSelected()) return;
    mState.EstimateChosen = 1;
    accept();
}

void frmSel::deleteSelected()
{
    QTreeWidgetItem *item = mList->currentItem();
    if (!item) return;
    const qint32 id = qint32(std::lround(item->text(0).toDouble()));
    mState.CurMSTID = id;
    const QString question = QStringLiteral("MSG05 【") + item->data(0, DateRole).toString() + u' '
                             + item->data(0, SiteRole).toString() + QStringLiteral("】を削除します。よろしいですか？");
    if (mMessenger.questionBox(question) != Messenger::Yes) return;
    if (!mSession.deleteStored(id)) return;
    mState.EstimateChosen = 0;
    QDialog::reject();
}

void frmSel::reject()
{
    mState.EstimateChosen = 0;
    QDialog::reject();
}
