#include "frm_sub3.h"
#include "shell/design_units.h"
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

namespace {
QRect twRect(int left, int top, int width, int height) { return {px(left), px(top), px(width), px(height)}; }

// The lists are a little shorter than designed, and everything below them moves up by as much,
// so that the window with its menu and frame fits the main window's work area whole.
constexpr int GridHeight = 5200 - 420;
constexpr int Lift = 420;

// The instruction texts break their lines with runs of ideographic spaces; continuation lines
// hang under the text after the item number.
QString brokenAtSpaceRuns(const QString &text)
{
    static const QRegularExpression runs(QStringLiteral("\u3000{2,}"));
    QString t = text;
    t.replace(runs, QStringLiteral("\n\u3000\u3000"));
    return t;
}

QLabel *note(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(brokenAtSpaceRuns(text), parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAccessibleName(text);
    return label;
}

QLabel *caption(QWidget *parent, const QString &text, const QRect &geometry, QWidget *buddy = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    if (buddy) {
        label->setBuddy(buddy);
        buddy->setAccessibleName(text);
    }
    return label;
}

QLineEdit *box(QWidget *parent, const QString &name, const QRect &geometry, int maxBytes)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    edit->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 12));
    edit->setValidator(new ShiftJisValidator(maxBytes, edit));
    return edit;
}

const QString NOTE1 = QStringLiteral("１．大分類・中分類の枠内をＣｔｒｌボタンと押しながらマウスクリックすると、　　項目の追加・削除・修正が行なえます。");
const QString NOTE2 = QStringLiteral("２．小分類はマウスクリックだけで、項目の追加・削除・修正が行なえます。");
const QString NOTE3 = QStringLiteral("３．項目の追加を行なうには、未登録（空白）の枠内をＣｔｒｌボタンと押し　　　　ながらマウスクリックします。");
const QString NOTE4 = QStringLiteral("４．大分類・中分類・小分類の順に登録を行なって下さい。　　　　　　　　　　　　上位の分類が登録されていないと、エラーになります。");
const QString FDAI1 = QStringLiteral("１．表示時にはみ出してしまいますので　　大分類名称は枠内に収まるように　　　入力して下さい。");
const QString FDAI2 = QStringLiteral("２．登録済みの大分類を削除しますと、　　関連する中分類・小分類も削除され　　ます。");
const QString FCHU1 = QStringLiteral("１．表示時にはみ出してしまいますので　　中分類名称は枠内に収まるように　　　入力して下さい。");
const QString FCHU2 = QStringLiteral("２．登録済みの中分類を削除しますと、　　関連する小分類も削除されます。");
const QString FSHO1 = QStringLiteral("１．印刷時にはみ出してしまいますので　　名称・名・形状寸法は枠内に収まる　　ように入力して下さい。");
const QString FSHO2 = QStringLiteral("２．数量単位は漢字２桁・半角４桁以内　　例）ヶ所・mm・個　");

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
    // 登録 and 削除 of an item taken back, or done again.
    QMenu *edit = mMenuBar->addMenu(QStringLiteral("編集"));
    edit->setObjectName(QStringLiteral("SUB3_2"));
    mUndo = AddItem(edit, "SUB_8", QStringLiteral("元に戻す"), this, &frmSub3::SUB_8);
    mUndo->setShortcut(QKeySequence::Undo);
    mRedo = AddItem(edit, "SUB_9", QStringLiteral("やり直し"), this, &frmSub3::SUB_9);
    mRedo->setShortcut(QKeySequence::Redo);
    connect(&mMaster, &Document::undoStateChanged, this, &frmSub3::showUndoState);
    connect(&mMaster, &MasterDocument::minorClassChanged, this, &frmSub3::minorClassChanged);
    showUndoState();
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

QPushButton *frmSub3::frameButton(QGroupBox *frame, const QString &name, const QString &text, int left)
{
    auto *button = new QPushButton(text, frame);
    button->setObjectName(name);
    button->setGeometry(twRect(left, 2040, 1335, 435));
    return button;
}

