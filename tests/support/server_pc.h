#pragma once

#include "estimate/estimate_session.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "support/scripted_messenger.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

// Another PC on a server database: a store of its own (with its own work table), its state and
// settings, a scripted messenger and the estimate session over them.
struct ServerPc {
    QTemporaryDir dir;
    Store store;
    EstimateState state;
    ProgramSettings settings;
    ScriptedMessenger messenger;
    EstimateSession session;
    // A password when the server's pgpass line does not serve (another role, another port); the
    // store is opened unless the test means to watch the start itself.
    explicit ServerPc(const ServerSetting &server, const QString &password = QString(), bool open = true)
        : store(dir.path(), QUuid::createUuid().toString(QUuid::WithoutBraces), server), session(store, state, settings, messenger)
    {
        if (!password.isEmpty()) store.setPassword(password);
        if (open) store.OpenDatabases();
    }
};

// A PC of its own process: server_worker (beside the test program) doing one kind of work.
inline std::unique_ptr<QProcess> StartServerWorker(const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QCoreApplication::applicationDirPath() + QStringLiteral("/server_worker"), args);
    if (!p->waitForStarted()) qFatal("server_worker did not start");
    return p;
}

// Waits for the worker and gives its exit code; its error output goes into the test's log.
inline int FinishServerWorker(QProcess &p)
{
    if (!p.waitForFinished(600000)) {
        p.kill();
        return -1;
    }
    const QByteArray err = p.readAllStandardError();
    if (!err.isEmpty()) qWarning("server_worker: %s", err.constData());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
