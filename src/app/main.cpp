#include "shell/application.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvassa"));
    QApplication::setApplicationVersion(QStringLiteral("7.1.1"));
    CorvassaApplication::setUpFontsAndTranslations();
    CorvassaApplication corvassa(DefaultDataDir());
    return corvassa.Main();
}
