#include "application.h"
#include "frm_bg.h"
#include "frm_password.h"
#include "frm_splash.h"
#include "estimate/estimate_session.h"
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
    mLock = std::make_unique<InstanceLock>(mDataDir);
    return mLock->acquire() == InstanceLock::Outcome::Acquired;
}

int CorvassaApplication::start()
{
    // The setting is read before anything is touched: one that cannot be read ends the start, as
    // falling back to this PC's files would let an office's PCs drift apart unnoticed.
    std::optional<ServerSetting> server;
    try {
        server = ConfiguredServer();
    } catch (const StoreError &e) {
        // As the splash ends a start it cannot finish: naming what failed and that the program ends.
        mMessenger.information(QStringLiteral("Corvassa"), e.operation() + QStringLiteral("に失敗しました。\n") + e.detail() +
                                                               QStringLiteral("\nプログラムを終了します"));
        return 2;
    }
    if (!acquireInstanceLock()) {
        mMessenger.information(QStringLiteral("Corvassa"), lockMessage());
        return 1;
    }
    mStore = std::make_unique<Store>(mDataDir, QString(), server);
    // Asked only when the server wants one and ~/.pgpass has none; again only after a wrong one.
    mStore->setPasswordPrompt([](const QString &reason) { return AskServerPassword(reason, QApplication::activeModalWidget()); });
    mSession = std::make_unique<EstimateSession>(*mStore, mState, mMessenger);
    {
        frmSplash splash(*mSession);
        splash.exec();
        if (!splash.succeeded()) return 2;
    }
    mMain = std::make_unique<frmBG>(*mSession);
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
