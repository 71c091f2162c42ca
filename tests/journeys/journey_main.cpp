// A program of journeys: runs each journey class linked into it, as the program itself is
// started (its name, its fonts), and leaves what its journeys covered for the menu check.

#include "journey.h"

#include <QFileInfo>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvassa"));
    InstallFontSubstitutions();
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    MenuCoverage::forget(program);
    const int failed = RunJourneys(argc, argv);
    MenuCoverage::write(program);
    return failed;
}
