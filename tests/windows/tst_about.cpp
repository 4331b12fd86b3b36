/*
 * Checks the About view and its window on real widgets, mostly by reading label geometry and the
 * pixels of a grabbed image. Language, application version and window icon are process-wide, so
 * init() resets them, and a test sets what it needs before it constructs a view, since the view
 * takes its texts then. versionFallsBack and everyLineIsVisible run once per row of their data
 * slots. The window test comes last and is the one that calls AboutWindow::present(), whose window
 * stays for the rest of the run.
 */
#include "l10n/L10n.h"
#include "windows/AboutContentView.h"
#include "windows/AboutIconView.h"
#include "windows/AboutWindow.h"
#include "windows/WelcomeHeaderBand.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Compares each channel on its own in steps of 0 to 255 and leaves alpha out, so it suits opaque
// grabs.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& c) { return c.name(QColor::HexArgb); }

// The widest line of a label's text wrapped at its width: wider than the label means a word that cannot
// break runs past its edge.
qreal widestWrappedLine(const QLabel* label)
{
    QTextLayout layout(label->text(), label->font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal widest = 0;
    layout.beginLayout();
    // createLine() returns an invalid line once the text is used up. The width must be set before
    // the line is measured, and naturalTextWidth() can exceed it when a word does not fit.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->width());
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}

// Top to bottom: everyLineIsVisible relies on this order when it compares each label with the one
// before.
QList<QLabel*> linesOf(const AboutContentView& view)
{
    return {view.nameLabel, view.taglineLabel, view.versionLabel, view.privacyLabel, view.copyrightLabel};
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void versionFallsBack_data();
    void versionFallsBack();
    void versionLineShowsRunningVersion();
    void everyLineIsVisible_data();
    void everyLineIsVisible();
    void textsAreReadOnce();
    void iconIsRoundedOrAbsent();
    void paintsDarkBodyUnderGradientBand();
    void presentBuildsOneWindowForTheRun();
};

void TestAbout::initTestCase()
{
    QCoreApplication::setOrganizationName(u"Lumora"_s);
    QCoreApplication::setOrganizationDomain(u"lumora.ai"_s);
    QCoreApplication::setApplicationName(u"Veduded"_s);
    QVERIFY(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_TMP"));   // never touch a real home
}

// Runs before every data row as well as every test, so a language, version or icon left by an
// earlier one cannot change what the next view shows.
void TestAbout::init()
{
    L10n::shared().setLanguage(Language::en);
    QCoreApplication::setApplicationVersion(QString());
    QGuiApplication::setWindowIcon(QIcon());
}

// Each row gives the two candidates and the text expected from them: the application's version
// wins if it is more than white space, then the build's, then 1.0.0.
void TestAbout::versionFallsBack_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("expected");

    QTest::newRow("application's own") << u"2.3.4"_s << u"1.0.0"_s << u"2.3.4"_s;
    QTest::newRow("no application version") << QString() << u"0.9.1-dev"_s << u"0.9.1-dev"_s;
    QTest::newRow("blank application version") << u"  \t"_s << u"0.9"_s << u"0.9"_s;
    QTest::newRow("neither") << QString() << QString() << u"1.0.0"_s;
    QTest::newRow("both blank") << u"\n"_s << u" "_s << u"1.0.0"_s;
    QTest::newRow("padded") << u" 2.0 \n"_s << u"1.0.0"_s << u"2.0"_s;
    QTest::newRow("line break inside stays one line") << u"2.0\nbeta"_s << QString() << u"2.0 beta"_s;
    QTest::newRow("non-ASCII") << u"2.0 β（测试）"_s << QString() << u"2.0 β（测试）"_s;
    QTest::newRow("long") << QString(200, u'9') << QString() << QString(200, u'9');
}

void TestAbout::versionFallsBack()
{
    QFETCH(QString, application);
    QFETCH(QString, build);
    QFETCH(QString, expected);
    QCOMPARE(AboutContentView::versionString(application, build), expected);
}

void TestAbout::versionLineShowsRunningVersion()
{
    QCoreApplication::setApplicationVersion(u"3.1.4"_s);
    // A new view per comparison, because an existing one would keep the text of the version it was
    // built with.
    QCOMPARE(AboutContentView().versionLabel->text(), u"Version 3.1.4"_s);

    // Without a version of the running application, the build's stands in.
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(AboutContentView().versionLabel->text(), u"Version "_s + QStringLiteral(VEDUDED_VERSION));

    L10n::shared().setLanguage(Language::ja);
    QCoreApplication::setApplicationVersion(u"3.1.4"_s);
    QCOMPARE(AboutContentView().versionLabel->text(), u"バージョン 3.1.4"_s);
}

void TestAbout::everyLineIsVisible_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("tagline");
    // Nothing withholds a window from capture on the offscreen platform: the line does not say "invisible".

    QTest::newRow("zh") << Language::zh << u"1.0.0"_s << u"为视频创作者打造的提词器"_s;
    QTest::newRow("en") << Language::en << u"1.0.0"_s << u"A teleprompter for video creators"_s;
    QTest::newRow("ja") << Language::ja << u"1.0.0"_s << u"動画クリエイターのためのテレプロンプター"_s;
    QTest::newRow("ja, long version") << Language::ja << u"10.12.3-beta.7+build.20260101"_s
                                      << u"動画クリエイターのためのテレプロンプター"_s;
}

