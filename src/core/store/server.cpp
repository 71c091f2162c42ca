/*
 * Reads, writes and checks the PostgreSQL server setting: a URI plus timeout limits, kept in a
 * per-user settings file or taken from an environment variable. ConfiguredServer and SavedServer
 * both parse through ParseServerUri and then take their limits from SavedLimits, and both read the
 * file through settingsLines. The same limits reach libpq in two ways: as client keywords in
 * Params and ConfigureServerConnection, and as server settings in the options string, so both ends
 * give up on a dead session. CheckServer works through a failed connection in steps: it loads
 * libpq, pings without credentials, makes a full attempt, probes TLS with further pings, and then
 * maps the server's SQLSTATE to a result.
 */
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
#include <QUuid>

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <poll.h>
#include <algorithm>
#include <cerrno>
#include <vector>

namespace {
// The operation name carried by every StoreError thrown from the settings code here.
const QString SettingsOperation = QStringLiteral("データベースの設定");
// The only sslmode values ParseServerUri accepts; its error message lists them joined in this
// order.
const QStringList SslModes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                           QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// What the server is told for this PC's sessions: the limits, and its own TCP keepalives, so that
// a session whose PC went away is ended by the server rather than left holding its locks.
QString sessionOptions(const ServerLimits &l)
{
    // All values are seconds from ServerLimits. The keepalive interval is a third of the idle time
    // but at least 1: keepalive 10 gives 3, and keepalive 2 gives 1 rather than 0.
    return QStringLiteral("-c lock_timeout=%1s -c statement_timeout=%2s -c idle_in_transaction_session_timeout=%3s "
                          "-c tcp_keepalives_idle=%4 -c tcp_keepalives_interval=%5 -c tcp_keepalives_count=3")
        .arg(l.lock)
        .arg(l.statement)
        .arg(l.idleInTransaction)
        .arg(l.keepalive)
        .arg(std::max(1, l.keepalive / 3));
}

// The client's side of the same: keepalives, and how long sent data may go unacknowledged.
QList<std::pair<QString, QString>> connectionKeywords(const ServerSetting &s)
{
    const ServerLimits &l = s.limits;
    // connect_timeout is fixed at 5 seconds whatever the limits say. tcp_user_timeout is in
    // milliseconds, so keepalive * 2000 is twice the keepalive time: 10 seconds gives 20000. The
    // options entry carries sessionOptions, a string with spaces in it.
    return {{QStringLiteral("sslmode"), s.sslmode},
            {QStringLiteral("connect_timeout"), QStringLiteral("5")},
            {QStringLiteral("application_name"), QStringLiteral("Corvassa")},
            {QStringLiteral("keepalives"), QStringLiteral("1")},
            {QStringLiteral("keepalives_idle"), QString::number(l.keepalive)},
            {QStringLiteral("keepalives_interval"), QString::number(std::max(1, l.keepalive / 3))},
            {QStringLiteral("keepalives_count"), QStringLiteral("3")},
            {QStringLiteral("tcp_user_timeout"), QString::number(l.keepalive * 2000)},
            {QStringLiteral("options"), sessionOptions(l)}};
}

// The keywords libpq takes; the password only when there is one.
struct Params {
    // keys and values own the UTF-8 bytes, and k and v hold pointers into them. The pointer arrays
    // only cover entries that existed when point() last ran.
    std::vector<QByteArray> keys, values;
    std::vector<const char *> k, v;
    // An empty sslmode argument keeps the setting's own mode. An empty password is left out.
    Params(const ServerSetting &s, const QString &password, const QString &database,
           const QString &sslmode = QString())
    {
        add("host", s.host);
        add("port", QString::number(s.port));
        add("dbname", database);
        // An empty user is omitted, so libpq falls back to its own default user name.
        if (!s.user.isEmpty()) add("user", s.user);
        for (const auto &[key, value] : connectionKeywords(s))
            add(key.toLatin1().constData(), key == QStringLiteral("sslmode") && !sslmode.isEmpty() ? sslmode : value);
        // Without a password keyword, libpq may still find one on its own, for example in
        // ~/.pgpass.
        if (!password.isEmpty()) add("password", password);
        point();
    }
    void add(const char *key, const QString &value)
    {
        keys.emplace_back(key);
        values.push_back(value.toUtf8());
    }
    // Adds a keyword after construction.
    void set(const char *key, const QString &value)
    {
        // The only caller adds sslrootcert, which the constructor never sets. Re-pointing is
        // needed because k and v were already built without it.
        add(key, value);
        point();
    }
    // The arrays libpq reads, ending in null.
    void point()
    {
        k.clear();
        v.clear();
        // keys and values always grow together, so index i pairs a keyword with its value.
        for (size_t i = 0; i < keys.size(); ++i) {
            k.push_back(keys[i].constData());
            v.push_back(values[i].constData());
        }
        // The trailing nulls tell libpq where the arrays end.
        k.push_back(nullptr);
        v.push_back(nullptr);
    }
};

}

