/*
 * Checks the symbol images and three kinds of button without showing a window. Pointer visits are
 * imitated by sending enter and leave events straight to a widget; the looks are then read from
 * the button's own accessors or from the pixels of a grab. Buttons whose transparency is measured
 * are children of a host widget, because a top-level widget would have its own background painted.
 * The kinds differ in what a disabled button does under the pointer, and each has its own test for
 * that.
 */
#include "windows/MiniButton.h"
#include "windows/PrimaryButton.h"
#include "windows/SymbolIcon.h"
#include "windows/ToolbarMiniButton.h"

#include <QEnterEvent>
#include <QtTest>

#include <cmath>

namespace {

// Delivers the event at once, with no shown window or real pointer. The point (3, 3) lies within
// the bounds of each button used here.
void hoverIn(QWidget* w)
{
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QCoreApplication::sendEvent(w, &enter);
}

void hoverOut(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

// Compares the 8-bit channels, so rounding in QColor's finer internal values does not matter: an
// alpha of 0.08 is 20 of 255 on both sides.
bool sameColour(const QColor& a, const QColor& b)
{
    return a.rgba() == b.rgba();
}

// The most opaque pixel of an image: the symbol's own colour after tinting.
QColor strongest(const QImage& image)
{
    // Starts fully clear, so an image with nothing drawn returns alpha 0. Edge pixels are only
    // partly covered, which makes their alpha lower and their rounded colour less exact.
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha())
                best = image.pixelColor(x, y);
    return best;
}

} // namespace

class TestButtons : public QObject {
    Q_OBJECT

private slots:
    void knownSymbolsDrawInTheirTint_data();
    void knownSymbolsDrawInTheirTint();
    void unknownSymbolsGiveNoImage_data();
    void unknownSymbolsGiveNoImage();
    void miniButtonLooks();
    void miniButtonPaintsItsState_data();
    void miniButtonPaintsItsState();
    void toolbarButtonHover_data();
    void toolbarButtonHover();
    void primaryButtonHoverFadesEvenWhenDisabled();
    void primaryButtonWidth_data();
    void primaryButtonWidth();
    void unknownSymbolKeepsTitleAndColours();
};

void TestButtons::knownSymbolsDrawInTheirTint_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("tint");
    QTest::addColumn<double>("pointSize");

    // Every symbol the buttons and the toolbar use.
    const QStringList names{"plus", "square.and.pencil", "list.arrow.updown", "eye.slash", "eye", "slider.horizontal.3",
                            "chevron.up", "chevron.down", "play.fill", "pause.fill", "stop.fill",
                            "record.circle.fill", "waveform"};
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name << QColor(Qt::white) << 13.0;
    QTest::newRow("translucent tint") << "chevron.up" << white(0.85) << 12.0;
    QTest::newRow("violet tint") << "eye.slash" << QColor::fromRgbF(0.45f, 0.35f, 0.95f, 0.9f) << 13.0;
    QTest::newRow("large") << "play.fill" << QColor(Qt::red) << 96.0;
}

void TestButtons::knownSymbolsDrawInTheirTint()
{
    QFETCH(QString, name);
    QFETCH(QColor, tint);
    QFETCH(double, pointSize);

    QVERIFY(SymbolIcon::exists(name));
    const QPixmap pm = SymbolIcon::pixmap(name, tint, pointSize);
    QVERIFY(!pm.isNull());
    QCOMPARE(pm.size(), QSize(SymbolIcon::sideFor(pointSize), SymbolIcon::sideFor(pointSize)));
    // ARGB32 holds colours not multiplied by alpha, so a translucent symbol can be compared with
    // its tint channel by channel.
    const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor c = strongest(image);
    // Relies on the symbol covering at least one pixel completely; there the alpha is the tint's
    // own, give or take rounding.
    QVERIFY2(std::abs(c.alpha() - tint.alpha()) <= 2, qPrintable(c.name(QColor::HexArgb)));
    QVERIFY2(std::abs(c.red() - tint.red()) <= 3 && std::abs(c.green() - tint.green()) <= 3
                 && std::abs(c.blue() - tint.blue()) <= 3,
             qPrintable(c.name(QColor::HexArgb)));
    // A symbol, not a filled square: the corners stay clear.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);

    const QPixmap sharp = SymbolIcon::pixmap(name, tint, pointSize, 2.0);
    QCOMPARE(sharp.deviceIndependentSize().toSize(), pm.size());
    QCOMPARE(sharp.width(), 2 * pm.width());
    QVERIFY(!SymbolIcon::make(name, tint, pointSize).isNull());
}

void TestButtons::unknownSymbolsGiveNoImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("pointSize");

    QTest::newRow("empty") << "" << 13.0;
    QTest::newRow("unknown") << "mic.badge.plus" << 13.0;
    QTest::newRow("other case") << "Play.Fill" << 13.0;
    QTest::newRow("file name") << "play.fill.svg" << 13.0;
    QTest::newRow("path") << "../icons/plus" << 13.0;
    QTest::newRow("resource path") << ":/icons/plus.svg" << 13.0;
    QTest::newRow("non-ASCII") << "plüs" << 13.0;
    QTest::newRow("trailing dot") << "plus." << 13.0;
    QTest::newRow("huge") << QString(5000, 'a') << 13.0;
    QTest::newRow("known name, zero size") << "plus" << 0.0;
    QTest::newRow("known name, negative size") << "plus" << -4.0;
    // NaN is neither above nor below zero, so a check for sizes <= 0 alone would let it through.
    QTest::newRow("known name, NaN size") << "plus" << std::nan("");
}

void TestButtons::unknownSymbolsGiveNoImage()
{
    QFETCH(QString, name);
    QFETCH(double, pointSize);
    QVERIFY(SymbolIcon::pixmap(name, Qt::white, pointSize).isNull());
    QVERIFY(SymbolIcon::make(name, Qt::white, pointSize).isNull());
    // Rows with a size of 0, -4 or NaN use plus, which does exist, so exists() is asked only where
    // the name itself is wrong. NaN > 0 is false, too.
    if (pointSize > 0)
        QVERIFY(!SymbolIcon::exists(name));
}

void TestButtons::miniButtonLooks()
{
    MiniButton button(QStringLiteral("chevron.up"), QStringLiteral("Previous line  ↑"));
    QCOMPARE(button.size(), QSize(30, 30));
    QCOMPARE(button.toolTip(), QStringLiteral("Previous line  ↑"));
    QVERIFY(button.hasImage());
    QVERIFY(sameColour(button.backgroundColor(), white(0.08)));
    QVERIFY(sameColour(button.contentTint(), white(0.85)));

    hoverIn(&button);
    QVERIFY(sameColour(button.backgroundColor(), white(0.18)));
    hoverOut(&button);
    QVERIFY(sameColour(button.backgroundColor(), white(0.08)));

    // Disabled: faded, and no light on hover; leaving while lit restores the resting look.
    hoverIn(&button);
    // Disabled while lit: the pointer has still to leave, and that leave must clear the light even
    // though the button no longer reacts to entering.
    button.setEnabled(false);
    QCOMPARE(button.viewAlpha(), 0.3);
    hoverOut(&button);
    QVERIFY(sameColour(button.backgroundColor(), white(0.08)));
    hoverIn(&button);
    QVERIFY(sameColour(button.backgroundColor(), white(0.08)));
    hoverOut(&button);
    button.setEnabled(true);
    QCOMPARE(button.viewAlpha(), 1.0);

    // Disabling a parent fades the button too.
    QWidget parent;
    MiniButton child(QStringLiteral("chevron.down"), QString(), &parent);
    // The child is never disabled itself; Qt passes the parent's state down, and the fade has to
    // follow the effective state.
    parent.setEnabled(false);
    QCOMPARE(child.viewAlpha(), 0.3);

    MiniButton unknown(QStringLiteral("no.such.symbol"), QStringLiteral("次の文"));
    QVERIFY(!unknown.hasImage());
    QCOMPARE(unknown.toolTip(), QStringLiteral("次の文"));
}

