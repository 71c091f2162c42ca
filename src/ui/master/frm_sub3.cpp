#include "frm_sub3.h"
#include "frm_sub3_design.h"
#include "shell/half_width_box.h"
#include "shell/menu_builder.h"

#include "class_grid.h"
#include "composition_box.h"
#include "frm_roumu.h"
#include "frm_price_export.h"
#include "frm_price_import.h"
#include "frm_price_history.h"
#include "frm_bulk_price.h"
#include "shift_jis_validator.h"

#include "estimate/estimate_session.h"
#include "master/class_checks.h"
#include "master/classification_store.h"
#include "master/labour_rates.h"
#include "store/store_error.h"
#include "master/price_list.h"
#include "shell/messages.h"
#include "shell/numeric_text.h"
#include "shell/operation_error.h"
#include "shell/text_rules.h"
#include "store/database.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Sub3Design;

namespace {
const QString NOTE1 = QStringLiteral("１．大分類・中分類の枠内をＣｔｒｌボタンと押しながらマウスクリックすると、　　項目の追加・削除・修正が行なえます。");
const QString NOTE2 = QStringLiteral("２．小分類はマウスクリックだけで、項目の追加・削除・修正が行なえます。");
const QString NOTE3 = QStringLiteral("３．項目の追加を行なうには、未登録（空白）の枠内をＣｔｒｌボタンと押し　　　　ながらマウスクリックします。");
const QString NOTE4 = QStringLiteral("４．大分類・中分類・小分類の順に登録を行なって下さい。　　　　　　　　　　　　上位の分類が登録されていないと、エラーになります。");

bool ctrlAlone(Qt::KeyboardModifiers m)
{
    return (m & Qt::ControlModifier) && !(m & Qt::ShiftModifier) && !(m & Qt::AltModifier);
}
}

frmSub3::frmSub3(EstimateSession &session, QWidget *parent)
    : QWidget(parent), mSession(session), mStore(session.store()), mMessenger(session.messenger()),
      mMaster(session.store(), session.messenger()), mBeep(&QApplication::beep)
{
    setObjectName(QStringLiteral("frmSub3"));
    setWindowTitle(QStringLiteral("材料の編集"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildMenus();
    layout->setMenuBar(mMenuBar);

    auto *content = new QWidget(this);
    content->setFixedSize(px(11775) + 4, px(8235 - Lift) + 4);
    layout->addWidget(content);

    mGrids[Large] = new ClassGrid(QStringLiteral("Grid1"), px(3160), content);
    mGrids[Middle] = new ClassGrid(QStringLiteral("Grid2"), px(3350), content);
    mGrids[Small] = new ClassGrid(QStringLiteral("Grid3"), px(4300), content);
    mGrids[Large]->setGeometry(twRect(0, 360, 3495, GridHeight));
    mGrids[Middle]->setGeometry(twRect(3480, 360, 3675, GridHeight));
    mGrids[Small]->setGeometry(twRect(7140, 360, 4635, GridHeight));
    const QStringList headings{QStringLiteral("大分類名称"), QStringLiteral("中分類名称"), QStringLiteral("小分類名称")};
    const int headingLeft[] = {60, 3540, 7140};
    for (int i = 0; i < 3; ++i) {
        mGrids[i]->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 11));
        caption(content, headings[i], QRect(px(headingLeft[i]), px(120) - 4, px(3000), px(240) + 4), mGrids[i]);
    }
    connect(mGrids[Large], &ClassGrid::rowPressed, this, &frmSub3::grid1Pressed);
    connect(mGrids[Middle], &ClassGrid::rowPressed, this, &frmSub3::grid2Pressed);
    // A click in the small list acts on release; the press may bring the window to the front.
    connect(mGrids[Small], &ClassGrid::rowPressed, this, &frmSub3::activateOnPress);
    connect(mGrids[Small], &ClassGrid::rowClicked, this, &frmSub3::grid3Clicked);

    const QString notes[] = {NOTE1, NOTE2, NOTE3, NOTE4};
    for (int i = 0; i < 4; ++i) {
        mNotes[i] = note(content, notes[i], twRect(1020, 5820 - Lift + 600 * i, 8325, 600));
        mNotes[i]->setObjectName(QStringLiteral("NOTE%1").arg(i + 1));
    }
    buildFrames(content);
    hideFrames();
}

