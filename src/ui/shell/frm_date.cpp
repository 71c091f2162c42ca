/*
 * A calendar dialog that is kept under its parent and found again by object name. A click on a
 * day, or activating it, records that day as an era date, hides the dialog and accepts it. Closing
 * it with the close box clears its name and deletes it, so the next instance() call makes a fresh
 * one on today.
 */
#include "frm_date.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QVBoxLayout>

frmDate::frmDate(QWidget *parent) : QDialog(parent), mCalendar(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("frmDate"));
    setWindowTitle(QStringLiteral("日付の設定"));
    mCalendar->setObjectName(QStringLiteral("MonthView1"));
    mCalendar->setAccessibleName(QStringLiteral("日付"));
    mCalendar->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    mCalendar->setGridVisible(true);
    mCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    mCalendar->setSelectedDate(QDate::currentDate());
    connect(mCalendar, &QCalendarWidget::clicked, this, &frmDate::dayClicked);
    connect(mCalendar, &QCalendarWidget::activated, this, &frmDate::dayClicked);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(mCalendar);
    setMinimumSize(300, 220);
}

frmDate *frmDate::instance(QWidget *parent)
{
    // Only direct children of the parent with this exact object name are reused.
    if (auto *kept = parent->findChild<frmDate *>(QStringLiteral("frmDate"), Qt::FindDirectChildrenOnly))
        return kept;
    return new frmDate(parent);
}

void frmDate::dayClicked(const QDate &date)
{
    mChosen = MakeEraDate(date);
    hide();
    setResult(QDialog::Accepted);
    done(QDialog::Accepted);
}

void frmDate::closeEvent(QCloseEvent *event)
{
    // Closed with its close box: nothing changes, and the next use starts afresh on today.
    QDialog::closeEvent(event);
    // The name is cleared now, so instance() cannot hand back this dialog before deleteLater has
    // removed it.
    setObjectName(QString());
    deleteLater();
}
