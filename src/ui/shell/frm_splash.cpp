#include "frm_splash.h"
#include "estimate/estimate_session.h"
#include "store/restore.h"
#include "store/startup_work.h"
#include "corvassa_version.h"
#include "shell/messages.h"
#include "store/database.h"
#include "store/store_error.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

frmSplash::frmSplash(EstimateSession &session, StartupWork *work, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), mSession(session), mStore(session.store()),
      mMessenger(session.messenger()), mWork(work)
{
    setObjectName(QStringLiteral("frmSplash"));
    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Raised);
    frame->setLineWidth(2);
    frame->setStyleSheet(QStringLiteral("QFrame { background: #1f3a5f; } QLabel { color: white; }"));
    auto *lblProductName = new QLabel(QStringLiteral("Corvassa"), frame);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    // In the face of the rest of the window: a start maps one font file, not two.
    QFont title(QStringLiteral("ＭＳ ゴシック"), 28);
    title.setBold(true);
    lblProductName->setFont(title);
    auto *lblVersion = new QLabel(QStringLiteral("Version ") + QLatin1String(CorvassaVersion), frame);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 12));
    auto *lblWarning = new QLabel(QStringLiteral("Warning このソフトについてのお問い合わせはＭａｌｖｅｘまで！！"), frame);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    lblWarning->setWordWrap(true);
    // Which file start-up is working on: on a large file compaction takes a while.
    mStatus = new QLabel(frame);
    mStatus->setObjectName(QStringLiteral("lblStatus"));
    mStatus->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    mStatus->setWordWrap(true);  // a server's long name goes on a second line
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(24, 24, 24, 18);
    inner->addWidget(lblProductName, 0, Qt::AlignLeft);
    inner->addWidget(lblVersion, 0, Qt::AlignRight);
    inner->addStretch();
    inner->addWidget(mStatus);
    inner->addSpacing(4);
    inner->addWidget(lblWarning);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    setFixedSize(480, 260);
}

void frmSplash::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (mStarted) return;
    mStarted = true;
    // Let the splash be drawn before the work starts.
    QTimer::singleShot(0, this, &frmSplash::startUp);
}

void frmSplash::showStep(StartupStep step, const QString &fileName)
{
    // On a server the user is told which one: PCs of one office may be pointed at different ones.
    if (step == StartupStep::Open && mStore.server())
        mStatus->setText(mStore.displayName() + QStringLiteral("に接続しています…"));
    else
        mStatus->setText(StartupStepText(step, fileName));
    // Drawn now, not when the whole start-up is over; input waits until the main window is up.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QStringList frmSplash::prepareFiles()
{
    if (!mWork) {
        if (!mStore.server() && !mStore.readOnly()) FinishInterruptedRestore(mStore.paths());
        return mStore.PrepareFiles({}, [this](StartupStep step, const QString &file) { showStep(step, file); });
    }
    mWork->start();
    std::pair<StartupStep, QString> shown{StartupStep::Create, QString()};
    for (;;) {
        const bool ended = mWork->wait(40);
        const auto now = mWork->step();
        if (now != shown && !now.second.isEmpty()) {
            showStep(now.first, now.second);
            shown = now;
        } else {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (ended) return mWork->result();
    }
}

void frmSplash::startUp()
{
    QCoreApplication::processEvents();
    try {
        QStringList notices = prepareFiles();
        notices += mStore.OpenConnections([this](StartupStep step, const QString &file) { showStep(step, file); });
        mStatus->setText(QStringLiteral("設定を読み込んでいます…"));
        repaint();
        mSession.resetProgramState();
        // What start-up had to leave undone is told once, all of it in one box.
        if (!notices.isEmpty()) mMessenger.information(QStringLiteral("Corvassa"), notices.join(QStringLiteral("\n\n")));
        mSucceeded = true;
        accept();
    } catch (const StoreError &e) {
        mMessenger.information(QStringLiteral("Corvassa"),
                               e.operation() + QStringLiteral("に失敗しました。\n") + e.detail() +
                                   QStringLiteral("\nプログラムを終了します"),
                               e.technical());
        reject();
    }
}
