#include "frm_shogen.h"
#include "estimate/estimate_session.h"
#include "shell/design_units.h"
#include "shell/half_width_box.h"
#include "shell/ok_cancel_row.h"

#include "invoice/invoice_settings_box.h"
#include "print/company_settings_check.h"
#include "shell/program_settings.h"
#include "shell/messages.h"
#include "shell/numeric_text.h"
#include "store/database.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The family as the font dialog lists it: the list names a family found at two foundries
// "Family [Foundry]".
QString listedFamily(const QString &family)
{
    const QStringList families = QFontDatabase::families();
    if (families.contains(family)) return family;
    for (const QString &f : families)
        if (f.startsWith(family + QStringLiteral(" ["))) return f;
    return family;
}

// The name to store for a family the dialog gave: without the foundry when the plain name
// prints in the same face.
QString printableFamily(const QString &listed)
{
    const qsizetype bracket = listed.indexOf(QStringLiteral(" ["));
    if (bracket < 0) return listed;
    const QString plain = listed.left(bracket);
    return QFontInfo(QFont(plain)).family() == QFontInfo(QFont(listed)).family() ? plain : listed;
}

int execFontDialog(QFontDialog &dialog) { return dialog.exec(); }

} // namespace

std::optional<QFont> frmShogen::AskFont(const QFont &initial, QWidget *parent, const FontDialogRunner &run)
{
    // A stored name such as "ＭＳ 明朝" is not in the dialog's list; the face it prints in is.
    QFont preset(listedFamily(QFontInfo(initial).family()));
    preset.setPointSizeF(initial.pointSizeF());
    QFontDialog dialog(preset, parent);
    dialog.setOption(QFontDialog::DontUseNativeDialog);

    // Bold and italic as boxes beside the dialog's own effects: the style list of a face without
    // a bold or italic style would otherwise drop them when the user only confirms.
    auto *bold = new QCheckBox(QStringLiteral("太字"), &dialog);
    bold->setObjectName(QStringLiteral("FontBold"));
    bold->setChecked(initial.bold());
    auto *italic = new QCheckBox(QStringLiteral("斜体"), &dialog);
    italic->setObjectName(QStringLiteral("FontItalic"));
    italic->setChecked(initial.italic());
    QLineEdit *sample = nullptr;
    for (auto *group : dialog.findChildren<QGroupBox *>()) {
        if (!group->findChildren<QCheckBox *>().isEmpty() && group->layout()) {
            group->layout()->addWidget(bold);
            group->layout()->addWidget(italic);
        } else if (auto *edit = group->findChild<QLineEdit *>()) {
            sample = edit;
        }
    }
    const auto showSample = [&dialog, bold, italic, sample] {
        if (!sample) return;
        QFont f = dialog.currentFont();
        f.setBold(bold->isChecked() || f.bold());
        f.setItalic(italic->isChecked() || f.italic());
        sample->setFont(f);
    };
    QObject::connect(&dialog, &QFontDialog::currentFontChanged, &dialog, [=](const QFont &f) {
        // A bold or italic style picked in the list ticks its box.
        if (f.bold()) bold->setChecked(true);
        if (f.italic()) italic->setChecked(true);
        showSample();
    });
    QObject::connect(bold, &QCheckBox::toggled, &dialog, showSample);
    QObject::connect(italic, &QCheckBox::toggled, &dialog, showSample);
    showSample();
    // Once shown, the lists scroll to what is selected in them.
    QTimer::singleShot(0, &dialog, [&dialog] {
        for (auto *list : dialog.findChildren<QListView *>())
            if (list->currentIndex().isValid()) list->scrollTo(list->currentIndex(), QAbstractItemView::PositionAtCenter);
    });

    if (run(dialog) != QDialog::Accepted) return std::nullopt;
    QFont chosen = dialog.currentFont();
    chosen.setFamily(printableFamily(chosen.family()));
    chosen.setBold(bold->isChecked() || chosen.bold());
    chosen.setItalic(italic->isChecked() || chosen.italic());
    return chosen;
}

void frmShogen::setFontDialogRunner(FontDialogRunner run)
{
    mChooseFont = [run = std::move(run)](const QFont &initial, QWidget *parent) { return AskFont(initial, parent, run); };
}

frmShogen::frmShogen(EstimateSession &session, QWidget *parent)
    : QDialog(parent), mSession(session), mStore(session.store()), mSettings(session.settings()),
      mMessenger(session.messenger())
{
    setFontDialogRunner(&execFontDialog);
    // Another PC may have saved the particulars since this one read them at its start.
    mSession.readPrintSettingsAgain();
    setObjectName(QStringLiteral("frmShogen"));
    setWindowTitle(QStringLiteral("会社名の設定"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));

    QGridLayout *grid = buildTexts();

    QPushButton *ok = nullptr;
    QVBoxLayout *buttons = OkCancelColumn(this, &ok, QSize(px(1095), px(375)), px(660 - 120 - 375));
    connect(ok, &QPushButton::clicked, this, &frmShogen::Com_Ok);

    // The invoices' settings below the company's texts and numbers.
    mInvoice = new InvoiceSettingsBox(mStore, mMessenger);
    auto *left = new QVBoxLayout;
    left->addLayout(grid);
    left->addWidget(mInvoice);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(px(60), px(120), px(120), px(120));
    outer->setSpacing(px(240));
    outer->addLayout(left);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    showSettings();
}

// The company's texts, the tax rate and the line width under their captions.
QGridLayout *frmShogen::buildTexts()
{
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
        if (i >= 8) {
            edit->setFixedWidth(px(i == 8 ? 825 : 795));
            // The tax rate and the line width are numbers: typed half-width, full-width read so.
            MakeHalfWidthBox(edit);
        }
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
    return grid;
}

void frmShogen::showSettings()
{
    for (int i = 0; i < 8; ++i) {
        mText1[i]->setText(mSettings.PrintSettings[i].文字);
        mText1[i]->setCursorPosition(0);
        mText1[i]->setFont(rowFont(i));
        fitBox(i);
    }
    mText1[8]->setText(QString::number(mSettings.PrintSettings[8].数値));
    mText1[9]->setText(QString::number(mSettings.PrintSettings[9].数値));
}

QFont frmShogen::rowFont(int row) const
{
    const PrintSettingRow &r = mSettings.PrintSettings[row];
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
        PrintSettingRow r = mSettings.PrintSettings[size_t(row)];
        // When the face chosen is the one the stored name stands for, the stored name stays.
        if (QFontInfo(QFont(chosen->family())).family() != QFontInfo(initial).family()) r.フォント = chosen->family();
        const double points = std::nearbyint(chosen->pointSizeF());
        r.サイズ = qint16(std::clamp(points, 1.0, 32767.0));
        r.太文字 = chosen->bold();
        r.斜体 = chosen->italic();
        mSession.setPrintSettingFont(row, r);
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
    if (!inp_check() || !mInvoice->check()) return;
    std::array<QString, 8> texts;
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = mText1[i]->text();
    // The invoices' settings go with the company's texts: one Ok stores both or neither.
    std::optional<InvoiceSettings> invoice = mInvoice->changed();
    const EstimateSession::SettingsSave saved = mSession.savePrintSettings(
        texts, *ToInteger16(mText1[8]->text()), *ToInteger16(mText1[9]->text()), invoice ? &*invoice : nullptr);
    if (saved == EstimateSession::SettingsSave::ReadAgain) showSettings();
    if (saved != EstimateSession::SettingsSave::Saved) return;
    if (invoice) mInvoice->stored(*invoice);
    accept();
}
