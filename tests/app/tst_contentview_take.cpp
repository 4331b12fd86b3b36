// test-needs: pulse
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "speech/RecordingService.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

// One whole take through the real microphone path (a PulseAudio source): permission, recorder,
// stop, and the finished file handed to the alignment.
class TestContentViewTake : public QObject {
    Q_OBJECT

    struct Client : Transcriber {
        QUrl* seen;
        Completion* done;
        Client(QUrl* s, Completion* d) : seen(s), done(d) {}
        void transcribe(const QUrl& url, Progress, Completion completion) override
        {
            *seen = url;
            *done = std::move(completion);
        }
    };

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Lumora");
        QCoreApplication::setOrganizationDomain("lumora.ai");
        QCoreApplication::setApplicationName("Veduded");
        L10n::shared().setLanguage(Language::en);
        QVERIFY2(!qEnvironmentVariableIsEmpty("VEDUDED_TEST_PULSE_SINK"), "run through scripts/with-test-env pulse");
    }

    void takeBecomesRhythm()
    {
        const Script empty(QStringLiteral("未命名"));
        ScriptStore::shared().save(empty);
        VedudedContentView view;
        QVERIFY(view.currentScript().id == empty.id);
        QStringList alerts;
        view.showAlert = [&](const QString& t, const QString& i) { alerts << t + '|' + i; };
        view.offerRetry = [&](const QString& t, const QString& i) {
            alerts << t + '|' + i;
            return false;
        };
        QUrl seen;
        Transcriber::Completion done;
        // The recognizer is a stand-in here; which one is chosen is tested with the alignment.
        view.chooseRecognizer = [](const QStringList&) { return RecognizerChoice::Decision{RecognizerChoice::Engine::cloud, {}, {}}; };
        view.makeTranscriber = [&](RecognizerChoice::Engine, const ASRCredentials&) {
            return std::make_unique<Client>(&seen, &done);
        };

        view.primaryAction();   // no map: starts a take
        QTRY_COMPARE_WITH_TIMEOUT(view.stage().kind, AppStage::Kind::recording, 10000);
        QVERIFY2(alerts.isEmpty(), qPrintable(alerts.join('\n')));

        // Wait until the take holds a fair amount of audio (16 kHz * 2 bytes: 0.5 s).
        const QDir recordings(ScriptStore::shared().recordingsDir());
        auto takeBytes = [&] {
            qint64 most = 0;
            for (const QFileInfo& f : recordings.entryInfoList({"*.wav"}, QDir::Files))
                most = std::max(most, f.size());
            return most;
        };
        QTRY_VERIFY_WITH_TIMEOUT(takeBytes() > 16000, 10000);

        view.primaryAction();   // stop: the finished report starts the alignment
        QTRY_VERIFY_WITH_TIMEOUT(bool(done), 10000);
        QCOMPARE(view.stage().kind, AppStage::Kind::aligning);
        QVERIFY(QFileInfo::exists(seen.toLocalFile()));
        QCOMPARE(QFileInfo(seen.toLocalFile()).suffix(), QStringLiteral("wav"));

        Segment s;
        s.text = QStringLiteral("Hello, this is a take.");
        s.endTime = 99;   // the service's idea of the length; the recorder's measure wins
        done({{s}, std::nullopt});
        QTRY_COMPARE(view.stage().kind, AppStage::Kind::ready);
        const Script& result = view.currentScript();
        QCOMPARE(result.lines, QStringList{s.text});
        QCOMPARE(result.title, QStringLiteral("Hello, this \u2026"));
        QCOMPARE(result.rhythm->audioFilename, seen.fileName());
        QVERIFY(result.rhythm->totalDuration > 0.4);
        QVERIFY(result.rhythm->totalDuration < 60);
        QVERIFY(alerts.isEmpty());
    }
};

QTEST_MAIN(TestContentViewTake)
#include "tst_contentview_take.moc"
