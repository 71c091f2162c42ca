/*
 * Runs the registered benchmarks inside a QApplication, choosing the offscreen platform only when
 * QT_QPA_PLATFORM is unset, and returns 1 on an argument the benchmark library does not recognise.
 */
#include "bench_main.h"

#include "shell/application.h"

int RunQtBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvassa"));
    CorvassaApplication::setUpFontsAndTranslations();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