void frmSub3::buildFrames(QWidget *content)
{
    auto frame = [&](const QString &name, const QString &title) {
        auto *f = new QGroupBox(title, content);
        f->setObjectName(name);
        f->setGeometry(twRect(60, 5640 - Lift, 11715, 2595));
        return f;
    };
    auto notes = [&](QGroupBox *f, const QString &first, const QString &second) {
        note(f, first, twRect(7140, 300, 4500, 780));
        note(f, second, twRect(7140, 1110, 4500, 780));
    };
    auto cancel = [&](QGroupBox *f) {
        connect(frameButton(f, QStringLiteral("Cmd_Can"), QStringLiteral("ｷｬﾝｾﾙ"), 10260), &QPushButton::clicked,
                this, &frmSub3::hideFrames);
    };

    mFrameDai = frame(QStringLiteral("Frame_Dai"), QStringLiteral("大分類の編集"));
    mInDai = box(mFrameDai, QStringLiteral("IN_Dai"), twRect(2100, 720, 3375, 345), 24);
    caption(mFrameDai, QStringLiteral("大分類名称"), twRect(600, 750, 1440, 300), mInDai);
    notes(mFrameDai, FDAI1, FDAI2);
    connect(frameButton(mFrameDai, QStringLiteral("Cmd_Dai_Toroku"), QStringLiteral("登録"), 7140),
            &QPushButton::clicked, this, &frmSub3::Cmd_Dai_Toroku);
    connect(frameButton(mFrameDai, QStringLiteral("Cmd_Dai_Del"), QStringLiteral("削除"), 8700),
            &QPushButton::clicked, this, &frmSub3::Cmd_Dai_Del);
    cancel(mFrameDai);

    mFrameChu = frame(QStringLiteral("Frame_Chu"), QStringLiteral("中分類の編集"));
    mInChu = box(mFrameChu, QStringLiteral("IN_Chu"), twRect(2100, 720, 3255, 345), 24);
    caption(mFrameChu, QStringLiteral("中分類名称"), twRect(600, 750, 1440, 300), mInChu);
    notes(mFrameChu, FCHU1, FCHU2);
    connect(frameButton(mFrameChu, QStringLiteral("Cmd_Chu_Toroku"), QStringLiteral("登録"), 7140),
            &QPushButton::clicked, this, &frmSub3::Cmd_Chu_Toroku);
    connect(frameButton(mFrameChu, QStringLiteral("Cmd_Chu_Del"), QStringLiteral("削除"), 8700),
            &QPushButton::clicked, this, &frmSub3::Cmd_Chu_Del);
    cancel(mFrameChu);

    mFrameSho = frame(QStringLiteral("Frame_Sho"), QStringLiteral("小分類の編集"));
    struct BoxDesign { const char16_t *label; int top, width, bytes; bool required; };
    const BoxDesign boxes[] = {{u"小分類名称", 360, 4395, 24, true},
                          {u"小分類名", 780, 3015, 24, true},
                          {u"形状・寸法", 1200, 1935, 15, false},
                          {u"数量単位", 1620, 1095, 4, true},
                          {u"単価(円)", 2040, 1095, 8, true}};
    for (int i = 0; i < 5; ++i) {
        const BoxDesign &s = boxes[i];
        mInSho[i] = box(mFrameSho, QStringLiteral("IN_Sho_%1").arg(i), twRect(1500, s.top, s.width, 345), s.bytes);
        caption(mFrameSho, QString::fromUtf16(s.label), twRect(120, s.top + 30, 1350, 300), mInSho[i]);
        if (s.required) caption(mFrameSho, QStringLiteral("＊必須"), twRect(1500 + s.width + 75, s.top + 30, 900, 300));
    }
    // The price takes direct half-width input only.
    mInSho[4]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The price takes half-width input: full-width digits that arrive anyway are read as such,
    // so the eight-byte limit is eight characters.
    mInSho[4]->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhLatinOnly);
    MakeHalfWidthBox(mInSho[4]);
    mInSho[4]->setMaxLength(8);
    // The cost beside the price: what the item costs the contractor, never printed; empty when not known.
    mInCost = new QLineEdit(mFrameSho);
    mInCost->setObjectName(QStringLiteral("IN_Sho_Cost"));
    mInCost->setGeometry(twRect(6180, 1200, 930, 345));
    mInCost->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    mInCost->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mInCost->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhLatinOnly);
    MakeHalfWidthBox(mInCost);
    mInCost->setMaxLength(8);
    caption(mFrameSho, QStringLiteral("原価"), twRect(5790, 1230, 390, 300), mInCost);
    mInCost->setAccessibleName(QStringLiteral("原価単価(円)"));
    mInCost->setToolTip(QStringLiteral("原価単価(円)：空欄は原価不明。印刷されません。"));
    notes(mFrameSho, FSHO1, FSHO2);
    mComposition = new CompositionBox(mFrameSho);
    mComposition->move(px(3660), px(1200));
    connect(mInSho[4], &QLineEdit::textChanged, mComposition, &CompositionBox::setPriceText);
    connect(frameButton(mFrameSho, QStringLiteral("Cmd_Sho_Toroku"), QStringLiteral("登録"), 7140),
            &QPushButton::clicked, this, &frmSub3::Cmd_Sho_Toroku);
    connect(frameButton(mFrameSho, QStringLiteral("Cmd_Sho_Del"), QStringLiteral("削除"), 8700),
            &QPushButton::clicked, this, &frmSub3::Cmd_Sho_Del);
    cancel(mFrameSho);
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

