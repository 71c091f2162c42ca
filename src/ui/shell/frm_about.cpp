#include "frm_about.h"
#include "corvassa_version.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmAbout::frmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    auto *picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(ProgramIcon().pixmap(48, 48));
    auto *lblTitle = new QLabel(QStringLiteral("Corvassa"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big(QStringLiteral("ＭＳ ゴシック"), 14);
    big.setBold(true);
    lblTitle->setFont(big);
    const QString version = QStringLiteral("ﾊﾞｰｼﾞｮﾝ %1.%2.%3")
                                .arg(CorvassaVersionMajor)
                                .arg(CorvassaVersionMinor)
                                .arg(CorvassaVersionPatch);
    auto *lblVersion = new QLabel(version, this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    auto *cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(picIcon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(cmdOK, 0, Qt::AlignRight);
    setFixedSize(340, 150);
}

QIcon ProgramIcon()
{
    // The pictures installed for the desktop, compiled in so the running program has them too.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/corvassa.png").arg(size), QSize(size, size));
    return icon;
}
