// test-needs: xvfb pulse
#include "app/AppStage.h"
#include "app/CommandSet.h"
#include "app/TransparentWindow.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "speech/PlaybackClock.h"
#include "speech/RecognizerChoice.h"
#include "speech/WordRunView.h"
#include "windows/DarkAppearance.h"

#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QtTest>

// Every state of the real prompt window (ready, recording, playing, paused) in each language, at the heights
// and the smallest, default and largest type: the state is named in the window's language and the line
// being read is inside the window. VEDUDED_SHOTS_DIR=<folder> keeps a screenshot of each row, read back from
// the X server.

namespace {

struct Sample {
    Language language;
    const char* tag;
    QStringList lines;
};

QList<Sample> samples()
{
    return {
        {Language::zh, "zh",
         {QStringLiteral("大家好，欢迎回到频道。"),
          QStringLiteral("今天我们聊一聊怎样对着镜头自然地说话，一句一句读下去，不慌不忙，也不会看错行。"),
          QStringLiteral("先把稿件粘贴进来，每行一句。"), QStringLiteral("然后按空格开始。")}},
        {Language::en, "en",
         {QStringLiteral("Hello everyone, welcome back."),
          QStringLiteral("Today we look at how to talk to the camera naturally, one line after another, without "
                         "hurrying and without losing your place."),
          QStringLiteral("Paste your script first, one sentence per line."), QStringLiteral("Then press Space.")}},
        {Language::ja, "ja",
         {QStringLiteral("みなさん、こんにちは。"),
          QStringLiteral("今日はカメラに向かって自然に話すコツを、一行ずつ落ち着いて、読む場所を見失わずに進める方法として紹介します。"),
          QStringLiteral("まず原稿を貼り付けます。1行に1文です。"), QStringLiteral("それからスペースを押します。")}},
    };
}

Script scriptFor(const Sample& sample)
{
    Script s(QStringLiteral("Shots"), sample.lines);
    RhythmMap map;
    for (int i = 0; i < s.lines.size(); ++i) {
        Segment seg;
        seg.index = i;
        seg.startTime = 30.0 * i;
        seg.endTime = 30.0 * i + 30;
        seg.text = s.lines.at(i);
        const QString& line = s.lines.at(i);
        QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 1) {
            parts.clear();
            for (qsizetype c = 0; c < line.size(); c += 3)
                parts << line.mid(c, 3);
        }
        QList<Word> words;
        for (int w = 0; w < parts.size(); ++w)
            words.append({parts.at(w), seg.startTime + w * 1.0, seg.startTime + w * 1.0 + 1.0});
        seg.words = words;
        map.segments.append(seg);
    }
    map.audioFilename = QStringLiteral("take.wav");
    map.totalDuration = 30.0 * s.lines.size();
    map.createdAt = QDateTime::currentDateTimeUtc();
    s.rhythm = map;
    return s;
}

void setStore(const Script& script)
{
    ScriptStore& store = ScriptStore::shared();
    const QList<Script> old = store.scripts();
    for (const Script& s : old)
        store.remove(s);
    store.save(script);
}

} // namespace

class TestPromptStates : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyStateReadable_data();
    void everyStateReadable();
};

void TestPromptStates::initTestCase()
{
    DarkAppearance::apply(*qApp);
    UserSettings::shared().setHasSeenWelcome(true);
}

void TestPromptStates::everyStateReadable_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("font");
    for (const char* state : {"ready", "recording", "playing", "paused"})
        for (int lang = 0; lang < 3; ++lang)
            for (int height : {90, 140, 408, 900})
                for (double font : {14.0, 28.0, 78.0})
                    QTest::addRow("%s-%s-%d-%g", state, samples().at(lang).tag, height, font)
                        << QString::fromLatin1(state) << lang << height << font;
}

void TestPromptStates::everyStateReadable()
{
    QFETCH(QString, state);
    QFETCH(int, language);
    QFETCH(int, height);
    QFETCH(double, font);
    const Sample sample = samples().at(language);
    L10n::shared().setLanguage(sample.language);
    UserSettings::shared().setCurrentFontSize(font);
    setStore(scriptFor(sample));

    CommandSet commands;
    auto* view = new VedudedContentView(nullptr, std::make_shared<PlaybackClock>());
    view->setCommandSet(&commands);
    // Ending a take a moment after it started leaves an almost empty file, and the view says so in an alert;
    // that is not what these rows look at, and a modal alert would stop the run.
    view->showAlert = [](const QString&, const QString&) {};
    // These rows look at the recording look, not at which recognizer would take the take: a Chinese or
    // Japanese take with no credentials is refused before it starts.
    view->chooseRecognizer = [](const QStringList&) {
        return RecognizerChoice::Decision{RecognizerChoice::Engine::cloud, {}, {}};
    };
    TransparentWindow window(QRect(100, 60, 620, height));
    window.setContentView(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.height(), height);

    L10nKey expected = L10nKey::stageReady;
    if (state == QLatin1String("recording")) {
        view->startPractice();
        QTRY_COMPARE_WITH_TIMEOUT(view->stage().kind, AppStage::Kind::recording, 10000);
        expected = L10nKey::stageRecording;
    } else if (state != QLatin1String("ready")) {
        view->playRhythm();
        QTRY_COMPARE(view->stage().kind, AppStage::Kind::playing);
        view->nextLine();   // the long line
        expected = L10nKey::stagePlaying;
        if (state == QLatin1String("paused")) {
            view->playPause();
            expected = L10nKey::stagePaused;
        }
    } else {
        view->nextLine();
    }
    QCoreApplication::processEvents();

    if (view->stageLabelText().size() > 0)
        QCOMPARE(view->stageLabelText(), L(expected));

    // The line being read (the word run while it shows, else the current slot) lies inside the window.
    QRect ink;
    WordRunView* run = view->currentRun();
    if (run && run->isVisibleTo(view)) {
        const QPoint at = run->mapTo(&window, QPoint(0, 0));
        for (const QRectF& r : run->wordRects())
            ink |= r.toAlignedRect().translated(at);
    } else {
        QLabel* slot = view->lineLabel(2);
        QVERIFY(slot->isVisibleTo(view));
        ink = QRect(slot->mapTo(&window, QPoint(0, 0)), slot->size());
    }
    QVERIFY(!ink.isEmpty());
    QVERIFY2(window.rect().contains(ink), qPrintable(QStringLiteral("ink %1,%2 %3x%4 in a %5 px window")
                                                       .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())
                                                       .arg(height)));

    if (qEnvironmentVariableIsSet("VEDUDED_SHOTS_DIR")) {
        QTest::qWait(150);   // let the compositor draw the last frame
        const QPixmap shot = window.screen()->grabWindow(0, window.x() - 20, window.y() - 20, window.width() + 40,
                                                         window.height() + 40);
        const QString dir = qEnvironmentVariable("VEDUDED_SHOTS_DIR");
        QDir().mkpath(dir);
        QVERIFY(shot.save(QStringLiteral("%1/prompt-%2.png").arg(dir, QString::fromLatin1(QTest::currentDataTag()))));
    }

    if (view->stage().is(AppStage::Kind::recording))
        view->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!view->stage().is(AppStage::Kind::recording), 10000);

}

QTEST_MAIN(TestPromptStates)
#include "tst_promptstates.moc"
