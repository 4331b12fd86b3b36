/*
 * Tests the notice inside a content view that stands alone, without an app or a main window.
 * makeView shows the view at a chosen size, showNotice fills its notice line, and the tests read
 * back geometry, text, callback counts and, in one case, grabbed pixels. A notice takes the place
 * of the hint at the bottom, so closing one is also checked by the hint's return. The language is
 * a shared setting that outlives the view.
 */
#include "app/NoticeLine.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "windows/ControlBar.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <memory>

// The main view's one-line notice: where it sits, what closes it, what its action does.
class TestNoticeLine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void staysClearOfLinesAndBar_data();
    void staysClearOfLinesAndBar();
    void actionRunsOnceAndCloses();
    void closeAndDismissBringTheHintBack();
    void newNoticeReplacesTheOld();
    void resentNoticeFollowsTheLanguage();

private:
    std::unique_ptr<VedudedContentView> makeView(QSize size);
};

void TestNoticeLine::init()
{
    // The last test leaves Japanese set, and the tooltips are compared with fixed words, so every
    // test starts from English.
    L10n::shared().setLanguage(Language::en);
}

// The caller owns the view, which goes away with the test. Pending events run once, so that the
// first layout is done before anything reads a geometry.
std::unique_ptr<VedudedContentView> TestNoticeLine::makeView(QSize size)
{
    auto view = std::make_unique<VedudedContentView>();
    view->resize(size);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

void TestNoticeLine::staysClearOfLinesAndBar_data()
{
    // With roomForIt true the notice must be visible at once. False allows it to be hidden but
    // does not demand it.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("roomForIt");
    const QString shortText = QStringLiteral("Could not save the script.");
    const QString longText = QString(QStringLiteral("A notice far longer than any window is wide. ")).repeated(8);
    QTest::newRow("default size") << QSize(620, 408) << shortText << true;
    QTest::newRow("long text, narrow") << QSize(360, 300) << longText << true;
    QTest::newRow("short window") << QSize(620, 140) << shortText << false;
    QTest::newRow("very short window") << QSize(500, 100) << longText << false;
}

void TestNoticeLine::staysClearOfLinesAndBar()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(bool, roomForIt);
    auto view = makeView(size);
    view->showNotice(text, QStringLiteral("Retry"), [] {});
    QCoreApplication::processEvents();

    NoticeLine* notice = view->noticeLine();
    // isShowing() and isVisible() differ on purpose: a notice still counts as showing while the
    // view has no room to display it.
    QVERIFY(notice->isShowing());
    if (roomForIt)
        QVERIFY(notice->isVisible());
    if (!notice->isVisible()) {
        // Kept, out of sight, while the lines need the whole panel; back once the window grows.
        view->resize(620, 408);
        QCoreApplication::processEvents();
        QVERIFY(notice->isVisible());
    }
    // Read after the possible resize, so a row that began too short has its geometry checked at
    // 620 by 408.
    const QRect r = notice->geometry();
    QVERIFY2(view->rect().contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    QVERIFY(!r.intersects(view->controlBar()->geometry()));
    // Hidden line labels are passed over, since they take no room on the panel.
    for (int slot = 0; slot < 5; ++slot) {
        QLabel* line = view->lineLabel(slot);
        if (line->isVisible())
            QVERIFY2(!r.intersects(line->geometry()), qPrintable(QString::number(slot)));
    }
    // The whole text stays readable in the tooltip when the line has to cut it.
    QCOMPARE(notice->toolTip(), text);
    QVERIFY(notice->actionButton()->isVisible());
    QVERIFY(notice->closeButton()->isVisible());
    QVERIFY(notice->rect().contains(notice->closeButton()->geometry()));
    QVERIFY(notice->rect().contains(notice->actionButton()->geometry()));

    // Drawn in the dark style: the pill is lighter than the panel beside it, darker than the text.
    const QImage image = view->grab().toImage();
    // One sample is taken 4 pixels inside the left edge of the pill, the other 8 pixels from the
    // left edge of the view, at the same height. Lightness runs from 0 to 255, so the limit of 100
    // keeps the pill in the dark part.
    const QColor pill = image.pixelColor(r.x() + 4, r.center().y());
    const QColor panel = image.pixelColor(8, r.center().y());
    QVERIFY2(pill.lightness() > panel.lightness() && pill.lightness() < 100,
             qPrintable(QStringLiteral("pill %1, panel %2").arg(pill.lightness()).arg(panel.lightness())));
}

void TestNoticeLine::actionRunsOnceAndCloses()
{
    auto view = makeView({620, 408});
    int runs = 0;
    view->showNotice(QStringLiteral("Could not save."), QStringLiteral("Retry"), [&] { ++runs; });
    QVERIFY(!view->findChildren<QWidget*>().isEmpty());
    QTest::mouseClick(view->noticeLine()->actionButton(), Qt::LeftButton);
    QCOMPARE(runs, 1);
    QVERIFY(!view->noticeLine()->isVisible());
    QVERIFY(!view->bottomHintText().isEmpty());
    // A second click on the hidden button does nothing more.
    view->noticeLine()->actionButton()->click();
    // QAbstractButton::click() works on a hidden button too, so hiding alone would not keep the
    // count at 1.
    QCOMPARE(runs, 1);
}

void TestNoticeLine::closeAndDismissBringTheHintBack()
{
    auto view = makeView({620, 408});
    // Finds the hint by its geometry and class name among all the child widgets. No match also
    // gives false.
    const auto hintVisible = [&] {
        for (QWidget* w : view->findChildren<QWidget*>())
            if (w->geometry() == view->bottomHintGeometry() && w->metaObject()->className() == QByteArray("TintedLabel"))
                return w->isVisible();
        return false;
    };
    // Also proves that the search finds the hint; without this, the check for a hidden hint below
    // could pass for the wrong reason.
    QVERIFY(hintVisible());
    int runs = 0;
    view->showNotice(QStringLiteral("Saved elsewhere."), QStringLiteral("Show"), [&] { ++runs; });
    QVERIFY(!hintVisible());
    QTest::mouseClick(view->noticeLine()->closeButton(), Qt::LeftButton);
    QVERIFY(!view->noticeLine()->isVisible());
    QVERIFY(hintVisible());
    // Closing a notice must not run its action.
    QCOMPARE(runs, 0);

    view->showNotice(QStringLiteral("Again."));
    QVERIFY(!view->noticeLine()->actionButton()->isVisible());   // no action given: none shown
    // The second way to close, from code instead of the button, has to bring the hint back as
    // well.
    view->dismissNotice();
    QVERIFY(!view->noticeLine()->isVisible());
    QVERIFY(hintVisible());
    // The view keeps the keyboard throughout.
    QCOMPARE(view->noticeLine()->closeButton()->focusPolicy(), Qt::NoFocus);
}

void TestNoticeLine::newNoticeReplacesTheOld()
{
    auto view = makeView({620, 408});
    int first = 0;
    int second = 0;
    view->showNotice(QStringLiteral("First"), QStringLiteral("One"), [&] { ++first; });
    // Kept as a number, because the same notice line is reused and its width changes with the next
    // text.
    const int firstWidth = view->noticeLine()->width();
    view->showNotice(QStringLiteral("Second, with a longer text than the first"), QStringLiteral("Two"), [&] { ++second; });
    QCOMPARE(view->noticeLine()->text(), QStringLiteral("Second, with a longer text than the first"));
    QCOMPARE(view->noticeLine()->actionTitle(), QStringLiteral("Two"));
    QVERIFY(view->noticeLine()->width() > firstWidth);
    view->noticeLine()->actionButton()->click();
    // The replaced notice's action is gone: the click runs the new one alone.
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
    // An action that shows the next notice keeps that one up.
    view->showNotice(QStringLiteral("Step 1"), QStringLiteral("Next"), [&] { view->showNotice(QStringLiteral("Step 2")); });
    view->noticeLine()->actionButton()->click();
    // A click that closed the notice after running its action would take Step 2 down with it.
    QVERIFY(view->noticeLine()->isVisible());
    QCOMPARE(view->noticeLine()->text(), QStringLiteral("Step 2"));
}

void TestNoticeLine::resentNoticeFollowsTheLanguage()
{
    auto view = makeView({620, 408});
    view->showNotice(QStringLiteral("English"));
    QCOMPARE(view->noticeLine()->closeButton()->toolTip(), QStringLiteral("Dismiss"));
    L10n::shared().setLanguage(Language::ja);
    // The text arrives already translated. The tooltip is the notice's own, and it is checked only
    // after the notice has been sent again, not right after the language change.
    view->showNotice(QStringLiteral("日本語の通知"));
    QCOMPARE(view->noticeLine()->closeButton()->toolTip(), QStringLiteral("閉じる"));
    QCOMPARE(view->noticeLine()->text(), QStringLiteral("日本語の通知"));
}

QTEST_MAIN(TestNoticeLine)
#include "tst_noticeline.moc"
