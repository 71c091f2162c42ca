/*
 * Imports the marked properties' workbooks in one modal window, which first asks for confirmation
 * with 取込 and 中止. On 取込 it hides both buttons, shows a progress bar and runs WorkbookImport
 * synchronously on the GUI thread. The import's callbacks update the bar and the label, and they
 * let the window repaint between workbooks while mBusy keeps it from closing. The window closes
 * with accept() whether or not the store took the rows, so callers must read imported() and
 * outcome().
 */
#include "frm_wait.h"
#include "shell/design_units.h"

#include "estimate/estimate_session.h"
#include "shell/property_list.h"
#include "shell/messages.h"
#include "store/store_error.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString Ready1 = QStringLiteral("取込処理を行います。");
const QString Ready2 = QStringLiteral("排水工事の登録データは削除されます。よろしいですか？");
}

frmWait::frmWait(EstimateSession &session, const PropertyList &list, QWidget *parent)
    : QDialog(parent), mSession(session), mStore(session.store()), mList(list),
      mMessenger(session.messenger()),
      mFactory(CreateXlsWorkbook)
{
    setObjectName(QStringLiteral("frmWait"));
    setWindowTitle(QString());
    setFixedSize(px(6495), px(2400));
    const QFont mincho(QStringLiteral("ＭＳ 明朝"), 14.25);

    mLabel1 = new QLabel(Ready1, this);
    mLabel1->setObjectName(QStringLiteral("Label1"));
    mLabel1->setFont(mincho);
    mLabel1->setGeometry(px(240), px(240), px(5715), px(435));

    mLabel2 = new QLabel(Ready2, this);
    mLabel2->setObjectName(QStringLiteral("Label2"));
    mLabel2->setFont(mincho);
    mLabel2->setWordWrap(true);
    mLabel2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mLabel2->setGeometry(px(240), px(960), px(5175), px(705));

    mToroku = new QPushButton(QStringLiteral("取込"), this);
    mToroku->setObjectName(QStringLiteral("Cmd_Toroku"));
    mToroku->setGeometry(px(3960), px(1740), px(1035), px(375));
    mToroku->setAutoDefault(false);
    connect(mToroku, &QPushButton::clicked, this, &frmWait::Cmd_Toroku_Click);

    mRet = new QPushButton(QStringLiteral("中止"), this);
    mRet->setObjectName(QStringLiteral("Cmd_ret"));
    mRet->setGeometry(px(5220), px(1740), px(1035), px(375));
    mRet->setAutoDefault(false);
    connect(mRet, &QPushButton::clicked, this, &frmWait::reject);

    // Stands where the buttons were while the import runs: workbook n of m.
    mProgress = new QProgressBar(this);
    mProgress->setObjectName(QStringLiteral("ProgressBar1"));
    mProgress->setAccessibleName(QStringLiteral("取込の進み具合"));
    mProgress->setGeometry(px(240), px(1740), px(6015), px(375));
    mProgress->setFormat(QStringLiteral("%v / %m 件"));
    mProgress->hide();
}

void frmWait::showEvent(QShowEvent *event)
{
    // The ready texts are put back on every show, because a run overwrites both labels.
    if (!mBusy) {
        mLabel1->setText(Ready1);
        mLabel2->setText(Ready2);
    }
    QDialog::showEvent(event);
}

void frmWait::reject()
{
    // The import cannot be broken off: neither Esc nor the close control ends it halfway.
    if (mBusy) return;
    QDialog::reject();
}

void frmWait::letRepaint()
{
    repaint();
    // User input is excluded, so no click or key reaches the window while the import is still on
    // the stack.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmWait::Cmd_Toroku_Click()
{
    mBusy = true;
    mToroku->hide();
    mRet->hide();
    mLabel2->setText(QStringLiteral("しばらくお待ち下さい。"));
    // A range of 0 to 1 shows an empty bar until the first workbook reports the count.
    mProgress->setRange(0, 1);
    mProgress->setValue(0);
    mProgress->show();
    letRepaint();

    WorkbookImport import(mStore, mList.BukkenList);
    import.setWorkbookFactory(mFactory);
    import.onWorkbook = [this](int index, int count, const QString &name) {
        // Example: workbook 2 of 5 sets the range to 0–5 and the value to 2, which shows as "2 / 5
        // 件".
        mProgress->setRange(0, count);
        mProgress->setValue(index);
        const QString text = name + QStringLiteral("　取込中");
        // Long names are cut in the middle to the label's width, so both ends of the name stay
        // visible.
        mLabel1->setText(mLabel1->fontMetrics().elidedText(text, Qt::ElideMiddle, mLabel1->width()));
        letRepaint();
    };
    import.onConverting = [this] {
        mProgress->setValue(mProgress->maximum());
        mLabel1->setText(QStringLiteral("集計データの変換中"));
        letRepaint();
    };
    try {
        import.Run();
        mOutcome = import.outcome();
        // This is reached only when Run() did not throw, and mImported then holds what the session
        // reports.
        mImported = mSession.importBreakdown(import.lines());
    } catch (const StoreError &e) {
        ReportFailure(mMessenger, e);
    }
    // mBusy is cleared before closing, so a later reject() is no longer refused.
    mBusy = false;
    accept();
}