QString ServerSetting::uri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(host);
    url.setPort(port);
    url.setUserName(user);
    // ParseServerUri strips this leading slash again with mid(1).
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
    // In StrictMode QUrl rejects invalid characters instead of repairing them. The scheme may be
    // either "postgresql" or "postgres".
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QStringLiteral("postgresql") && url.scheme() != QStringLiteral("postgres")))
        return fail(QStringLiteral("「postgresql://ユーザー@サーバー:ポート/データベース」の形で書いてください。"));
    if (!url.password().isEmpty())
        return fail(QStringLiteral("パスワードは設定に書けません。ホームフォルダの .pgpass に書くか、起動のときに入力してください。"));
    ServerSetting s;
    s.host = url.host();
    if (s.host.isEmpty()) return fail(QStringLiteral("サーバーの名前かアドレスがありません。"));
    // With no port in the text, 5432 is used. Ports outside 1 to 65535 are rejected.
    s.port = url.port(5432);
    if (s.port < 1 || s.port > 65535) return fail(QStringLiteral("ポート番号が正しくありません。"));
    s.database = url.path().mid(1);
    // "/est" gives "est". An empty path, or one with another slash such as "/a/b", fails.
    if (s.database.isEmpty() || s.database.contains(u'/')) return fail(QStringLiteral("データベースの名前がありません。"));
    s.user = url.userName();
    const QUrlQuery query(url);
    // Any query item other than sslmode fails the whole parse. If sslmode appears more than once,
    // the last valid value wins.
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

