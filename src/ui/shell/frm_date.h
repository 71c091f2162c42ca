#pragma once

#include <QDialog>

#include "shell/text_rules.h"

class QCalendarWidget;

// The date picker: a month calendar that takes the clicked day as the estimate's date and hides;
// exec() gives Accepted and chosen() the day in the era. It stays alive between uses, so it
// shows the day picked last.
class frmDate : public QDialog {
    Q_OBJECT
public:
    explicit frmDate(QWidget *parent = nullptr);
    QCalendarWidget *calendar() const { return mCalendar; }
    // The day clicked last, as the header keeps a date.
    const EraDate &chosen() const { return mChosen; }

    // The picker kept under parent, made on first use.
    static frmDate *instance(QWidget *parent);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void dayClicked(const QDate &date);
    QCalendarWidget *mCalendar;
    EraDate mChosen;
};
