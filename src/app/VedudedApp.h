#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class CommandSet;
class GlobalShortcutControl;
class RemoteControl;
class MainMenu;
class QWidget;
class TransparentWindow;
class VedudedContentView;

// The application object: runs the launch, owns the main window and its view for the whole run,
// installs the menu and answers the named commands. Commands are slots, so menu items and buttons
// can send them by name (QMetaObject::invokeMethod(app, "newScript")).
class VedudedApp : public QObject {
    Q_OBJECT
public:
    explicit VedudedApp(QObject* parent = nullptr);
    ~VedudedApp() override;

    // The app object of this run (the last one constructed and still alive), or null.
    static VedudedApp* current();

    TransparentWindow* window() const;             // null until the main window is shown
    VedudedContentView* contentView() const;       // null until the main window is shown
    MainMenu* menu() const { return m_menu; }
    // The named commands every source sends (menu, keys, global shortcuts, remote, command line).
    CommandSet& commands() const { return *m_commands; }
    // The global shortcuts; null until the main window is shown.
    GlobalShortcutControl* globalShortcuts() const { return m_globalShortcuts; }
    // The phone remote (off unless turned on in the preferences); null until the main window is shown.
    RemoteControl* remote() const { return m_remote; }

    // The handler the preferences window calls after every change; holds this app weakly.
    // The main view's preferences button hands the same handler to PreferencesWindow::present.
    std::function<void()> preferencesChangeHandler();

    // Asks for the window's capture protection from allowScreenCapture (true: visible to capture).
    // Returns false when the request is known to have no effect; CaptureExclusion holds the outcome.
    static bool applyCaptureRule(QWidget* window, bool allowScreenCapture);

    // Replaceable platform seams (tests swap them). Defaults: QDesktopServices::openUrl, a modal
    // QMessageBox whose buttons answer 1000, 1001, 1002 in order, the desktop's sound settings,
    // the recorder's permission calls, QCoreApplication::quit, WelcomeWindow::present.
    std::function<void(const QUrl&)> openUrl;
    std::function<int(const QString& text, const QString& informativeText, const QStringList& buttons)> runAlert;
    std::function<void()> openSoundSettings;
    std::function<QString()> microphonePermissionStatus;
    std::function<void(std::function<void(bool granted)>)> requestMicrophonePermission;
    std::function<void()> terminate;
    std::function<void(std::function<void()> completion)> presentWelcome;

public slots:
    // Launch sequence; call once after the QApplication exists (the entry queues it).
    void applicationDidFinishLaunching();
    // The main window closed: end the program.
    void windowWillClose();
    // Builds the menu from the current language's texts, replacing the previous one.
    void setupMenu();

    void showAbout();
    void showPreferences();
    void showWelcome();
    void newScript();
    void editScript();
    void switchScript();
    void deleteScript();
    void startPractice();
    void playRhythm();
    void increaseFontMenu();
    void decreaseFontMenu();
    void openDataFolder();
    void openRecordingsFolder();
    void openLog();
    void showMicStatus();

private:
    void showMainWindow();
    void applyFontSize(double points);

    QPointer<TransparentWindow> m_window;
    QPointer<VedudedContentView> m_contentView;
    MainMenu* m_menu = nullptr;
    CommandSet* m_commands = nullptr;
    GlobalShortcutControl* m_globalShortcuts = nullptr;
    RemoteControl* m_remote = nullptr;
};