namespace {
// The settings file's lines as key and value; nothing when there is no file.
QList<std::pair<QString, QString>> settingsLines()
{
    // A missing file gives an empty list, but a file that exists and cannot be opened throws. Only
    // the first 64 KiB are read.
    QFile f(DatabaseSettingsFile());
    if (!f.exists()) return {};
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw StoreError(SettingsOperation, QStringLiteral("%1 を読めません: %2").arg(f.fileName(), f.errorString()));
    QList<std::pair<QString, QString>> lines;
    for (const QByteArray &raw : f.read(64 * 1024).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Comment lines are skipped, as are lines with no '=' and lines that start with '='. Key
        // and value are both trimmed: " server = x " gives ("server", "x").
        if (line.startsWith(u'#') || eq <= 0) continue;
        lines.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return lines;
}

// One table drives both reading and writing, so the key names in the file always match. most is
// the largest number of seconds accepted for that key.
struct LimitKey {
    const char *key;
    int ServerLimits::*field;
    int most;
};
const LimitKey LimitKeys[] = {
    {"lock_timeout", &ServerLimits::lock, 600},
    {"statement_timeout", &ServerLimits::statement, 3600},
    {"idle_in_transaction_session_timeout", &ServerLimits::idleInTransaction, 3600},
    {"keepalives_idle", &ServerLimits::keepalive, 600},
};
}

// If several server= lines exist, the last one wins. No line, or an empty value, means no server.
// A line that does not parse throws instead of falling back to the local files.
std::optional<ServerSetting> SavedServer()
{
    QString uri;
    for (const auto &[key, value] : settingsLines())
        if (key == QStringLiteral("server")) uri = value;
    if (uri.isEmpty()) return std::nullopt;
    QString why;
    std::optional<ServerSetting> s = ParseServerUri(uri, &why);
    if (!s) throw StoreError(SettingsOperation, QStringLiteral("%1 のサーバーの指定が読めません。%2").arg(DatabaseSettingsFile(), why));
    s->limits = SavedLimits();
    return s;
}

// Keys the file does not name keep the ServerLimits defaults, and unknown keys are ignored. A
// key's value must be an integer from 1 to its most: lock_timeout=900 throws because its most is
// 600, and lock_timeout=0 throws too. A later line for the same key overrides an earlier one.
ServerLimits SavedLimits()
{
    ServerLimits limits;
    for (const auto &[key, value] : settingsLines()) {
        for (const LimitKey &k : LimitKeys) {
            if (key != QLatin1String(k.key)) continue;
            bool ok = false;
            const int seconds = value.toInt(&ok);
            if (!ok || seconds < 1 || seconds > k.most)
                throw StoreError(SettingsOperation, QStringLiteral("%1 の %2 が読めません。1 から %3 までの秒数で書いてください。")
                                                        .arg(DatabaseSettingsFile(), key).arg(k.most));
            // Writes through the pointer to member, so one loop covers all four fields.
            limits.*k.field = seconds;
        }
    }
    return limits;
}

std::optional<ServerSetting> ConfiguredServer()
{
    // A value that is only whitespace counts as unset, and the settings file is used instead.
    const QString uri = qEnvironmentVariable("CORVASSA_DATABASE").trimmed();
    if (uri.isEmpty()) return SavedServer();
    QString why;
    std::optional<ServerSetting> s = ParseServerUri(uri, &why);
    if (!s) throw StoreError(SettingsOperation, QStringLiteral("CORVASSA_DATABASE のサーバーの指定が読めません。%1").arg(why));
    s->limits = SavedLimits();
    return s;
}

void SaveConfiguredServer(const std::optional<ServerSetting> &server)
{
    const QString path = DatabaseSettingsFile();
    MakePrivateFolder(QFileInfo(path).absolutePath());
    // QSaveFile writes to a separate file and replaces the target only on commit, so a write that
    // fails leaves the previous settings in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw StoreError(SettingsOperation, QStringLiteral("%1 に書き込めません: %2").arg(path, f.errorString()));
    QByteArray text = "# Corvassa: the database this user works on. No line \"server=\" means the files on this PC.\n"
                      "# Passwords are never kept here: use ~/.pgpass or type it when the program asks.\n";
    // With no server, only the two header comment lines are written, so SavedServer then returns
    // nothing. The limits are written only together with a server.
    if (server) {
        text += "server=" + server->uri().toUtf8() + '\n';
        text += "# Seconds this PC waits for another PC's save, for one statement, for a PC silent in the middle\n"
                "# of a save (the server then ends its session), and of silence before TCP checks the line.\n";
        for (const LimitKey &k : LimitKeys)
            text += QByteArray(k.key) + '=' + QByteArray::number(server->limits.*k.field) + '\n';
    }
    f.write(text);
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!f.commit())
        throw StoreError(SettingsOperation, QStringLiteral("%1 に書き込めません: %2").arg(path, f.errorString()));
}

