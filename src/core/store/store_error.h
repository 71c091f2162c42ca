#pragma once

#include "shell/operation_error.h"

// A failed operation of the store: what the user was doing, and the engine's own words.
class StoreError : public OperationError {
public:
    using OperationError::OperationError;
};
