#include "customer_choice.h"

#include "customer/customer_document.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "store/customer_store.h"
#include "store/store_error.h"

#include <QCompleter>
#include <QLineEdit>

CustomerChoice::CustomerChoice(QLineEdit *edit, const char *name, QWidget *parent) : QComboBox(parent)
{
    setObjectName(QLatin1String(name));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setLineEdit(edit);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    connect(this, &QComboBox::activated, this, [this](int index) {
        const int code = itemData(index).toInt();
        for (const Customer &c : mCustomers)
            if (c.コード == code) emit customerChosen(c);
    });
}

void CustomerChoice::load(Store &store)
{
    const QString typed = lineEdit()->text();
    try {
        mCustomers = ListCustomers(store);
    } catch (const StoreError &) {
        mCustomers.clear();
    }
    const QSignalBlocker quiet(this);
    clear();
    for (const Customer &c : mCustomers)
        if (!c.取引停止) addItem(c.名称, c.コード);
    // Typing narrows the list to the names holding what was typed.
    auto *completer = new QCompleter(model(), this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(completer);
    setCurrentIndex(-1);
    lineEdit()->setText(typed);
}

const Customer *CustomerChoice::match() const
{
    const QString key = CustomerNameKey(lineEdit()->text());
    if (key.isEmpty()) return nullptr;
    for (const Customer &c : mCustomers)
        if (CustomerNameKey(c.名称) == key) return &c;
    return nullptr;
}

qint32 CustomerCodeFor(Store &store, Messenger &messenger, CustomerChoice &choice, const QString &honorific)
{
    if (const Customer *c = choice.match()) return c->コード;
    const QString typed = choice.lineEdit()->text();
    if (CustomerNameKey(typed).isEmpty() || choice.customers().empty()) return 0;
    QString ending;
    Customer fresh;
    fresh.名称 = NameWithoutHonorific(typed, &ending);
    fresh.敬称 = ending.isEmpty() ? honorific : ending;
    if (messenger.questionBox(QStringLiteral("「%1」は取引先にありません。取引先に追加しますか？\n（締日や支払条件は、編集→取引先の編集で入れられます）")
                                  .arg(fresh.名称)) != Messenger::Yes)
        return 0;
    qint32 code = 0;
    Attempt(messenger, [&] {
        CustomerDocument customers(store, messenger);
        code = customers.add(fresh);
    });
    if (code) choice.load(store);
    return code;
}
