#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

// How long this PC waits on the server before it gives up and says why, in seconds. The server
// enforces them on this PC's own sessions, so a PC whose network went away in the middle of a save
// holds nobody else up for longer than idleInTransaction.
struct ServerLimits {
    int lock = 5;                 // waiting for rows or a table another PC is writing (lock_timeout)
    int statement = 30;           // one statement (statement_timeout)
    int idleInTransaction = 30;   // a session silent inside a transaction is ended (idle_in_transaction_session_timeout)
    int keepalive = 10;           // silence on the line before TCP asks whether the other end is still there
    bool operator==(const ServerLimits &) const = default;
};

// The database server an office shares, as a PostgreSQL connection URI:
// postgresql://user@host:port/database?sslmode=prefer. No password is ever part of it: it comes
// from the user's ~/.pgpass, from the server's own authentication, or is asked once per run.
struct ServerSetting {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString sslmode = QStringLiteral("prefer");  // disable, allow, prefer, require, verify-ca, verify-full
    ServerLimits limits;  // not part of the URI: lines of their own in the settings file

    QString uri() const;
    // What the user reads on the splash and in messages: "estimates（server:5432）".
    QString display() const;
    bool operator==(const ServerSetting &) const = default;
};

// Reads a URI; a malformed one, one with a password in it, or another engine's gives nothing and
// the reason in *error.
std::optional<ServerSetting> ParseServerUri(const QString &uri, QString *error = nullptr);

// The settings file in the user's configuration folder.
QString DatabaseSettingsFile();
// The settings file's server, whatever the environment says (what the settings dialog edits);
// nothing when the file has none. Throws StoreError when the file cannot be read.
std::optional<ServerSetting> SavedServer();
// The settings file's limits (lock_timeout=5 and the like, in seconds), the defaults where it
// names none. Throws StoreError naming a line that is not a number of seconds.
ServerLimits SavedLimits();
// CORVASSA_DATABASE when set, otherwise the settings file's server; empty for the SQLite files.
// Either way with the file's limits.
// A setting that cannot be read throws StoreError: working on the local files instead would let
// an office's PCs drift apart without anyone noticing.
std::optional<ServerSetting> ConfiguredServer();
// Writes the settings file (readable by its owner only) with the server's limits; nothing removes
// the file's server and goes back to the SQLite files. Throws StoreError.
void SaveConfiguredServer(const std::optional<ServerSetting> &server);

// Sets a QPSQL connection up for the server (the password only when one was given), with TCP
// keepalives on both ends and the server told the limits for this session.
void ConfigureServerConnection(QSqlDatabase db, const ServerSetting &server, const QString &password);

// The outcome of trying the server, in words the user can act on.
struct ServerCheck {
    enum Result {
        Ok,
        Unreachable,           // nothing answers at that name and port
        NeedsPassword,
        WrongPassword,
        DatabaseMissing,
        NotPermitted,          // the user may not connect to that database
        Refused,               // the server turned this PC or user away (pg_hba.conf), or another reason
        NoEncryption,          // encryption was required and the server offers none
        CertificateFileMissing,  // verify-ca / verify-full without the root certificate on this PC
        CertificateUntrusted,  // the server's certificate is not signed by that root certificate
        CertificateNameMismatch  // verify-full: the certificate names another server
    };
    Result result = Ok;
    QString text;            // the plain sentence shown to the user
    QString technical;       // what the server itself said, for 詳細; empty when nothing more
    bool encrypted = false;  // Ok: the connection runs over TLS
    bool fellBack = false;   // Ok: TLS was preferred, but the server offers none
};
ServerCheck CheckServer(const ServerSetting &server, const QString &password);
// Where this PC keeps the root certificate that verify-ca and verify-full check the server's
// against: PGSSLROOTCERT, otherwise ~/.postgresql/root.crt.
QString RootCertificateFile();

// Qt's PostgreSQL driver is a package of its own, recommended rather than required: empty when it
// is there, otherwise the sentence that says what is missing and how to get it.
QString MissingServerDriver();
