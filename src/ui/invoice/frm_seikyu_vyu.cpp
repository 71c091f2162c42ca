#include "frm_seikyu_vyu.h"

#include "print/preview_widgets.h"

#include "print/draw_target.h"
#include "print/invoice_page.h"
#include "shell/operation_error.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

frmSeikyuVyu::frmSeikyuVyu(Store &store, Messenger &messenger, const InvoiceRecord &record, QWidget *parent)
    : QDialog(parent), mPicture(new PreviewPicture)
{
    setObjectName(QStringLiteral("frmSeikyuVyu"));
    setWindowTitle(QStringLiteral("印刷プレビュー　") + InvoiceTitle(record));
    mPicture->setObjectName(QStringLiteral("Picture1"));
    mPicture->setAccessibleName(QStringLiteral("印刷プレビュー"));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("PreviewArea"));
    scroll->setWidget(mPicture);
    scroll->setAlignment(Qt::AlignHCenter);
    auto *close = new QPushButton(QStringLiteral("閉じる"));
    close->setObjectName(QStringLiteral("Com_Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(scroll, 1);
    outer->addLayout(buttons);
    mPicture->drawPage([&](DrawTarget &t) {
        return Attempt(messenger, [&] {
            t.clear();
            DrawInvoicePage(ReadInvoicePrintData(store, record, true), t, OutputMode::Preview);
        });
    });
    resize(mPicture->width() + 48, 760);
}