void TestButtons::miniButtonPaintsItsState_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<double>("expectedAlpha");   // of the white disc, clear of the icon

    QTest::newRow("resting") << true << false << 0.08;
    QTest::newRow("hovered") << true << true << 0.18;
    // Fading multiplies the disc's alpha: 0.08 * 0.3 = 0.024. The hovered row below has the same
    // value because a disabled button does not light.
    QTest::newRow("disabled") << false << false << 0.08 * 0.3;
    QTest::newRow("disabled, hovered") << false << true << 0.08 * 0.3;
}

void TestButtons::miniButtonPaintsItsState()
{
    QFETCH(bool, enabled);
    QFETCH(bool, hovered);
    QFETCH(double, expectedAlpha);

    QWidget host;   // a window paints its own background; a child shows what lies behind it
    MiniButton button(QStringLiteral("chevron.up"), QString(), &host);
    button.setEnabled(enabled);
    if (hovered)
        hoverIn(&button);
    const QImage image = button.grab().toImage();
    const QColor disc = image.pixelColor(15, 4);
    // 0.015 is about 4 of 255 steps, small enough to keep 0.024, 0.08 and 0.18 apart.
    QVERIFY2(std::abs(disc.alphaF() - expectedAlpha) < 0.015, qPrintable(QString::number(disc.alphaF())));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);   // round, not square
}

void TestButtons::toolbarButtonHover_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
}

// Both rows expect the same background and tint on hover, so unlike MiniButton this one lights
// even when disabled.
void TestButtons::toolbarButtonHover()
{
    QFETCH(bool, enabled);
    QWidget host;
    ToolbarMiniButton button(QStringLiteral("eye.slash"), QStringLiteral("Capture protect: hidden"), &host);
    button.setEnabled(enabled);
    QCOMPARE(button.size(), QSize(26, 26));
    QVERIFY(button.hasImage());
    QCOMPARE(button.backgroundColor().alpha(), 0);
    QVERIFY(sameColour(button.contentTint(), white(0.55)));

    // The capture toggle tints its icon; a pass of the pointer lights it and then brings that tint back.
    const QColor violet = QColor::fromRgbF(0.45f, 0.35f, 0.95f, 0.9f);
    button.setContentTint(violet);
    const QColor icon = strongest(button.grab().toImage());
    QVERIFY2(std::abs(icon.blue() - violet.blue()) <= 3 && std::abs(icon.red() - violet.red()) <= 3,
             qPrintable(icon.name(QColor::HexArgb)));
    // A disabled button draws its icon at half strength: 0.9 * 0.5 = 0.45.
    QVERIFY2(std::abs(icon.alphaF() - violet.alphaF() * (enabled ? 1.0 : 0.5)) < 0.02,
             qPrintable(icon.name(QColor::HexArgb)));
    hoverIn(&button);
    QVERIFY(sameColour(button.backgroundColor(), white(0.12)));
    QVERIFY(sameColour(button.contentTint(), white(0.9)));
    // One pixel from the left edge at half height is clear of the icon, so its alpha is the
    // background's alone; the disabled row expects 0.12 as well, not half of it.
    const QColor corner = button.grab().toImage().pixelColor(1, 13);
    QVERIFY2(std::abs(corner.alphaF() - 0.12) < 0.015, qPrintable(QString::number(corner.alphaF())));
    hoverOut(&button);
    QCOMPARE(button.backgroundColor().alpha(), 0);
    QVERIFY(sameColour(button.contentTint(), violet));
    QVERIFY2(std::abs(strongest(button.grab().toImage()).blue() - violet.blue()) <= 3, "the icon is drawn violet again");

    // A toggle while the pointer is over it (the click itself) shows its tint once the pointer leaves.
    hoverIn(&button);
    // The new tint is kept but does not show yet: contentTint() reports the lit 0.9 until the
    // leave.
    button.setContentTint(white(0.55));
    QVERIFY(sameColour(button.contentTint(), white(0.9)));
    hoverOut(&button);
    QVERIFY(sameColour(button.contentTint(), white(0.55)));

    button.setSymbol(QStringLiteral("eye"));
    QVERIFY(button.hasImage());
    // An unknown name removes the image rather than keeping the old eye, and leaves the tool tip
    // alone.
    button.setSymbol(QStringLiteral("eye.SLASH"));
    QVERIFY(!button.hasImage());
    QCOMPARE(button.toolTip(), QStringLiteral("Capture protect: hidden"));
}

