/*
 * Shows the property list as a grid of five-digit numbers and names, where the user marks or
 * unmarks a property by double-clicking its row. Each mark is written straight into the given
 * PropertyList's selected flag, so the caller reads the choice from that same list after exec(). A
 * mark shows as a green background with white text. OK closes with Accepted only when some entry
 * numbered 1 to 1000 is marked, while cancel, Esc and the close control all reject.
 */
#include "frm_bukken.h"
#include "shell/design_units.h"

#include "estimate/estimate_session.h"
#include "shell/estimate_state.h"
#include "shell/property_list.h"
#include "shell/messages.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

frmBukken::frmBukken(EstimateSession &session, PropertyList &list, QWidget *parent)
    : QDialog(parent), mSession(session), mList(list), mMessenger(session.messenger())
{
    setObjectName(QStringLiteral("frmBukken"));
    setWindowTitle(QStringLiteral("縦断面図からの取込選択"));
    setFixedSize(px(6255), px(5040));
    // The heading shows the 名称 of the session's current line.
    mLabel1 = new QLabel(mSession.state().CurLine.名称, this);
    mLabel1->setObjectName(QStringLiteral("Label1"));
    mLabel1->setFont(QFont(QStringLiteral("ＭＳ 明朝"), 12));
    mLabel1->setGeometry(px(120), px(120), px(4755), px(375));

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Cmd_Ok"));
    ok->setGeometry(px(4980), px(60), px(1155), px(375));
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &frmBukken::Cmd_Ok_Click);

    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("Cmd_Can"));
    cancel->setGeometry(px(4980), px(600), px(1155), px(375));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &frmBukken::Cmd_Can_Click);

    mGrid1 = new QTableWidget(this);
    mGrid1->setObjectName(QStringLiteral("Grid1"));
    mGrid1->setAccessibleName(QStringLiteral("登録物件"));
    mGrid1->setGeometry(px(60), px(600), px(4875), px(3975));
    QFont gridFont(QStringLiteral("ＭＳ ゴシック"), 11);
    gridFont.setBold(false);
    gridFont.setItalic(false);
    gridFont.setUnderline(false);
    gridFont.setStrikeOut(false);
    mGrid1->setFont(gridFont);
    mGrid1->horizontalHeader()->setFont(gridFont);
    mGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Marks are shown by the cell colour alone; a selection highlight would hide them.
    mGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    mGrid1->verticalHeader()->hide();
    mGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mGrid1->horizontalHeader()->setFixedHeight(px(300));
    mGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mGrid1->verticalHeader()->setDefaultSectionSize(px(300));
    mGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mGrid1->setWordWrap(false);
    // A double click on either column toggles the whole row, since the column index is ignored.
    connect(mGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { toggle(row); });

    auto *label6 = new QLabel(QStringLiteral("取込の設定を行なうには物件をダブルクリックします。"), this);
    label6->setObjectName(QStringLiteral("Label6"));
    label6->setFont(QFont(QStringLiteral("ＭＳ 明朝"), 11.25));
    label6->setGeometry(px(180), px(4635), px(5850), px(300));

    fillGrid();
}

void frmBukken::fillGrid()
{
    mGrid1->clear();
    mGrid1->setColumnCount(2);
    // The row count comes from BukkenCount, and a negative count gives no rows.
    mGrid1->setRowCount(qMax<int>(0, mList.BukkenCount));
    mGrid1->setHorizontalHeaderLabels({QStringLiteral("番号"), QStringLiteral(" 登録物件名")});
    mGrid1->setColumnWidth(0, px(800));
    mGrid1->setColumnWidth(1, px(3700));
    const QBrush fixed = palette().button();
    for (int r = 0; r < mGrid1->rowCount(); ++r) {
        // Every row gets its cells, so rows left blank by duplicate numbers look the same.
        auto *number = new QTableWidgetItem;
        number->setBackground(fixed);
        mGrid1->setItem(r, 0, number);
        mGrid1->setItem(r, 1, new QTableWidgetItem);
    }
    int row = 0;
    // Entries are read by number from 1 to 1000 and fill the rows top down. Those whose number is
    // empty are skipped, and the loop stops once every row is filled. Example: with BukkenCount 3
    // and entries 2, 5 and 9 filled, the rows show 00002, 00005 and 00009.
    for (int n = 1; n <= 1000 && row < mGrid1->rowCount(); ++n) {
        const BukkenEntry &e = mList.BukkenList[size_t(n)];
        if (e.number.isEmpty()) continue;
        // The number is written zero-padded to five digits, so 5 becomes "00005", and toggle reads
        // it back with toInt to find the entry.
        mGrid1->item(row, 0)->setText(QStringLiteral("%1").arg(n, 5, 10, QChar(u'0')));
        mGrid1->item(row, 1)->setText(e.name);
        ++row;
    }
}

void frmBukken::toggle(int row)
{
    QTableWidgetItem *number = mGrid1->item(row, 0);
    QTableWidgetItem *name = mGrid1->item(row, 1);
    if (!number || !name) return;
    bool ok = false;
    const int n = number->text().toInt(&ok);
    if (!ok || n < 1 || n > 1000) return;  // a blank row at the end names no property
    // The entry's selected flag is the only record of the mark. 1 means marked, and any other
    // value counts as unmarked and becomes 1.
    const bool marked = mList.BukkenList[size_t(n)].selected == 1;
    mList.BukkenList[size_t(n)].selected = marked ? 0 : 1;
    if (marked) {
        // Unmarking restores white with the palette's text colour.
        name->setBackground(QColor(255, 255, 255));
        name->setForeground(palette().text());
    } else {
        name->setBackground(MarkedColor);
        name->setForeground(QColor(255, 255, 255));  // dark text would vanish on the green
    }
}

void frmBukken::Cmd_Ok_Click()
{
    bool any = false;
    // The scan stops at the first marked entry.
    for (int n = 1; n <= 1000 && !any; ++n) any = mList.BukkenList[size_t(n)].selected == 1;
    if (!any) {
        // With nothing marked, message 29 is shown and the dialog stays open.
        mMessenger.ShowError(29);
        return;
    }
    accept();
}

void frmBukken::Cmd_Can_Click()
{
    // This calls the base class directly, because reject() is overridden to come here and calling
    // it would loop.
    QDialog::reject();
}

void frmBukken::reject()
{
    // The window's close control and Esc end up here: both count as cancel.
    Cmd_Can_Click();
}