void frmSub3::Cmd_Dai_Toroku()
{
    if (const int error = ClassNameError(ClassLevel::Large, mInDai->text())) {
        mMessenger.ShowError(error);
        return;
    }
    if (!registered(Large, [&] { Dai_Toroku(mStore, MajorClass{mFrame.dcode, mInDai->text(), mFrame.version}); })) return;
    hideFrames();
    fillList(Large);
    keepRow(Large);
    fillList(Middle);
    firstRow(Middle);
    fillList(Small);
    firstRow(Small);
}

void frmSub3::Cmd_Dai_Del()
{
    if (const int error = ClassDeleteError(ClassLevel::Large, mFrame.dcode)) {
        mMessenger.ShowError(error);
        return;
    }
    if (mMessenger.AskQuestion(11) != Messenger::Yes) return;
    if (!Attempt(mMessenger, [&] { Dai_Del(mStore, mFrame.dcode); })) return;
    hideFrames();
    fillList(Large);
    firstRow(Large);
    fillList(Middle);
    firstRow(Middle);
    fillList(Small);
    firstRow(Small);
}

void frmSub3::Cmd_Chu_Toroku()
{
    if (const int error = ClassNameError(ClassLevel::Middle, mInChu->text())) {
        mMessenger.ShowError(error);
        return;
    }
    const MiddleClass entry{mFrame.dcode, mFrame.ccode, mInChu->text(), mFrame.version};
    if (!registered(Middle, [&] { Chu_Toroku(mStore, entry); })) return;
    hideFrames();
    fillList(Middle);
    keepRow(Middle);
    fillList(Small);
    firstRow(Small);
}

void frmSub3::Cmd_Chu_Del()
{
    if (const int error = ClassDeleteError(ClassLevel::Middle, mFrame.ccode)) {
        mMessenger.ShowError(error);
        return;
    }
    if (mMessenger.AskQuestion(10) != Messenger::Yes) return;
    if (!Attempt(mMessenger, [&] { Chu_Del(mStore, mFrame.dcode, mFrame.ccode); })) return;
    hideFrames();
    fillList(Middle);
    firstRow(Middle);
    fillList(Small);
    firstRow(Small);
}

void frmSub3::Cmd_Sho_Toroku()
{
    MinorClass entry;
    entry.DCODE = mFrame.dcode;
    entry.CCODE = mFrame.ccode;
    entry.SCODE = mFrame.scode;
    entry.版 = mFrame.version;
    entry.名称 = mInSho[0]->text();
    entry.種別 = mInSho[1]->text();
    entry.形状寸法 = mInSho[2]->text();
    entry.数量書式 = mInSho[3]->text();
    if (const int error = SmallClassEntryError(mInSho[4]->text(), entry)) {
        mMessenger.ShowError(error);
        return;
    }
    if (!ReadCostText(mInCost->text(), entry.原価単価)) {
        mMessenger.errorBox(CostEntryErrorText);
        mInCost->setFocus();
        return;
    }
    if (const QString fault = mComposition->read(entry); !fault.isEmpty()) {
        mMessenger.errorBox(fault);
        return;
    }
    // Allowed, since a price may be cut below cost; asked, since it is usually a slip.
    if (const QString excess = mComposition->excessText();
        !excess.isEmpty() && mMessenger.questionBox(excess + QStringLiteral("\nこのまま登録しますか？")) != Messenger::Yes)
        return;
    if (!registered(Small, [&] { mMaster.registerMinor(entry); })) return;

    // On to the row below, ready for the next entry. A new entry makes the list one longer, so
    // the row below the list's first blank row is always there; a blank row further down,
    // which has the new entry shown at the list's end, moves on to the blank row after it.
    ClassGrid *grid = mGrids[Small];
    fillList(Small);
    int next = mFrame.row + 1;
    if (next >= grid->rowCount()) {
        next = 0;
        while (grid->codeAt(next) != 0) ++next;
    }
    selectRow(Small, next);
    grid->scrollToItem(grid->item(next, 0));  // the next entry is typed in view
    openSmallEntry(next);
}

void frmSub3::Cmd_Sho_Del()
{
    if (const int error = ClassDeleteError(ClassLevel::Small, mFrame.scode)) {
        mMessenger.ShowError(error);
        return;
    }
    if (mMessenger.AskQuestion(9) != Messenger::Yes) return;
    if (!Attempt(mMessenger, [&] { mMaster.deleteMinor(mFrame.dcode, mFrame.ccode, mFrame.scode); })) return;
    hideFrames();
    fillList(Small);
    keepRow(Small);
}