// Reads the value the fade is heading for, so the test does not have to wait for it to finish.
// Unlike MiniButton, this button keeps its full alpha when disabled and still reacts to the
// pointer.
void TestButtons::primaryButtonHoverFadesEvenWhenDisabled()
{
    for (bool enabled : {true, false}) {
        PrimaryButton button;
        button.configure(QStringLiteral("Pause"), QStringLiteral("pause.fill"), PrimaryButton::Style::violet);
        button.setEnabled(enabled);
        QCOMPARE(button.viewAlpha(), 1.0);
        hoverIn(&button);
        QCOMPARE(button.targetViewAlpha(), 0.85);
        hoverOut(&button);
        QCOMPARE(button.targetViewAlpha(), 1.0);
    }
}

void TestButtons::primaryButtonWidth_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    // True where the hint must be exactly the 168 minimum, false where the title must push it
    // beyond.
    QTest::addColumn<bool>("minimum");

    QTest::newRow("empty") << "" << "" << true;
    QTest::newRow("short") << "Pause" << "pause.fill" << true;
    QTest::newRow("CJK") << "暂停" << "pause.fill" << true;
    QTest::newRow("long") << "A considerably longer title than any stage has" << "waveform" << false;
    QTest::newRow("huge") << QString(300, QChar(u'W')) << "play.fill" << false;
}

void TestButtons::primaryButtonWidth()
{
    QFETCH(QString, title);
    QFETCH(QString, symbol);
    QFETCH(bool, minimum);

    PrimaryButton button;
    button.configure(title, symbol, PrimaryButton::Style::red);
    const QSize hint = button.sizeHint();
    QCOMPARE(hint.height(), 42);
    if (minimum) {
        QCOMPARE(hint.width(), 168);
    } else {
        // Measured in the button's own font, so the bound holds whatever font the machine
        // supplies. It is a lower bound and leaves out the icon's share.
        const QFontMetricsF metrics(button.font());
        QVERIFY(hint.width() > 168);
        QVERIFY(hint.width() >= metrics.horizontalAdvance(title) + 32);
    }
}

void TestButtons::unknownSymbolKeepsTitleAndColours()
{
    QWidget host;
    PrimaryButton button(&host);
    button.configure(QStringLiteral("Start Recording"), QStringLiteral("record.circle.fill"), PrimaryButton::Style::red);
    // Taken with a known symbol as the upper limit: without its image the same title may not ask
    // for more width, though both hints may stand at the minimum.
    const int withImage = button.sizeHint().width();
    button.configure(QStringLiteral("Start Recording"), QStringLiteral("record.circle.nope"),
                     PrimaryButton::Style::violet);
    QVERIFY(!button.hasImage());
    QCOMPARE(button.text(), QStringLiteral("Start Recording"));
    QVERIFY(button.sizeHint().width() <= withImage);
    button.resize(button.sizeHint());
    // Ten pixels from the left end at half height. Violet (0.45, 0.35, 0.95) times 255 is about
    // (115, 89, 242), so the style took effect although the symbol was unknown.
    const QColor fill = button.grab().toImage().pixelColor(10, 21);
    QVERIFY2(std::abs(fill.red() - 115) <= 3 && std::abs(fill.green() - 89) <= 3 && std::abs(fill.blue() - 242) <= 3,
             qPrintable(fill.name()));
    QCOMPARE(button.grab().toImage().pixelColor(0, 0).alpha(), 0);
}

QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
