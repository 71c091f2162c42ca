#include "frm_sub3.h"
#include "shell/design_units.h"

#include "class_grid.h"
#include "shift_jis_validator.h"

#include "master/classification_store.h"
#include "shell/app_state.h"
#include "shell/messages.h"
#include "shell/numeric_text.h"
#include "shell/text_rules.h"
#include "store/database.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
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

frmSub3::frmSub3(Store &store, AppState &state, Messenger &messenger, QWidget *parent)
    : QWidget(parent), mStore(store), mState(state), mMessenger(messenger), mBeep(&QApplication::beep)
{
    setObjectName(QStringLiteral("frmSub3"));
    setWindowTitle(QStringLiteral("材料の編集"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mMenuBar = new QMenuBar(this);
    QMenu *view = mMenuBar->addMenu(QStringLiteral("表示"));
    view->setObjectName(QStringLiteral("SUB3_1"));
    view->addAction(QStringLiteral("編集終了"), this, &QWidget::close)->setObjectName(QStringLiteral("SUB_2"));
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
    mInSho[4]->setAttribute(Qt::WA_InputMethodEnabled, false);
    mInSho[4]->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhLatinOnly);
    notes(mFrameSho, FSHO1, FSHO2);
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
        if (!mLostToModal) Form_Activate();
        mLostToModal = false;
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
        Form_Activate();
    }
}

void frmSub3::hideFrames()
{
    mFrameDai->hide();
    mFrameChu->hide();
    mFrameSho->hide();
    for (QLabel *n : mNotes) n->show();
}

qint16 &frmSub3::currentCode(Level level)
{
    return level == Large ? mState.CurDCODE : level == Middle ? mState.CurCCODE : mState.CurSCODE;
}

void frmSub3::fillList(Level level)
{
    QList<QPair<qint16, QString>> entries;
    attempt([&] {
        if (level == Large) {
            for (const MajorClass &c : ReadMajorClasses(mStore)) entries.append({c.DCODE, c.名称});
        } else if (level == Middle) {
            for (const MiddleClass &c : ReadMiddleClasses(mStore, mState.CurDCODE)) entries.append({c.CCODE, c.名称});
        } else {
            for (const MinorClass &c : ReadMinorClasses(mStore, mState.CurDCODE, mState.CurCCODE))
                entries.append({c.SCODE, c.名称});
        }
    });
    mGrids[level]->fill(entries);
}

void frmSub3::firstRow(Level level)
{
    ClassGrid *grid = mGrids[level];
    grid->selectRow(0);
    grid->scrollToTop();
    currentCode(level) = grid->codeAt(0);
}

void frmSub3::keepRow(Level level)
{
    ClassGrid *grid = mGrids[level];
    grid->selectRow(grid->selectedRow());
    currentCode(level) = grid->codeAt(grid->selectedRow());
}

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
    hideFrames();
    mLastClickedRow = row;
    mGrids[Large]->selectRow(row);
    mState.CurDCODE = mGrids[Large]->codeAt(row);
    fillList(Middle);
    firstRow(Middle);
    fillList(Small);
    firstRow(Small);
    if (ctrlAlone(modifiers)) {
        mInDai->setText(mGrids[Large]->item(row, 0)->text());
        mFrameDai->show();
        for (QLabel *n : mNotes) n->hide();
        mInDai->setFocus();
    }
}

void frmSub3::grid2Pressed(int row, Qt::KeyboardModifiers modifiers)
{
    hideFrames();
    if (mState.CurDCODE == 0) {
        mBeep();
        return;
    }
    mLastClickedRow = row;
    mGrids[Middle]->selectRow(row);
    mState.CurCCODE = mGrids[Middle]->codeAt(row);
    fillList(Small);
    firstRow(Small);
    if (ctrlAlone(modifiers)) {
        mInChu->setText(mGrids[Middle]->item(row, 0)->text());
        mFrameChu->show();
        for (QLabel *n : mNotes) n->hide();
        mInChu->setFocus();
    }
}

void frmSub3::grid3Clicked(int row)
{
    hideFrames();
    if (mState.CurCCODE == 0) {
        mBeep();
        return;
    }
    mLastClickedRow = row;
    mGrids[Small]->selectRow(row);
    mState.CurSCODE = mGrids[Small]->codeAt(row);
    loadSmallEntry();
}