void frmSub3::SUB_8() { mMaster.undo(); }

void frmSub3::SUB_9() { mMaster.redo(); }

void frmSub3::showUndoState()
{
    mUndo->setEnabled(mMaster.canUndo());
    mRedo->setEnabled(mMaster.canRedo());
    mUndo->setText(mMaster.canUndo() ? QStringLiteral("元に戻す: ") + mMaster.undoText() : QStringLiteral("元に戻す"));
    mRedo->setText(mMaster.canRedo() ? QStringLiteral("やり直し: ") + mMaster.redoText() : QStringLiteral("やり直し"));
}

void frmSub3::minorClassChanged(qint16 dcode, qint16 ccode)
{
    if (dcode != mCodes[Large] || ccode != mCodes[Middle]) return;
    hideFrames();
    fillList(Small);
    keepRow(Small);
}

void frmSub3::SUB_3()
{
    frmPriceExport options(this);
    if (options.exec() != QDialog::Accepted) return;
    QString file = mMessenger.saveFileName(QStringLiteral("単価表の書出し"), QDir::home().filePath(QStringLiteral("単価表.csv")),
                                           QStringLiteral("CSV (*.csv)"));
    if (file.isEmpty()) return;
    if (!file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) file += QStringLiteral(".csv");
    int count = 0;
    if (!Attempt(mMessenger, [&] { count = WritePriceList(mStore, file, options.encoding()); })) return;
    mMessenger.information(QStringLiteral("単価表の書出し"),
                           QStringLiteral("%1 項目を書き出しました。\n%2").arg(count).arg(QDir::toNativeSeparators(file)));
}

void frmSub3::SUB_5()
{
    frmRoumu dialog(mSession, this);
    dialog.exec();
}

void frmSub3::SUB_4()
{
    const QString file = mMessenger.openFileName(QStringLiteral("単価表の読込み"), QDir::homePath(),
                                                 QStringLiteral("CSV (*.csv);;すべてのファイル (*)"));
    if (file.isEmpty()) return;
    PriceImportPlan plan;
    if (!Attempt(mMessenger, [&] { plan = PlanPriceImportFile(mStore, file); })) return;
    frmPriceImport preview(plan, file, this);
    if (preview.exec() != QDialog::Accepted) return;
    if (!Attempt(mMessenger, [&] { ApplyPriceImport(mStore, plan); })) return;
    // The lists show the master as it now is, from the top.
    Form_Activate();
    mMessenger.information(QStringLiteral("単価表の読込み"),
                           QStringLiteral("追加 %1 件、変更 %2 件を単価マスタに書き込みました。")
                               .arg(plan.newMajors.size() + plan.newMiddles.size() + plan.newItems.size())
                               .arg(plan.renamedMajors.size() + plan.renamedMiddles.size() + plan.changedItems.size()));
}

void frmSub3::Cmd_Sho_History()
{
    // The history of the small class open in its frame.
    if (!mFrameSho->isVisible() || mFrame.scode == 0) {
        mMessenger.information(QStringLiteral("単価の履歴"), QStringLiteral("履歴を見る小分類を選んでください。"));
        return;
    }
    std::vector<PriceHistoryEntry> entries;
    if (!Attempt(mMessenger, [&] { entries = ReadPriceHistory(mStore, mFrame.dcode, mFrame.ccode, mFrame.scode); })) return;
    frmPriceHistory dialog(mInSho[0]->text(), entries, this);
    dialog.exec();
}

void frmSub3::SUB_6()
{
    // The scope offered follows the lists: the selected large class, its selected middle class,
    // or items of that middle class ticked in the dialog.
    BulkScopeChoice choice;
    choice.dcode = mCodes[Large];
    choice.ccode = mCodes[Middle];
    Attempt(mMessenger, [&] {
        for (const MajorClass &c : ReadMajorClasses(mStore))
            if (c.DCODE == choice.dcode) choice.majorName = c.名称;
        for (const MiddleClass &c : ReadMiddleClasses(mStore, choice.dcode))
            if (c.CCODE == choice.ccode) choice.middleName = c.名称;
        if (choice.ccode != 0) choice.middleItems = ReadMinorClasses(mStore, choice.dcode, choice.ccode);
    });
    if (choice.dcode == 0) {
        mMessenger.information(QStringLiteral("単価の一括変更"), QStringLiteral("大分類を選んでから、単価の一括変更を行なってください。"));
        return;
    }
    frmBulkPrice dialog(mStore, mMessenger, choice, this);
    if (dialog.exec() != QDialog::Accepted) return;
    hideFrames();
    fillList(Small);
    keepRow(Small);
}
