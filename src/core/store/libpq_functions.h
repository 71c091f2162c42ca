#pragma once

#include "shell/optional_library.h"

#include <libpq-fe.h>

// The functions of libpq the store calls itself (beside Qt's driver): probing a server, bulk
// loads, a connection's health. Reached through the program's optional library.
struct LibpqFunctions {
    decltype(&::PQclear) PQclear;
    decltype(&::PQconnectdbParams) PQconnectdbParams;
    decltype(&::PQconnectionNeedsPassword) PQconnectionNeedsPassword;
    decltype(&::PQconnectionUsedPassword) PQconnectionUsedPassword;
    decltype(&::PQerrorMessage) PQerrorMessage;
    decltype(&::PQexec) PQexec;
    decltype(&::PQfinish) PQfinish;
    decltype(&::PQgetResult) PQgetResult;
    decltype(&::PQpingParams) PQpingParams;
    decltype(&::PQputCopyData) PQputCopyData;
    decltype(&::PQputCopyEnd) PQputCopyEnd;
    decltype(&::PQresultStatus) PQresultStatus;
    decltype(&::PQsslInUse) PQsslInUse;
    decltype(&::PQstatus) PQstatus;
};

inline const LibpqFunctions &Libpq() { return OptionalTable<LibpqFunctions>("libpq"); }
