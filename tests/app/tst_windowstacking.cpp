// test-needs: xvfb openbox
#include "app/AppLauncher.h"
#include "app/TransparentWindow.h"
#include "app/VedudedApp.h"
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "windows/ScriptEditorContent.h"
#include "windows/ScriptEditorTextView.h"
#include "windows/ScriptEditorWindow.h"
#include "windows/WindowPlacement.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

#include <memory>

// The prompt stays on top of everything; the program's other windows must still open where the user can
// reach them. Judged by a real window manager (openbox) and read back with the X tools, not from Qt's view.

namespace {

// Runs one command, with the program name first in args, and returns its standard output. The wait
// blocks without running the Qt event loop. A tool that cannot start yields an empty string, which
// the callers turn into an empty list or zeros.
QString x11(const QStringList& args)
{
    QProcess p;
    p.start(args.first(), args.mid(1));
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Reads a property of the root window and collects each hexadecimal number in the printed order.
// Output ending in "# 0x1a00007, 0x2200003" gives two ids, and text without such a number gives an
// empty list.
QList<quint64> windowIds(const QString& property)
{
    QList<quint64> ids;
    const QString out = x11({QStringLiteral("xprop"), QStringLiteral("-root"), property});
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hex.globalMatch(out); it.hasNext();)
        ids.append(it.next().captured().toULongLong(nullptr, 16));
    return ids;
}

// The rectangle the window occupies on screen, its decorations included.
QRect onScreen(quint64 id, bool withFrame)
{
    QStringList args = {QStringLiteral("xwininfo"), QStringLiteral("-id"), QString::number(id)};
    if (withFrame)
        args.append(QStringLiteral("-frame"));
    const QString out = x11(args);
    auto field = [&out](const char* name) {
        // Finds the number after a label: "Width: 620" gives 620. The optional minus sign covers
        // windows that start left of or above the screen. A label that is not found gives 0, since
        // an empty capture converts to 0.
        const QRegularExpression re(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// Both ids must be listed before their positions are compared. indexOf() gives -1 for an absent
// id, so without the contains() checks a missing lower window would count as lying below any
// listed one.
bool stackedAbove(quint64 upper, quint64 lower)
{
    const QList<quint64> order = windowIds(QStringLiteral("_NET_CLIENT_LIST_STACKING"));   // bottom to top
    return order.contains(upper) && order.contains(lower) && order.indexOf(upper) > order.indexOf(lower);
}

// Returns 0 when no window is active. No real window has that id, so comparisons with a winId()
// then fail and are polled again.
quint64 activeWindow()
{
    const QList<quint64> ids = windowIds(QStringLiteral("_NET_ACTIVE_WINDOW"));
    return ids.isEmpty() ? 0 : ids.first();
}

} // namespace

// All rows share one launched application and its prompt window. Geometry set by one row is still
// there in the next, so the tests that use the prompt place it themselves first.
class TestWindowStacking : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void placeBesideOverlay_data();
    void placeBesideOverlay();
    void opensAbovePromptWithFocus_data();
    void opensAbovePromptWithFocus();
    void surfacesOfTheirOwnStayPut_data();
    void surfacesOfTheirOwnStayPut();
    void cleanup();

private:
    // Lives from initTestCase() to cleanupTestCase(), so it outlasts the cleanup() that runs after
    // each row.
    std::unique_ptr<VedudedApp> m_app;
};

void TestWindowStacking::initTestCase()
{
    AppLauncher::configureApplication();
    // A fixed language keeps the run independent of the system's locale.
    L10n::shared().setLanguage(Language::en);
    UserSettings::shared().setHasSeenWelcome(true);
    // Ctrl+E opens the script shown, which has text; Ctrl+N makes an empty one.
    ScriptStore::shared().save(Script(QStringLiteral("With text"), {QStringLiteral("one"), QStringLiteral("two")}));
    m_app = std::make_unique<VedudedApp>();
    m_app->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
    m_app->terminate = [] {};
    m_app->applicationDidFinishLaunching();
    QVERIFY(m_app->window());
    // The window has to be on the X server before the tools can be asked about it.
    QVERIFY(QTest::qWaitForWindowExposed(m_app->window()));
    QCOMPARE(WindowPlacement::overlay(), m_app->window());
}

void TestWindowStacking::cleanup()
{
    if (ScriptEditorWindow::current())
        ScriptEditorWindow::dismissCurrent();
    // Runs deletions queued with deleteLater(). Processing events does not do this unless the
    // DeferredDelete type is named, and widgets closed in one row should be gone before the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestWindowStacking::cleanupTestCase()
{
    m_app.reset();
}

// Each row gives the prompt, the frame of the window to place and the top-left corner expected for
// it. The sides are tried in the order right, left, below, above, with a gap of 12 pixels.
void TestWindowStacking::placeBesideOverlay_data()
{
    QTest::addColumn<QRect>("overlay");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("expected");

    const QRect screen(0, 0, 1600, 1000);
    // The frame starts at 500, under a prompt that ends at 408, and is fully on screen, so it is
    // not moved.
    QTest::newRow("already clear stays") << QRect(490, 0, 620, 408) << QRect(0, 500, 400, 300) << QPoint(0, 500);
    // The prompt ends at 490 + 620 = 1110, and the gap makes 1122. The top is aligned with the
    // prompt's top.
    QTest::newRow("right has room") << QRect(490, 0, 620, 408) << QRect(600, 200, 400, 300) << QPoint(1122, 0);
    // On the right the frame would end at 1532 + 480 = 2012, beyond 1600. On the left it starts at
    // 900 - 12 - 480 = 408.
    QTest::newRow("left when right is short") << QRect(900, 100, 620, 408) << QRect(900, 100, 480, 520)
                                              << QPoint(408, 100);
    QTest::newRow("below when neither side has room") << QRect(300, 0, 1000, 300) << QRect(400, 100, 680, 520)
                                                      << QPoint(300, 312);
    // The prompt reaches the bottom of the screen, so the frame goes to 600 - 12 - 520 = 68.
    QTest::newRow("above for a prompt at the bottom") << QRect(300, 600, 1000, 400) << QRect(400, 700, 680, 520)
                                                      << QPoint(300, 68);
    // Aligned with the prompt's top at 700, the frame would end at 1220, so it is moved up to 1000
    // - 520 = 480.
    QTest::newRow("kept on screen vertically") << QRect(100, 700, 400, 300) << QRect(200, 700, 480, 520)
                                               << QPoint(512, 480);
    // Clear of the prompt but not on the screen, so it is placed like an overlapping window.
    QTest::newRow("off screen comes back") << QRect(490, 0, 620, 408) << QRect(-900, 2000, 400, 300)
                                           << QPoint(1122, 0);
    // No room anywhere: stay on screen, over as little of the prompt as possible.
    QTest::newRow("full-screen prompt") << screen << QRect(560, 240, 480, 520) << QPoint(1120, 0);
    // At the top or at the bottom the frame would cover 220 rows of the prompt; the expected
    // answer to this tie is the bottom, at 1000 - 520 = 480.
    QTest::newRow("strip across the middle") << QRect(0, 300, 1600, 400) << QRect(560, 300, 480, 520)
                                             << QPoint(0, 480);
    // A frame that cannot fit keeps its top-left corner on screen.
    QTest::newRow("window larger than screen") << QRect(490, 0, 620, 408) << QRect(0, 0, 1800, 1200)
                                               << QPoint(0, 0);
}

void TestWindowStacking::placeBesideOverlay()
{
    QFETCH(QRect, overlay);
    QFETCH(QRect, frame);
    QFETCH(QPoint, expected);
    const QRect screen(0, 0, 1600, 1000);
    const QPoint to = WindowPlacement::besideOverlay(overlay, frame, screen);
    QCOMPARE(to, expected);
}

// The command is the name of a VedudedApp method that the meta-object system can call; a name it
// does not know fails the row. Clearing roomBeside turns off the overlap and on-screen checks.
void TestWindowStacking::opensAbovePromptWithFocus_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QSize>("promptSize");
    QTest::addColumn<bool>("roomBeside");

    // The editor rows come in this order: Ctrl+E on the script with text, then Ctrl+N.
    for (const char* command : {"showPreferences", "showAbout", "editScript", "newScript", "showMicStatus",
                                "deleteScript"})
        QTest::newRow(command) << QByteArray(command) << QSize(620, 408) << true;
    // A prompt as large as the screen leaves no room beside it: the window still comes above it.
    QTest::newRow("showPreferences over a full-screen prompt") << QByteArray("showPreferences") << QSize(1600, 1000)
                                                               << false;
    QTest::newRow("showMicStatus over a full-screen prompt") << QByteArray("showMicStatus") << QSize(1600, 1000)
                                                             << false;
}

// Puts the prompt in front with the focus, runs the command, and then checks the window that
// appeared: active, above the prompt, beside it where there is room, and receiving keys. Starting
// with the prompt active matters, because only then do the checks prove that the focus moved.
void TestWindowStacking::opensAbovePromptWithFocus()
{
    QFETCH(QByteArray, command);
    QFETCH(QSize, promptSize);
    QFETCH(bool, roomBeside);

    TransparentWindow* prompt = m_app->window();
    const QRect available = prompt->screen()->availableGeometry();
    // Cut down to the usable screen area, then centred sideways and set against its top. moveTop()
    // has to come last, as moveCenter() also changes the vertical position.
    QRect promptRect(QPoint(0, 0), promptSize.boundedTo(available.size()));
    promptRect.moveCenter(available.center());
    promptRect.moveTop(available.top());
    // Lifts the window's own 3000 by 4000 limit, so that it can fill larger screens too.
    prompt->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    prompt->setGeometry(promptRect);
    prompt->raise();
    prompt->activateWindow();
    const quint64 promptId = prompt->winId();
    // The window manager answers asynchronously, so its state is polled here and in the checks
    // below.
    QTRY_COMPARE(activeWindow(), promptId);
    QTRY_COMPARE(onScreen(promptId, false).size(), promptRect.size());

    // Alerts run their own event loop; they are judged from inside it and then dismissed.
    QWidget* opened = nullptr;
    // A failing QVERIFY inside a lambda leaves only the lambda. This flag stays false then, and
    // also when the lambda never runs, and the check at the end reports it.
    bool judged = false;
    auto judge = [&] {
        // An alert is found as the active modal widget. For other windows the visible top-level
        // widgets are searched, leaving out the prompt, popups and tooltips.
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != prompt && top->isVisible() && top->isWindow() && top->windowType() != Qt::Popup
                    && top->windowType() != Qt::ToolTip)
                    w = top;
        }
        QVERIFY(w);
        opened = w;
        const quint64 id = w->winId();
        QTRY_COMPARE(activeWindow(), id);
        QTRY_VERIFY(stackedAbove(id, promptId));
        // Qt must agree with the window manager, or key presses would not be passed on to the new
        // window's widgets.
        QTRY_COMPARE(QApplication::activeWindow(), w);
        if (roomBeside) {
            const QRect frame = onScreen(id, true);
            const QRect promptOnScreen = onScreen(promptId, false);
            QVERIFY2(!frame.intersects(promptOnScreen),
                     qPrintable(QStringLiteral("%1 overlaps the prompt").arg(QString::fromLatin1(command))));
            QVERIFY(available.contains(frame));
        }
        // Keys typed at the X server (what a user's keyboard does) land where the editor put the focus.
        if (command == "editScript" || command == "newScript") {
            auto* editor = qobject_cast<ScriptEditorWindow*>(w);
            QVERIFY(editor);
            // xdotool types into whichever window has the focus, so this must follow the checks
            // for the active window. Requiring the script text to start with the typed word also
            // proves that the caret stood at its beginning.
            x11({QStringLiteral("xdotool"), QStringLiteral("type"), QStringLiteral("Typed")});
            if (command == "editScript")
                QTRY_VERIFY(editor->content()->textView()->scriptText().startsWith(QStringLiteral("Typed")));
            else
                QTRY_COMPARE(editor->content()->titleField()->text(), QStringLiteral("Typed"));
        }
        judged = true;
    };