// Passes the same keywords as Params, but through the QPSQL driver's options, separated by ';'.
void ConfigureServerConnection(QSqlDatabase db, const ServerSetting &server, const QString &password)
{
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setDatabaseName(server.database);
    db.setUserName(server.user);
    if (!password.isEmpty()) db.setPassword(password);
    // The driver joins the options with spaces into libpq's connection string: a value with
    // spaces in it is quoted there.
    QStringList options;
    for (const auto &[key, value] : connectionKeywords(server))
        options << (value.contains(u' ') ? QStringLiteral("%1='%2'").arg(key, value) : key + u'=' + value);
    db.setConnectOptions(options.join(u';'));
}

// PGSSLROOTCERT is used when set. Otherwise the file under ~/.postgresql is used.
QString RootCertificateFile()
{
    const QString env = qEnvironmentVariable("PGSSLROOTCERT");
    if (!env.isEmpty()) return env;
    return QDir::homePath() + QStringLiteral("/.postgresql/root.crt");
}

namespace {
// A connection attempt with the server's answer in full: libpq says which error (SQLSTATE) only
// in its verbose words, and says it the same in every language.
struct Attempted {
    // ok is true only when the connection fully completed. The two password flags are read even
    // when it failed.
    bool ok = false;
    bool encrypted = false;
    bool needsPassword = false;
    bool usedPassword = false;
    QString sqlstate;
    QString words;  // the server's own sentence, without the code and the source location
};

// Connects without blocking: PQconnectPoll is driven while poll() waits on the socket in slices of
// at most one second, for fifteen seconds in all. If libpq returns no connection object, a default
// Attempted comes back: not ok, with no code and no words.
Attempted attempt(const Params &p)
{
    const LibpqFunctions &pq = Libpq();
    Attempted out;
    PGconn *conn = pq.PQconnectStartParams(p.k.data(), p.v.data(), 0);
    if (!conn) return out;
    // Verbose messages include the SQLSTATE, which the pattern below extracts.
    pq.PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    // Polling starts as if libpq had asked to write. A connection that is bad from the start skips
    // the loop.
    PostgresPollingStatusType status = pq.PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    QDeadlineTimer deadline(15000);
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED && !deadline.hasExpired()) {
        pollfd fd{pq.PQsocket(conn), short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        // A poll timeout simply polls libpq again. Any error other than EINTR ends the loop, and
        // the attempt is then not ok.
        if (::poll(&fd, 1, int(std::min<qint64>(deadline.remainingTime(), 1000))) < 0 && errno != EINTR) break;
        status = pq.PQconnectPoll(conn);
    }
    out.ok = status == PGRES_POLLING_OK && pq.PQstatus(conn) == CONNECTION_OK;
    out.encrypted = out.ok && pq.PQsslInUse(conn);
    out.needsPassword = pq.PQconnectionNeedsPassword(conn) != 0;
    out.usedPassword = pq.PQconnectionUsedPassword(conn) != 0;
    const QString all = QString::fromUtf8(pq.PQerrorMessage(conn));
    // The code has five letters and digits, at least one a digit (the severity before it has none).
    static const QRegularExpression coded(QStringLiteral(":\\s+((?=[A-Z]{0,4}[0-9])[0-9A-Z]{5}):\\s+([^\\n]*)"));
    const QRegularExpressionMatch m = coded.match(all);
    if (m.hasMatch()) {
        out.sqlstate = m.captured(1);
        out.words = m.captured(2).trimmed();
    } else {
        // With no code, for example when the failure happened in libpq before any server reply,
        // only the first line of the message is kept.
        out.words = all.section(u'\n', 0, 0).trimmed();
    }
    pq.PQfinish(conn);
    return out;
}

// Pings with no password, so nothing is needed to learn whether a server is there. A server that
// answers but refuses still counts as answering. Callers read a false result under "require" or
// "verify-ca" as a TLS failure.
bool answers(const ServerSetting &server, const QString &sslmode, bool anyCertificate = false)
{
    const LibpqFunctions &pq = Libpq();
    Params p(server, QString(), server.database, sslmode);
    // With a root certificate on this PC libpq checks the server's against it even for
    // "require": a file that is surely not there asks for encryption alone.
    if (anyCertificate)
        p.set("sslrootcert", QDir::tempPath() + QStringLiteral("/corvassa-no-certificate-") + QUuid::createUuid().toString(QUuid::Id128));
    const PGPing ping = pq.PQpingParams(p.k.data(), p.v.data(), 0);
    return ping != PQPING_NO_RESPONSE && ping != PQPING_NO_ATTEMPT;
}

// Why a connection that had to be encrypted did not come about, when that is the reason.
std::optional<ServerCheck> encryptionFailure(const ServerSetting &server, const QString &where)
{
    const QString mode = server.sslmode;
    if (mode != QStringLiteral("require") && mode != QStringLiteral("verify-ca") && mode != QStringLiteral("verify-full"))
        return std::nullopt;
    ServerCheck out;
    if (!answers(server, QStringLiteral("require"), true)) {
        out.result = ServerCheck::NoEncryption;
        out.text = QStringLiteral("サーバー %1 は暗号化された接続に対応していません。暗号化を「%2」にしているため、接続しませんでした。"
                                  "サーバーの管理者に TLS を設定してもらってください。").arg(where, mode);
        return out;
    }
    if (mode == QStringLiteral("require")) return std::nullopt;
    // The native form is used only in the messages; the existence check uses the path as returned.
    const QString root = QDir::toNativeSeparators(RootCertificateFile());
    if (!QFileInfo::exists(RootCertificateFile())) {
        out.result = ServerCheck::CertificateFileMissing;
        out.text = QStringLiteral("サーバーの証明書を確かめるためのファイル %1 がありません。"
                                  "サーバーの管理者から受け取ったルート証明書（root.crt）をそこに置いてください。").arg(root);
        return out;
    }
    if (!answers(server, QStringLiteral("verify-ca"))) {
        out.result = ServerCheck::CertificateUntrusted;
        out.text = QStringLiteral("サーバー %1 の証明書を確かめられませんでした。%2 の証明書で署名されたものではありません。"
                                  "ほかのサーバーにつながっているおそれがあります。サーバーの管理者に確かめてください。").arg(where, root);
        return out;
    }
    out.result = ServerCheck::CertificateNameMismatch;
    out.text = QStringLiteral("サーバーの証明書は「%1」のものではありません。サーバー欄には証明書に書かれた名前を入れるか、"
                              "サーバーの管理者に確かめてください。").arg(server.host);
    return out;
}
}

