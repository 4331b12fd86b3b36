#include "app/TintedLabel.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "windows/ControlBar.h"
#include "windows/MiniButton.h"
#include "windows/PrimaryButton.h"
#include "windows/ToolbarMiniButton.h"

#include <QtTest>

Q_DECLARE_METATYPE(Language)

// A narrow window: the title keeps a few letters and elides, the buttons shrink, and nothing is cut at
// the window's edge.
namespace {

Script rhythmScript()
{
    Script script(QStringLiteral("A rather long script title for a narrow window"));
    RhythmMap map;
    for (int s = 0; s < 3; ++s) {
        const QString text = QStringLiteral("Line %1 of the take").arg(s + 1);
        Segment segment{s, s * 3.0, s * 3.0 + 2.5, text, 0.95, QList<Word>{}};
        segment.words->append(Word{text, s * 3.0, s * 3.0 + 2.5});
        script.lines.append(text);
        map.segments.append(segment);
    }
    map.totalDuration = 9;
    script.rhythm = map;
    return script;
}

QRect inView(const QWidget* w, const QWidget* view)
{
    return QRect(w->mapTo(view, QPoint(0, 0)), w->size());
}

} // namespace

class TestContentViewNarrow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chromeFitsTheWidth_data();
    void chromeFitsTheWidth();
};

void TestContentViewNarrow::initTestCase()
{
    QCoreApplication::setOrganizationName("Lumora");
    QCoreApplication::setApplicationName("Veduded");
    UserSettings::shared().setBreathingDot(false);
    // The first view takes the store's first script once it is read; the rows set their own after that.
    VedudedContentView first;
    first.show();
    QTRY_VERIFY(!first.titleLabelText().isEmpty());
}

void TestContentViewNarrow::chromeFitsTheWidth_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("minimumTitle");   // the title's width at least, in pixels
    for (Language language : {Language::en, Language::zh, Language::ja}) {
        const QByteArray tag = language == Language::en ? "en " : language == Language::zh ? "zh " : "ja ";
        QTest::newRow(tag + "620 ready") << language << 620 << false << 200;
        QTest::newRow(tag + "260 ready") << language << 260 << false << 40;
        QTest::newRow(tag + "260 playing") << language << 260 << true << 0;
        QTest::newRow(tag + "200 ready") << language << 200 << false << 0;
        QTest::newRow(tag + "160 playing") << language << 160 << true << 0;
    }
}

void TestContentViewNarrow::chromeFitsTheWidth()
{
    QFETCH(Language, language);
    QFETCH(int, width);
    QFETCH(bool, playing);
    QFETCH(int, minimumTitle);
    L10n::shared().setLanguage(language);

    VedudedContentView view;
    view.resize(width, 408);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setCurrentScript(rhythmScript());
    view.setStage(AppStage::ready());   // the top bar reads the title on a stage change
    QVERIFY(view.titleLabelText().startsWith(QStringLiteral("A rather long")));
    if (playing) {
        view.primaryAction();
        QCOMPARE(view.stage().kind, AppStage::Kind::playing);
    }
    QCoreApplication::processEvents();
    const QRect all = view.rect();

    // The toolbar's buttons: inside the window, side by side, none over another.
    QRect previous;
    for (int i = 0; i < 5; ++i) {
        const QRect r = inView(view.toolButton(i), &view);
        QVERIFY2(all.contains(r), qPrintable(QStringLiteral("button %1 at %2").arg(i).arg(r.left())));
        QVERIFY(previous.isNull() || r.left() > previous.right());
        previous = r;
    }

    // The title: never under the toolbar, and as wide as the row allows.
    TintedLabel* title = nullptr;
    for (TintedLabel* label : view.topBar()->findChildren<TintedLabel*>())
        if (label->text() == view.titleLabelText())
            title = label;
    QVERIFY(title);
    const QRect titleRect = inView(title, &view);
    QVERIFY(titleRect.width() == 0 || titleRect.right() < inView(view.toolbar(), &view).left());
    QVERIFY2(titleRect.width() >= minimumTitle,
             qPrintable(QStringLiteral("%1 px from %2, toolbar from %3").arg(titleRect.width()).arg(titleRect.left())
                            .arg(inView(view.toolbar(), &view).left())));

    // The control bar's buttons: whole, inside the window.
    ControlBar* bar = view.controlBar();
    QVERIFY(all.contains(inView(bar->primaryBtn(), &view)));
    if (!bar->navStack()->isHidden()) {
        QVERIFY(all.contains(inView(bar->navStack(), &view)));
        QVERIFY(inView(bar->navStack(), &view).right() < inView(bar->primaryBtn(), &view).left());
    }
    L10n::shared().setLanguage(Language::en);
}

QTEST_MAIN(TestContentViewNarrow)
#include "tst_contentview_narrow.moc"
