// The classification editor's edit frames below the lists, one for each level, built alike.
#include "frm_sub3.h"
#include "frm_sub3_design.h"

#include "composition_box.h"
#include "shift_jis_validator.h"
#include "shell/half_width_box.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace Sub3Design;

namespace {
// These notes reach the screen through note(), which breaks each line at a run of two or more
// ideographic spaces; a single ideographic space stays in the text as it is.
const QString FDAI1 = QStringLiteral("１．表示時にはみ出してしまいますので　　大分類名称は枠内に収まるように　　　入力して下さい。");
const QString FDAI2 = QStringLiteral("２．登録済みの大分類を削除しますと、　　関連する中分類・小分類も削除され　　ます。");
const QString FCHU1 = QStringLiteral("１．表示時にはみ出してしまいますので　　中分類名称は枠内に収まるように　　　入力して下さい。");
const QString FCHU2 = QStringLiteral("２．登録済みの中分類を削除しますと、　　関連する小分類も削除されます。");
const QString FSHO1 = QStringLiteral("１．印刷時にはみ出してしまいますので　　名称・名・形状寸法は枠内に収まる　　ように入力して下さい。");
const QString FSHO2 = QStringLiteral("２．数量単位は漢字２桁・半角４桁以内　　例）ヶ所・mm・個　");

// The instruction texts break their lines with runs of ideographic spaces; continuation lines
// hang under the text after the item number.
QString brokenAtSpaceRuns(const QString &text)
{
    static const QRegularExpression runs(QStringLiteral("\u3000{2,}"));
    QString t = text;
    t.replace(runs, QStringLiteral("\n\u3000\u3000"));
    return t;
}}

// The label shows the broken text, but its accessible name keeps the text as written, without the
// inserted breaks.
QLabel *Sub3Design::note(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(brokenAtSpaceRuns(text), parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAccessibleName(text);
    return label;
}
QLabel *Sub3Design::caption(QWidget *parent, const QString &text, const QRect &geometry, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    // With a buddy, the box also takes the caption's text as its accessible name, so it is named
    // by the words beside it. A caption without a buddy, such as a required mark, is only placed.
    if (buddy) {
        label->setBuddy(buddy);
        buddy->setAccessibleName(text);
    }
    return label;
}
QLineEdit *Sub3Design::box(QWidget *parent, const QString &name, const QRect &geometry, int maxBytes)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    edit->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 12));
    // The validator is parented to the edit, so it goes with it. Its limit counts Shift_JIS bytes,
    // not characters: 24 bytes hold 12 full-width characters.
    edit->setValidator(new ShiftJisValidator(maxBytes, edit));
    return edit;
}
QPushButton *frmSub3::frameButton(QGroupBox *frame, const QString &name, const QString &text, int left)
{
    auto *button = new QPushButton(text, frame);
    button->setObjectName(name);
    // Every frame button shares this top and size; only the left edge differs, as frameButtons
    // passes 7140, 8700 and 10260.
    button->setGeometry(twRect(left, 2040, 1335, 435));
    return button;
}

QGroupBox *frmSub3::editFrame(QWidget *content, const QString &name, const QString &title, const QString &firstNote,
                              const QString &secondNote)
{
    auto *frame = new QGroupBox(title, content);
    frame->setObjectName(name);
    // All three frames take this same rectangle, lifted like the notes below the lists. Only one
    // shows at a time, through showFrame and hideFrames.
    frame->setGeometry(twRect(60, 5640 - Lift, 11715, 2595));
    note(frame, firstNote, twRect(7140, 300, 4500, 780));
    note(frame, secondNote, twRect(7140, 1110, 4500, 780));
    return frame;
}

void frmSub3::frameButtons(QGroupBox *frame, const QString &level, void (frmSub3::*toroku)(), void (frmSub3::*del)())
{
    // The names are built from `level`, so "Dai" gives Cmd_Dai_Toroku and Cmd_Dai_Del. The cancel
    // button is named Cmd_Can in every frame and only hides the frames.
    connect(frameButton(frame, QStringLiteral("Cmd_%1_Toroku").arg(level), QStringLiteral("登録"), 7140), &QPushButton::clicked,
            this, toroku);
    connect(frameButton(frame, QStringLiteral("Cmd_%1_Del").arg(level), QStringLiteral("削除"), 8700), &QPushButton::clicked,
            this, del);
    connect(frameButton(frame, QStringLiteral("Cmd_Can"), QStringLiteral("ｷｬﾝｾﾙ"), 10260), &QPushButton::clicked, this,
            &frmSub3::hideFrames);
}

// The frames' boxes come before their buttons, which keeps the order Tab goes through them.
void frmSub3::buildFrames(QWidget *content)
{
    mFrameDai = editFrame(content, QStringLiteral("Frame_Dai"), QStringLiteral("大分類の編集"), FDAI1, FDAI2);
    mInDai = box(mFrameDai, QStringLiteral("IN_Dai"), twRect(2100, 720, 3375, 345), 24);
    caption(mFrameDai, QStringLiteral("大分類名称"), twRect(600, 750, 1440, 300), mInDai);
    frameButtons(mFrameDai, QStringLiteral("Dai"), &frmSub3::Cmd_Dai_Toroku, &frmSub3::Cmd_Dai_Del);

    mFrameChu = editFrame(content, QStringLiteral("Frame_Chu"), QStringLiteral("中分類の編集"), FCHU1, FCHU2);
    mInChu = box(mFrameChu, QStringLiteral("IN_Chu"), twRect(2100, 720, 3255, 345), 24);
    caption(mFrameChu, QStringLiteral("中分類名称"), twRect(600, 750, 1440, 300), mInChu);
    frameButtons(mFrameChu, QStringLiteral("Chu"), &frmSub3::Cmd_Chu_Toroku, &frmSub3::Cmd_Chu_Del);

    mFrameSho = editFrame(content, QStringLiteral("Frame_Sho"), QStringLiteral("小分類の編集"), FSHO1, FSHO2);
    // Must run after mFrameSho is set, since it parents mInSho, mInCost and mComposition to it.
    buildSmallBoxes();
    frameButtons(mFrameSho, QStringLiteral("Sho"), &frmSub3::Cmd_Sho_Toroku, &frmSub3::Cmd_Sho_Del);
}

void frmSub3::buildSmallBoxes()
{
    // One design per box of the small frame, in mInSho order. `top` places both box and caption,
    // `width` sizes the box and places the required mark 75 past its end, and `bytes` is the
    // Shift_JIS limit.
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
        // For the first box, the box ends at 1500 + 4395 = 5895, so its ＊必須 mark starts at 5970.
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
    // Set after caption(), replacing the shorter name the caption just gave the box.
    mInCost->setAccessibleName(QStringLiteral("原価単価(円)"));
    mInCost->setToolTip(QStringLiteral("原価単価(円)：空欄は原価不明。印刷されません。"));
    mComposition = new CompositionBox(mFrameSho);
    mComposition->move(px(3660), px(1200));
    // Each change of the price text reaches the composition box, including the setText and clear
    // that openSmallEntry does when a frame opens.
    connect(mInSho[4], &QLineEdit::textChanged, mComposition, &CompositionBox::setPriceText);
}
