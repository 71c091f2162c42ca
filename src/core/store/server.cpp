#include "server.h"
#include "data_file.h"
#include "libpq_functions.h"
#include "store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <vector>

namespace {
const QString SettingsOperation = QStringLiteral("データベースの設定");
const QStringList SslModes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                           QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// The keywords libpq takes; the password only when there is one.
struct Params {
    std::vector<QByteArray> keys, values;
    std::vector<const char *> k, v;
    Params(const ServerSetting &s, const QString &password, const QString &database)
    {
        add("host", s.host);
        add("port", QString::number(s.port));
        add("dbname", database);
        if (!s.user.isEmpty()) add("user", s.user);
        add("sslmode", s.sslmode);
        add("connect_timeout", QStringLiteral("5"));
        add("application_name", QStringLiteral("Corvassa"));
        if (!password.isEmpty()) add("password", password);
        for (size_t i = 0; i < keys.size(); ++i) {
            k.push_back(keys[i].constData());
            v.push_back(values[i].constData());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
    }
    void add(const char *key, const QString &value)
    {
        keys.emplace_back(key);
        values.push_back(value.toUtf8());
    }
};

QString serverWords(PGconn *conn)
{
    return QString::fromUtf8(Libpq().PQerrorMessage(conn)).trimmed();
}
}

QString ServerSetting::uri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(host);
    url.setPort(port);
    url.setUserName(user);
    url.setPath(u'/' + database);
    if (sslmode != QStringLiteral("prefer")) url.setQuery(QStringLiteral("sslmode=") + sslmode);
    return url.toString(QUrl::FullyEncoded);
}

QString ServerSetting::display() const
{
    return QStringLiteral("%1（%2:%3）").arg(database, host).arg(port);
}

std::optional<ServerSetting> ParseServerUri(const QString &text, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<ServerSetting> {
        if (error) *error = why;
        return std::nullopt;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QStringLiteral("postgresql") && url.scheme() != QStringLiteral("postgres")))
        return fail(QStringLiteral("「postgresql://ユーザー@サーバー:ポート/データベース」の形で書いてください。"));
    if (!url.password().isEmpty())
        return fail(QStringLiteral("パスワードは設定に書けません。ホームフォルダの .pgpass に書くか、起動のときに入力してください。"));
    ServerSetting s;
    s.host = url.host();
    if (s.host.isEmpty()) return fail(QStringLiteral("サーバーの名前かアドレスがありません。"));
    s.port = url.port(5432);
    if (s.port < 1 || s.port > 65535) return fail(QStringLiteral("ポート番号が正しくありません。"));
    s.database = url.path().mid(1);
    if (s.database.isEmpty() || s.database.contains(u'/')) return fail(QStringLiteral("データベースの名前がありません。"));
    s.user = url.userName();
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key != QStringLiteral("sslmode")) return fail(QStringLiteral("「%1」は設定できません（sslmode だけが使えます）。").arg(key));
        if (!SslModes.contains(value)) return fail(QStringLiteral("sslmode は %1 のどれかです。").arg(SslModes.join(QStringLiteral("、"))));
        s.sslmode = value;
    }
    return s;
}

QString DatabaseSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/database.conf");
}

std::optional<ServerSetting> SavedServer()
{
    QFile f(DatabaseSettingsFile());
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw StoreError(SettingsOperation, QStringLiteral("%1 を読めません: %2").arg(f.fileName(), f.errorString()));
    QString uri;
    for (const QByteArray &raw : f.read(64 * 1024).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QStringLiteral("server="))) uri = line.mid(7).trimmed();
    }
    if (uri.isEmpty()) return std::nullopt;
    QString why;
    std::optional<ServerSetting> s = ParseServerUri(uri, &why);
    if (!s) throw StoreError(SettingsOperation, QStringLiteral("%1 のサーバーの指定が読めません。%2").arg(f.fileName(), why));
    return s;
}

std::optional<ServerSetting> ConfiguredServer()
{
    const QString uri = qEnvironmentVariable("CORVASSA_DATABASE").trimmed();
    if (uri.isEmpty()) return SavedServer();
    QString why;
    std::optional<ServerSetting> s = ParseServerUri(uri, &why);
    if (!s) throw StoreError(SettingsOperation, QStringLiteral("CORVASSA_DATABASE のサーバーの指定が読めません。%1").arg(why));
    return s;
}

