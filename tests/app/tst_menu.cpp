/*
 * Runs the whole application object under Qt Test and checks its menus: their titles in each
 * language, their shortcuts, and the commands that menu items, toolbar, control bar and keys send.
 * Before each test, init builds an app, replaces its permission, link and quit hooks, and only
 * then launches it; cleanup destroys it again. Language and user settings are shared objects that
 * outlive the app, so a test sets the values it depends on. Commands are observed either by their
 * effect, such as a font size or a quit count, or by a spy on the app's command set.
 */
#include "app/AppLauncher.h"
#include "app/CommandSet.h"
#include "app/MainMenu.h"
#include "app/TransparentWindow.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "windows/ControlBar.h"
#include "windows/PreferencesWindow.h"
#include "windows/ToolbarMiniButton.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QtTest>

#include <memory>

// Qt Test runs the slots in the order declared here and feeds each test from the slot of the same
// name ending in _data. init and cleanup also run around every data row, so no row sees the app of
// the row before.
class TestMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void titlesFollowLanguage_data();
    void titlesFollowLanguage();
    void itemsKeepTheirShortcutsAcrossRebuilds();
    void keysRunMenuCommandsOnTheWindow_data();
    void keysRunMenuCommandsOnTheWindow();
    void quitKeyEndsProgram();
    void menuBuiltBeforeTheWindowMovesOntoIt();
    void preferencesItemHandsOverTheChangeHandler();
    void rightClickOpensTheSameMenus();
    void everySourceSendsThroughTheCommandSet_data();
    void everySourceSendsThroughTheCommandSet();

private:
    std::unique_ptr<VedudedApp> m_app;
    // Counts calls of the terminate hook. It lives here and not in the app, so a test can replace
    // the app and still read it.
    int m_terminations = 0;
};

void TestMenu::initTestCase()
{
    AppLauncher::configureApplication();
    // A failure in initTestCase makes Qt Test skip all the tests, so nothing runs when this
    // variable is unset.
    QVERIFY(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_TMP"));
}

void TestMenu::init()
{
    L10n::shared().setLanguage(Language::en);
    UserSettings::shared().setHasSeenWelcome(true);
    m_terminations = 0;
    // The hooks must be in place before applicationDidFinishLaunching. The permission hook answers
    // yes at once, within the call, and terminate only counts, so that a quit command does not end
    // the test program.
    m_app = std::make_unique<VedudedApp>();
    m_app->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
    m_app->openUrl = [](const QUrl&) {};
    m_app->terminate = [this] { ++m_terminations; };
    m_app->applicationDidFinishLaunching();
    QVERIFY(m_app->window());
    QVERIFY(m_app->menu());
    QApplication::setActiveWindow(m_app->window());
    // Window shortcuts fire only in the active window, so the key tests depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
}

void TestMenu::cleanup()
{
    // The preferences window is found through a static accessor and not through the app, so one
    // that a test left open is closed here by itself.
    m_app.reset();
    if (PreferencesWindow* p = PreferencesWindow::current())
        p->close();
}

static QStringList titles(const QMenu* menu)
{
    // Separators become "---", so a comparison also covers where they stand and how many there
    // are.
    QStringList out;
    for (QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

void TestMenu::titlesFollowLanguage_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QStringList>("appItems");
    QTest::addColumn<QString>("scriptMenu");
    QTest::addColumn<QString>("rhythmMenu");

    QTest::newRow("ja") << Language::ja
                        << QStringList{"Lumora について", "---", "環境設定…", "---", "Lumora を終了"} << "原稿" << "リズム";
    QTest::newRow("zh") << Language::zh << QStringList{"关于 Lumora", "---", "偏好设置…", "---", "退出 Lumora"} << "脚本"
                        << "节奏";
    QTest::newRow("en") << Language::en << QStringList{"About Lumora", "---", "Preferences…", "---", "Quit Lumora"}
                        << "Script" << "Rhythm";
}

void TestMenu::titlesFollowLanguage()
{
    QFETCH(Language, language);
    QFETCH(QStringList, appItems);
    QFETCH(QString, scriptMenu);
    QFETCH(QString, rhythmMenu);

    // Start from another language so that every row sees a real switch.
    L10n::shared().setLanguage(language == Language::en ? Language::ja : Language::en);
    L10n::shared().setLanguage(language);

    // Fetched after the switch, because a rebuild may replace the menus.
    const QList<QMenu*> menus = m_app->menu()->menus();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus[0]->title(), QStringLiteral("Lumora"));
    QCOMPARE(titles(menus[0]), appItems);
    QCOMPARE(menus[1]->title(), scriptMenu);
    QCOMPARE(menus[2]->title(), rhythmMenu);
    // New, Edit, Switch; then Import Script… and Export Captions… after a separator.
    QCOMPARE(menus[1]->actions().size(), 6);
    // value(2) gives an empty string when the menu is too short, so the comparison fails instead
    // of reading past the end.
    QCOMPARE(titles(menus[2]).value(2), QStringLiteral("---"));
}

void TestMenu::itemsKeepTheirShortcutsAcrossRebuilds()
{
    L10n::shared().setLanguage(Language::ja);
    L10n::shared().setLanguage(Language::zh);
    // Two language changes and a direct call: whatever an earlier build left behind would show in
    // the checks below.
    m_app->setupMenu();

    // Compared index by index with itemActions(), which holds no separators. A new menu item needs
    // an entry at the same position here; an empty sequence means that the item has no shortcut.
    const QList<QKeySequence> expected = {
        QKeySequence(),                              // About
        QKeySequence(Qt::CTRL | Qt::Key_Comma),      // Preferences
        QKeySequence(Qt::CTRL | Qt::Key_Q),          // Quit
        QKeySequence(Qt::CTRL | Qt::Key_N),          // New Script
        QKeySequence(Qt::CTRL | Qt::Key_E),          // Edit Script
        QKeySequence(Qt::CTRL | Qt::Key_O),          // Switch Script
        QKeySequence(),                              // Import Script…
        QKeySequence(),                              // Export Captions…
        QKeySequence(Qt::CTRL | Qt::Key_Equal),      // Bigger Font
        QKeySequence(Qt::CTRL | Qt::Key_Minus),      // Smaller Font
        QKeySequence(),                              // Play at a Pace (P is the view's own key)
        QKeySequence(),                              // Show Data Folder
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),   // Mirror Left to Right
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),   // Mirror Upside Down
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),   // Full Screen
        QKeySequence(),                                   // Present On (the screens)
        QKeySequence(),                              // Recognize Last Take Again
    };
    const QList<QAction*> items = m_app->menu()->itemActions();
    QCOMPARE(items.size(), expected.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i]->shortcut(), expected[i]);
        QCOMPARE(items[i]->shortcutContext(), Qt::WindowShortcut);
    }
    // Only this build's items are on the window: earlier builds would make every shortcut ambiguous.
    QList<QAction*> onWindow = m_app->window()->actions();
    // Equal counts together with the containment check below mean that the window holds exactly
    // these actions and no leftovers.
    QCOMPARE(onWindow.size(), items.size());
    for (QAction* a : items)
        QVERIFY(onWindow.contains(a));
}

