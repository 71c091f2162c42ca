#pragma once

#include "shell/operation_error.h"

// A failed operation of the store: what the user was doing, and the engine's own words.
class StoreError : public OperationError {
public:
    using OperationError::OperationError;
};

// A row that another PC changed or deleted since this one read it: nothing was written. `what`
// names it for the user ("この分類", "会社名の設定").
class RowChangedElsewhere : public StoreError {
public:
    RowChangedElsewhere(const QString &operation, const QString &what, bool deleted)
        : StoreError(operation, deleted ? QStringLiteral("%1は、読み込んだ後にほかのパソコンで削除されました。").arg(what)
                                        : QStringLiteral("%1は、読み込んだ後にほかのパソコンで変更されています。"
                                                         "上書きするとその変更が失われるため、書き込みませんでした。").arg(what)),
          mDeleted(deleted) {}
    bool deleted() const { return mDeleted; }

private:
    bool mDeleted;
};
