#pragma once

#include <QString>
#include <stdexcept>

// A failed operation of the store: what the user was doing, and the engine's own words.
class StoreError : public std::runtime_error {
public:
    StoreError(const QString &operation, const QString &detail)
        : std::runtime_error((operation + QStringLiteral(": ") + detail).toStdString()),
          mOperation(operation), mDetail(detail) {}
    const QString &operation() const { return mOperation; }
    const QString &detail() const { return mDetail; }

private:
    QString mOperation;
    QString mDetail;
};
