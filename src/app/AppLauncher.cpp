#include "app/AppLauncher.h"

#include "app/CommandLine.h"
#include "app/CommandSet.h"
#include "app/InterfaceFont.h"
#include "app/SingleInstance.h"
#include "app/VedudedApp.h"
#include "log/LumoraLogger.h"
#include "windows/DarkAppearance.h"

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
    if (CommandLine::wanted(argc, argv))
        return CommandLine::run(argc, argv);

    QApplication app(argc, argv);
    configureApplication();
    DarkAppearance::apply(app);
    // A second start brings the running window forward instead of opening another over the same store.
    SingleInstance instance;
    if (instance.forwardToRunning(Command::bringForward))
        return 0;
    instance.listen();
    followInterfaceFont();
    // The installed theme icon wins; the compiled-in copy serves uninstalled builds and the about window.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QString::fromLatin1(bundleIdentifier), QIcon(QStringLiteral(":/app/ai.lumora.veduded.svg"))));

    VedudedApp delegate;
    instance.onRequest = [&delegate](const QString& command) {
        // Only this one request is taken from outside; anything else on the socket is ignored.
        if (command == Command::bringForward) {
            logInfo(QStringLiteral("[instance] second start: bringing the window forward"));
            delegate.commands().trigger(Command::bringForward, CommandSource::commandLine);
        }
    };
    // "Launching finished" is the first turn of the event loop.
    QTimer::singleShot(0, &delegate, &VedudedApp::applicationDidFinishLaunching);
    const int status = app.exec();

    LumoraLogger::shared().flush();
    return status;
}
