#pragma once

#include "shell/customer_rows.h"

#include <QComboBox>
#include <vector>

class Messenger;
class QLineEdit;
class Store;

// The recipient's name of an estimate or an invoice, chosen from 取引先 in an editable combo box:
// the customers not stopped, by name, typing narrowing the list; a name that is in no customer can
// still be typed. The line edit given keeps its name, so the name box is found as before.
class CustomerChoice : public QComboBox {
    Q_OBJECT
public:
    CustomerChoice(QLineEdit *edit, const char *name, QWidget *parent = nullptr);
    // Reads the customers again; one that cannot be read leaves the list empty (the name can
    // still be typed).
    void load(Store &store);
    const std::vector<Customer> &customers() const { return mCustomers; }
    // The customer the name typed stands for (its folded name; stopped ones too), or none.
    const Customer *match() const;

signals:
    // A customer was picked from the list.
    void customerChosen(const Customer &customer);

private:
    std::vector<Customer> mCustomers;
};

// The code of the customer `name` stands for. A name of no customer is offered as a new one
// (a question) when the office keeps customers at all; 0 when it is not added.
qint32 CustomerCodeFor(Store &store, Messenger &messenger, CustomerChoice &choice, const QString &honorific);
