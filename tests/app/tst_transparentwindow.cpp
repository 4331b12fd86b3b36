/*
 * Checks a translucent top-level window: its flags and size limits, how a content view is fitted,
 * which edges and cursor belong to a pointer position, and how right-clicks and closing are
 * reported. Several tests build a TransparentWindow on the stack, while the opacity test launches
 * a whole VedudedApp and inspects the window that it made. The edge and cursor tests call static
 * functions and need no window. Functions ending in _data supply rows, and Qt Test runs the
 * function of the same name once per row.
 */
#include "app/AppLauncher.h"
#include "app/TransparentWindow.h"
#include "app/VedudedApp.h"
#include "model/UserSettings.h"

#include <QContextMenuEvent>
#include <QPushButton>
#include <QtTest>

#include <memory>

class TestTransparentWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void floatsFramelessAndTranslucent();
    void sizeStaysWithinBounds_data();
    void sizeStaysWithinBounds();
    void contentFillsWindow();
    void opacityComesFromSettings_data();
    void opacityComesFromSettings();
    void edgesNearTheBorder_data();
    void edgesNearTheBorder();
    void cursorsMatchEdges_data();
    void cursorsMatchEdges();
    void rightClickReachesWindowUnlessChildTakesIt();
    void closeReportsOnce();
};

// Qt Test runs this first and skips the other tests if a check here fails. VEDUDED_TEST_TMP must
// hold a value: set but empty counts as missing.
void TestTransparentWindow::initTestCase()
{
    AppLauncher::configureApplication();
    QVERIFY(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_TMP"));
}

void TestTransparentWindow::floatsFramelessAndTranslucent()
{
    TransparentWindow w;
    QVERIFY(w.isWindow());
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(w.windowType(), Qt::Window);   // an ordinary window, not a tool window: listed in the task bar
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(w.geometry(), QRect(200, 200, 620, 408));
    QCOMPARE(w.minimumSize(), QSize(160, 90));
    QCOMPARE(w.maximumSize(), QSize(3000, 4000));
    QVERIFY(w.canBecomeKey());
    QVERIFY(w.canBecomeMain());
}

void TestTransparentWindow::sizeStaysWithinBounds_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("below minimum") << QSize(100, 50) << QSize(160, 90);
    QTest::newRow("zero") << QSize(0, 0) << QSize(160, 90);
    QTest::newRow("negative") << QSize(-20, -1) << QSize(160, 90);
    QTest::newRow("at minimum") << QSize(160, 90) << QSize(160, 90);
    // Width and height are limited independently: 10 rises to 160 while 5000 falls to 4000.
    QTest::newRow("mixed") << QSize(10, 5000) << QSize(160, 4000);
    QTest::newRow("at maximum") << QSize(3000, 4000) << QSize(3000, 4000);
    QTest::newRow("above maximum") << QSize(3001, 4001) << QSize(3000, 4000);
    QTest::newRow("huge") << QSize(1 << 24, 1 << 24) << QSize(3000, 4000);
}

void TestTransparentWindow::sizeStaysWithinBounds()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    TransparentWindow w;
    w.show();
    // Resizing comes after show(), so the limits are tested on a live window and not only on a
    // size kept for later.
    w.resize(requested);
    QCOMPARE(w.size(), expected);
}

void TestTransparentWindow::contentFillsWindow()
{
    TransparentWindow w;
    auto* content = new QWidget;
    w.setContentView(content);
    QCOMPARE(content->parentWidget(), &w);
    w.show();
    w.resize(700, 300);
    // Polled rather than compared once, because the content may be laid out only when the resize
    // event is handled.
    QTRY_COMPARE(content->geometry(), QRect(0, 0, 700, 300));

    auto* other = new QWidget;
    w.setContentView(other);   // the previous view is let go, not destroyed with the window
    QVERIFY(content->parentWidget() != &w);
    // The replaced view no longer has the window as parent, so nothing else here would free it.
    delete content;
}

void TestTransparentWindow::opacityComesFromSettings_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("expected");
    // An invalid QVariant stands for a key that is not stored at all; 0.92 is the default that
    // unusable values also end up with.
    QTest::newRow("missing") << QVariant() << 0.92;
    QTest::newRow("half") << QVariant(0.5) << 0.5;
    QTest::newRow("zero falls back") << QVariant(0.0) << 0.92;
    QTest::newRow("negative falls back") << QVariant(-0.3) << 0.92;
    QTest::newRow("text falls back") << QVariant(QStringLiteral("opaque")) << 0.92;
    QTest::newRow("above one is full") << QVariant(7.5) << 1.0;
}

void TestTransparentWindow::opacityComesFromSettings()
{
    QFETCH(QVariant, stored);
    QFETCH(double, expected);
    UserSettings::shared().setHasSeenWelcome(true);
    // The settings object is shared by the rows, so the "missing" row has to remove the key
    // actively. All of this happens before the launch, since the opacity is read straight after
    // it.
    if (stored.isValid())
        UserSettings::shared().setValue(QStringLiteral("opacity"), stored);
    else
        UserSettings::shared().remove(QStringLiteral("opacity"));

    auto app = std::make_unique<VedudedApp>();
    // Answers the permission request at once, so that the launch does not wait for a person.
    app->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
    app->terminate = [] {};
    app->applicationDidFinishLaunching();
    QVERIFY(app->window());
    // The tolerance is needed because QWidget keeps opacity in 255 steps: 0.92 becomes 234/255,
    // about 0.918, and 0.5 becomes 127/255, about 0.498.
    QVERIFY2(qAbs(app->window()->windowOpacity() - expected) < 0.01, qPrintable(QString::number(app->window()->windowOpacity())));
}

