#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

// The database server an office shares, as a PostgreSQL connection URI:
// postgresql://user@host:port/database?sslmode=prefer. No password is ever part of it: it comes
// from the user's ~/.pgpass, from the server's own authentication, or is asked once per run.
struct ServerSetting {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString sslmode = QStringLiteral("prefer");  // disable, allow, prefer, require, verify-ca, verify-full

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
// CORVASSA_DATABASE when set, otherwise the settings file's server; empty for the SQLite files.
// A setting that cannot be read throws StoreError: working on the local files instead would let
// an office's PCs drift apart without anyone noticing.
std::optional<ServerSetting> ConfiguredServer();
// Writes the settings file (readable by its owner only); nothing removes the file's setting and
// goes back to the SQLite files. Throws StoreError.
void SaveConfiguredServer(const std::optional<ServerSetting> &server);

// Sets a QPSQL connection up for the server (the password only when one was given).
void ConfigureServerConnection(QSqlDatabase db, const ServerSetting &server, const QString &password);

// The outcome of trying the server, in words the user can act on.
struct ServerCheck {
    enum Result { Ok, Unreachable, NeedsPassword, WrongPassword, DatabaseMissing, Refused };
    Result result = Ok;
    QString text;        // the plain sentence shown to the user
    bool encrypted = false;  // Ok: the connection runs over TLS
};
ServerCheck CheckServer(const ServerSetting &server, const QString &password);

// Qt's PostgreSQL driver is a package of its own, recommended rather than required: empty when it
// is there, otherwise the sentence that says what is missing and how to get it.
QString MissingServerDriver();
