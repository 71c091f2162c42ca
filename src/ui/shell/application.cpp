#include "application.h"
#include "frm_bg.h"
#include "frm_splash.h"
#include "estimate/estimate_session.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

CorvassaApplication::CorvassaApplication(const QString &dataDir) : mDataDir(dataDir), mStore(dataDir) {}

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

int CorvassaApplication::Main()
{
    if (!acquireInstanceLock()) {
        mMessenger.information(QStringLiteral("Corvassa"), lockMessage());
        return 1;
    }
    {
        frmSplash splash(mStore, mState, mMessenger);
        splash.exec();
        if (!splash.succeeded()) return 2;
    }
    mSession = std::make_unique<EstimateSession>(mStore, mState, mMessenger);
    mMain = std::make_unique<frmBG>(*mSession);
    mMessenger.setParent(mMain.get());
    QObject::connect(mMain.get(), &frmBG::quitRequested, [] { QCoreApplication::exit(0); });
    mMain->show();
    return QApplication::exec();
}