// Edges are passed as int flags, with 0 meaning no edge. The margin is six pixels deep, counted
// from the outermost pixel inwards, and a corner is simply two edges at once.
void TestTransparentWindow::edgesNearTheBorder_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("edges");

    const QSize s(620, 408);
    QTest::newRow("centre") << s << QPoint(310, 204) << 0;
    QTest::newRow("top-left corner") << s << QPoint(0, 0) << int(Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("bottom-right corner") << s << QPoint(619, 407) << int(Qt::BottomEdge | Qt::RightEdge);
    QTest::newRow("top-right corner") << s << QPoint(617, 2) << int(Qt::TopEdge | Qt::RightEdge);
    QTest::newRow("left, inside margin") << s << QPoint(5, 200) << int(Qt::LeftEdge);
    // Columns 0 to 5 belong to the left edge, so 6 is the first one that does not.
    QTest::newRow("left, just past margin") << s << QPoint(6, 200) << 0;
    // The last column is 619, so 614 is the sixth from the right and still counts.
    QTest::newRow("right, inside margin") << s << QPoint(614, 200) << int(Qt::RightEdge);
    QTest::newRow("bottom") << s << QPoint(300, 404) << int(Qt::BottomEdge);
    QTest::newRow("outside left") << s << QPoint(-1, 200) << 0;
    // Valid columns run from 0 to 619, which makes 620 the first one outside. Points outside give
    // no edge, however near they are.
    QTest::newRow("outside right") << s << QPoint(620, 200) << 0;
    QTest::newRow("outside below") << s << QPoint(300, 408) << 0;
    // Column 2 lies within six pixels of both sides: 2 from the left and 5 from the right. Only
    // the nearer side may be reported, or the window would be resized from both sides at once.
    QTest::newRow("tiny window: nearer edge only") << QSize(8, 8) << QPoint(2, 6) << int(Qt::LeftEdge | Qt::BottomEdge);
    QTest::newRow("empty window") << QSize(0, 0) << QPoint(0, 0) << 0;
}

void TestTransparentWindow::edgesNearTheBorder()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, pos);
    QFETCH(int, edges);
    QCOMPARE(int(TransparentWindow::edgesAt(size, pos)), edges);
}

// Opposite edges share a cursor, and so do opposite corners, because the drag runs along the same
// line. Swapping the two diagonal shapes would show an arrow across the drag direction.
void TestTransparentWindow::cursorsMatchEdges_data()
{
    QTest::addColumn<int>("edges");
    QTest::addColumn<int>("cursor");
    QTest::newRow("none") << 0 << int(Qt::ArrowCursor);
    QTest::newRow("left") << int(Qt::LeftEdge) << int(Qt::SizeHorCursor);
    QTest::newRow("right") << int(Qt::RightEdge) << int(Qt::SizeHorCursor);
    QTest::newRow("top") << int(Qt::TopEdge) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom") << int(Qt::BottomEdge) << int(Qt::SizeVerCursor);
    QTest::newRow("top-left") << int(Qt::TopEdge | Qt::LeftEdge) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right") << int(Qt::BottomEdge | Qt::RightEdge) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right") << int(Qt::TopEdge | Qt::RightEdge) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left") << int(Qt::BottomEdge | Qt::LeftEdge) << int(Qt::SizeBDiagCursor);
}

void TestTransparentWindow::cursorsMatchEdges()
{
    QFETCH(int, edges);
    QFETCH(int, cursor);
    QCOMPARE(int(TransparentWindow::cursorForEdges(Qt::Edges(edges))), cursor);
}

void TestTransparentWindow::rightClickReachesWindowUnlessChildTakesIt()
{
    TransparentWindow w;
    auto* content = new QWidget;
    w.setContentView(content);
    int menus = 0;
    QPoint where;
    w.onContextMenu = [&](const QPoint& globalPos) {
        ++menus;
        where = globalPos;
    };
    w.show();

    // The background passes the right-click up to the window.
    QContextMenuEvent onBackground(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(210, 210));
    // Sent straight to the content widget. A plain QWidget ignores the event, and QApplication
    // then offers it to the parent, which is how it gets to onContextMenu.
    QApplication::sendEvent(content, &onBackground);
    QCOMPARE(menus, 1);
    QCOMPARE(where, QPoint(210, 210));

    // A child with its own context menu keeps it.
    auto* own = new QPushButton(QStringLiteral("own"), content);
    // With this policy QWidget emits customContextMenuRequested and accepts the event, which ends
    // its way up to the window. The second check on menus below proves that.
    own->setContextMenuPolicy(Qt::CustomContextMenu);
    int ownMenus = 0;
    connect(own, &QWidget::customContextMenuRequested, [&] { ++ownMenus; });
    QContextMenuEvent onChild(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(202, 202));
    QApplication::sendEvent(own, &onChild);
    QCOMPARE(ownMenus, 1);
    QCOMPARE(menus, 1);
}

void TestTransparentWindow::closeReportsOnce()
{
    TransparentWindow w;
    int closes = 0;
    w.onClose = [&] { ++closes; };
    w.show();
    // close() returns true only if the window accepted being closed, so a refused close fails here
    // before the count is looked at.
    QVERIFY(w.close());
    QCOMPARE(closes, 1);
}

// The class uses Q_OBJECT inside a .cpp file, so the moc output included below has to be compiled
// in this same unit.
QTEST_MAIN(TestTransparentWindow)
#include "tst_transparentwindow.moc"