    const bool modal = command == "showMicStatus" || command == "deleteScript";
    if (modal) {
        // Must be queued before the command is invoked, since that call returns only after the
        // alert is closed. The timer fires inside the alert's own event loop, while the captured
        // locals are still alive.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            judge();
            // Reached even when judge() failed, so the alert is dismissed and the command can
            // return instead of hanging the run.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->reject();
            else if (QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
        });
    }
    QVERIFY(QMetaObject::invokeMethod(m_app.get(), command.constData()));
    if (!modal)
        judge();
    QVERIFY2(judged, "the window was not judged");
    // Alerts are already dismissed by now and their pointer may be stale, so only other windows
    // are closed here.
    if (!modal && opened)
        opened->close();
}

// Three kinds of window that must not be moved aside or tied to the prompt: frameless ones, ones
// that stay on top themselves, and full-screen ones.
void TestWindowStacking::surfacesOfTheirOwnStayPut_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("frameless") << int(Qt::Window | Qt::FramelessWindowHint) << false;
    QTest::newRow("another overlay") << int(Qt::Window | Qt::WindowStaysOnTopHint) << false;
    QTest::newRow("full screen") << int(Qt::Window) << true;
}

void TestWindowStacking::surfacesOfTheirOwnStayPut()
{
    QFETCH(int, flags);
    QFETCH(bool, fullScreen);
    TransparentWindow* prompt = m_app->window();
    prompt->setGeometry(QRect(400, 100, 620, 408));
    QWidget surface(nullptr, Qt::WindowFlags(flags));
    // Starts 50 pixels inside the prompt on purpose: a window placed by the ordinary rule would
    // have to move away from here.
    surface.setGeometry(QRect(450, 150, 400, 300));
    if (fullScreen)
        surface.showFullScreen();
    else
        surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    if (!fullScreen)
        QCOMPARE(surface.geometry().topLeft(), QPoint(450, 150));   // the client area; a frame may sit around it
    // A transient parent would have the window manager keep this window together with the prompt.
    QVERIFY(!surface.windowHandle()->transientParent());
}

QTEST_MAIN(TestWindowStacking)
#include "tst_windowstacking.moc"
