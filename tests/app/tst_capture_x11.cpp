// test-needs: xvfb
#include "app/CaptureNotice.h"
#include "app/NoticeLine.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/UserSettings.h"
#include "platform/CaptureExclusion.h"
#include "support/LogTail.h"
#include "windows/AboutContentView.h"
#include "windows/PreferencesContent.h"
#include "windows/PreferencesSwitch.h"
#include "windows/SymbolIcon.h"
#include "windows/ToolbarMiniButton.h"
#include "windows/WelcomeContent.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <memory>

// Under X11 any client can read the screen: every place that speaks of capture protection must say
// so, in each language, and nothing may claim the window is hidden.

namespace {

using Outcome = CaptureProtectionState::Outcome;

QColor strongest(const QImage& image)
{
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > best.alpha())
                best = c;
        }
    return best;
}

void enterAndLeave(QWidget* w)
{
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QCoreApplication::sendEvent(w, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

} // namespace

class TestCaptureX11 : public QObject {
    Q_OBJECT
private slots:
    void init();
    void stateIsUnavailableBecauseOfX11();
    void toolbarShowsUnavailable_data();
    void toolbarShowsUnavailable();
    void textsSayWhatIsTrue_data();
    void textsSayWhatIsTrue();
    void preferencesRowShowsEachLineWhole_data();
    void preferencesRowShowsEachLineWhole();
    void noticeComesOnceAndFollowsTheLanguage();

private:
    std::unique_ptr<VedudedContentView> shownView();
};

void TestCaptureX11::init()
{
    L10n::shared().setLanguage(Language::en);
    UserSettings::shared().setAllowScreenCapture(false);
    UserSettings::shared().setCaptureNoticeShown(false);
}

std::unique_ptr<VedudedContentView> TestCaptureX11::shownView()
{
    auto view = std::make_unique<VedudedContentView>();
    view->resize(620, 408);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        qWarning("the view was not exposed");
    CaptureExclusion::shared().apply(view.get(), true);
    return view;
}

void TestCaptureX11::stateIsUnavailableBecauseOfX11()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Known before any request, so the welcome can say it before the main window exists.
    QCOMPARE(CaptureExclusion::shared().state().outcome, Outcome::unavailable);
    LogTail log;
    auto view = shownView();
    const CaptureProtectionState state = CaptureExclusion::shared().state();
    QCOMPARE(state.outcome, Outcome::unavailable);
    QCOMPARE(state.reason, CaptureUnavailableReason::x11);
    QVERIFY(!state.isProtected());
    QVERIFY(!captureExclusionSupported());

    // Switching the wish back and forth is recorded and logged, never as hidden.
    view->toolCaptureTapped();
    QVERIFY(UserSettings::shared().allowScreenCapture());
    view->toolCaptureTapped();
    QVERIFY(!UserSettings::shared().allowScreenCapture());
    LumoraLogger::shared().flush();
    const QString text = log.text();
    QVERIFY2(text.contains(QStringLiteral("[capture] protection unavailable here: X11")), qPrintable(text));
    for (const QString& claim : {QStringLiteral("hidden"), QStringLiteral("is withheld"), QStringLiteral("sharingType=none")})
        QVERIFY2(!text.contains(claim, Qt::CaseInsensitive), qPrintable(claim + QStringLiteral(" in:\n") + text));
}

void TestCaptureX11::toolbarShowsUnavailable_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("phrase");
    QTest::newRow("en") << Language::en << QStringLiteral("can't hide windows from recordings");
    QTest::newRow("zh") << Language::zh << QStringLiteral("无法让窗口躲开录屏");
    QTest::newRow("ja") << Language::ja << QStringLiteral("録画からウィンドウを隠せません");
}

void TestCaptureX11::toolbarShowsUnavailable()
{
    QFETCH(Language, language);
    QFETCH(QString, phrase);
    L10n::shared().setLanguage(language);
    auto view = shownView();
    ToolbarMiniButton* eye = view->toolButton(3);
    QCOMPARE(eye->symbol(), QStringLiteral("eye.trianglebadge.exclamationmark"));
    QVERIFY(eye->hasImage());
    QVERIFY2(eye->toolTip().contains(phrase), qPrintable(eye->toolTip()));
    // What to do instead: a window or an area, or another monitor.
    QVERIFY(eye->toolTip().size() > phrase.size() + 10);

    // Its own look: neither the violet of "hidden" nor the white of "visible", and not the slashed eye.
    const QImage drawn = eye->grab().toImage();
    const QColor c = strongest(drawn);
    QVERIFY2(std::abs(c.red() - c.blue()) < 40 && c.red() > 120, qPrintable(c.name(QColor::HexArgb)));
    QVERIFY2(c.alpha() < 230, qPrintable(c.name(QColor::HexArgb)));
    const QImage slashed = SymbolIcon::pixmap(QStringLiteral("eye.slash"), c, 13, eye->devicePixelRatioF()).toImage();
    const QImage own = SymbolIcon::pixmap(eye->symbol(), c, 13, eye->devicePixelRatioF()).toImage();
    QVERIFY(own != slashed);

    // The pointer passing over it leaves the same look behind.
    const QColor before = eye->contentTint();
    enterAndLeave(eye);
    QCOMPARE(eye->contentTint(), before);
    QCOMPARE(strongest(eye->grab().toImage()), c);

    // Letting recordings see the window is true here as well: the plain eye.
    view->toolCaptureTapped();
    QCOMPARE(eye->symbol(), QStringLiteral("eye"));
    QCOMPARE(eye->toolTip(), L(L10nKey::tooltipCaptureVisible));
}

