// The on-device recognizer on real audio: the LibriVox recordings and transcription shipped with
// PocketSphinx's test data, and espeak-ng speech whose true word onsets come from libespeak-ng.
#include "speech/ondevice/PocketSphinxPass.h"
#include "speech/ondevice/PocketSphinxTranscriber.h"
#include "support/EspeakSpeech.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

// Holds the recordings as WAV files and one file named transcription that lists what is said in
// them. The tests just read from here.
const QString kLibriVox = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox");

// Runs one take through the transcriber and waits for its completion; progress fractions are kept.
struct Run {
    // Filled in by the completion callback; it keeps its default value if the wait runs out first.
    Transcriber::Outcome outcome;
    QList<double> progress;
    // Zero after a timeout and one after a normal run. Tests compare it with 1 before trusting the
    // outcome, which also catches a second completion that arrives before the wait returns.
    int completions = 0;
};

// An empty list of lines means free decoding, a filled one alignment to the script. The callbacks
// refer to locals of this function, so the transcriber must not call them after it has reported
// completion.
Run transcribeAndWait(Transcriber& t, const QString& path, const QStringList& lines = {})
{
    Run run;
    std::mutex m;
    std::condition_variable cv;
    // Set before the take is started, and also when empty, so a transcriber used for several takes
    // does not keep the lines of the previous one.
    t.setScriptLines(lines);
    t.transcribe(
        QUrl::fromLocalFile(path),
        [&](double f) {
            // The waiting thread reads the same Run, so both callbacks take the mutex before
            // touching it.
            std::lock_guard lock(m);
            run.progress.append(f);
        },
        [&](Transcriber::Outcome o) {
            std::lock_guard lock(m);
            run.outcome = std::move(o);
            ++run.completions;
            // Signalled after the count was raised under the lock, so the waiting thread finds its
            // condition true when it wakes.
            cv.notify_all();
        });
    std::unique_lock lock(m);
    // This blocks the thread without running an event loop, so a completion that arrives during
    // the wait must come from another thread. The condition also covers one that came before the
    // wait began: it then returns at once.
    cv.wait_for(lock, std::chrono::minutes(4), [&] { return run.completions > 0; });
    return run;
}

// Words as the scoring compares them: lower case, letters, digits and apostrophes.
QStringList normalisedWords(const QString& text)
{
    QStringList out;
    for (QString w : text.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        // Stripping happens after the split at white space, so a hyphenated word closes up into
        // one: "Well-known," becomes "wellknown". A typographic apostrophe goes as well; only the
        // plain one is kept.
        w.remove(QRegularExpression(QStringLiteral("[^a-z0-9']")));
        // A token made of punctuation alone has nothing left and must not count as a word.
        if (!w.isEmpty())
            out.append(w);
    }
    return out;
}

