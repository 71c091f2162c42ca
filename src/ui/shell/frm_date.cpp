#include "frm_date.h"
#include "shell/app_state.h"
#include "shell/text_rules.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QVBoxLayout>

frmDate::frmDate(AppState &state, QWidget *parent) : QDialog(parent), mState(state), mCalendar(new QCalendarWidget(this))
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

frmDate *frmDate::instance(AppState &state, QWidget *parent)
{
    if (auto *kept = parent->findChild<frmDate *>(QStringLiteral("frmDate"), Qt::FindDirectChildrenOnly))
        return kept;
    return new frmDate(state, parent);
}

void frmDate::dayClicked(const QDate &date)
{
    const EraDate d = MakeEraDate(date);
    mState.HeaderRecord.YY = d.YY;
    mState.HeaderRecord.MM = d.MM;
    mState.HeaderRecord.DD = d.DD;
    mState.HeaderRecord.日付 = d.display;
    hide();
    setResult(QDialog::Accepted);
    done(QDialog::Accepted);
}

void frmDate::closeEvent(QCloseEvent *event)
{
    // Closed with its close box: nothing changes, and the next use starts afresh on today.
    QDialog::closeEvent(event);
    setObjectName(QString());
    deleteLater();
}