void TestAbout::everyLineIsVisible()
{
    QFETCH(Language, language);
    QFETCH(QString, version);
    QFETCH(QString, tagline);
    L10n::shared().setLanguage(language);
    QCoreApplication::setApplicationVersion(version);

    AboutContentView view;
    // The view is never shown, so its size and its children's places must already be set by the
    // constructor.
    QCOMPARE(view.size(), QSize(360, 300));
    QCOMPARE(view.headerBand->geometry(), QRect(0, 0, 360, 100));
    QCOMPARE(view.nameLabel->text(), u"Lumora"_s);
    QCOMPARE(view.taglineLabel->text(), tagline);
    QVERIFY(view.versionLabel->text().endsWith(u' ' + version));
    QCOMPARE(view.copyrightLabel->text(), u"© 2026 Lumora"_s);

    // Below the band, inside the window, in order, each with all the room its text needs.
    int previousBottom = view.headerBand->geometry().bottom();
    for (QLabel* label : linesOf(view)) {
        const QRect g = label->geometry();
        QVERIFY2(view.rect().contains(g), qPrintable(label->text()));
        // QRect::bottom() is the last row inside, 99 for the band, so a label may start at 100,
        // directly beneath it, but may not overlap.
        QVERIFY2(g.top() > previousBottom, qPrintable(label->text()));
        // Height and width are both needed: a label can have enough rows and still lose the end of
        // an unbreakable word at its side.
        QVERIFY2(label->heightForWidth(g.width()) <= g.height(), qPrintable(label->text()));
        QVERIFY2(widestWrappedLine(label) <= g.width(), qPrintable(label->text()));
        QCOMPARE(g.center().x(), view.rect().center().x());
        previousBottom = g.bottom();
    }
    QCOMPARE(view.rect().bottom() - view.copyrightLabel->geometry().bottom(), 16);
    QCOMPARE(view.nameTop(), view.nameLabel->y());
    qInfo("name line at %d, privacy line ends at %d, copyright from %d", view.nameTop(),
          view.privacyLabel->geometry().bottom(), view.copyrightLabel->y());
}

void TestAbout::textsAreReadOnce()
{
    AboutContentView view;
    L10n::shared().setLanguage(Language::zh);
    QCOMPARE(view.taglineLabel->text(), u"A teleprompter for video creators"_s);
    // No credential pair here: no take goes anywhere.
    QCOMPARE(view.privacyLabel->text(), u"Everything stays on this computer. Nothing is uploaded."_s);
}

void TestAbout::iconIsRoundedOrAbsent()
{
    {
        AboutContentView view;
        QVERIFY(!view.iconView->hasImage());
        QCOMPARE(view.iconView->geometry(), QRect(148, 18, 64, 64));
        // Nothing but the band where the icon would be.
        const QColor middle = view.grab().toImage().pixelColor(180, 50);
        // The middle of the band is halfway between its two corner colours: red (0.3 + 0.55) / 2 =
        // 0.425, green (0.5 + 0.25) / 2 = 0.375.
        QVERIFY2(near(middle, QColor::fromRgbF(0.425f, 0.375f, 0.95f), 8), qPrintable(describe(middle)));
    }
    {
        // A square icon fills the square except for its rounded corners, where the band shows.
        QPixmap square(128, 128);
        square.fill(Qt::red);
        QGuiApplication::setWindowIcon(QIcon(square));
        AboutContentView view;
        QVERIFY(view.iconView->hasImage());
        const QImage image = view.grab().toImage();
        // The centre, two points one pixel in from the left and top edges, and one towards a
        // corner: all must be red.
        for (const QPoint p : {QPoint(180, 50), QPoint(149, 50), QPoint(180, 19), QPoint(200, 70)})
            QVERIFY2(near(image.pixelColor(p), Qt::red, 2), qPrintable(describe(image.pixelColor(p))));
        // The same one-pixel inset at the four corners falls outside the rounding. The band's
        // strong blue is far from red, so even a tolerance of 60 tells them apart.
        for (const QPoint p : {QPoint(149, 19), QPoint(210, 19), QPoint(149, 80), QPoint(210, 80)})
            QVERIFY2(!near(image.pixelColor(p), Qt::red, 60), qPrintable(describe(image.pixelColor(p))));
    }
    {
        // A wide icon keeps its proportions: 64 x 32, centred in the square.
        QPixmap wide(256, 128);
        wide.fill(Qt::red);
        QGuiApplication::setWindowIcon(QIcon(wide));
        AboutContentView view;
        const QImage image = view.grab().toImage();
        // Scaled by 64 / 256, the icon is 32 rows high and covers y 34 to 65: rows 36 and 50 are
        // red, rows 30 and 70 are not.
        QVERIFY(near(image.pixelColor(149, 50), Qt::red, 2));
        QVERIFY(near(image.pixelColor(180, 36), Qt::red, 2));
        QVERIFY(!near(image.pixelColor(180, 30), Qt::red, 60));
        QVERIFY(!near(image.pixelColor(180, 70), Qt::red, 60));
    }
}

