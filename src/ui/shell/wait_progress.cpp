#include "wait_progress.h"

#include "shell/operation_error.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <exception>

WaitProgress::WaitProgress(QWidget *parent, const QString &title) : mDialog(new QProgressDialog(parent))
{
    mDialog->setObjectName(QStringLiteral("frmProgress"));
    mDialog->setWindowTitle(title);
    mDialog->setWindowModality(Qt::WindowModal);
    // Quick work shows no window at all.
    mDialog->setMinimumDuration(700);
    mDialog->setRange(0, 0);
    mDialog->setAutoClose(false);
    mDialog->setAutoReset(false);
    auto *stop = new QPushButton(QStringLiteral("中止"), mDialog);
    stop->setObjectName(QStringLiteral("cmdStop"));
    mDialog->setCancelButton(stop);
    mDialog->setMinimumWidth(360);
    mDialog->setValue(0);
}

WaitProgress::~WaitProgress()
{
    mDialog->close();
    delete mDialog;
}

bool WaitProgress::tell(const QString &text)
{
    if (mDialog->labelText() != text) mDialog->setLabelText(text);
    // The window comes up by its own timer once the minimum duration has passed (setValue(0)
    // above started it); the bar, with no known end, only says the work is alive.
    QCoreApplication::processEvents();
    return !mDialog->wasCanceled();
}

bool WaitProgress::cancelled() const { return mDialog->wasCanceled(); }

bool AttemptWithProgress(Messenger &messenger, QWidget *parent, const QString &title,
                         const std::function<void(WaitProgress &)> &work)
{
    std::exception_ptr failure;
    {
        WaitProgress waiting(parent, title);
        try {
            work(waiting);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure) return true;
    return Attempt(messenger, [&] { std::rethrow_exception(failure); });
}