void frmSub3::buildMenus()
{
    mMenuBar = new QMenuBar(this);
    QMenu *view = mMenuBar->addMenu(QStringLiteral("表示"));
    view->setObjectName(QStringLiteral("SUB3_1"));
    // The whole master out to a spreadsheet program and back, beside closing the editor.
    AddItem(view, "SUB_3", QStringLiteral("単価表の書出し..."), this, &frmSub3::SUB_3);
    AddItem(view, "SUB_4", QStringLiteral("単価表の読込み..."), this, &frmSub3::SUB_4);
    AddItem(view, "SUB_5", QStringLiteral("労務単価・材料費等の設定..."), this, &frmSub3::SUB_5);
    AddItem(view, "SUB_6", QStringLiteral("単価の一括変更..."), this, &frmSub3::SUB_6);
    AddItem(view, "SUB_7", QStringLiteral("単価の履歴..."), this, &frmSub3::Cmd_Sho_History);
    AddSeparator(view, "SUB_L1");
    AddItem(view, "SUB_2", QStringLiteral("編集終了"), this, &QWidget::close);
    // Every change of the master taken back, or done again.
    QMenu *edit = mMenuBar->addMenu(QStringLiteral("編集"));
    edit->setObjectName(QStringLiteral("SUB3_2"));
    mUndo = AddItem(edit, "SUB_8", QStringLiteral("元に戻す"), this, &frmSub3::SUB_8);
    mUndo->setShortcut(QKeySequence::Undo);
    mRedo = AddItem(edit, "SUB_9", QStringLiteral("やり直し"), this, &frmSub3::SUB_9);
    mRedo->setShortcut(QKeySequence::Redo);
    connect(&mMaster, &Document::undoStateChanged, this, &frmSub3::showUndoState);
    connect(&mMaster, &MasterDocument::classesChanged, this, &frmSub3::classesChanged);
    // The open estimate's statement follows the tables, undone or not.
    connect(&mMaster, &MasterDocument::costTablesChanged, &mSession, &EstimateSession::costTablesEdited);
    showUndoState();
}

frmSub3::~frmSub3() { disconnect(mActivation); }

bool frmSub3::event(QEvent *e)
{
    // Activation means coming to the front from another window of the program. Coming back from
    // a message box (or from another program) is none: a refused entry keeps its frame open.
    // As a top-level window it is told of activation directly; inside the main window's MDI area
    // the area tells which child window became active.
    if (e->type() == QEvent::WindowDeactivate && isWindow()) {
        mLostToModal = QApplication::activeModalWidget() != nullptr || !QApplication::activeWindow();
    } else if (e->type() == QEvent::WindowActivate && isWindow()) {
        if (!mLostToModal && !mPressActivated) Form_Activate();
        mLostToModal = false;
        mPressActivated = false;
    } else if (e->type() == QEvent::ParentChange) {
        auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
        if (sub && sub->mdiArea() && !mActivation)
            mActivation = connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this, &frmSub3::subWindowActivated);
    }
    return QWidget::event(e);
}

void frmSub3::subWindowActivated(QMdiSubWindow *window)
{
    // No window at all only means the program lost the focus for a while.
    if (!window) return;
    if (window != parentWidget()) {
        mActiveChild = false;
        return;
    }
    if (!mActiveChild) {
        mActiveChild = true;
        // The area activates a child window when the focus enters it, which a press does before
        // the pressed control is told. A press on a control of the open frame (its 登録, one of
        // its boxes) is the user carrying on with that entry: starting the lists from the top
        // would hide the frame under the press, and the press would act on an entry no longer
        // shown, or on nothing. The window comes to the front as it is.
        if (focusInOpenFrame()) return;
        Form_Activate();
    }
}

bool frmSub3::focusInOpenFrame() const
{
    QWidget *focus = QApplication::focusWidget();
    for (QGroupBox *frame : {mFrameDai, mFrameChu, mFrameSho})
        if (focus && frame->isVisible() && frame->isAncestorOf(focus)) return true;
    return false;
}

// A press that brings the window to the front is told before the activation it causes; the
// activation is done here first, so that the press then acts on the lists as they will stay.
void frmSub3::activateOnPress()
{
    if (qobject_cast<QMdiSubWindow *>(parentWidget())) {
        if (!mActiveChild) {
            mActiveChild = true;
            Form_Activate();
        }
    } else if (isWindow() && !isActiveWindow() && !mPressActivated) {
        if (!mLostToModal) Form_Activate();
        mLostToModal = false;
        mPressActivated = true;
    }
}

void frmSub3::hideFrames()
{
    // A control that keeps the focus while its frame goes would hand it on along the focus chain,
    // out of this window into another child window, which would come to the front. The window
    // keeps it instead.
    if (focusInOpenFrame()) setFocus(Qt::OtherFocusReason);
    mFrameDai->hide();
    mFrameChu->hide();
    mFrameSho->hide();
    for (QLabel *n : mNotes) n->show();
}

void frmSub3::showFrame(QGroupBox *frame)
{
    frame->show();
    for (QLabel *n : mNotes) n->hide();
}

void frmSub3::fillList(Level level)
{
    QList<QPair<qint16, QString>> entries;
    QHash<qint16, qint64> &versions = mVersions[level];
    versions.clear();
    Attempt(mMessenger, [&] {
        if (level == Large) {
            for (const MajorClass &c : ReadMajorClasses(mStore)) {
                entries.append({c.DCODE, c.名称});
                versions.insert(c.DCODE, c.版);
            }
        } else if (level == Middle) {
            for (const MiddleClass &c : ReadMiddleClasses(mStore, mCodes[Large])) {
                entries.append({c.CCODE, c.名称});
                versions.insert(c.CCODE, c.版);
            }
        } else {
            for (const MinorClass &c : ReadMinorClasses(mStore, mCodes[Large], mCodes[Middle])) {
                entries.append({c.SCODE, c.名称});
                versions.insert(c.SCODE, c.版);
            }
        }
    });
    mGrids[level]->fill(entries);
}