namespace {
ServerCheck checked(ServerCheck::Result result, const QString &text)
{
    ServerCheck c;
    c.result = result;
    c.text = text;
    return c;
}

// The server turned the connection away: why, by its code.
ServerCheck refusalOf(const Attempted &a, const ServerSetting &server, const QString &where)
{
    const QString &code = a.sqlstate;
    if (code == QStringLiteral("28P01") && a.needsPassword)
        return checked(ServerCheck::NeedsPassword, QStringLiteral("ユーザー %1 のパスワードが必要です。").arg(server.user));
    if (code == QStringLiteral("28P01"))
        return checked(ServerCheck::WrongPassword, QStringLiteral("ユーザー %1 のパスワードが違います。").arg(server.user));
    if (code == QStringLiteral("3D000"))
        return checked(ServerCheck::DatabaseMissing, QStringLiteral("サーバー %1 にはデータベース「%2」がありません。名前を確かめるか、"
                                                                    "サーバーの管理者に作ってもらってください。").arg(where, server.database));
    if (code == QStringLiteral("42501"))
        return checked(ServerCheck::NotPermitted, QStringLiteral("ユーザー %1 には、サーバー %2 のデータベース「%3」に接続する権限がありません。"
                                                                 "サーバーの管理者に確かめてください。").arg(server.user, where, server.database));
    if (code == QStringLiteral("28000"))
        return checked(ServerCheck::Refused, QStringLiteral("サーバー %1 は、このパソコンまたはユーザー %2 からの接続を受け付けていません"
                                                            "（サーバーの pg_hba.conf）。サーバーの管理者に確かめてください。").arg(where, server.user));
    if (code == QStringLiteral("53300"))
        return checked(ServerCheck::Refused, QStringLiteral("サーバー %1 は接続の数が上限に達しています。しばらくしてからもう一度試してください。").arg(where));
    if (code == QStringLiteral("57P03"))
        return checked(ServerCheck::Refused, QStringLiteral("サーバー %1 は起動中か停止中です。しばらくしてからもう一度試してください。").arg(where));
    ServerCheck c = checked(ServerCheck::Refused, QStringLiteral("サーバー %1 が接続を受け付けません。サーバーの管理者に確かめてください。").arg(where));
    c.technical = a.words;
    return c;
}
}

