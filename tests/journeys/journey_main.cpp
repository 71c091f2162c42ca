// A program of journeys: runs each journey class linked into it, as the program itself is
// started (its name, its fonts), and leaves what its journeys covered for the menu check.

#include "journey.h"

#include <QFileInfo>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvassa"));
    InstallFontSubstitutions();
    const int failed = RunJourneys(argc, argv);
    MenuCoverage::write(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    return failed;
}
