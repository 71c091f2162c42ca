#include "corvassa_version.h"
#include "shell/application.h"
#include "shell/frm_about.h"
#include "store/database.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLocale>
#include <cstdio>
#include <memory>

namespace {

// What the command line asks for. --help and --version are answered before any window
// system is touched, so they work without a display (over ssh, in a package check).
struct CommandLine {
    enum Action { Run, Help, Version, Wrong } action = Run;
    QString dataDir;  // --data-dir, empty when not given
    QString problem;  // for Wrong: what was wrong, for the user
};

// Qt reads these itself when the application object is made; they are not ours to refuse.
const char *const QtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                          "qwindowgeometry", "geometry", "qwindowicon", "icon",
                                          "qwindowtitle", "title", "display", "name", "session",
                                          "style", "stylesheet", "qmljsdebugger"};
const char *const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

bool Japanese() { return QLocale::system().language() == QLocale::Japanese; }

QString HelpText()
{
    if (Japanese())
        return QStringLiteral(
            "使い方: corvassa [オプション]\n"
            "給排水・衛生設備工事の見積書と内訳書を作成し、保存して印刷します。\n"
            "\n"
            "オプション:\n"
            "  --data-dir DIR  データベースファイルを DIR に置く\n"
            "                  （指定しないときは $CORVASSA_DATA_DIR、\n"
            "                    なければ ~/.local/share/Corvassa）\n"
            "  -h, --help      この説明を表示して終了する\n"
            "  -v, --version   バージョンを表示して終了する\n"
            "\n"
            "環境変数 CORVASSA_DATABASE に postgresql://ユーザー@サーバー:ポート/データベース\n"
            "を指定すると、そのデータベースサーバーを使います（編集 → 諸設定 →\n"
            "データベースの設定 より優先）。\n"
            "\n"
            "Qt のオプション（-platform、-style など）も使えます。\n");
    return QStringLiteral(
        "Usage: corvassa [OPTION]\n"
        "Writes, keeps and prints estimates for plumbing and drainage work.\n"
        "\n"
        "Options:\n"
        "  --data-dir DIR  keep the database files in DIR\n"
        "                  (default: $CORVASSA_DATA_DIR, else ~/.local/share/Corvassa)\n"
        "  -h, --help      show this help and exit\n"
        "  -v, --version   show the version and exit\n"
        "\n"
        "With CORVASSA_DATABASE set to postgresql://user@host:port/database the program\n"
        "works on that database server, whatever the program's own setting says.\n"
        "\n"
        "Qt's own options (-platform, -style, ...) are accepted as well.\n");
}

// The argument that named an option, as the user typed it (-x, --xyz or -xyz=1 all name "xyz").
QString AsTyped(const QStringList &arguments, const QString &name)
{
    for (const QString &a : arguments.mid(1)) {
        QString bare = a.section(u'=', 0, 0);
        while (bare.startsWith(u'-')) bare.remove(0, 1);
        if (bare == name) return a.section(u'=', 0, 0);
    }
    return name;
}

CommandLine Parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform offscreen); read ours the same way.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
    parser.addOptions({help, version, dataDir});
    for (const char *name : QtOptionsWithValue)
        parser.addOption(QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value")));
    for (const char *name : QtFlags) parser.addOption(QCommandLineOption(QLatin1String(name)));

    CommandLine result;
    const bool ja = Japanese();
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Wrong;
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            result.problem = (ja ? QStringLiteral("知らないオプションです: ") : QStringLiteral("unknown option: ")) +
                             AsTyped(arguments, unknown.first());
        else
            result.problem = parser.errorText();  // a value missing after an option
        return result;
    }
    if (parser.isSet(help)) {
        result.action = CommandLine::Help;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Version;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLine::Wrong;
        result.problem = (ja ? QStringLiteral("余分な引数です: ") : QStringLiteral("unexpected argument: ")) +
                         parser.positionalArguments().first();
        return result;
    }
    if (parser.isSet(dataDir)) {
        result.dataDir = parser.value(dataDir);
        if (result.dataDir.isEmpty()) {
            result.action = CommandLine::Wrong;
            result.problem = ja ? QStringLiteral("--data-dir にはフォルダを指定してください")
                                : QStringLiteral("--data-dir needs a folder");
        } else if (!MakePrivateFolder(result.dataDir)) {
            // Said here, since later the lock on it would fail as if another copy were running.
            result.action = CommandLine::Wrong;
            result.problem = (ja ? QStringLiteral("データフォルダを作れません: ")
                                 : QStringLiteral("cannot make the data directory: ")) +
                             result.dataDir;
        }
    }
    return result;
}

void Print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = Parse(arguments);
    switch (command.action) {
    case CommandLine::Help:
        Print(stdout, HelpText());
        return 0;
    case CommandLine::Version:
        Print(stdout, QStringLiteral("Corvassa %1\n").arg(QLatin1String(CorvassaVersion)));
        return 0;
    case CommandLine::Wrong:
        Print(stderr, QStringLiteral("corvassa: %1\n").arg(command.problem) +
                          (Japanese() ? QStringLiteral("使い方は corvassa --help で表示されます。\n")
                                      : QStringLiteral("Try 'corvassa --help' for more information.\n")));
        return 2;
    case CommandLine::Run:
        break;
    }

    // Named before anything asks where the user's folders are.
    QCoreApplication::setApplicationName(QStringLiteral("Corvassa"));
    QCoreApplication::setApplicationVersion(QLatin1String(CorvassaVersion));
    SetHomeWhenMissing();
    const QString dataDir =
        command.dataDir.isEmpty() ? DefaultDataDir() : QDir(command.dataDir).absolutePath();
    // Made first, so that it is destroyed after the program's windows.
    std::unique_ptr<QApplication> app;
    CorvassaApplication corvassa(dataDir);
    app = std::make_unique<QApplication>(argc, argv);
    // The lock, and the files' part of the start on its own thread, before the fonts and the
    // windows: they come up while the files are compacted. Not before the application object:
    // the thread loads the database driver, and Qt's plugin paths are reset while that object
    // is made, which a driver load on another thread at that moment can read half-changed.
    corvassa.prepare();
    // Desktops match the window to its menu entry by this (Wayland) and by the class "Corvassa" (X11).
    QGuiApplication::setDesktopFileName(QLatin1String(CorvassaAppId));
    QApplication::setWindowIcon(ProgramIcon());
    CorvassaApplication::setUpFontsAndTranslations();
    return corvassa.Main();
}
