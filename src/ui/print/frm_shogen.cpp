#include "frm_shogen.h"
#include "shell/design_units.h"

#include "print/company_settings_check.h"
#include "shell/app_state.h"
#include "shell/messages.h"
#include "shell/numeric_text.h"
#include "store/database.h"
#include "store/print_settings.h"
#include "store/store_error.h"

#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

std::optional<QFont> askFontDialog(const QFont &initial, QWidget *parent)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent);
    if (!ok) return std::nullopt;
    return font;
}
}

frmShogen::frmShogen(Store &store, AppState &state, Messenger &messenger, QWidget *parent)
    : QDialog(parent), mStore(store), mState(state), mMessenger(messenger), mChooseFont(&askFontDialog)
{
    setObjectName(QStringLiteral("frmShogen"));
    setWindowTitle(QStringLiteral("会社名の設定"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
    const QStringList captions{QStringLiteral("会社案内１"), QStringLiteral("会社案内２"), QStringLiteral("会社名称"),
                               QStringLiteral("責任者役職"), QStringLiteral("責任者氏名"), QStringLiteral("住  所"),
                               QStringLiteral("電　　話"), QStringLiteral("ＦＡＸ"), QStringLiteral("消　費　税"),
                               QStringLiteral("太線の幅")};
    int gridRow = 0;
    for (int i = 0; i < 10; ++i) {
        if (i == 8) {
            // The hint stands between the company texts and the two numbers.
            auto *hint = new QLabel(QStringLiteral("上の入力枠内をＣｔｒｌボタンと押しながらマウスクリックすると\n文字種・サイズの設定が行なえます"));
            hint->setAccessibleName(QStringLiteral("上の入力枠内をＣｔｒｌボタンと押しながらマウスクリックすると　　　　　　　　　　　　　　文字種・サイズの設定が行なえます"));
            hint->setContentsMargins(px(180), 6, 0, 6);
            grid->addWidget(hint, gridRow++, 0, 1, 3);
        }
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("Text1_%1").arg(i));
        edit->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 11));
        if (i >= 8) edit->setFixedWidth(px(i == 8 ? 825 : 795));
        edit->setMinimumHeight(px(i == 2 ? 450 : 345));
        edit->installEventFilter(this);
        mText1[i] = edit;
        auto *label = new QLabel(captions[i]);
        label->setBuddy(edit);
        edit->setAccessibleName(captions[i]);
        grid->addWidget(label, gridRow, 0);
        if (i < 8) {
            grid->addWidget(edit, gridRow, 1, Qt::AlignLeft);
        } else {
            auto *line = new QHBoxLayout;
            line->addWidget(edit);
            line->addWidget(new QLabel(i == 8 ? QStringLiteral("％　") : QStringLiteral("印刷時の区切り線の幅１～９")));
            line->addStretch(1);
            grid->addLayout(line, gridRow, 1);
        }
        ++gridRow;
    }

    auto *ok = new QPushButton(QStringLiteral("Ok"));
    ok->setObjectName(QStringLiteral("Com_Ok"));
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
    cancel->setObjectName(QStringLiteral("Com_Can"));
    for (QPushButton *b : {ok, cancel}) {
        b->setFixedSize(px(1095), px(375));
        b->setAutoDefault(false);
    }
    connect(ok, &QPushButton::clicked, this, &frmShogen::Com_Ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(px(660 - 120 - 375));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(px(60), px(120), px(120), px(120));
    outer->setSpacing(px(240));
    outer->addLayout(grid);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    for (int i = 0; i < 8; ++i) {
        mText1[i]->setText(mState.PrintSettings[i].文字);
        mText1[i]->setCursorPosition(0);
        mText1[i]->setFont(rowFont(i));
        fitBox(i);
    }
    mText1[8]->setText(QString::number(mState.PrintSettings[8].数値));
    mText1[9]->setText(QString::number(mState.PrintSettings[9].数値));
}

QFont frmShogen::rowFont(int row) const
{
    const PrintSettingRow &r = mState.PrintSettings[row];
    QFont f(r.フォント);
    if (r.サイズ > 0) f.setPointSize(r.サイズ);
    f.setBold(r.太文字);
    f.setItalic(r.斜体);
    return f;
}

bool frmShogen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        const Qt::KeyboardModifiers keys = press->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        for (int i = 0; i < 10; ++i) {
            if (watched == mText1[i] && keys == Qt::ControlModifier) {
                chooseFont(i);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmShogen::chooseFont(int row)
{
    const QFont initial = rowFont(row);
    const std::optional<QFont> chosen = mChooseFont(initial, this);
    if (chosen) {
        PrintSettingRow &r = mState.PrintSettings[row];
        // The dialog answers with the family it actually shows; when that is the one the stored
        // name stands for, keep the stored name.
        if (chosen->family() != QFontInfo(initial).family()) r.フォント = chosen->family();
        const double points = std::nearbyint(chosen->pointSizeF());
        r.サイズ = qint16(std::clamp(points, 1.0, 32767.0));
        r.太文字 = chosen->bold();
        r.斜体 = chosen->italic();
    }
    mText1[row]->setFont(rowFont(row));
    if (row < 8) fitBox(row);
}

void frmShogen::fitBox(int row)
{
    // The company texts are shown in their printed font; the box widens so that the text as
    // loaded or restyled is seen whole, up to a limit beyond which it scrolls as usual.
    QLineEdit *edit = mText1[row];
    const int needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 16;
    edit->setFixedWidth(std::clamp(needed, px(4335), px(9000)));
}

bool frmShogen::inp_check()
{
    const int error = CompanySettingsError(mText1[2]->text(), mText1[8]->text(), mText1[9]->text());
    if (error != 0) mMessenger.ShowError(error);
    return error == 0;
}

void frmShogen::Com_Ok()
{
    if (!inp_check()) return;
    const auto before = mState.PrintSettings;
    for (int i = 0; i < 8; ++i) mState.PrintSettings[i].文字 = mText1[i]->text();
    mState.PrintSettings[8].数値 = *ToInteger16(mText1[8]->text());
    mState.PrintSettings[9].数値 = *ToInteger16(mText1[9]->text());
    try {
        SavePrintSettings(mStore, mState);
        LoadPrintSettings(mStore, mState);
    } catch (const StoreError &e) {
        mState.PrintSettings = before;
        mMessenger.failure(e.operation(), e.detail());
        return;
    }
    accept();
}
