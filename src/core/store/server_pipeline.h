// Sending a batch of commands to the server in one pipeline and taking its answers.
#pragma once

#include "server_session.h"

namespace serverlink {
// Sends the commands in one pipeline and waits for every answer, as RunOnServer says, within a
// wait already under way; `retry` says whether a lost connection is opened again first, and once
// more when the commands failed because it had gone meanwhile.
std::vector<ServerAnswer> run(QSqlDatabase db, const QString &operation, const std::vector<ServerCommand> &commands,
                              const BatchProgress &progress, ServerRetry retry, const WaitScope &scope);
}
