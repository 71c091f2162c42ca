#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPushButton>

// The OK / キャンセル pair at the right of a dialog's foot (cmdOK the default, cmdCancel
// rejecting); the caller connects OK.
inline QHBoxLayout *OkCancelRow(QDialog *dialog, QPushButton **ok)
{
    *ok = new QPushButton(QStringLiteral("OK"), dialog);
    (*ok)->setObjectName(QStringLiteral("cmdOK"));
    (*ok)->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), dialog);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(*ok);
    row->addWidget(cancel);
    return row;
}

// The Ok / ｷｬﾝｾﾙ pair of the settings dialogs, one above the other at the dialog's right (Com_Ok,
// Com_Can rejecting), `gap` pixels apart; the caller connects Ok and places the column.
inline QVBoxLayout *OkCancelColumn(QDialog *dialog, QPushButton **ok, QSize size, int gap)
{
    *ok = new QPushButton(QStringLiteral("Ok"));
    (*ok)->setObjectName(QStringLiteral("Com_Ok"));
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
    cancel->setObjectName(QStringLiteral("Com_Can"));
    for (QPushButton *b : {*ok, cancel}) {
        b->setFixedSize(size);
        b->setAutoDefault(false);
    }
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(gap);
    buttons->addWidget(*ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    return buttons;
}
