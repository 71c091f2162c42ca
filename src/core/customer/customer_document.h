#pragma once

#include "shell/customer_rows.h"
#include "shell/document.h"
#include "shell/operation_error.h"

#include <optional>
#include <vector>

struct CustomerImportPlan;

// The customer as given is not one the form takes (CustomerProblem's words).
class CustomerRefused : public OperationError {
public:
    using OperationError::OperationError;
};

// 取引先 as a document: 追加, 変更, 取引停止/再開 and a CSV file read in, each one undo step. Every
// write checks the rows' 版 as read, so a customer another PC saved meanwhile is never written
// over: the change (or the undo) is refused whole and the other PC's change stays.
class CustomerDocument : public Document {
    Q_OBJECT
public:
    // Reads the customers. Throws StoreError.
    CustomerDocument(Store &store, Messenger &messenger, QObject *parent = nullptr);
    ~CustomerDocument() override;

    // Every customer as last read or written here, stopped ones included, by code.
    const std::vector<Customer> &customers() const { return mCustomers; }
    const Customer *find(qint32 code) const;
    // Reads them again (after another PC's change). Throws StoreError.
    void reload();

    // 追加: gives the new customer's code. Throws CustomerRefused or StoreError; nothing is
    // written or recorded then.
    qint32 add(const Customer &customer);
    // 変更 of a customer as read (with its 版). Throws CustomerRefused, RowChangedElsewhere when
    // another PC saved it since, or StoreError.
    void change(const Customer &customer);
    // 取引停止 (hidden from the choices of estimates and invoices) or 再開.
    void setStopped(qint32 code, bool stopped);
    // The plan made from a file, in one transaction. Throws as change does.
    void applyImport(const CustomerImportPlan &plan);

signals:
    // Customers were written (an operation, an undo or a redo): the code of the first, 0 when none.
    void customersChanged(qint32 code);

private:
    class RowsStep;
    using Rows = std::vector<std::optional<Customer>>;
    // Moves the rows from `from` to `to` in one transaction and takes them in; `to` gets the codes
    // and 版 stored. A change checks the 版 `from` holds; an undo or redo (`asLeft`) that the rows
    // are still as `from` has them.
    void write(const QString &operation, const Rows &from, Rows &to, bool asLeft = false);
    void record(const QString &name, Rows before, Rows after);
    std::vector<Customer> mCustomers;
};