void TestMenu::keysRunMenuCommandsOnTheWindow_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("expected");
    // The menu's bounds (14 to 78) win over the view's own font keys (18 to 56).
    QTest::newRow("Ctrl+= at 60") << 60.0 << int(Qt::Key_Equal) << 62.0;
    // One step is 2, so 77 would become 79 and stops at 78. In the same way 16 goes down to 14,
    // and 14 stays where it is.
    QTest::newRow("Ctrl+= at 77") << 77.0 << int(Qt::Key_Equal) << 78.0;
    QTest::newRow("Ctrl+- at 16") << 16.0 << int(Qt::Key_Minus) << 14.0;
    QTest::newRow("Ctrl+- at 14") << 14.0 << int(Qt::Key_Minus) << 14.0;
}

void TestMenu::keysRunMenuCommandsOnTheWindow()
{
    QFETCH(double, start);
    QFETCH(int, key);
    QFETCH(double, expected);

    L10n::shared().setLanguage(Language::ja);   // after a rebuild, so stale shortcuts would show up here
    UserSettings::shared().setCurrentFontSize(start);
    // Real key presses go to the widget with the focus, so that one is used when there is one.
    // QTest offers the key to the shortcuts before the widget gets it.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_app->contentView();
    QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(UserSettings::shared().currentFontSize(), expected);
}

void TestMenu::quitKeyEndsProgram()
{
    QTest::keyClick(m_app->contentView(), Qt::Key_Q, Qt::ControlModifier);
    // Exactly one: if two actions on the window shared Ctrl+Q, Qt would call the shortcut
    // ambiguous and trigger neither, leaving 0.
    QCOMPARE(m_terminations, 1);
}

