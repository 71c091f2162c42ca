/*
 * Fills one row of the estimate's breakdown table, given by its row number, in one of three panels
 * that share a single fixed-size slot. The list panel walks 大分類 → 中分類 → 小分類 by code; choosing a
 * 小分類 prices the item and opens the detail panel for quantity, price and notes. 全項目編集 instead
 * opens the manual panel, which holds the row's current fields for free editing, and 行削除 empties
 * the row. Each path writes through EstimateSession::setBreakdownRow and then closes the dialog. A
 * row outside 1–39 makes each of these actions reject the dialog.
 */
#include "frm_bunrui.h"
#include "shell/design_units.h"
#include "shell/half_width_box.h"
#include "estimate/breakdown_rules.h"
#include "estimate/estimate_session.h"
#include "master/classification_store.h"
#include "shell/estimate_state.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "shell/text_rules.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A box's limit binds what is typed; a longer stored value is shown whole rather than cut.
void setLimitedText(QLineEdit *box, const QString &text, int limit)
{
    // For example, a 30-character stored name in a box limited to 24 gets a limit of 30, so it
    // shows whole; a shorter text keeps the limit of 24.
    box->setMaxLength(qMax(limit, int(text.size())));
    box->setText(text);
}

QLineEdit *numberBox(QWidget *parent, const char *name, int limit)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(limit);
    box->setAlignment(Qt::AlignRight);
    // Numbers are typed half-width: the input method is off, full-width digits read as half-width.
    box->setInputMethodHints(Qt::ImhPreferNumbers);
    MakeHalfWidthBox(box);
    return box;
}

QLineEdit *textBox(QWidget *parent, const char *name, int limit)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(limit);
    return box;
}

// A caption in front of a box; it names the box for screen readers too.
QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // With auto-default off, a button that gets focus does not take Enter; only the OK button made
    // default by showPanel does.
    b->setAutoDefault(false);
    return b;
}
}

frmBunrui::frmBunrui(EstimateSession &session, int row, QWidget *parent)
    : QDialog(parent), mSession(session), mStore(session.store()), mState(session.state()),
      mMessenger(session.messenger()), mRow(row)
{
    setObjectName(QStringLiteral("frmBunrui"));
    setWindowTitle(QStringLiteral("項目選択"));

    mListPanel = buildListPanel();
    mDetailPanel = buildDetailPanel();
    mManualPanel = buildManualPanel();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // All three panels get the same fixed size. Hidden widgets take no space in the layout, and
    // SetFixedSize makes the dialog the size of the one panel shown.
    for (QWidget *panel : {static_cast<QWidget *>(mListPanel), static_cast<QWidget *>(mDetailPanel),
                           static_cast<QWidget *>(mManualPanel)}) {
        panel->setFixedSize(px(5325), px(4470));
        layout->addWidget(panel);
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Showing: the large classes, nothing chosen yet.
    setWindowTitle(QStringLiteral("大分類 項目選択"));
    showPanel(mListPanel);
    // If reading fails, the list is still cleared and left empty.
    readLevel([this] {
        std::vector<Entry> list;
        for (const MajorClass &m : ReadMajorClasses(mStore)) list.push_back({m.DCODE, m.名称});
        return list;
    });
}

// Each panel gets its own cancel button, since only one panel is visible at a time.
QPushButton *frmBunrui::cancelButton(QWidget *panel)
{
    QPushButton *b = button(panel, "Com_Can", QStringLiteral("ｷｬﾝｾﾙ"));
    connect(b, &QPushButton::clicked, this, &frmBunrui::Com_Can);
    return b;
}

QFrame *frmBunrui::buildListPanel()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("frm大分類"));
    mList = new QTreeWidget(panel);
    mList->setObjectName(QStringLiteral("ListView1"));
    mList->setAccessibleName(QStringLiteral("名称"));
    mList->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    mList->setColumnCount(1);
    mList->setHeaderLabels({QStringLiteral("名称")});
    mList->header()->resizeSection(0, px(4500));
    mList->header()->setStretchLastSection(false);
    mList->setRootIsDecorated(false);
    mList->setUniformRowHeights(true);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mList->installEventFilter(this);
    connect(mList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { ChooseEntry(mList->indexOfTopLevelItem(item) + 1); });

    QPushButton *edit = button(panel, "Com_IN", QStringLiteral("全項目編集"));
    QPushButton *del = button(panel, "Com_Dai_Del", QStringLiteral("行削除"));
    connect(edit, &QPushButton::clicked, this, &frmBunrui::Com_IN);
    connect(del, &QPushButton::clicked, this, &frmBunrui::Com_Dai_Del);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancelButton(panel));
    buttons->addStretch();
    buttons->addWidget(edit);
    buttons->addStretch();
    buttons->addWidget(del);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mList, 1);
    layout->addLayout(buttons);
    return panel;
}

