#pragma once

#include "estimate/estimate_session.h"
#include "shell/app_state.h"
#include "store/database.h"
#include "support/scripted_messenger.h"

#include <QTemporaryDir>
#include <QUuid>

// Another PC on a server database: a store of its own (with its own work table), its state, a
// scripted messenger and the estimate session over them.
struct ServerPc {
    QTemporaryDir dir;
    Store store;
    AppState state;
    ScriptedMessenger messenger;
    EstimateSession session;
    // A password when the server's pgpass line does not serve (another role, another port); the
    // store is opened unless the test means to watch the start itself.
    explicit ServerPc(const ServerSetting &server, const QString &password = QString(), bool open = true)
        : store(dir.path(), QUuid::createUuid().toString(QUuid::WithoutBraces), server), session(store, state, messenger)
    {
        if (!password.isEmpty()) store.setPassword(password);
        if (open) store.OpenDatabases();
    }
};
