/*
 * An editable combo box of customer names. load reads the customers, lists those not stopped with
 * their code as item data and a folded name under FoldedRole, and installs a FoldingCompleter that
 * matches typed text against those folded names. Picking an item emits customerChosen for the
 * customer with that code. match and CustomerCodeFor turn typed text back into a code, offering to
 * add a new customer when no name matches.
 */
#include "customer_choice.h"

#include "customer/customer_document.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "store/customer_store.h"
#include "store/store_error.h"

#include "estimate/estimate_search.h"

#include <QCompleter>
#include <QLineEdit>

namespace {
// The names as the search folds them, for the completer to match what is typed against.
constexpr int FoldedRole = Qt::UserRole + 1;

// Matches the name typed as the saved-estimate list's search does (ひらがな, カタカナ and width
// alike), anywhere in a customer's name, and puts the name as written into the box.
class FoldingCompleter : public QCompleter {
public:
    FoldingCompleter(QAbstractItemModel *model, QObject *parent) : QCompleter(model, parent)
    {
        // Matching is case-sensitive because both the typed text and the stored names are already
        // folded. MatchContains finds the text anywhere in a name.
        setCompletionRole(FoldedRole);
        setFilterMode(Qt::MatchContains);
        setCaseSensitivity(Qt::CaseSensitive);
        setCompletionMode(QCompleter::PopupCompletion);
    }
    // The typed text is folded the same way the FoldedRole data was.
    QStringList splitPath(const QString &path) const override { return {mFolding.fold(path)}; }
    // The box receives the name as written, not its folded form.
    QString pathFromIndex(const QModelIndex &index) const override { return index.data(Qt::DisplayRole).toString(); }

private:
    // Mutable because splitPath is const.
    mutable SearchFolding mFolding;
};
}

CustomerChoice::CustomerChoice(QLineEdit *edit, const char *name, QWidget *parent) : QComboBox(parent)
{
    setObjectName(QLatin1String(name));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setLineEdit(edit);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    connect(this, &QComboBox::activated, this, [this](int index) {
        // Emits for every customer whose コード equals the picked item's code.
        const int code = itemData(index).toInt();
        for (const Customer &c : mCustomers)
            if (c.コード == code) emit customerChosen(c);
    });
}

void CustomerChoice::load(Store &store)
{
    // The typed text is saved first, because clear() and setCurrentIndex(-1) below would empty the
    // box.
    const QString typed = lineEdit()->text();
    try {
        mCustomers = ListCustomers(store);
    } catch (const StoreError &) {
        mCustomers.clear();
    }
    // Signals stay blocked while the items are rebuilt, so activated and the index signals do not
    // fire for the refill.
    const QSignalBlocker quiet(this);
    clear();
    SearchFolding folding;
    for (const Customer &c : mCustomers) {
        if (c.取引停止) continue;
        addItem(c.名称, c.コード);
        setItemData(count() - 1, folding.fold(c.名称), FoldedRole);
    }
    // Typing narrows the list to the names holding what was typed.
    setCompleter(new FoldingCompleter(model(), this));
    setCurrentIndex(-1);
    lineEdit()->setText(typed);
}

const Customer *CustomerChoice::match() const
{
    const QString key = CustomerNameKey(lineEdit()->text());
    // Empty typed text matches nobody. Stopped customers are compared too.
    if (key.isEmpty()) return nullptr;
    for (const Customer &c : mCustomers)
        if (CustomerNameKey(c.名称) == key) return &c;
    return nullptr;
}

qint32 CustomerCodeFor(Store &store, Messenger &messenger, CustomerChoice &choice, const QString &honorific)
{
    if (const Customer *c = choice.match()) return c->コード;
    const QString typed = choice.lineEdit()->text();
    // Nothing is offered when no name is typed or when there are no customers at all.
    if (CustomerNameKey(typed).isEmpty() || choice.customers().empty()) return 0;
    QString ending;
    Customer fresh;
    fresh.名称 = NameWithoutHonorific(typed, &ending);
    // An honorific typed after the name wins over the default honorific passed in.
    fresh.敬称 = ending.isEmpty() ? honorific : ending;
    if (messenger.questionBox(QStringLiteral("「%1」は取引先にありません。取引先に追加しますか？\n（締日や支払条件は、編集→取引先の編集で入れられます）")
                                  .arg(fresh.名称)) != Messenger::Yes)
        return 0;
    qint32 code = 0;
    Attempt(messenger, [&] {
        CustomerDocument customers(store, messenger);
        code = customers.add(fresh);
    });
    // Reloads only when a customer was actually added, so the new name is in the list.
    if (code) choice.load(store);
    return code;
}