QGroupBox *frmBunrui::buildDetailPanel()
{
    auto *panel = new QGroupBox(QStringLiteral("詳細データ入力"), this);
    panel->setObjectName(QStringLiteral("frm細分類"));
    mItemName = new QLabel(panel);
    mItemName->setObjectName(QStringLiteral("LblShosai"));
    mItemName->setWordWrap(true);
    mItemShape = new QLabel(panel);
    mItemShape->setObjectName(QStringLiteral("LblRyakushou"));
    mItemShape->setWordWrap(true);
    mSuu[0] = numberBox(panel, "Suu_0", 8);
    mSuu[1] = numberBox(panel, "Suu_1", 8);
    mSuu[2] = textBox(panel, "Suu_2", 14);
    mUnit = new QLabel(panel);
    mUnit->setObjectName(QStringLiteral("LblTani"));
    auto *note = new QLabel(QStringLiteral("ここで単価の修正を行うと、登録済みの単価が変更されます。"), panel);
    note->setWordWrap(true);
    // One point smaller and with narrow side margins, the note fits the panel on one line
    // instead of leaving its last characters on a second.
    QFont noteFont = note->font();
    noteFont.setPointSizeF(noteFont.pointSizeF() - 1);
    note->setFont(noteFont);

    auto *nameCaption = new QLabel(QStringLiteral("名　　称"), panel);
    auto *shapeCaption = new QLabel(QStringLiteral("形状・寸法"), panel);
    mItemName->setAccessibleName(nameCaption->text());
    mItemShape->setAccessibleName(shapeCaption->text());

    // Only the quantity and price boxes get a fixed narrow width; the notes box spans three
    // columns.
    for (QLineEdit *box : {mSuu[0], mSuu[1]}) box->setFixedWidth(110);
    auto *grid = new QGridLayout;
    grid->addWidget(nameCaption, 0, 0);
    grid->addWidget(mItemName, 0, 1, 1, 3);
    grid->addWidget(shapeCaption, 1, 0);
    grid->addWidget(mItemShape, 1, 1, 1, 3);
    grid->addWidget(caption(QStringLiteral("数量"), mSuu[0], panel), 2, 0);
    grid->addWidget(mSuu[0], 2, 1);
    grid->addWidget(mUnit, 2, 2);
    grid->addWidget(caption(QStringLiteral("単価"), mSuu[1], panel), 3, 0);
    grid->addWidget(mSuu[1], 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("円"), panel), 3, 2);
    grid->addWidget(caption(QStringLiteral("備考"), mSuu[2], panel), 4, 0);
    grid->addWidget(mSuu[2], 4, 1, 1, 3);
    grid->setColumnStretch(3, 1);

    mDetailOk = button(panel, "Com_Sai_Ok", QStringLiteral("ok"));
    connect(mDetailOk, &QPushButton::clicked, this, &frmBunrui::Com_Sai_Ok);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancelButton(panel));
    buttons->addStretch();
    buttons->addWidget(mDetailOk);

    auto *layout = new QVBoxLayout(panel);
    QMargins margins = layout->contentsMargins();
    // The side margins are capped at 6 but never widened beyond the style's own.
    margins.setLeft(std::min(margins.left(), 6));
    margins.setRight(std::min(margins.right(), 6));
    layout->setContentsMargins(margins);
    layout->addLayout(grid);
    layout->addWidget(note);
    layout->addStretch();
    layout->addLayout(buttons);
    return panel;
}

