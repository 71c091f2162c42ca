/*
 * Keeps the customers in memory as a copy of the store and changes them only through write(),
 * which moves a set of rows from one state to another in one transaction, then updates the copy
 * and signals. add, change, setStopped and applyImport check the customer, write it and push a
 * RowsStep holding the rows before and after, so undo and redo call write() again with the sides
 * swapped. Undo and redo are refused whole when the stored rows are no longer what their step
 * left.
 */
#include "customer_document.h"

#include "customer_checks.h"
#include "customer_csv.h"
#include "shell/messages.h"
#include "store/customer_store.h"
#include "store/database.h"
#include "store/store_error.h"
#include "store/transaction.h"

#include <algorithm>

namespace {
const QString Saving = QStringLiteral("取引先の保存");
}

class CustomerDocument::RowsStep : public Document::Step {
public:
    RowsStep(CustomerDocument &d, const QString &name, Rows before, Rows after)
        : Step(d, name), mDoc(d), mBefore(std::move(before)), mAfter(std::move(after)) {}

protected:
    // Forward is redo, from the rows before the step to those after it; backward is undo. `to` is
    // refreshed with the stored codes and 版, so the next undo or redo carries them.
    bool apply(bool forward) override
    {
        const Rows &from = forward ? mBefore : mAfter;
        Rows &to = forward ? mAfter : mBefore;
        std::optional<QString> elsewhere;
        const bool done = Attempt(mDoc.mMessenger, [&] {
            try {
                mDoc.write(forward ? QStringLiteral("やり直し") : QStringLiteral("元に戻す"), from, to, true);
            } catch (const RowChangedElsewhere &e) {
                elsewhere = e.detail();
            }
        });
        if (elsewhere)
            mDoc.mMessenger.errorBox(*elsewhere + QStringLiteral("\nほかのパソコンでの変更を残すため、%1は元に戻せません。").arg(text()));
        return done && !elsewhere;
    }

private:
    CustomerDocument &mDoc;
    Rows mBefore, mAfter;
};

CustomerDocument::CustomerDocument(Store &store, Messenger &messenger, QObject *parent)
    : Document(store, messenger, parent), mCustomers(ListCustomers(store))
{
}

CustomerDocument::~CustomerDocument() = default;

const Customer *CustomerDocument::find(qint32 code) const
{
    for (const Customer &c : mCustomers)
        if (c.コード == code) return &c;
    return nullptr;
}

void CustomerDocument::reload()
{
    mCustomers = ListCustomers(mStore);
    emit customersChanged(0);
}

void CustomerDocument::write(const QString &operation, const Rows &from, Rows &to, bool asLeft)
{
    {
        // The transaction lives in this block, so the store is written before anything here
        // changes; a throw leaves `to` and mCustomers as they were.
        Transaction t(mStore.EstimateDb(), operation);
        Rows written = to;
        for (size_t i = 0; i < from.size(); ++i) {
            // A plain write, or an undo or redo of a row that did not exist (from[i] empty), goes
            // straight to WriteCustomer with `from` as given.
            if (!asLeft || !from[i]) {
                WriteCustomer(t, from[i], written[i]);
                continue;
            }
            // An undo or redo takes back only what its step left: the row as stored must hold
            // just that, whatever 版 the steps taken since have given it.
            std::optional<Customer> now = ReadCustomer(t, from[i]->コード);
            if (!now) throw RowChangedElsewhere(operation, QStringLiteral("取引先「%1」").arg(from[i]->名称), true);
            Customer left = *from[i];
            left.版 = now->版;
            // 版 is made equal before comparing, so only field differences count: a step that left
            // 版 3 still matches the stored row at 版 5 if nothing else differs.
            if (!(left == *now)) throw RowChangedElsewhere(operation, QStringLiteral("取引先「%1」").arg(from[i]->名称), false);
            // Writing over the row as read now hands WriteCustomer the current 版.
            WriteCustomer(t, now, written[i]);
        }
        t.commit();
        // Copied only after commit, so `to` gains stored codes and 版 only from a write that took.
        to = written;
    }
    qint32 first = 0;
    for (size_t i = 0; i < to.size(); ++i) {
        // A row the write removed has no `to`, so its code comes from `from`; the two must have
        // the same length.
        const qint32 code = to[i] ? to[i]->コード : from[i]->コード;
        if (first == 0) first = code;
        auto at = std::find_if(mCustomers.begin(), mCustomers.end(), [code](const Customer &c) { return c.コード == code; });
        if (at != mCustomers.end()) mCustomers.erase(at);
        if (to[i]) mCustomers.push_back(*to[i]);
    }
    // Kept in code order, as customers() promises.
    std::sort(mCustomers.begin(), mCustomers.end(), [](const Customer &a, const Customer &b) { return a.コード < b.コード; });
    emit customersChanged(first);
}

void CustomerDocument::record(const QString &name, Rows before, Rows after)
{
    // Written before the step is pushed, so a throw leaves nothing to undo; `after` then holds the
    // stored codes and 版 the step needs.
    write(Saving, before, after);
    push(mSteps, new RowsStep(*this, name, std::move(before), std::move(after)));
}

qint32 CustomerDocument::add(const Customer &customer)
{
    Customer c = customer;
    // Code 0 and 版 0 ask the write for a new row; after[0] returns the code the store gave.
    c.コード = 0;
    c.版 = 0;
    if (const QString problem = CustomerProblem(c, mCustomers); !problem.isEmpty()) throw CustomerRefused(Saving, problem);
    Rows after{c};
    write(Saving, Rows{std::nullopt}, after);
    push(mSteps, new RowsStep(*this, QStringLiteral("取引先「%1」の追加").arg(c.名称), Rows{std::nullopt}, after));
    return after[0]->コード;
}

void CustomerDocument::change(const Customer &customer)
{
    const Customer *was = find(customer.コード);
    if (!was) throw CustomerRefused(Saving, QStringLiteral("コード %1 の取引先はありません。").arg(customer.コード));
    if (const QString problem = CustomerProblem(customer, mCustomers); !problem.isEmpty()) throw CustomerRefused(Saving, problem);
    // The change is written over the row as the form read it: its 版, not the one held here now.
    Customer from = *was;
    // If another PC saved the customer after the form read it, this 版 no longer matches and the
    // write is refused.
    from.版 = customer.版;
    record(QStringLiteral("取引先「%1」の変更").arg(customer.名称), Rows{from}, Rows{customer});
}

void CustomerDocument::setStopped(qint32 code, bool stopped)
{
    const Customer *was = find(code);
    if (!was) throw CustomerRefused(Saving, QStringLiteral("コード %1 の取引先はありません。").arg(code));
    // Setting the state it already has writes nothing and records no step.
    if (was->取引停止 == stopped) return;
    Customer c = *was;
    c.取引停止 = stopped;
    record(QStringLiteral("取引先「%1」の%2").arg(c.名称, stopped ? QStringLiteral("取引停止") : QStringLiteral("取引再開")), Rows{*was},
           Rows{c});
}

void CustomerDocument::applyImport(const CustomerImportPlan &plan)
{
    if (!plan.hasChanges()) return;
    Rows before, after;
    // Changed rows come before added ones; before and after stay the same length, with an empty
    // before for each new customer.
    for (const auto &[was, now] : plan.changed) {
        before.push_back(was);
        after.push_back(now);
    }
    for (const Customer &c : plan.added) {
        before.push_back(std::nullopt);
        after.push_back(c);
    }
    const QString name = QStringLiteral("取引先の読込み（%1件）").arg(after.size());
    record(name, std::move(before), std::move(after));
}