// Highlights a row and makes its entry the level's selection.
void frmSub3::selectRow(Level level, int row)
{
    ClassGrid *grid = mGrids[level];
    grid->selectRow(row);
    const qint16 code = grid->codeAt(grid->selectedRow());
    mCodes[level] = code;
}

void frmSub3::firstRow(Level level)
{
    selectRow(level, 0);
    mGrids[level]->scrollToTop();
}

void frmSub3::keepRow(Level level) { selectRow(level, mGrids[level]->selectedRow()); }

void frmSub3::Form_Activate()
{
    hideFrames();
    fillList(Large);
    firstRow(Large);
    fillList(Middle);
    firstRow(Middle);
    fillList(Small);
    firstRow(Small);
}

void frmSub3::grid1Pressed(int row, Qt::KeyboardModifiers modifiers)
{
    activateOnPress();
    hideFrames();
    selectRow(Large, row);
    fillList(Middle);
    firstRow(Middle);
    fillList(Small);
    firstRow(Small);
    if (ctrlAlone(modifiers)) {
        mFrame = {mCodes[Large], 0, 0, row, mVersions[Large].value(mCodes[Large])};
        mInDai->setText(mGrids[Large]->item(row, 0)->text());
        showFrame(mFrameDai);
        mInDai->setFocus();
    }
}

void frmSub3::grid2Pressed(int row, Qt::KeyboardModifiers modifiers)
{
    activateOnPress();
    hideFrames();
    if (mCodes[Large] == 0) {
        mBeep();
        return;
    }
    selectRow(Middle, row);
    fillList(Small);
    firstRow(Small);
    if (ctrlAlone(modifiers)) {
        mFrame = {mCodes[Large], mCodes[Middle], 0, row, mVersions[Middle].value(mCodes[Middle])};
        mInChu->setText(mGrids[Middle]->item(row, 0)->text());
        showFrame(mFrameChu);
        mInChu->setFocus();
    }
}

void frmSub3::grid3Clicked(int row)
{
    hideFrames();
    if (mCodes[Middle] == 0) {
        mBeep();
        return;
    }
    selectRow(Small, row);
    openSmallEntry(row);
}

// Opens the small-class frame on the entry in a row of the small list: its values, or empty
// boxes for a blank row.
void frmSub3::openSmallEntry(int row)
{
    mFrame = {mCodes[Large], mCodes[Middle], mGrids[Small]->codeAt(row), row};
    showFrame(mFrameSho);
    std::optional<MinorClass> entry;
    if (mFrame.scode != 0)
        Attempt(mMessenger, [&] { entry = ReadMinorClass(mStore, mFrame.dcode, mFrame.ccode, mFrame.scode); });
    mInCost->setText(entry && entry->原価単価 ? CurrencyText(*entry->原価単価) : QString());
    std::vector<LabourRate> rates;
    Attempt(mMessenger, [&] { rates = ReadLabourRates(mStore); });
    mComposition->setRates(rates);
    if (!entry) {
        for (QLineEdit *e : mInSho) e->clear();
        mComposition->clear();
    } else {
        mFrame.version = entry->版;
        mInSho[0]->setText(entry->名称);
        mInSho[1]->setText(entry->種別);
        mInSho[2]->setText(entry->形状寸法);
        mInSho[3]->setText(entry->数量書式);
        mInSho[4]->setText(CurrencyText(entry->単価));
        mComposition->setEntry(*entry);
    }
    mInSho[0]->setFocus();
}

bool frmSub3::registered(Level level, const std::function<void()> &write)
{
    std::optional<QString> elsewhere;
    if (!Attempt(mMessenger, [&] {
            try {
                write();
            } catch (const RowChangedElsewhere &e) {
                elsewhere = e.detail();
            }
        }))
        return false;
    if (!elsewhere) return true;
    if (mMessenger.questionBox(*elsewhere + QStringLiteral("\n\n分類を読み直しますか？\n（この画面で入力した内容は失われます）"))
        == Messenger::Yes)
        reread(level);
    return false;
}

// The lists from the level of the entry down, read again; the entry's frame shows it as it is
// stored now, or closes when it is gone.
void frmSub3::reread(Level level)
{
    const FrameEntry was = mFrame;
    hideFrames();
    for (int l = level; l <= Small; ++l) {
        fillList(Level(l));
        l == level ? keepRow(Level(l)) : firstRow(Level(l));
    }
    const qint16 code = level == Large ? was.dcode : level == Middle ? was.ccode : was.scode;
    if (!mVersions[level].contains(code)) return;
    if (level == Small) return openSmallEntry(was.row);
    mFrame = was;
    mFrame.version = mVersions[level].value(code);
    QLineEdit *box = level == Large ? mInDai : mInChu;
    box->setText(mGrids[level]->item(was.row, 0)->text());
    showFrame(level == Large ? mFrameDai : mFrameChu);
    box->setFocus();
}
