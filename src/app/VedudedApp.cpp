/*
 * Runs the program from launch to quit: it opens the prompt window, at once or after the welcome,
 * and carries out the menu's commands on its content view. Contact with the desktop, such as
 * dialogs, links, the microphone request and quitting, goes through replaceable function members
 * that the constructor fills with the real ones. showMainWindow does the wiring, and most commands
 * do nothing until it has made the view. Settings are read from the shared UserSettings each time,
 * so the handler given to the preferences window only has to push the current values to the
 * window, view, shortcuts and remote control.
 */
#include "app/VedudedApp.h"

#include "app/AppCommands.h"
#include "app/CaptionCommands.h"
#include "app/CaptureNotice.h"
#include "app/CommandSet.h"
#include "app/GlobalShortcutControl.h"
#include "app/MainMenu.h"
#include "app/MirrorScreenCommands.h"
#include "app/RemoteControl.h"
#include "app/TransparentWindow.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "platform/CaptureExclusion.h"
#include "platform/SoundSettings.h"
#include "platform/WindowStacking.h"
#include "speech/ASRCredentials.h"
#include "speech/RecordingService.h"
#include "windows/AboutWindow.h"
#include "windows/PreferencesWindow.h"
#include "windows/WelcomeWindow.h"
#include "windows/WindowPlacement.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace {

// A QPointer, so current() gives null once the app object is gone; the object constructed last is
// the one it returns.
QPointer<VedudedApp> s_current;

constexpr double fontMenuMinimum = 14;
constexpr double fontMenuMaximum = 78;
constexpr double fontMenuStep = 2;

// Shows the dialog modally and returns 1000 plus the position of the pressed button. With three
// buttons the first gives 1000 and the last 1002. A result that matches none of the added buttons
// counts as the last one, so callers should put the harmless choice there.
int runMessageBox(const QString& text, const QString& informativeText, const QStringList& buttons)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setText(text);
    box.setInformativeText(informativeText);
    QList<QAbstractButton*> added;
    for (const QString& title : buttons)
        added.append(box.addButton(title, QMessageBox::ActionRole));
    if (!added.isEmpty()) {
        // Escape and the window's close button count as the last button.
        box.setEscapeButton(added.last());
        box.setDefaultButton(qobject_cast<QPushButton*>(added.first()));
    }
    box.exec();
    const qsizetype index = added.indexOf(box.clickedButton());
    return 1000 + int(index < 0 ? added.size() - 1 : index);
}

} // namespace

// The function members get their defaults before the commands are bound to this object. Replacing
// one afterwards still takes effect, because the methods look the member up at each call.
VedudedApp::VedudedApp(QObject* parent) : QObject(parent)
{
    s_current = this;
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    runAlert = runMessageBox;
    // The leading :: matters: without it the name would resolve to this member, and the function
    // would call itself.
    openSoundSettings = [] {
        if (!::openSoundSettings())
            logDebug(QStringLiteral("[manual] no sound settings program on this desktop"));
    };
    microphonePermissionStatus = [] { return RecordingService::microphonePermissionStatus(); };
    requestMicrophonePermission = [](std::function<void(bool)> completion) {
        RecordingService::requestMicrophonePermission(std::move(completion));
    };
    terminate = [] { QCoreApplication::quit(); };
    presentWelcome = [](std::function<void()> completion) { WelcomeWindow::present(std::move(completion)); };
    m_commands = new CommandSet(this);
    bindAppCommands(*m_commands, *this);
}

// The remote control and the shortcuts hold a reference to the command set, which is a child
// object destroyed later by ~QObject, so they go first. Clearing onClose keeps the window's
// destruction from reaching windowWillClose and asking the program to quit.
VedudedApp::~VedudedApp()
{
    delete m_remote;
    m_remote = nullptr;
    delete m_globalShortcuts;
    m_globalShortcuts = nullptr;
    delete m_menu;
    m_menu = nullptr;
    if (m_window) {
        m_window->onClose = nullptr;
        delete m_window.data();
    }
}

TransparentWindow* VedudedApp::window() const
{
    return m_window.data();
}

VedudedContentView* VedudedApp::contentView() const
{
    return m_contentView.data();
}

VedudedApp* VedudedApp::current()
{
    return s_current.data();
}

void VedudedApp::applicationDidFinishLaunching()
{
    const QString bundle = QGuiApplication::desktopFileName();
    logInfo(QStringLiteral("App launched · build ") + (bundle.isEmpty() ? QStringLiteral("?") : bundle));
    logInfo(QStringLiteral("Mic permission: ") + microphonePermissionStatus());
    // First use of the store: it makes its directories, loads and seeds before any window exists.
    ScriptStore::shared();
    logInfo(QStringLiteral("Data dir: ") + ScriptStore::dataDirectoryPath());

    // Only makes the system ask early; nothing waits for the answer.
    QTimer::singleShot(0, this, [this] {
        requestMicrophonePermission([](bool granted) {
            logInfo(QStringLiteral("Mic permission after request: ")
                    + (granted ? QStringLiteral("granted") : QStringLiteral("denied")));
        });
    });

    // With the welcome still unseen, the main window waits for the welcome's completion. The weak
    // pointer covers a completion that arrives after this object is gone.
    if (UserSettings::shared().hasSeenWelcome()) {
        showMainWindow();
    } else {
        QPointer<VedudedApp> weak(this);
        presentWelcome([weak] {
            if (weak)
                weak->showMainWindow();
        });
    }
}

