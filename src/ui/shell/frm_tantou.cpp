#include "frm_tantou.h"

#include "archive/issued_person.h"
#include "design_units.h"
#include "ok_cancel_row.h"
#include "shell/messages.h"
#include "shell/operation_error.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmTantou::frmTantou(Messenger &messenger, QWidget *parent) : QDialog(parent), mMessenger(messenger), mName(new QLineEdit(this))
{
    setObjectName(QStringLiteral("frmTantou"));
    setWindowTitle(QStringLiteral("担当者名"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));
    setModal(true);

    auto *lead = new QLabel(QStringLiteral("このパソコンで印刷・出力・送信した書類の「発行書類」の記録に、\n担当者として残す名前です。"), this);
    lead->setObjectName(QStringLiteral("lblLead"));
    lead->setWordWrap(true);
    mName->setObjectName(QStringLiteral("txtName"));
    mName->setAccessibleName(QStringLiteral("担当者名"));
    mName->setMaxLength(PersonNameLength);
    mName->setText(PersonNameSetting());
    auto *form = new QFormLayout;
    auto *caption = new QLabel(QStringLiteral("担当者名"), this);
    caption->setBuddy(mName);
    form->addRow(caption, mName);
    auto *note = new QLabel(QStringLiteral("空欄のときは、ログイン名「%1」を記録します。\nこの設定は、このパソコンだけのものです。").arg(LoginName()), this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);

    QPushButton *ok = nullptr;
    QHBoxLayout *buttons = OkCancelRow(this, &ok);
    connect(ok, &QPushButton::clicked, this, &frmTantou::cmdOK);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(240), px(240), px(240), px(180));
    layout->addWidget(lead);
    layout->addSpacing(px(120));
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addSpacing(px(120));
    layout->addLayout(buttons);
    setMinimumWidth(px(7500));
    mName->setFocus();
}

void frmTantou::cmdOK()
{
    if (Attempt(mMessenger, [&] { SetPersonNameSetting(mName->text()); })) accept();
}