QFrame *frmBunrui::buildManualPanel()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("frm手入力"));
    mInTe[0] = textBox(panel, "IN_te_0", 24);
    mInTe[1] = textBox(panel, "IN_te_1", 15);
    mInTe[2] = numberBox(panel, "IN_te_2", 8);
    mInTe[3] = numberBox(panel, "IN_te_3", 4);
    // The unit is typed with the input method off but keeps what is typed ("ｍ" stays full-width).
    mInTe[3]->setValidator(nullptr);
    mInTe[4] = numberBox(panel, "IN_te_4", 7);
    mInTe[5] = textBox(panel, "IN_te_5", 16);
    for (int i : {2, 4}) mInTe[i]->setFixedWidth(110);
    mInTe[3]->setFixedWidth(70);

    const QString captions[6] = {QStringLiteral("名　　称"), QStringLiteral("形状・寸法"), QStringLiteral("数量"),
                                 QStringLiteral("数量単位"), QStringLiteral("単価"), QStringLiteral("備考")};
    auto *grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(caption(captions[i], mInTe[i], panel), i, 0);
        // Quantity, unit and price take a single column; name, shape and notes span three.
        const bool narrow = i == 2 || i == 3 || i == 4;
        grid->addWidget(mInTe[i], i, 1, 1, narrow ? 1 : 3);
    }
    grid->addWidget(new QLabel(QStringLiteral("円"), panel), 4, 2);
    grid->setColumnStretch(3, 1);

    mManualOk = button(panel, "Com_Te_Ok", QStringLiteral("ok"));
    connect(mManualOk, &QPushButton::clicked, this, &frmBunrui::Com_Te_Ok);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancelButton(panel));
    buttons->addStretch();
    buttons->addWidget(mManualOk);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    return panel;
}

void frmBunrui::showPanel(QWidget *panel)
{
    for (QWidget *p : {static_cast<QWidget *>(mListPanel), static_cast<QWidget *>(mDetailPanel),
                       static_cast<QWidget *>(mManualPanel)})
        p->setVisible(p == panel);
    // Enter confirms the panel that is shown; on the list it walks down instead.
    mDetailOk->setDefault(panel == mDetailPanel);
    mManualOk->setDefault(panel == mManualPanel);
}

void frmBunrui::fillList(const std::vector<Entry> &entries)
{
    // The table of codes grows with the level, so every entry shown can be chosen.
    mList->clear();
    // Slot 0 holds a filler so that list position n maps to mRowCodes[n]. For example, entries
    // with codes 5 and 9 give {0, 5, 9}, and position 2 picks 9.
    mRowCodes.assign(1, 0);
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(entries.size()));
    for (const Entry &e : entries) {
        items << new QTreeWidgetItem(QStringList{e.name});
        mRowCodes.push_back(e.code);
    }
    mList->addTopLevelItems(items);
    // The first row is made current so that Enter works at once; an empty list has no current
    // item, and Enter then does nothing.
    if (!items.isEmpty()) mList->setCurrentItem(items.first());
}

bool frmBunrui::readLevel(const std::function<std::vector<Entry>()> &read)
{
    std::vector<Entry> entries;
    // The returned flag is whatever Attempt reports; the list is refilled either way.
    const bool ok = Attempt(mMessenger, [&] { entries = read(); });
    fillList(entries);
    return ok;
}

void frmBunrui::ChooseEntry(int position)
{
    // Rejects the filler slot 0 and any position past the list's end.
    if (position < 1 || position >= int(mRowCodes.size())) return;
    const qint16 code = mRowCodes[size_t(position)];
    switch (mLevel) {
    case Level::Major:
        // The chosen code is kept because the next two levels read by the whole path of codes.
        mDCODE = code;
        mLevel = Level::Middle;
        setWindowTitle(QStringLiteral("中分類 項目選択"));
        readLevel([this] {
            std::vector<Entry> list;
            for (const MiddleClass &m : ReadMiddleClasses(mStore, mDCODE)) list.push_back({m.CCODE, m.名称});
            return list;
        });
        break;
    case Level::Middle:
        mCCODE = code;
        mLevel = Level::Minor;
        setWindowTitle(QStringLiteral("小分類 項目選択"));
        readLevel([this] {
            std::vector<Entry> list;
            for (const MinorClass &m : ReadMinorClasses(mStore, mDCODE, mCCODE))
                list.push_back({m.SCODE, m.名称});
            return list;
        });
        break;
    case Level::Minor:
        setWindowTitle(QStringLiteral("数量・金額・備考　入力"));
        mSCODE = code;
        項目設定();
        // If 項目設定 stopped early, the level stays Minor and the list stays shown, so the title goes
        // back to the list's.
        if (mLevel != Level::Done) setWindowTitle(QStringLiteral("小分類 項目選択"));  // still choosing
        break;
    case Level::Done:
        break;
    }
}