// Builds the window, then everything that depends on it. The order counts: the content view gets
// its commands before it is shown, the capture rule is applied before the first show, and m_window
// is set before setupMenu, which ties the menu to it.
void VedudedApp::showMainWindow()
{
    if (m_window)
        return;   // once per launch

    m_contentView = new VedudedContentView();
    m_contentView->setCommandSet(m_commands);

    auto* window = new TransparentWindow();
    window->setContentView(m_contentView);
    window->setWindowTitle(QStringLiteral("Lumora Veduded"));
    window->setWindowOpacity(UserSettings::shared().opacity());
    QPointer<VedudedApp> weak(this);
    window->onClose = [weak] {
        if (weak)
            weak->windowWillClose();
    };
    // Looks m_menu up at the moment of the click, because it is still unset here and setupMenu may
    // replace it later.
    window->onContextMenu = [weak](const QPoint& globalPos) {
        if (weak && weak->m_menu)
            weak->m_menu->popup(globalPos);
    };
    // The wish is logged here; CaptureExclusion logs what the window system made of it.
    const bool allow = UserSettings::shared().allowScreenCapture();
    logInfo(QStringLiteral("[window] capture protection wanted: ") + (allow ? QStringLiteral("off") : QStringLiteral("on")));
    applyCaptureRule(window, allow);

    m_window = window;
    installScriptDrops(window, *this);
    // From here on every other window opens above the prompt and beside it.
    WindowPlacement::follow(window);
    window->show();
    window->raise();
    window->activateWindow();
    applyOverlayStacking(window);
    // The listing cache only speeds up the next start, so it is written once this start has drawn: a moment
    // after the window shows, or at quit when that comes first.
    QTimer::singleShot(1000, this, [] { ScriptStore::shared().writeListingCache(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { ScriptStore::shared().writeListingCache(); });
    setUpMirrorAndScreen(window, m_contentView);
    new CaptureNotice(m_contentView);

    setupMenu();
    // These two outlive the window, so they are made only if missing; the remote control asks for
    // the content view at each use instead of keeping a pointer to it.
    if (!m_globalShortcuts)
        m_globalShortcuts = new GlobalShortcutControl(*m_commands, this);
    if (!m_remote) {
        QPointer<VedudedApp> self(this);
        m_remote = new RemoteControl(*m_commands, [self] { return self ? self->contentView() : nullptr; }, this);
    }

    const QString rule(45, QChar(0x2500));
    const QString version = QCoreApplication::applicationVersion();
    logInfo(rule);
    logInfo(QStringLiteral("Lumora Veduded v") + (version.isEmpty() ? QStringLiteral("?") : version));
    logInfo(rule);
    logInfo(QStringLiteral("Data dir: ") + ScriptStore::dataDirectoryPath());
    // Names the first source that yields credentials, user defaults being tried first, and stays
    // at bundled when neither does. The logged app_id is fetched separately through automatic().
    QString source = QStringLiteral("bundled");
    if (ASRCredentials::fromUserDefaults())
        source = QStringLiteral("custom");
    else if (ASRCredentials::fromKestrelnote())
        source = QStringLiteral("kestrelnote");
    logInfo(QStringLiteral("ASR credentials: ") + source + QStringLiteral(" (app_id: ")
            + ASRCredentials::automatic().appID + QStringLiteral(")"));
}

// Reached through onClose once the window has accepted its close event, so closing the prompt ends
// the program.
void VedudedApp::windowWillClose()
{
    if (terminate)
        terminate();
}

// Can be called repeatedly: a menu already tied to the current window is kept and only its
// contents are rebuilt.
void VedudedApp::setupMenu()
{
    if (m_menu && m_menu->window() != m_window) {
        // Built before the main window existed: its shortcuts must move onto the window.
        delete m_menu;
        m_menu = nullptr;
    }
    if (!m_menu)
        m_menu = new MainMenu(this, m_window);
    m_menu->rebuild();
}

// Turns the setting round: allowing capture means not excluding the window. The result of the
// exclusion call is passed on unchanged.
bool VedudedApp::applyCaptureRule(QWidget* window, bool allowScreenCapture)
{
    return applyCaptureExclusion(window, !allowScreenCapture);
}

// The returned function may be kept by the preferences window for longer than this object lives,
// so it holds a weak pointer and tests it before touching a member.
std::function<void()> VedudedApp::preferencesChangeHandler()
{
    QPointer<VedudedApp> weak(this);
    return [weak] {
        if (weak && weak->m_contentView)
            weak->m_contentView->applySettings();
        if (weak && weak->m_window)
            weak->m_window->setWindowOpacity(UserSettings::shared().opacity());
        if (weak)
            applyMirrorSettings(weak->m_window);
        const bool allow = UserSettings::shared().allowScreenCapture();
        // Only a changed wish goes to the window system: under KWin each request loads a script.
        const bool changed = CaptureExclusion::shared().state().excluded == allow;
        logInfo(QStringLiteral("[settings] capture protection wanted → ") + (allow ? QStringLiteral("off") : QStringLiteral("on")));
        if (weak && weak->m_window && changed)
            applyCaptureRule(weak->m_window, allow);
        // The toolbar's eye shows the same setting; without this it kept the old look after a change here.
        if (weak && weak->m_contentView)
            weak->m_contentView->updateCaptureButton();
        if (weak && weak->m_globalShortcuts)
            weak->m_globalShortcuts->reload();
        if (weak && weak->m_remote)
            weak->m_remote->reload();
    };
}

void VedudedApp::showAbout()
{
    AboutWindow::present();
}

void VedudedApp::showPreferences()
{
    PreferencesWindow::present(preferencesChangeHandler());
}

// The completion is empty because this only shows the welcome again; opening the main window
// belongs to the launch path.
void VedudedApp::showWelcome()
{
    WelcomeWindow::present([] {});
}

// Like the script commands after it, this does nothing while there is no content view, for
// instance while the first welcome is still open.
void VedudedApp::newScript()
{
    if (m_contentView)
        m_contentView->newScript();
}

void VedudedApp::editScript()
{
    if (m_contentView)
        m_contentView->editScript();
}

void VedudedApp::switchScript()
{
    if (m_contentView)
        m_contentView->switchScript();
}

void VedudedApp::deleteScript()
{
    if (m_contentView)
        m_contentView->deleteScript();
}

void VedudedApp::startPractice()
{
    if (m_contentView)
        m_contentView->startPractice();
}

void VedudedApp::playRhythm()
{
    if (m_contentView)
        m_contentView->playRhythm();
}

// The step is cut off at the limit: 77 becomes 78, not 79, and 78 stays. Going down, 15 becomes 14
// in the same way.
void VedudedApp::increaseFontMenu()
{
    applyFontSize(std::min(UserSettings::shared().currentFontSize() + fontMenuStep, fontMenuMaximum));
}

void VedudedApp::decreaseFontMenu()
{
    applyFontSize(std::max(UserSettings::shared().currentFontSize() - fontMenuStep, fontMenuMinimum));
}

// Saves the size before telling the view, since applySettings takes no argument and is meant to
// pick up the stored value. Without a view the size is still kept for later.
void VedudedApp::applyFontSize(double points)
{
    UserSettings::shared().setCurrentFontSize(points);
    if (m_contentView) {
        m_contentView->applySettings();
        // The view lays itself out on resize; an unchanged size asks for the same pass.
        QResizeEvent relayout(m_contentView->size(), m_contentView->size());
        // sendEvent delivers before it returns, which is why the event can live on the stack; a
        // posted one would have to be allocated on the heap.
        QCoreApplication::sendEvent(m_contentView, &relayout);
    }
}

void VedudedApp::openDataFolder()
{
    openUrl(ScriptStore::dataDirectoryURL());
    logInfo(QStringLiteral("[menu] openDataFolder: ") + ScriptStore::dataDirectoryPath());
}

void VedudedApp::openRecordingsFolder()
{
    const QUrl url = ScriptStore::recordingsDirectoryURL();
    openUrl(url);
    logInfo(QStringLiteral("[menu] openRecordingsFolder: ") + url.toLocalFile());
}

void VedudedApp::openLog()
{
    openUrl(QUrl::fromLocalFile(LumoraLogger::ensureLogFileForOpening()));
}

// The title carries the actual permission status. The text below holds both the denied and the
// not-asked hints whatever that status is, followed by the data folder and log paths.
void VedudedApp::showMicStatus()
{
    const QString text = L(L10nKey::micStatusTitle, {microphonePermissionStatus()});
    const QString info = L(L10nKey::micStatusDenied) + QStringLiteral("\n\n") + L(L10nKey::micStatusNotAsked)
        + QStringLiteral("\n\n") + ScriptStore::dataDirectoryPath() + QStringLiteral("\n") + LumoraLogger::logPath();
    const int response = runAlert(text, info,
                                  {L(L10nKey::micStatusRequestPerm), L(L10nKey::micStatusOpenSettings),
                                   L(L10nKey::micStatusClose)});
    // The numbers follow the order of the titles passed to runAlert: 1000 asks for permission,
    // 1001 opens the sound settings, and 1002, which Escape also gives, does nothing. Reordering
    // the titles means changing these cases too.
    switch (response) {
    case 1000:
        // After the dialog has closed, on the next turn of the event loop.
        QTimer::singleShot(0, this, [this] {
            requestMicrophonePermission([](bool granted) {
                logInfo(QStringLiteral("[manual] mic permission request → ")
                        + (granted ? QStringLiteral("true") : QStringLiteral("false")));
            });
        });
        break;
    case 1001:
        openSoundSettings();
        break;
    default:
        break;
    }
}
