#pragma once

#include <QDialog>

class QCalendarWidget;
struct AppState;

// The date picker: a month calendar that writes the clicked day into HeaderRecord and hides.
// It stays alive between uses, so it shows the day picked last.
class frmDate : public QDialog {
    Q_OBJECT
public:
    frmDate(AppState &state, QWidget *parent = nullptr);
    QCalendarWidget *calendar() const { return mCalendar; }

    // The picker kept under parent, made on first use.
    static frmDate *instance(AppState &state, QWidget *parent);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void dayClicked(const QDate &date);
    AppState &mState;
    QCalendarWidget *mCalendar;
};