bool frmBunrui::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only Enter with a current row is taken here; every other key goes on to the list as
        // usual.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mList->currentItem()) {
            ChooseEntry(mList->indexOfTopLevelItem(mList->currentItem()) + 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmBunrui::項目設定()
{
    std::optional<MinorClass> item;
    // A failed read leaves the level and the panel as they were.
    if (!Attempt(mMessenger, [&] { item = ReadMinorClass(mStore, mDCODE, mCCODE, mSCODE); })) return;
    if (!item) {
        mMessenger.ShowError(4);  // the item is gone from the master
        return;
    }
    // The picked item becomes a row for mRow and the estimate's work kind, priced by the session
    // as of the estimate date. mLine keeps that priced row as the reference for later checks.
    mLine = mSession.priceLabourAtEstimateDate(PickedItemRow(*item, mRow, mState.WorkKindNo));
    const InputLine &l = mLine;
    mItemName->setText(l.名称);
    mItemShape->setText(l.形状寸法);
    mUnit->setText(l.数量書式);
    // Quantity and notes start empty; only the price is filled in, with the box's limit of 8.
    mSuu[0]->clear();
    setLimitedText(mSuu[1], CurrencyText(l.単価), 8);
    mSuu[2]->clear();
    mLevel = Level::Done;
    showPanel(mDetailPanel);
    mSuu[0]->setFocus();
}

void frmBunrui::Com_Sai_Ok()
{
    if (!rowInRange()) return reject();
    InputLine row;
    // A nonzero result is an error number for ShowError, and the dialog stays open; zero means
    // `row` has been filled from what was typed.
    if (const int error = DetailEntryError(mLine, mSuu[0]->text(), mSuu[1]->text(), mSuu[2]->text(),
                                           mState.BreakdownTable, mRow, row)) {
        mMessenger.ShowError(error);
        return;
    }
    // A corrected price is written to the master together with the row.
    std::optional<ItemCode> corrected;
    // The item's code is passed only when the typed price differs from the priced row, so an
    // unchanged price leaves the master alone.
    if (row.単価 != mLine.単価) corrected = ItemCode{mDCODE, mCCODE, mSCODE};
    // When the session refuses the row, the dialog stays open.
    if (!mSession.setBreakdownRow(mRow, row, corrected)) return;
    accept();
}

void frmBunrui::Com_IN()
{
    // Reachable from the list at any level, so it does not depend on any class being chosen.
    if (!rowInRange()) return reject();
    setWindowTitle(QStringLiteral("全項目編集"));
    showPanel(mManualPanel);
    // mLine takes the row as it stands in the table, with its row number set to mRow, and the
    // boxes are filled from it. Each box's limit is widened to fit a longer stored value.
    mLine = mState.BreakdownTable[size_t(mRow)];
    mLine.行番号 = qint16(mRow);
    const InputLine &l = mLine;
    setLimitedText(mInTe[0], l.名称, 24);
    setLimitedText(mInTe[1], l.形状寸法, 15);
    setLimitedText(mInTe[2], CurrencyText(l.数量), 8);
    setLimitedText(mInTe[3], l.数量書式, 4);
    setLimitedText(mInTe[4], CurrencyText(l.単価), 7);
    setLimitedText(mInTe[5], l.備考, 16);
    mInTe[0]->setFocus();
}

void frmBunrui::Com_Te_Ok()
{
    if (!rowInRange()) return reject();
    const ManualEntry typed{mInTe[0]->text(), mInTe[1]->text(), mInTe[2]->text(),
                            mInTe[3]->text(), mInTe[4]->text(), mInTe[5]->text()};
    InputLine row;
    // mLine gives ManualEntryError the row as it was before editing.
    if (const int error = ManualEntryError(mLine, typed, mState.BreakdownTable, mRow, row)) {
        mMessenger.ShowError(error);
        return;
    }
    // No item code is passed, so a price typed here does not correct the master.
    if (!mSession.setBreakdownRow(mRow, row)) return;
    accept();
}

void frmBunrui::Com_Dai_Del()
{
    if (!rowInRange()) return reject();
    // The row is replaced by an empty InputLine, and the dialog is accepted whatever
    // setBreakdownRow returns.
    mSession.setBreakdownRow(mRow, InputLine());
    accept();
}

void frmBunrui::Com_Can() { reject(); }

// Both ends are inclusive: rows 1 through 39 pass, and 0 and 40 fail.
bool frmBunrui::rowInRange() const { return mRow >= 1 && mRow <= 39; }
