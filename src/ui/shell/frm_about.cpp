#include "frm_about.h"
#include "corvassa_version.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <iterator>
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

namespace {
// The program's icon from its compiled-in pictures, each size read when it is asked for and not
// kept: the window system takes every size once. Read as PNG by name, where a plain QIcon would
// first load every image plugin there is to ask each whether it knows the file.
class ProgramIconEngine : public QIconEngine {
public:
    QIconEngine *clone() const override { return new ProgramIconEngine; }
    QString key() const override { return QStringLiteral("corvassa-program"); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> out;
        for (int size : Sizes) out << QSize(size, size);
        return out;
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = nearest(std::min(size.width(), size.height()));
        return QSize(side, side).boundedTo(size);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        QImageReader reader(QStringLiteral(":/icons/hicolor/%1x%1/apps/corvassa.png").arg(nearest(side)), "png");
        QPixmap picture = QPixmap::fromImage(reader.read());
        if (picture.isNull()) return picture;
        if (picture.width() != side) picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            if (QStyle *style = QApplication::style()) picture = style->generatedIconPixmap(mode, picture, &option);
        }
        return picture;
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

private:
    static constexpr int Sizes[] = {16, 24, 32, 48, 64, 128, 256};
    // The smallest picture at least as large as asked for, else the largest.
    static int nearest(int side)
    {
        for (int s : Sizes)
            if (s >= side) return s;
        return Sizes[std::size(Sizes) - 1];
    }
};
}

QIcon ProgramIcon()
{
    // The pictures installed for the desktop, compiled in so the running program has them too.
    return QIcon(new ProgramIconEngine);
}
