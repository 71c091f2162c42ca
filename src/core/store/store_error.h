#pragma once

#include "shell/operation_error.h"

// Why a write could not be done, where the program acts on it: data that may only be read, or a
// disk without room, are lasting states of the place the data lives, not faults of the operation.
enum class StoreCause { Other, ReadOnly, DiskFull };

// A failed operation of the store: what the user was doing, why in the user's words, and the
// engine's own text for 詳細.
class StoreError : public OperationError {
public:
    StoreError(const QString &operation, const QString &detail, const QString &technical = QString(),
               StoreCause cause = StoreCause::Other)
        : OperationError(operation, detail, technical), mCause(cause) {}
    StoreCause cause() const { return mCause; }

private:
    StoreCause mCause;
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
