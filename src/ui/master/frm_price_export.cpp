/*
 * Asks which text encoding the price list should be written in. The constructor shows a note, two
 * radio buttons with Shift_JIS checked by default, and 書出し and ｷｬﾝｾﾙ buttons wired to accept and
 * reject. After exec() the caller reads the choice through encoding().
 */
#include "frm_price_export.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmPriceExport::frmPriceExport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPriceExport"));
    setWindowTitle(QStringLiteral("単価表の書出し"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));

    auto *note = new QLabel(QStringLiteral("単価マスタの全項目をCSVファイルに書き出します。\n"
                                           "表計算ソフトで編集して「単価表の読込み」で戻せます。"),
                            this);
    auto *box = new QGroupBox(QStringLiteral("文字コード"), this);
    mShiftJis = new QRadioButton(QStringLiteral("Shift_JIS（Excelでそのまま開けます）"), box);
    mShiftJis->setObjectName(QStringLiteral("Opt_SJIS"));
    mUtf8 = new QRadioButton(QStringLiteral("UTF-8（BOM付き）"), box);
    mUtf8->setObjectName(QStringLiteral("Opt_UTF8"));
    mShiftJis->setChecked(true);
    // The group makes the two choices exclusive as a pair, whatever other buttons share the
    // parent.
    auto *group = new QButtonGroup(this);
    group->addButton(mShiftJis);
    group->addButton(mUtf8);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(mShiftJis);
    boxLayout->addWidget(mUtf8);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("書出し"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Com_Ok"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Com_Can"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(box);
    layout->addWidget(buttons);
}

// Anything but UTF-8 checked gives Shift_JIS, which also matches the default choice.
TextEncoding frmPriceExport::encoding() const { return mUtf8->isChecked() ? TextEncoding::Utf8 : TextEncoding::ShiftJis; }