// Levenshtein distance over words: substitutions + deletions + insertions.
int wordErrors(const QStringList& ref, const QStringList& hyp)
{
    // Two rows are enough, since a cell depends just on the row above and the cell to its left.
    // Column j stands for the first j words of hyp.
    QList<int> prev(hyp.size() + 1), cur(hyp.size() + 1);
    // Row zero: against an empty reference, j heard words are j insertions.
    for (qsizetype j = 0; j <= hyp.size(); ++j)
        prev[j] = int(j);
    for (qsizetype i = 1; i <= ref.size(); ++i) {
        // Column zero: with nothing heard, i reference words are i deletions.
        cur[0] = int(i);
        // The three choices are a deletion, an insertion, and a match or substitution. For "the
        // next line" heard as "the line" the rows run 0 1 2, then 1 0 1, then 2 1 1, then 3 2 1,
        // and the last cell gives one error.
        for (qsizetype j = 1; j <= hyp.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
        std::swap(prev, cur);
    }
    // After the swap the finished row is in prev. With an empty reference the loop does not run
    // and this is the number of heard words.
    return prev[hyp.size()];
}

// The space between texts keeps the last word of one segment from fusing with the first of the
// next.
QString allText(const QList<Segment>& segments)
{
    QStringList texts;
    for (const Segment& s : segments)
        texts.append(s.text);
    return texts.join(QLatin1Char(' '));
}

// Times ascend inside and across segments; every word lies inside its segment.
void verifyOrdered(const QList<Segment>& segments)
{
    // The QVERIFYs in this helper return from the helper alone. The test is marked as failed, but
    // the calling slot goes on with its next line.
    double last = 0;
    for (const Segment& s : segments) {
        QVERIFY2(s.startTime >= last - 1e-9, qPrintable(s.text));
        QVERIFY(s.endTime >= s.startTime);
        // Has to precede the loop, which reads the optional without a further check.
        QVERIFY(s.words.has_value());
        for (const Word& w : *s.words) {
            QVERIFY2(w.startTime >= last - 1e-9 && w.endTime > w.startTime, qPrintable(w.text));
            QVERIFY(w.startTime >= s.startTime - 1e-9 && w.endTime <= s.endTime + 1e-9);
            // The start is remembered, not the end, so neighbouring words may overlap slightly as
            // long as their starts do not go backwards.
            last = w.startTime;
        }
        last = s.startTime;
    }
}

// Makes a 16 kHz, mono, 16-bit file from sox's null input, which is endless silence until trim
// cuts it to length. The amplitude is in 16-bit sample steps, and zero leaves the silence as it
// is.
bool writeSilence(const QString& path, double seconds, int amplitude)
{
    QProcess sox;
    QStringList args{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                     QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), path,
                     QStringLiteral("trim"), QStringLiteral("0"), QString::number(seconds)};
    // An amplitude of 60 becomes a volume of 60 / 32768, about 0.0018 of full scale.
    if (amplitude > 0)   // quiet room noise instead of digital silence
        args.append({QStringLiteral("synth"), QString::number(seconds), QStringLiteral("pinknoise"),
                     QStringLiteral("vol"), QString::number(amplitude / 32768.0)});
    sox.start(QStringLiteral("sox"), args);
    // Also false when sox cannot be started or takes longer than 30 s, so a caller that checks the
    // result stops before using a file that is not there.
    return sox.waitForFinished(30000) && sox.exitCode() == 0;
}

} // namespace

// Runs the transcriber, and in places the pass beneath it, against recorded speech, synthesized
// speech, silence and broken input. One temporary directory collects the files the tests generate
// and is removed along with the object.
class TestPocketSphinx : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Speaks the text at 160 words per minute into a fresh WAV file. A failure is logged and gives
    // back an empty result, so callers that depend on the onsets first check that there are some.
    EspeakSpeech::Result speak(const QString& text, const QString& voice = QStringLiteral("en-us+klatt"))
    {
        QString error;
        // Static, so successive calls write speech1.wav, speech2.wav and so on, and no take
        // overwrites another.
        static int n = 0;
        const std::optional<EspeakSpeech::Result> r =
            EspeakSpeech::synthesize(text, voice, 160, m_dir.filePath(QStringLiteral("speech%1.wav").arg(++n)), &error);
        if (!r)
            qWarning("%s", qPrintable(error));
        return r.value_or(EspeakSpeech::Result{});
    }

