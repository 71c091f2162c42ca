#pragma once

#include <QDialog>
#include <QHBoxLayout>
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
