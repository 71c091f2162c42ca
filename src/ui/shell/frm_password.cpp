/*
 * A modal dialog that shows the server's reason for asking and has a masked password field with
 * input methods turned off. AskServerPassword builds the dialog on the stack, runs it, and returns
 * the text typed only when the user pressed OK; otherwise it returns an empty string. What is
 * typed lives only in the field and in the returned string.
 */
#include "frm_password.h"
#include "ok_cancel_row.h"
#include "design_units.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmPassword::frmPassword(const QString &reason, QWidget *parent)
    : QDialog(parent), mReason(new QLabel(reason, this)), mPassword(new QLineEdit(this))
{
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("データベースサーバーのパスワード"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));
    setModal(true);

    mReason->setObjectName(QStringLiteral("lblReason"));
    mReason->setWordWrap(true);
    mReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mPassword->setObjectName(QStringLiteral("txtPassword"));
    mPassword->setEchoMode(QLineEdit::Password);
    mPassword->setAccessibleName(QStringLiteral("パスワード"));
    // The input method would show what is typed before it reaches the box.
    mPassword->setAttribute(Qt::WA_InputMethodEnabled, false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("パスワード"), mPassword);
    auto *note = new QLabel(QStringLiteral("パスワードは保存せず、プログラムを終了するまで使います。"), this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);

    QPushButton *ok = nullptr;
    QHBoxLayout *buttons = OkCancelRow(this, &ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(240), px(240), px(240), px(180));
    layout->addWidget(mReason);
    layout->addSpacing(px(120));
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addSpacing(px(120));
    layout->addLayout(buttons);
    setMinimumWidth(px(6600));
    // Focus starts in the field, so the user can type at once without clicking.
    mPassword->setFocus();
}

QString frmPassword::password() const { return mPassword->text(); }

QString AskServerPassword(const QString &reason, QWidget *parent)
{
    frmPassword dialog(reason, parent);
    // Cancelling and accepting an empty field both return an empty string, so a caller cannot tell
    // the two apart.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.password();
}