private slots:
    // Qt Test runs this first and skips the other slots if it fails, so a missing model or missing
    // recordings show up as one clear message instead of a string of failures.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(PocketSphinxTranscriber::isAvailable(),
                 "pocketsphinx-en-us is not installed (scripts/setup installs it)");
        QVERIFY2(QFile::exists(kLibriVox + QStringLiteral("/transcription")),
                 "pocketsphinx-testdata is not installed (scripts/setup installs it)");
    }

    // Free decoding of read book speech: the word error rate over all five recordings stays under
    // the bound measured for this model and decoder (about 28 %).
    void libriVoxWordErrorRate()
    {
        QFile file(kLibriVox + QStringLiteral("/transcription"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Captures the spoken text between the sentence marks and then the name in brackets, which
        // is the recording's file name without its extension.
        static const QRegularExpression line(QStringLiteral("^<s> (.*) </s> \\((.*)\\)$"));
        int errors = 0, words = 0;
        // One transcriber serves the whole loop, so this also exercises several takes in a row on
        // the same object.
        PocketSphinxTranscriber t;
        for (const QString& l : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = line.match(l.trimmed());
            QVERIFY(m.hasMatch());
            const Run run = transcribeAndWait(t, kLibriVox + QLatin1Char('/') + m.captured(2) + QStringLiteral(".wav"));
            QCOMPARE(run.completions, 1);
            QVERIFY2(!run.outcome.errorDescription, qPrintable(run.outcome.errorDescription.value_or(QString())));
            verifyOrdered(run.outcome.segments);
            const QStringList ref = normalisedWords(m.captured(1));
            const QStringList hyp = normalisedWords(allText(run.outcome.segments));
            // Errors and words are summed before dividing, so a long recording weighs more than a
            // short one. Inserted words count as errors too.
            errors += wordErrors(ref, hyp);
            words += int(ref.size());
            qInfo("%s: %s", qPrintable(m.captured(2)), qPrintable(hyp.join(QLatin1Char(' '))));
        }
        // If the file held no lines this would be 0.0 / 0, which is not a number, and the
        // comparison below would fail instead of passing on nothing.
        const double wer = double(errors) / words;
        qInfo("LibriVox word error rate %.1f %% (%d of %d words)", 100 * wer, errors, words);
        // The bound sits above the measured rate, leaving room for small shifts in decoding while
        // a real loss of accuracy still fails.
        QVERIFY2(wer <= 0.35, qPrintable(QString::number(100 * wer)));
    }

    // Aligned to its own transcription, nearly every word of real read speech is found.
    void libriVoxAlignsToTranscription()
    {
        QFile file(kLibriVox + QStringLiteral("/transcription"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        static const QRegularExpression line(QStringLiteral("^<s> (.*) </s> \\((.*)\\)$"));
        int found = 0, words = 0;
        PocketSphinxTranscriber t;
        for (const QString& l : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = line.match(l.trimmed());
            const Run run = transcribeAndWait(t, kLibriVox + QLatin1Char('/') + m.captured(2) + QStringLiteral(".wav"),
                                              {m.captured(1)});
            QVERIFY2(!run.outcome.errorDescription, qPrintable(run.outcome.errorDescription.value_or(QString())));
            // The script is a single line, so one segment is expected. The check also guards the
            // index 0 used below.
            QCOMPARE(run.outcome.segments.size(), 1);
            verifyOrdered(run.outcome.segments);
            // Counts the words that were given a time; the wording needs no scoring here, since it
            // comes from the script.
            found += int(run.outcome.segments[0].words->size());
            words += int(normalisedWords(m.captured(1)).size());
        }
        // Multiplying first keeps the integer division from losing the fraction: for 100 words the
        // limit is 95.
        QVERIFY2(found >= words * 95 / 100, qPrintable(QStringLiteral("%1 of %2").arg(found).arg(words)));
    }

    void alignmentMatchesEspeakOnsets_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("plain lines") << QStringList{
            QStringLiteral("Good morning, and thank you for joining us today."),
            QStringLiteral("We will look at three ideas in the next few minutes."),
            QStringLiteral("The first one is simple: write before you speak."),
        };
        // The script contains made-up names. They need times like the other words, so the aligner
        // may not drop a word because the dictionary lacks it.
        QTest::newRow("words missing from the dictionary") << QStringList{
            QStringLiteral("Veduded keeps the rhythm of your take."),
            QStringLiteral("Our teleprompting app is called Lumora."),
        };
        QTest::newRow("punctuation, contractions, compounds") << QStringList{
            QStringLiteral("\u201CDon\u2019t\u201D stop\u2014it\u2019s a well-known trick!"),
            QStringLiteral("(Really?) Yes; read it again, slowly."),
        };
    }

    // Every word of a script read aloud gets a time within 150 ms of where espeak-ng began saying it,
    // one segment per line, in order.
    void alignmentMatchesEspeakOnsets()
    {
        QFETCH(QStringList, lines);
        // Joined exactly as the text further down, because the word positions reported by the
        // synthesizer are compared with offsets into that string.
        const EspeakSpeech::Result speech = speak(lines.join(QLatin1Char('\n')));
        QVERIFY(!speech.words.isEmpty());
        PocketSphinxTranscriber t;
        const Run run = transcribeAndWait(t, speech.wavPath, lines);
        QCOMPARE(run.completions, 1);
        QVERIFY2(!run.outcome.errorDescription, qPrintable(run.outcome.errorDescription.value_or(QString())));
        verifyOrdered(run.outcome.segments);
        QCOMPARE(run.outcome.segments.size(), lines.size());

        QList<Word> aligned;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Segment& s = run.outcome.segments[i];
            QCOMPARE(s.index, i);
            // Strung together over the lines, so the index of a word here matches the index of its
            // token in spans.
            aligned += *s.words;
        }
        // The script's words with where they stand in the text espeak-ng was given.
        const QString text = lines.join(QLatin1Char('\n'));
        // Start and end offset of each run of non-space characters, the end being exclusive.
        QList<std::pair<qsizetype, qsizetype>> spans;
        static const QRegularExpression token(QStringLiteral("\\S+"));
        for (auto it = token.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            spans.append({m.capturedStart(), m.capturedEnd()});
        }
        // Must hold before the loop, which uses one index for both lists.
        QCOMPARE(aligned.size(), spans.size());   // every word of the script has a time
        double worst = 0;
        int compared = 0;
        for (qsizetype i = 0; i < spans.size(); ++i) {
            // espeak-ng's first word event inside the token is its onset; a token it spoke together
            // with its neighbour ("in the") has none of its own.
            const auto event = std::find_if(speech.words.begin(), speech.words.end(), [&](const EspeakSpeech::WordOnset& w) {
                return w.position >= spans[i].first && w.position < spans[i].second;
            });
            // The token was spoken together with its neighbour, so there is no true onset to
            // measure it against.
            if (event == speech.words.end())
                continue;
            ++compared;
            const double error = std::abs(aligned[i].startTime - event->startSeconds);
            worst = std::max(worst, error);
            // The message gives the word and both times, which shows whether the aligner was early
            // or late.
            QVERIFY2(error <= 0.150, qPrintable(QStringLiteral("%1: %2 s, espeak %3 s")
                                                    .arg(aligned[i].text)
                                                    .arg(aligned[i].startTime)
                                                    .arg(event->startSeconds)));
        }
        // Keeps the test from passing on a handful of comparisons. The plain lines have 29 words,
        // so at least 21 of them need an onset of their own.
        QVERIFY(compared >= spans.size() * 3 / 4);
        qInfo("worst onset error %.0f ms over %d words", 1000 * worst, compared);
    }

    // A speaker who leaves out a long passage is found again where they went on, far past the lines
    // the recognizer expected next: the lines read get their own words, at espeak-ng's times.
    void longPassageLeftOut()
    {
        const QStringList lines{
            QStringLiteral("Good morning, and thank you for joining us on this short tour."),
            QStringLiteral("Before we start, let me explain why we built the studio."),
            QStringLiteral("Most people who film themselves at home write a few notes."),
            QStringLiteral("That works for a while, but the videos get longer and longer."),
            QStringLiteral("A written script keeps you on track when you read it naturally."),
            QStringLiteral("Reading from paper makes your eyes drop away from the camera."),
            QStringLiteral("So the lines sit in a small window right below the lens."),
            QStringLiteral("You read a line, look up, and the next one is waiting."),
            QStringLiteral("When you rehearse, the program learns how fast you speak."),
            QStringLiteral("Some people pause after every sentence, others barely stop."),
            QStringLiteral("Everything stays on your own computer and nothing is sent."),
            QStringLiteral("Thank you for watching, and see you next time."),
        };
        const QList<int> read{0, 1, 9, 10, 11};
        QStringList spokenLines;
        for (int i : read)
            spokenLines << lines[i];
        const QString text = spokenLines.join(QLatin1Char('\n'));
        const EspeakSpeech::Result speech = speak(text);
        QVERIFY(!speech.words.isEmpty());
        PocketSphinxTranscriber t;
        const Run run = transcribeAndWait(t, speech.wavPath, lines);
        QVERIFY2(!run.outcome.errorDescription, qPrintable(run.outcome.errorDescription.value_or(QString())));
        verifyOrdered(run.outcome.segments);
        // One segment for each line that was read and none for the skipped ones, so segment k
        // belongs to line read[k].
        QCOMPARE(run.outcome.segments.size(), read.size());
        // Offset in the spoken text where line k begins. It is moved on at the end of the loop
        // body, so it must stay in step with k.
        qsizetype at = 0;
        for (qsizetype k = 0; k < read.size(); ++k) {
            const Segment& s = run.outcome.segments[k];
            // Split at spaces with punctuation left on, so the words returned have to be spelled
            // as in the script, "morning," with its comma.
            const QStringList own = lines[read[k]].split(QLatin1Char(' '));
            // A quarter of a line may be lost where the recognizer finds its way again: the
            // opening line has 12 words and needs 9.
            QVERIFY2(s.words->size() >= own.size() * 3 / 4, qPrintable(s.text));
            // A word from a skipped line showing up here would mean the speech was pinned to the
            // wrong place in the script.
            for (const Word& w : *s.words)
                QVERIFY2(own.contains(w.text), qPrintable(w.text + QStringLiteral(" in ") + lines[read[k]]));
            // The line's first word begins where espeak-ng began the line.
            const auto onset = std::find_if(speech.words.begin(), speech.words.end(),
                                            [&](const EspeakSpeech::WordOnset& w) { return w.position >= at; });
            QVERIFY(onset != speech.words.end());
            // The first word may be among those not found. The segment then starts with a later
            // word, whose time cannot be compared with the line's onset.
            if (s.words->first().text == own.first())
                QVERIFY2(std::abs(s.words->first().startTime - onset->startSeconds) <= 0.150,
                         qPrintable(QStringLiteral("%1: %2 s, espeak %3 s").arg(s.text).arg(s.words->first().startTime).arg(onset->startSeconds)));
            // The extra one is the newline from the join: the first line has 62 characters, so the
            // second starts at offset 63.
            at += spokenLines[k].size() + 1;
        }
    }

    // Without a script: one sentence per pause. Accuracy is the LibriVox test's business: the klatt
    // voice's noise source differs on every synthesis and free decoding of it varies (a third to a
    // half of the words wrong), so this only asks that most of the speech was heard as words.
    void freeDecodingSplitsSentences()
    {
        const QStringList sentences{QStringLiteral("The weather is nice today."),
                                    QStringLiteral("We should go for a walk in the park."),
                                    QStringLiteral("Please read the next line aloud.")};
        // The blank line between sentences makes the synthesizer pause, and those pauses are what
        // the segments are expected to follow.
        const EspeakSpeech::Result speech = speak(sentences.join(QStringLiteral("\n\n")));
        PocketSphinxTranscriber t;
        const Run run = transcribeAndWait(t, speech.wavPath);
        QVERIFY2(!run.outcome.errorDescription, qPrintable(run.outcome.errorDescription.value_or(QString())));
        verifyOrdered(run.outcome.segments);
        qInfo("%s", qPrintable(allText(run.outcome.segments)));
        QCOMPARE(run.outcome.segments.size(), sentences.size());
        const QStringList ref = normalisedWords(sentences.join(QLatin1Char(' ')));
        // The three sentences have 20 words, so up to 13 errors are accepted.
        QVERIFY(wordErrors(ref, normalisedWords(allText(run.outcome.segments))) <= ref.size() * 2 / 3);
        // Checked first because last() needs a list with at least one entry.
        QVERIFY(!run.progress.isEmpty());
        // The final report must be exactly complete, so a progress bar driven by it reaches its
        // end.
        QCOMPARE(run.progress.last(), 1.0);
    }

    // Rows called "free" pass no script and rows called "aligned" pass the English one. In the
    // aligned Chinese and Japanese rows the speech therefore has nothing to do with the script it
    // is matched to.
    void languageCheck_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("wordsPerMinute");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<bool>("english");
        const QString english = QStringLiteral("The weather is nice today. We should go for a walk in the park. "
                                               "Please read the next line aloud.");
        const QString mandarin = QStringLiteral("今天天气很好，我们去公园散步吧。提词器会显示你的台词，请大声朗读下一行。");
        const QString cantonese = QStringLiteral("今日天氣好好，我哋去公園散步啦。提詞器會顯示你嘅台詞，請大聲讀出下一行。");
        const QString japanese = QStringLiteral("今日はとても良い天気です。公園に散歩に行きましょう。次の行を声に出して読んでください。");
        const QStringList script{QStringLiteral("The weather is nice today."),
                                 QStringLiteral("We should go for a walk in the park."),
                                 QStringLiteral("Please read the next line aloud.")};
        const QStringList none;
        // English voices the model hears worst: a mean-posterior refusal refused en-us and en+m3.
        QTest::newRow("free en-us") << "en-us" << 160 << english << none << true;
        QTest::newRow("free en+m3 175 wpm") << "en+m3" << 175 << english << none << true;
        QTest::newRow("free cmn") << "cmn" << 160 << mandarin << none << false;
        QTest::newRow("free yue") << "yue" << 160 << cantonese << none << false;
        QTest::newRow("free ja") << "ja" << 160 << japanese << none << false;
        QTest::newRow("aligned en+m3 175 wpm") << "en+m3" << 175 << english << script << true;
        QTest::newRow("aligned en-029 175 wpm") << "en-029" << 175 << english << script << true;
        QTest::newRow("aligned cmn") << "cmn" << 160 << mandarin << script << false;
        QTest::newRow("aligned yue") << "yue" << 160 << cantonese << script << false;
        QTest::newRow("aligned ja") << "ja" << 160 << japanese << script << false;
    }

    // English is never refused, decoded freely or aligned to its script. Speech in another language
    // ends either in the clear "not English" failure with no lines, or in ordered lines: the decoder
    // cannot tell it from English reliably (PocketSphinxPass.h has the measures tried; the same take
    // lands on both sides of any threshold that spares English), so the verdict is logged, not asserted.
    void languageCheck()
    {
        QFETCH(QString, voice);
        QFETCH(int, wordsPerMinute);
        QFETCH(QString, text);
        QFETCH(QStringList, script);
        QFETCH(bool, english);
        QString error;
        // Numbers the files, so each row speaks into its own.
        static int n = 0;
        // Called directly and not through speak(), because the speaking rate varies from row to
        // row and a failed synthesis should stop the row.
        const std::optional<EspeakSpeech::Result> speech = EspeakSpeech::synthesize(
            text, voice, wordsPerMinute, m_dir.filePath(QStringLiteral("language%1.wav").arg(++n)), &error);
        QVERIFY2(speech, qPrintable(error));
        // Stays false throughout, so the pass runs to its end.
        const std::atomic<bool> cancelled{false};
        // Runs the pass itself on this thread instead of a transcriber, because its report also
        // carries the two measures logged below, which the outcome alone does not.
        const PocketSphinxPass::Report report = PocketSphinxPass::run(PocketSphinxTranscriber::defaultModelDirectory(),
                                                                      speech->wavPath, script, nullptr, cancelled);
        const bool refused = report.outcome.errorDescription.has_value();
        qInfo("%s: %s %.3f, %d words, %s", qPrintable(voice), script.isEmpty() ? "mean posterior" : "script agreement",
              report.meanPosterior, report.wordsMatched, refused ? "refused" : "accepted");
        if (english)
            QVERIFY2(!refused, qPrintable(report.outcome.errorDescription.value_or(QString())));
        if (refused) {
            // Being refused is not enough: another failure, such as a model that cannot be loaded,
            // has a different text and fails here.
            QCOMPARE(*report.outcome.errorDescription, PocketSphinxPass::notEnglishText());
            QVERIFY(report.outcome.segments.isEmpty());
        } else {
            // Speech that was accepted must have produced lines. No error together with no
            // segments is the result kept for silence.
            QVERIFY(!report.outcome.segments.isEmpty());
            verifyOrdered(report.outcome.segments);
        }
    }

    void silenceHasNoSpeech_data()
    {
        QTest::addColumn<int>("amplitude");
        QTest::addColumn<bool>("withScript");
        QTest::newRow("digital silence") << 0 << false;
        QTest::newRow("room noise") << 60 << false;
        // With a script there are words to place, and the aligner must not spread them over plain
        // noise.
        QTest::newRow("room noise, with a script") << 60 << true;
    }

    // Silence is no speech: no segments and no error (the view then says there was no speech).
    void silenceHasNoSpeech()
    {
        QFETCH(int, amplitude);
        QFETCH(bool, withScript);
        // The two noise rows share a file name; the file is written anew for each row before it is
        // used.
        const QString path = m_dir.filePath(QStringLiteral("silence%1.wav").arg(amplitude));
        QVERIFY(writeSilence(path, 4, amplitude));
        PocketSphinxTranscriber t;
        const Run run = transcribeAndWait(t, path, withScript ? QStringList{QStringLiteral("Hello there.")} : QStringList{});
        QCOMPARE(run.completions, 1);
        QVERIFY2(!run.outcome.errorDescription, qPrintable(run.outcome.errorDescription.value_or(QString())));
        QVERIFY(run.outcome.segments.isEmpty());
    }

    // An empty model directory stands for the default one. The audio column picks the file: a real
    // recording, a path that does not exist, or a text file with a WAV name.
    void failuresAreClear_data()
    {
        QTest::addColumn<QString>("modelDirectory");
        QTest::addColumn<QString>("audio");   // "speech", "missing", "garbage"
        QTest::addColumn<QString>("expectedPrefix");
        QTest::newRow("missing model directory") << QStringLiteral("/nonexistent/model") << QStringLiteral("speech")
                                                 << PocketSphinxPass::missingModelText(QStringLiteral("/nonexistent/model"));
        // Built with an empty argument and compared as a prefix, so details after the fixed
        // wording do not matter.
        QTest::newRow("missing take") << QString() << QStringLiteral("missing") << PocketSphinxPass::unreadableAudioText(QString());
        QTest::newRow("not a WAV file") << QString() << QStringLiteral("garbage") << PocketSphinxPass::unreadableAudioText(QString());
    }

    // Each failure comes once with its fixed text, and the take is left where it was.
    void failuresAreClear()
    {
        QFETCH(QString, modelDirectory);
        QFETCH(QString, audio);
        QFETCH(QString, expectedPrefix);
        QString path = m_dir.filePath(audio + QStringLiteral(".wav"));
        if (audio == QLatin1String("speech"))
            path = kLibriVox + QStringLiteral("/sense_and_sensibility_01_austen_64kb-0880.wav");
        if (audio == QLatin1String("garbage")) {
            // The inner block closes the file at its end, so the text is on disk before the
            // transcriber opens it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not audio at all, just text that happens to be long enough");
        }
        // Takes a copy of the contents before the run. It is empty for the missing take, which
        // also switches off the comparison afterwards.
        const QByteArray before = QFile::exists(path) ? [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }() : QByteArray();
        PocketSphinxTranscriber t(modelDirectory.isEmpty() ? PocketSphinxTranscriber::defaultModelDirectory() : modelDirectory);
        const Run run = transcribeAndWait(t, path);
        QCOMPARE(run.completions, 1);
        // Checked before the text is read, since the next line dereferences the optional.
        QVERIFY(run.outcome.errorDescription);
        QVERIFY2(run.outcome.errorDescription->startsWith(expectedPrefix), qPrintable(*run.outcome.errorDescription));
        if (!before.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Compares the bytes, so a take that was shortened or rewritten is noticed as well as
            // one that was removed.
            QCOMPARE(f.readAll(), before);
        }
        QVERIFY(!PocketSphinxTranscriber::isAvailable(QStringLiteral("/nonexistent/model")));
    }

    // cancel() ends the running take and a waiting one, each once, with the cancelled text.
    void cancelEndsRunningAndWaitingTakes()
    {
        const QString path = kLibriVox + QStringLiteral("/sense_and_sensibility_01_austen_64kb-0870.wav");
        PocketSphinxTranscriber t;
        std::mutex m;
        std::condition_variable cv;
        QList<Transcriber::Outcome> outcomes;
        // Atomic, because the progress callback sets it while this thread polls it.
        std::atomic<bool> started{false};
        // Two takes are handed to the same transcriber without waiting, so the second is still
        // queued while the first runs.
        for (int i = 0; i < 2; ++i)
            t.transcribe(
                QUrl::fromLocalFile(path), [&](double) { started = true; },
                [&](Transcriber::Outcome o) {
                    std::lock_guard lock(m);
                    outcomes.append(o);
                    cv.notify_all();
                });
        // Cancelling before the first progress report might catch both takes still waiting, and
        // the case of a running one would go untested.
        QTRY_VERIFY(started.load());
        t.cancel();
        std::unique_lock lock(m);
        // Waits for both completions. A take dropped silently from the queue would leave the count
        // at one and run into the 60 s limit.
        QVERIFY(cv.wait_for(lock, std::chrono::seconds(60), [&] { return outcomes.size() == 2; }));
        for (const Transcriber::Outcome& o : outcomes)
            QCOMPARE(o.errorDescription.value_or(QString()), QStringLiteral("Operation canceled"));
        lock.unlock();
        // A later take runs normally again.
        const Run run = transcribeAndWait(t, path);
        QVERIFY(!run.outcome.errorDescription);
        QVERIFY(!run.outcome.segments.isEmpty());
    }

    // Destroying the transcriber mid-take returns once the worker has stopped; nothing is called later.
    void destructionStopsCallbacks()
    {
        // Declared outside the block, as is the flag below, so both outlive the transcriber whose
        // callbacks write to them.
        std::atomic<int> calls{0};
        std::atomic<bool> started{false};
        {
            PocketSphinxTranscriber t;
            t.transcribe(QUrl::fromLocalFile(kLibriVox + QStringLiteral("/sense_and_sensibility_01_austen_64kb-0870.wav")),
                         [&](double) { started = true; ++calls; }, [&](Transcriber::Outcome) { ++calls; });
            // Makes sure the take is under way, so the closing brace destroys the transcriber in
            // the middle of its work.
            QTRY_VERIFY(started.load());
        }
        // Read after the destructor has returned. Callbacks made while it was stopping the worker
        // are allowed and are included in this number.
        const int atDestruction = calls;
        // Keeps the event loop running for a while, so a call that had been queued for this thread
        // would be delivered and counted too.
        QTest::qWait(1500);
        QCOMPARE(calls.load(), atDestruction);
    }

    void pronunciationByAnalogy_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        // Taken as "tele" plus "prompting". The dictionary also offers "te" and "prompt", which
        // would need more pieces and give other sounds.
        QTest::newRow("two long pieces") << QStringLiteral("teleprompting") << QStringLiteral("T EH L AH P R AA M P T IH NG");
        // The whole word is withheld, so "prompt" covers all but the last letter, and that letter
        // adds its own sound S.
        QTest::newRow("piece and a letter") << QStringLiteral("prompts") << QStringLiteral("P R AA M P T S");
        // A letter can stand for more than one sound: x gives K S, so three letters become four
        // sounds.
        QTest::newRow("letters only") << QStringLiteral("zxq") << QStringLiteral("Z K S K");
        // A word without Latin letters has no spelling to work from, and the empty result says so.
        QTest::newRow("not a Latin word") << QStringLiteral("词") << QString();
    }

    // Fewest, longest dictionary pieces win over letters; the word itself is never looked up again.
    void pronunciationByAnalogy()
    {
        QFETCH(QString, word);
        QFETCH(QString, expected);
        const QHash<QString, QString> dictionary{{QStringLiteral("tele"), QStringLiteral("T EH L AH")},
                                                 {QStringLiteral("prompting"), QStringLiteral("P R AA M P T IH NG")},
                                                 {QStringLiteral("prompt"), QStringLiteral("P R AA M P T")},
                                                 {QStringLiteral("te"), QStringLiteral("T IY IY")},
                                                 {QStringLiteral("prompts"), QStringLiteral("WRONG")}};
        // Answers with an empty string for the tested word itself, just as for an unknown piece.
        // The entry marked WRONG can therefore not be reached while "prompts" is the word under
        // test.
        const auto lookup = [&](const QString& w) { return w == word ? QString() : dictionary.value(w); };
        QCOMPARE(PocketSphinxPass::pronunciationByAnalogy(word, lookup), expected);
    }
};

// Creates a core application without a display: the polling and waiting above need an event loop,
// but no windows are involved.
QTEST_GUILESS_MAIN(TestPocketSphinx)
#include "tst_pocketsphinx.moc"