ServerCheck CheckServer(const ServerSetting &server, const QString &password)
{
    ServerCheck out;
    // The library that talks to the server is loaded first; without it nothing can be tried.
    try {
        // Libpq() throws OperationError when it cannot load the library. This is reported as
        // Refused, with that error's detail as the text.
        Libpq();
    } catch (const OperationError &e) {
        out.result = ServerCheck::Refused;
        out.text = e.detail();
        return out;
    }
    const QString where = QStringLiteral("%1:%2").arg(server.host).arg(server.port);
    // Whether anything answers at all is asked first, encrypted or not: it needs no name or
    // password, and libpq's own messages come in the user's language, so they cannot be told
    // apart by their words.
    if (!answers(server, QStringLiteral("prefer")))
        return checked(ServerCheck::Unreachable, QStringLiteral("データベースサーバー %1 に届きません。サーバーの名前とポート、"
                                                                "サーバーが動いているか、ネットワークを確かめてください。").arg(where));
    // The full attempt uses the password and the user's own sslmode.
    const Attempted a = attempt(Params(server, password, server.database));
    if (a.ok) {
        out.encrypted = a.encrypted;
        // fellBack is set only under "prefer". Other unencrypted outcomes, under disable or allow,
        // get the third sentence, which adds the reason only for disable.
        out.fellBack = !a.encrypted && server.sslmode == QStringLiteral("prefer");
        if (out.encrypted)
            out.text = QStringLiteral("%1 につながりました（暗号化された接続です）。").arg(server.display());
        else if (out.fellBack)
            out.text = QStringLiteral("%1 につながりましたが、サーバーが暗号化に対応していないため、暗号化されていない接続です。"
                                      "見積の内容がそのままネットワークを流れます。").arg(server.display());
        else
            out.text = QStringLiteral("%1 につながりました（%2暗号化されていない接続です）。")
                           .arg(server.display(), server.sslmode == QStringLiteral("disable") ? QStringLiteral("暗号化しない設定のため、") : QString());
        return out;
    }
    // With no code and no password demand, the failure came before the server gave a reason, so
    // TLS is checked. If that finds nothing, refusalOf reports Refused with libpq's first line.
    if (a.sqlstate.isEmpty() && !a.needsPassword)
        if (const std::optional<ServerCheck> tls = encryptionFailure(server, where)) return *tls;
    // libpq wanted a password but none was given, and the server sent no code.
    if (a.sqlstate.isEmpty() && a.needsPassword)
        return checked(ServerCheck::NeedsPassword, QStringLiteral("ユーザー %1 のパスワードが必要です。").arg(server.user));
    return refusalOf(a, server, where);
}

QString MissingServerDriver()
{
    // Empty means the QPSQL driver is installed.
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) return {};
    return QStringLiteral("PostgreSQL に接続する部品（パッケージ libqt6sql6-psql）が入っていないため、"
                          "データベースサーバーを使えません。管理者に入れてもらってください"
                          "（sudo apt install libqt6sql6-psql）。");
}
