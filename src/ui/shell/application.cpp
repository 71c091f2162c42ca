#include "application.h"
#include "frm_bg.h"
#include "frm_password.h"
#include "frm_splash.h"
#include "estimate/estimate_session.h"
#include "store/startup_work.h"
#include "store/store_error.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

CorvassaApplication::CorvassaApplication(const QString &dataDir) : mDataDir(dataDir) {}

CorvassaApplication::~CorvassaApplication() = default;

void CorvassaApplication::setUpFontsAndTranslations()
{
    // The stored settings name Windows fonts; the IPA fonts give the same fixed half-width advance.
    QFont::insertSubstitution(QStringLiteral("ＭＳ 明朝"), QStringLiteral("IPAMincho"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    auto *qt = new QTranslator(qApp);
    if (qt->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    QApplication::setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
}

bool CorvassaApplication::acquireInstanceLock()
{
    mLock = std::make_unique<InstanceLock>(mDataDir, LockHost::current(), KnownBootsFile());
    mLockOutcome = mLock->acquire();
    return mLockOutcome == InstanceLock::Outcome::Acquired;
}

void CorvassaApplication::makeStore(bool readOnly)
{
    mStore = std::make_unique<Store>(mDataDir, QString(), mServer);
    if (readOnly) mStore->setReadOnly(mLock->message());
    // The files' work starts at once; the server's connections wait for the splash, which may
    // have to ask for a password.
    if (!mServer) {
        mWork = std::make_unique<StartupWork>(*mStore);
        mWork->start();
    }
}

void CorvassaApplication::prepare()
{
    if (mPrepared) return;
    mPrepared = true;
    // The setting is read before anything is touched: one that cannot be read ends the start, as
    // falling back to this PC's files would let an office's PCs drift apart unnoticed.
    try {
        mServer = ConfiguredServer();
    } catch (const StoreError &e) {
        mSettingError = e;
        return;
    }
    acquireInstanceLock();
    if (mLockOutcome == InstanceLock::Outcome::Acquired || mLockOutcome == InstanceLock::Outcome::ReadOnly)
        makeStore(mLockOutcome == InstanceLock::Outcome::ReadOnly);
}

int CorvassaApplication::ended(int code, const QString &text)
{
    mMessenger.information(QStringLiteral("Corvassa"), text);
    return code;
}

int CorvassaApplication::start()
{
    prepare();
    // As the splash ends a start it cannot finish: naming what failed and that the program ends.
    if (mSettingError)
        return ended(2, mSettingError->operation() + QStringLiteral("に失敗しました。\n") + mSettingError->detail() +
                            QStringLiteral("\nプログラムを終了します"));
    if (mLockOutcome == InstanceLock::Outcome::HeldElsewhere) {
        // Two PCs writing the same files over a network is how they get damaged: asked, and only
        // an explicit はい starts.
        if (mMessenger.questionBox(mLock->message()) != Messenger::Yes) return 1;
        mLockOutcome = mLock->takeOver();
        if (mLockOutcome == InstanceLock::Outcome::Acquired || mLockOutcome == InstanceLock::Outcome::ReadOnly)
            makeStore(mLockOutcome == InstanceLock::Outcome::ReadOnly);
    }
    if (!mStore) return ended(1, lockMessage());
    if (mServer)
        if (const QString missing = MissingServerDriver(); !missing.isEmpty())
            return ended(2, QStringLiteral("データベースサーバー（%1）を使う設定です。").arg(mServer->display()) + missing +
                                QStringLiteral("\nプログラムを終了します"));
    // Asked only when the server wants one and ~/.pgpass has none; again only after a wrong one.
    mStore->setPasswordPrompt([](const QString &reason) { return AskServerPassword(reason, QApplication::activeModalWidget()); });
    // The main window is built while the files' thread works, and shown once the splash has closed.
    mSession = std::make_unique<EstimateSession>(*mStore, mSettings, mMessenger);
    mMain = std::make_unique<frmBG>(*mSession);
    {
        frmSplash splash(*mSession, mWork.get());
        splash.exec();
        if (!splash.succeeded()) {
            mMain.reset();
            mSession.reset();
            return 2;
        }
    }
    mMessenger.setParent(mMain.get());
    QObject::connect(mMain.get(), &frmBG::quitRequested, [] { QCoreApplication::exit(0); });
    mMain->show();
    return 0;
}

int CorvassaApplication::Main()
{
    if (const int ended = start()) return ended;
    return QApplication::exec();
}