void TestMenu::menuBuiltBeforeTheWindowMovesOntoIt()
{
    // init has already launched an app, so it is dropped and a new one is built in the other
    // order: menu first, window second.
    m_app.reset();
    m_terminations = 0;
    m_app = std::make_unique<VedudedApp>();
    m_app->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
    m_app->terminate = [this] { ++m_terminations; };
    m_app->setupMenu();   // sent by name before the launch: there is no window yet
    QVERIFY(m_app->menu());
    m_app->applicationDidFinishLaunching();
    QApplication::setActiveWindow(m_app->window());
    QVERIFY(QTest::qWaitForWindowActive(m_app->window()));

    const QList<QAction*> items = m_app->menu()->itemActions();
    QCOMPARE(m_app->window()->actions().size(), items.size());
    for (QAction* a : items)
        QVERIFY(m_app->window()->actions().contains(a));
    // The actions being listed on the window is not enough; the key has to work through them as
    // well.
    QTest::keyClick(m_app->contentView(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(m_terminations, 1);
}

void TestMenu::preferencesItemHandsOverTheChangeHandler()
{
    QTest::keyClick(m_app->contentView(), Qt::Key_Comma, Qt::ControlModifier);
    PreferencesWindow* prefs = PreferencesWindow::current();
    QVERIFY(prefs);
    QVERIFY(prefs->isVisible());

    UserSettings::shared().setOpacity(0.5);
    // Calls the handler the window was given, as a change in the window would. Qt keeps the
    // opacity in steps of 1/255, so 0.5 comes back as 127/255, about 0.498, hence the tolerance.
    prefs->onChange();
    QVERIFY(qAbs(m_app->window()->windowOpacity() - 0.5) < 0.01);
    // The stored value would otherwise carry over into the windows of later tests.
    UserSettings::shared().remove(QStringLiteral("opacity"));
}

void TestMenu::rightClickOpensTheSameMenus()
{
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(40, 40), m_app->window()->mapToGlobal(QPoint(40, 40)));
    // sendEvent delivers the click before it returns, but the popup may appear later, so its
    // visibility is polled below.
    QApplication::sendEvent(m_app->contentView(), &click);

    QMenu* popup = m_app->menu()->contextMenu();
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    QList<QMenu*> submenus;
    for (QAction* a : popup->actions())
        submenus.append(a->menu());
    // Compares pointers: the popup must hold the very same menu objects in the same order. A plain
    // item among them would add a null pointer and fail.
    QCOMPARE(submenus, m_app->menu()->menus());
    popup->close();
}

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"

void TestMenu::everySourceSendsThroughTheCommandSet_data()
{
    // The meaning of "what" depends on the source: an item's title, a toolbar button's index, a
    // side of the control bar, or the name of a key.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("tag");
    const int menu = int(CommandSource::menu), keys = int(CommandSource::keys), bar = int(CommandSource::toolbar);
    QTest::newRow("menu item") << "menu" << L(L10nKey::menuFontIncrease) << Command::fontIncrease << menu;
    QTest::newRow("menu data folder") << "menu" << L(L10nKey::menuShowDataFolder) << Command::openDataFolder << menu;
    QTest::newRow("menu edit") << "menu" << L(L10nKey::menuEditScript) << Command::editScript << menu;
    QTest::newRow("toolbar edit") << "tool" << "1" << Command::editScript << bar;
    QTest::newRow("toolbar capture") << "tool" << "3" << Command::toggleCapture << bar;
    QTest::newRow("control bar previous") << "bar" << "previous" << Command::previousLine << bar;
    QTest::newRow("control bar next") << "bar" << "next" << Command::nextLine << bar;
    QTest::newRow("key down") << "key" << "down" << Command::nextLine << keys;
    QTest::newRow("key space") << "key" << "space" << Command::playPause << keys;
    QTest::newRow("key escape") << "key" << "escape" << Command::cancel << keys;
    QTest::newRow("menu play at a pace") << "menu" << L(L10nKey::menuPlayAtPace) << Command::playAtPace << menu;
}

void TestMenu::everySourceSendsThroughTheCommandSet()
{
    QFETCH(QString, source);
    QFETCH(QString, what);
    QFETCH(QString, command);
    QFETCH(int, tag);
    VedudedContentView* view = m_app->contentView();
    int editorOpens = 0;
    // Stands in for the editor, so none opens, and the count shows whether the command got as far
    // as the view.
    view->presentEditor = [&editorOpens](const Script&, std::function<void(const Script&)>) { ++editorOpens; };
    if (command == Command::playAtPace)
        view->makeCurrent(Script(QStringLiteral("Pace"), {QStringLiteral("one two three")}));   // needs lines
    // Created after the preparation above, so that only what the source itself sends is counted.
    QSignalSpy sent(&m_app->commands(), &CommandSet::triggered);

    if (source == "menu") {
        QAction* item = nullptr;
        for (QAction* a : m_app->menu()->itemActions()) {
            if (a->text() == what)
                item = a;
        }
        // A title that matches no item leaves the pointer null and stops the row here, before the
        // trigger.
        QVERIFY(item);
        item->trigger();
    } else if (source == "tool") {
        view->toolButton(what.toInt())->click();
    } else if (source == "bar") {
        // Runs the bar's callbacks directly, so these rows check what the callbacks are connected
        // to and not the buttons.
        if (what == "previous")
            view->controlBar()->onPrev();
        else
            view->controlBar()->onNext();
    } else {
        // Any name other than "down" and "space" means Escape.
        const Qt::Key key = what == "down" ? Qt::Key_Down : what == "space" ? Qt::Key_Space : Qt::Key_Escape;
        QTest::keyClick(view, key);
    }
    // A source that acted on the view directly would leave 0 here, and one connected twice would
    // give 2. The signal's first argument is the command's name, the second its source.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), command);
    QCOMPARE(int(sent.at(0).at(1).value<CommandSource>()), tag);
    if (command == Command::editScript)
        QCOMPARE(editorOpens, 1);   // and the command did reach the view
    if (command == Command::toggleCapture)
        view->toolCaptureTapped();   // back as it was
    if (command == Command::playAtPace) {
        QVERIFY(view->isPacePlaying());
        view->cancel();
    }
}