void SaveConfiguredServer(const std::optional<ServerSetting> &server)
{
    const QString path = DatabaseSettingsFile();
    MakePrivateFolder(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw StoreError(SettingsOperation, QStringLiteral("%1 に書き込めません: %2").arg(path, f.errorString()));
    QByteArray text = "# Corvassa: the database this user works on. No line \"server=\" means the files on this PC.\n"
                      "# Passwords are never kept here: use ~/.pgpass or type it when the program asks.\n";
    if (server) text += "server=" + server->uri().toUtf8() + '\n';
    f.write(text);
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!f.commit())
        throw StoreError(SettingsOperation, QStringLiteral("%1 に書き込めません: %2").arg(path, f.errorString()));
}

void ConfigureServerConnection(QSqlDatabase db, const ServerSetting &server, const QString &password)
{
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setDatabaseName(server.database);
    db.setUserName(server.user);
    if (!password.isEmpty()) db.setPassword(password);
    db.setConnectOptions(QStringLiteral("sslmode=%1;connect_timeout=5;application_name=Corvassa").arg(server.sslmode));
}

ServerCheck CheckServer(const ServerSetting &server, const QString &password)
{
    ServerCheck out;
    const LibpqFunctions *loaded = nullptr;
    try {
        loaded = &Libpq();
    } catch (const OperationError &e) {
        out.result = ServerCheck::Refused;
        out.text = e.detail();
        return out;
    }
    const LibpqFunctions &pq = *loaded;
    const QString where = QStringLiteral("%1:%2").arg(server.host).arg(server.port);
    // Whether anything answers at all is asked first: it needs no name or password, and libpq's
    // own messages come in the user's language, so they cannot be told apart by their words.
    {
        Params p(server, QString(), server.database);
        const PGPing ping = pq.PQpingParams(p.k.data(), p.v.data(), 0);
        if (ping == PQPING_NO_RESPONSE || ping == PQPING_NO_ATTEMPT) {
            out.result = ServerCheck::Unreachable;
            out.text = QStringLiteral("データベースサーバー %1 に届きません。サーバーの名前とポート、サーバーが動いているか、"
                                      "ネットワークを確かめてください。").arg(where);
            return out;
        }
    }
    Params p(server, password, server.database);
    PGconn *conn = pq.PQconnectdbParams(p.k.data(), p.v.data(), 0);
    const QString words = serverWords(conn);
    if (pq.PQstatus(conn) == CONNECTION_OK) {
        out.encrypted = pq.PQsslInUse(conn) != 0;
        out.text = out.encrypted ? QStringLiteral("%1 につながりました（暗号化された接続です）。").arg(server.display())
                                 : QStringLiteral("%1 につながりました（暗号化されていない接続です）。").arg(server.display());
        pq.PQfinish(conn);
        return out;
    }
    const bool needsPassword = pq.PQconnectionNeedsPassword(conn) != 0;
    const bool usedPassword = pq.PQconnectionUsedPassword(conn) != 0;
    pq.PQfinish(conn);
    if (needsPassword) {
        out.result = ServerCheck::NeedsPassword;
        out.text = QStringLiteral("ユーザー %1 のパスワードが必要です。").arg(server.user);
        return out;
    }
    // The server checks the password before the database: the same user reaching the server's own
    // database means the password was right and the database is what is missing.
    Params maintenance(server, password, QStringLiteral("postgres"));
    PGconn *probe = pq.PQconnectdbParams(maintenance.k.data(), maintenance.v.data(), 0);
    const bool userAccepted = pq.PQstatus(probe) == CONNECTION_OK;
    pq.PQfinish(probe);
    if (userAccepted) {
        out.result = ServerCheck::DatabaseMissing;
        out.text = QStringLiteral("サーバー %1 にデータベース「%2」がないか、ユーザー %3 には使えません。"
                                  "サーバーの管理者に作ってもらってください。").arg(where, server.database, server.user);
    } else if (usedPassword) {
        out.result = ServerCheck::WrongPassword;
        out.text = QStringLiteral("ユーザー %1 のパスワードが違います。").arg(server.user);
    } else {
        out.result = ServerCheck::Refused;
        out.text = QStringLiteral("サーバー %1 が接続を受け付けません。").arg(where);
    }
    if (!words.isEmpty()) out.text += QStringLiteral("\n（サーバーの応答: %1）").arg(words);
    return out;
}

QString MissingServerDriver()
{
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) return {};
    return QStringLiteral("PostgreSQL に接続する部品（パッケージ libqt6sql6-psql）が入っていないため、"
                          "データベースサーバーを使えません。管理者に入れてもらってください"
                          "（sudo apt install libqt6sql6-psql）。");
}