void TestCaptureX11::textsSayWhatIsTrue_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("x11Phrase");
    QTest::newRow("en") << Language::en << QStringLiteral("under X11 any program can read the screen");
    QTest::newRow("zh") << Language::zh << QStringLiteral("X11 下任何程序都能读取屏幕");
    QTest::newRow("ja") << Language::ja << QStringLiteral("X11 ではどのプログラムも画面を読み取れる");
}

void TestCaptureX11::textsSayWhatIsTrue()
{
    QFETCH(Language, language);
    QFETCH(QString, x11Phrase);
    L10n::shared().setLanguage(language);
    auto view = shownView();

    PreferencesContent prefs([] {});
    QVERIFY2(prefs.captureStatusLabel->text().contains(x11Phrase), qPrintable(prefs.captureStatusLabel->text()));
    QCOMPARE(prefs.captureHintLabel->text(), L(L10nKey::prefsCaptureHintWherePossible));
    // The switch still records the wish; the status follows it.
    prefs.screenCaptureSwitch->setChecked(true);
    QVERIFY(UserSettings::shared().allowScreenCapture());
    QVERIFY(prefs.captureStatusLabel->text().contains(x11Phrase));

    // Every step in turn, whichever order they come in.
    WelcomeContent welcome([] {});
    QStringList titles;
    QStringList bodies;
    for (int i = 0; i < 3; ++i) {
        // Not "an invisible teleprompter" where nothing is withheld from recordings.
        QCOMPARE(welcome.subtitleLabel->text(), L(L10nKey::welcomeSubtitleNoHiding).toUpper());
        titles << welcome.titleLabel->text();
        bodies << welcome.bodyLabel->text();
        welcome.primaryBtn->click();
    }
    const QString all = titles.join(u'\n') + u'\n' + bodies.join(u'\n');
    QVERIFY2(all.contains(L(L10nKey::welcomeCaptureUnavailableDesc)), qPrintable(all));
    for (const QString& claim : {QStringLiteral("ScreenCaptureKit"), QStringLiteral("mac"), QStringLiteral("Finder"),
                                 L(L10nKey::welcomeFeature1Title)})
        QVERIFY2(!all.contains(claim, Qt::CaseInsensitive), qPrintable(claim));
    QVERIFY(all.contains(L(L10nKey::welcomePrivacyTitle)));

    AboutContentView about;
    QCOMPARE(about.taglineLabel->text(), L(L10nKey::aboutTaglineNoHiding));
    QVERIFY(!about.privacyLabel->text().contains(QStringLiteral("Mac"), Qt::CaseInsensitive));
    QVERIFY(about.privacyLabel->text().contains(L(L10nKey::placeThisComputer)));
}

void TestCaptureX11::preferencesRowShowsEachLineWhole_data()
{
    QTest::addColumn<Language>("language");
    QTest::newRow("en") << Language::en;
    QTest::newRow("zh") << Language::zh;
    QTest::newRow("ja") << Language::ja;
}

// The hint and the reason are each shown whole and apart: neither cut to fewer lines than it needs,
// nor drawn over the other or over the switch.
void TestCaptureX11::preferencesRowShowsEachLineWhole()
{
    QFETCH(Language, language);
    L10n::shared().setLanguage(language);
    PreferencesContent prefs([] {});
    prefs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prefs));
    QLabel* hint = prefs.captureHintLabel;
    QLabel* status = prefs.captureStatusLabel;
    auto inPrefs = [&prefs](const QWidget* w) { return QRect(w->mapTo(&prefs, QPoint(0, 0)), w->size()); };
    for (QLabel* label : {hint, status}) {
        QVERIFY(!label->text().isEmpty());
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(QStringLiteral("%1 needs %2 px, has %3")
                                .arg(label->text()).arg(label->heightForWidth(label->width())).arg(label->height())));
    }
    QVERIFY(!inPrefs(hint).intersects(inPrefs(status)));
    QVERIFY(inPrefs(status).top() > inPrefs(hint).bottom());
    QVERIFY(!inPrefs(hint).intersects(inPrefs(prefs.screenCaptureSwitch)));
    QVERIFY(!inPrefs(status).intersects(inPrefs(prefs.screenCaptureSwitch)));
    // The row ends above the page's bottom: nothing is pushed out of the window.
    QVERIFY(prefs.rect().contains(inPrefs(status)));
}

void TestCaptureX11::noticeComesOnceAndFollowsTheLanguage()
{
    auto view = shownView();
    auto* notice = new CaptureNotice(view.get());
    QVERIFY(notice->isShowing());
    QCOMPARE(view->noticeLine()->text(), L(L10nKey::noticeCaptureUnavailable));
    QVERIFY(UserSettings::shared().captureNoticeShown());

    L10n::shared().setLanguage(Language::ja);
    QCOMPARE(view->noticeLine()->text(), L(L10nKey::noticeCaptureUnavailable));
    QVERIFY(view->noticeLine()->text().contains(QStringLiteral("録画")));

    // Another area's notice is left alone on a language change.
    view->showNotice(QStringLiteral("another notice"));
    L10n::shared().setLanguage(Language::zh);
    QCOMPARE(view->noticeLine()->text(), QStringLiteral("another notice"));
    view->dismissNotice();

    // The next start: not again.
    auto next = shownView();
    auto* again = new CaptureNotice(next.get());
    QVERIFY(!again->isShowing());
    QVERIFY(!next->noticeLine()->isVisible());
}

QTEST_MAIN(TestCaptureX11)
#include "tst_capture_x11.moc"