void frmSub3::loadSmallEntry()
{
    mFrameSho->show();
    for (QLabel *n : mNotes) n->hide();
    std::optional<MinorClass> entry;
    if (mState.CurSCODE != 0)
        attempt([&] { entry = ReadMinorClass(mStore, mState.CurDCODE, mState.CurCCODE, mState.CurSCODE); });
    if (!entry) {
        for (QLineEdit *e : mInSho) e->clear();
    } else {
        InputLine &in = mState.CurInputLine;
        in.名称 = entry->名称;
        in.工事種別 = entry->種別;
        in.形状寸法 = entry->形状寸法;
        in.数量書式 = entry->数量書式;
        in.単価 = entry->単価;
        mInSho[0]->setText(in.名称);
        mInSho[1]->setText(in.工事種別);
        mInSho[2]->setText(in.形状寸法);
        mInSho[3]->setText(in.数量書式);
        mInSho[4]->setText(CurrencyText(in.単価));
    }
    mInSho[0]->setFocus();
}

void frmSub3::advanceAfterSave()
{
    ClassGrid *grid = mGrids[Small];
    if (grid->selectedRow() >= grid->rowCount() - 1) return;
    mLastClickedRow += 1;
    grid->selectRow(mLastClickedRow);
    grid->scrollToItem(grid->item(mLastClickedRow, 0));  // the next entry is typed in view
    mState.CurSCODE = grid->codeAt(mLastClickedRow);
    loadSmallEntry();
}

bool frmSub3::attempt(const std::function<void()> &operation)
{
    try {
        operation();
        return true;
    } catch (const StoreError &e) {
        mMessenger.failure(e.operation(), e.detail());
        return false;
    }
}

void frmSub3::Cmd_Dai_Toroku()
{
    if (mInDai->text().isEmpty()) {
        mMessenger.ShowError(39);
        return;
    }
    mState.CurInputLine.名称 = mInDai->text();
    if (!attempt([&] { Dai_Toroku(mStore, mState); })) return;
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
    if (mState.CurDCODE == 0) {
        mMessenger.ShowError(40);
        return;
    }
    if (mMessenger.AskQuestion(11) != Messenger::Yes) return;
    if (!attempt([&] { Dai_Del(mStore, mState); })) return;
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
    if (mInChu->text().isEmpty()) {
        mMessenger.ShowError(37);
        return;
    }
    mState.CurInputLine.名称 = mInChu->text();
    if (!attempt([&] { Chu_Toroku(mStore, mState); })) return;
    hideFrames();
    fillList(Middle);
    keepRow(Middle);
    fillList(Small);
    firstRow(Small);
}

void frmSub3::Cmd_Chu_Del()
{
    if (mState.CurCCODE == 0) {
        mMessenger.ShowError(38);
        return;
    }
    if (mMessenger.AskQuestion(10) != Messenger::Yes) return;
    if (!attempt([&] { Chu_Del(mStore, mState); })) return;
    hideFrames();
    fillList(Middle);
    firstRow(Middle);
    fillList(Small);
    firstRow(Small);
}

void frmSub3::Cmd_Sho_Toroku()
{
    InputLine &in = mState.CurInputLine;
    in.名称 = mInSho[0]->text();
    in.工事種別 = mInSho[1]->text();
    in.形状寸法 = mInSho[2]->text();
    in.数量書式 = mInSho[3]->text();
    const QString price = mInSho[4]->text();
    if (price.isEmpty()) {
        mMessenger.ShowError(35);
        return;
    }
    if (!IsNumericText(price)) {
        mMessenger.ShowError(19);
        return;
    }
    // The price is the number the text begins with: "1,500" is read as 1.
    try {
        in.単価 = LeadingNumber(price);
    } catch (const CurrencyOverflow &) {
        mMessenger.ShowError(19);
        return;
    }
    if (!sho_check(mState, mMessenger)) return;
    if (!attempt([&] { Sho_Toroku(mStore, mState); })) return;
    advanceAfterSave();
    fillList(Small);
    keepRow(Small);
}

void frmSub3::Cmd_Sho_Del()
{
    if (mState.CurSCODE == 0) {
        mMessenger.ShowError(36);
        return;
    }
    if (mMessenger.AskQuestion(9) != Messenger::Yes) return;
    if (!attempt([&] { Sho_Del(mStore, mState); })) return;
    hideFrames();
    fillList(Small);
    keepRow(Small);
}
