#include "app/AppLauncher.h"

#include "app/VedudedApp.h"
#include "log/LumoraLogger.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

void AppLauncher::configureApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
    QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEDUDED_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Lumora Veduded"));
    // Desktop environments match the window to ai.lumora.veduded.desktop by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(bundleIdentifier));
}

int AppLauncher::main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    configureApplication();
    // The installed theme icon wins; the compiled-in copy serves uninstalled builds and the about window.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QString::fromLatin1(bundleIdentifier), QIcon(QStringLiteral(":/app/ai.lumora.veduded.svg"))));

    VedudedApp delegate;
    // "Launching finished" is the first turn of the event loop.
    QTimer::singleShot(0, &delegate, &VedudedApp::applicationDidFinishLaunching);
    const int status = app.exec();

    LumoraLogger::shared().flush();
    return status;
}