void TestAbout::paintsDarkBodyUnderGradientBand()
{
    AboutContentView view;
    const QImage image = view.grab().toImage();
    const QColor dark = QColor::fromRgbF(0.08f, 0.08f, 0.08f);
    QVERIFY2(near(image.pixelColor(3, 296), dark, 1), qPrintable(describe(image.pixelColor(3, 296))));
    QVERIFY2(near(image.pixelColor(3, 101), dark, 1), qPrintable(describe(image.pixelColor(3, 101))));
    QVERIFY2(near(image.pixelColor(0, 0), QColor::fromRgbF(0.3f, 0.5f, 0.95f), 4),
             qPrintable(describe(image.pixelColor(0, 0))));
    QVERIFY2(near(image.pixelColor(359, 99), QColor::fromRgbF(0.55f, 0.25f, 0.95f), 4),
             qPrintable(describe(image.pixelColor(359, 99))));
    // The version line is drawn in violet. Judged over the pixels its glyphs cover, whatever their coverage:
    // a thin monospace face (Noto Sans Mono on many desktops) has few fully covered pixels at 11 px. Each
    // drawn pixel must lie between the dark body and violet, the same fraction of the way in every channel.
    const QRect version = view.versionLabel->geometry();
    const QColor violet = QColor::fromRgbF(0.45f, 0.35f, 0.95f);
    const float body[3] = {dark.redF(), dark.greenF(), dark.blueF()};
    const float ink[3] = {violet.redF(), violet.greenF(), violet.blueF()};
    int drawn = 0;
    QStringList offColour;
    for (int y = version.top(); y <= version.bottom(); ++y) {
        for (int x = version.left(); x <= version.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const float pixel[3] = {c.redF(), c.greenF(), c.blueF()};
            // Starts beyond the reach of any pixel: blue's fraction is at most (1 - 0.08) / 0.87,
            // about 1.06, and the lowest possible is about -0.3, in green.
            float lowest = 2, highest = -2;
            for (int k = 0; k < 3; ++k) {
                // A half covered pixel is (0.265, 0.215, 0.515) and gives 0.5 in each channel.
                // Grey 0.5 gives about 1.14, 1.56 and 0.48, a spread far above the limit of 0.2.
                const float fraction = (pixel[k] - body[k]) / (ink[k] - body[k]);
                lowest = std::min(lowest, fraction);
                highest = std::max(highest, fraction);
            }
            if (highest < 0.1f)
                continue;   // background
            ++drawn;
            if (highest - lowest > 0.2f || highest > 1.1f)
                offColour.append(describe(c));
        }
    }
    // Without this, a line that drew nothing would pass the colour check with an empty list.
    QVERIFY2(drawn > 10, qPrintable(QString::number(drawn)));
    // Integer division: 150 drawn pixels allow 7 off-colour ones, and fewer than 20 allow none.
    QVERIFY2(offColour.size() <= drawn / 20, qPrintable(offColour.join(u' ')));
}

void TestAbout::presentBuildsOneWindowForTheRun()
{
    QVERIFY(!AboutWindow::current());
    AboutWindow::present();
    // A QPointer turns null when the window is destroyed, which the checks after close() depend
    // on.
    QPointer<AboutWindow> first = AboutWindow::current();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->windowTitle(), u"Lumora · Veduded"_s);
    QCOMPARE(first->size(), QSize(360, 300));
    QCOMPARE(first->minimumSize(), first->maximumSize());
    // Closing this window must not count as closing the last one and end the application.
    QVERIFY(!first->testAttribute(Qt::WA_QuitOnClose));

    AboutWindow::present();
    QCOMPARE(AboutWindow::current(), first.data());

    QVERIFY(first->close());
    // Carries out any pending deleteLater() now; otherwise a window deleted on close would still
    // look alive in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first);
    QVERIFY(!first->isVisible());
    QCOMPARE(AboutWindow::current(), first.data());

    AboutWindow::present();
    QCOMPARE(AboutWindow::current(), first.data());
    QVERIFY(first->isVisible());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
