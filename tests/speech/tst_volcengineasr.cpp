// test-needs: tls
#include "support/FakeVolcengineServer.h"
#include "support/LogTail.h"

#include "log/LumoraLogger.h"
#include "model/UserSettings.h"
#include "l10n/L10n.h"
#include "l10n/L10nCatalog.h"
#include "speech/ASRErrorText.h"
#include "speech/VolcengineASR.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using Response = FakeVolcengineServer::Response;
// QTest::addColumn needs a metatype for the type of a column. The types registered here are used
// as columns in the data functions below.
Q_DECLARE_METATYPE(Response)
Q_DECLARE_METATYPE(QList<Response>)
Q_DECLARE_METATYPE(ASRError::Kind)
Q_DECLARE_METATYPE(Language)
Q_DECLARE_METATYPE(L10nKey)

namespace {

// The token is a distinctive text, so that the log test can search the whole log for it. Both
// values are also compared with the request headers.
const ASRCredentials kCredentials{QStringLiteral("1234567890"), QStringLiteral("tok_SECRET_never_logged_0123456")};

// What one call reported through its callbacks. run() keeps a reference to it, so it must outlive
// the call. The counters are there to expose a second completion or progress that comes after the
// completion, which a plain flag would hide.
struct Outcome {
    bool finished = false;
    int doneCalls = 0;
    std::optional<QList<Segment>> segments;
    std::optional<ASRError> error;
    QList<double> progress;
    int progressAfterDone = 0;
};

// A 16 kHz mono 16-bit WAV of the given length with a non-trivial sample pattern.
QByteArray wavBytes(int milliseconds)
{
    // 16000 samples of 2 bytes a second are 32 bytes a millisecond, so 1500 ms give 48000 bytes of
    // samples and a file of 48044.
    const quint32 dataBytes = quint32(milliseconds) * 32;
    QByteArray out(44 + dataBytes, '\0');
    char* p = out.data();
    memcpy(p, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples.
    // qToLittleEndian gives the byte order WAV needs on any host.
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    // The format block: 16 bytes long, PCM, one channel, 16000 samples and 32000 bytes a second, 2
    // bytes a sample, 16 bits. Rate, byte rate and sample size depend on one another and on the
    // factor 32 above.
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(16000, p + 24);
    qToLittleEndian<quint32>(32000, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    // Takes the low byte of a growing product, e.g. 7919 >> 3 = 989 gives 0xDD for byte 1. With
    // varied samples the later comparison of the uploaded data notices shifted or missing bytes,
    // which silence would not show.
    for (quint32 i = 0; i < dataBytes; ++i)
        p[44 + i] = char((i * 7919u) >> 3);
    return out;
}

// Without words the segment gets an empty list, not an absent one, because assigning a QList sets
// the optional. Expected segments are compared whole, so the client has to make the same choice.
Segment segment(qint64 index, double start, double end, const QString& text, double confidence,
                QList<Word> words = {})
{
    Segment s;
    s.index = index;
    s.startTime = start;
    s.endTime = end;
    s.text = text;
    s.confidence = confidence;
    s.words = std::move(words);
    return s;
}

} // namespace

// Runs the client against a FakeVolcengineServer on this machine. init() starts a new server and
// points the settings at it; a test queues answers or sets a handler that answers once the queue
// is used up, makes a call, and checks the Outcome and the recorded requests. The settings are
// shared by the whole process, so tests that change the host or the certificates rely on init() to
// write both again for the next one.
class TestVolcengineASR : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_wavPath;
    // The bytes of the file at m_wavPath, kept to compare with the audio in the submitted body.
    QByteArray m_wav;
    // Replaced for each test, so that queued answers and recorded requests do not carry over.
    std::unique_ptr<FakeVolcengineServer> m_server;

    // Ends the whole run when the file cannot be written: QVERIFY contains a plain return and does
    // not compile in a function with a result. The QFile closes on return, so the bytes are on
    // disk before a client reads them.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }

    // Starts a call and returns without waiting. The callbacks write into out by reference, so the
    // caller has to spin the event loop and keep out alive until finished is set.
    static void run(VolcengineASR& client, const QString& path, Outcome& out)
    {
        client.transcribe(
            path,
            [&out](double p) {
                out.progress.append(p);
                // Counted at the moment of the report, because the list alone does not tell
                // whether a value came before or after the completion.
                if (out.finished)
                    ++out.progressAfterDone;
            },
            [&out](std::optional<QList<Segment>> segments, std::optional<ASRError> error) {
                out.finished = true;
                ++out.doneCalls;
                out.segments = std::move(segments);
                out.error = std::move(error);
            });
    }

    // Makes one complete call with a client of its own and waits up to 30 s for it, processing
    // events meanwhile. A new client reads the settings as the test has left them.
    static Outcome transcribe(const QString& path, const ASRCredentials& credentials = kCredentials)
    {
        VolcengineASR client(credentials);
        // With the default of one second between queries, a test that goes through 60 of them
        // would take a minute.
        client.setPollIntervalMs(5);
        Outcome out;
        run(client, path, out);
        // Callers check the outcome; an unfinished call leaves both segments and error empty.
        if (!QTest::qWaitFor([&out] { return out.finished; }, 30000))
            qWarning("transcribe did not finish");
        QCoreApplication::processEvents();   // a second, wrong done call would land here
        return out;
    }

    // Flushes first, so that lines the logger still holds are in the file when it is read. An
    // unreadable file gives an empty array; the caller first looks for a text that must be there,
    // so an empty log does not pass as one without the token.
    static QByteArray logText()
    {
        LumoraLogger::shared().flush();
        QFile f(LumoraLogger::logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Without the test CA, the tests that expect an answer would fail with TLS errors that say
        // little about the cause, so a missing file stops the run here.
        QVERIFY2(QFile::exists(FakeVolcengineServer::caCertificatePath()), "run through scripts/with-test-env tls");
        // The length matters beyond this function: callsAreSerialized() expects its two sentences
        // to share exactly 1.5 s.
        m_wav = wavBytes(1500);
        m_wavPath = writeFile(QStringLiteral("take.wav"), m_wav);
    }

    void init()
    {
        m_server = std::make_unique<FakeVolcengineServer>();
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        // The address is known after start() and differs between servers, so it is written for
        // each test. This also undoes what the test before has changed or removed.
        UserSettings::shared().setValue(QStringLiteral("asr.host"), m_server->hostAndPort());
        UserSettings::shared().setValue(QStringLiteral("asr.caCertificates"), FakeVolcengineServer::caCertificatePath());
    }

    void cleanup() { m_server.reset(); }

    void defaultsWithoutSettings()
    {
        // init() has just set both keys. Taking them out again is what makes the built-in host
        // visible.
        UserSettings::shared().remove(QStringLiteral("asr.host"));
        UserSettings::shared().remove(QStringLiteral("asr.caCertificates"));
        VolcengineASR client(kCredentials);
        QCOMPARE(client.submitURL(), QUrl("https://openspeech.bytedance.com/api/v3/auc/bigmodel/submit"));
        QCOMPARE(client.queryURL(), QUrl("https://openspeech.bytedance.com/api/v3/auc/bigmodel/query"));
        QCOMPARE(client.resourceID(), QStringLiteral("volc.bigasr.auc"));
        QCOMPARE(client.appID(), kCredentials.appID);
        QCOMPARE(client.pollIntervalMs(), 1000);
    }

    // The provider's own example shape: repeated audio_info, definite, blank_duration, no confidence.
    void mapsUtterancesAndWords()
    {
        // Mixes proper values with wrong types and a repeated key. Only the structure down to the
        // utterance objects has to be right; inside an utterance a wrong value falls back to a
        // default and does not fail the call.
        const QByteArray body = R"({"audio_info": {"duration": 10000},
            "result": {"text": "你好世界。Second one",
              "utterances": [
                {"definite": true, "start_time": 1500, "end_time": 3250, "text": "你好世界。",
                 "words": [{"blank_duration": 0, "start_time": 1500, "end_time": 1740, "text": "你"},
                           {"blank_duration": 0, "start_time": 1740, "end_time": 1860, "text": "好"},
                           {"start_time": 1860.0, "end_time": 2000.5}]},
                {"start_time": "4000", "end_time": true, "text": 7, "confidence": 0, "words": [1, {"text": "x"}]},
                {"start_time": 5000, "end_time": 9007199254740993, "text": " Second one ", "confidence": 0.5,
                 "words": {"text": "not an array"}},
                {}
              ]},
            "audio_info": {"duration": 3696}})";
        m_server->enqueue(Response::submitAccepted());
        m_server->enqueue(Response::done(body));

        const Outcome out = transcribe(m_wavPath);
        QVERIFY2(!out.error, out.error ? qPrintable(out.error->description()) : "");
        QVERIFY(out.segments);
        // Times go from milliseconds to seconds. A missing confidence becomes 0.95, but a given 0
        // stays 0. A time given as text or bool, or with a fraction such as 2000.5, becomes 0,
        // while 1860.0 counts as whole. A word list with an entry that is not an object, or one
        // that is not a list, becomes empty.
        const QList<Segment> expected{
            segment(0, 1.5, 3.25, QStringLiteral("你好世界。"), 0.95,
                    {{QStringLiteral("你"), 1.5, 1.74}, {QStringLiteral("好"), 1.74, 1.86}, {QString(), 1.86, 0}}),
            segment(1, 0, 0, QString(), 0, {}),
            segment(2, 5, 9007199254740.993, QStringLiteral(" Second one "), 0.5, {}),
            segment(3, 0, 0, QString(), 0.95, {}),
        };
        QCOMPARE(out.segments->size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(out.segments->at(i), expected[i]);
        // 0.1 is reported before the submit is answered, 0.4 once it is accepted, and 1.0 with the
        // result. Queries that find the task pending add steps in between.
        QCOMPARE(out.progress, (QList<double>{0.1, 0.4, 1.0}));
        QCOMPARE(out.doneCalls, 1);
    }

    void emptyResult()
    {
        m_server->enqueue(Response::submitAccepted());
        m_server->enqueue(Response::done(R"({"result":{"text":"","utterances":[]}})"));
        const Outcome out = transcribe(m_wavPath);
        QVERIFY(!out.error);
        // Nothing recognized is a success: the list is set but empty. A result without the
        // utterances key is a failure, see failures_data().
        QVERIFY(out.segments && out.segments->isEmpty());
        QCOMPARE(out.progress, (QList<double>{0.1, 0.4, 1.0}));
        QCOMPARE(m_server->requests().size(), 2);
    }

    // Three pending answers, then the result; every request checked on the wire.
    void pendingThenDoneAndTheRequests()
    {
        // Two different status codes, 20000001 and 20000002, both mean that the task is not
        // finished, and both must lead to another query.
        m_server->enqueue(Response::submitAccepted());
        m_server->enqueue(Response::pending("20000001"));
        m_server->enqueue(Response::pending("20000002"));
        m_server->enqueue(Response::pending("20000001"));
        m_server->enqueue(Response::done(FakeVolcengineServer::resultBody({{0, 1200, QStringLiteral("一句")}})));

        // The upper-case extension and the non-ASCII name check two things at once: the file can
        // be opened, and the format sent is still "wav".
        const QString capsPath = writeFile(QStringLiteral("录音 take.CAF"), m_wav);
        const Outcome out = transcribe(capsPath);
        QVERIFY(!out.error);
        QCOMPARE(out.segments->size(), 1);
        QCOMPARE(out.progress.size(), 6);
        // Each pending answer adds 0.01 to the 0.4 of the accepted submit. Such sums are not exact
        // in binary, hence the fuzzy comparison.
        const QList<double> want{0.1, 0.4, 0.41, 0.42, 0.43, 1.0};
        for (qsizetype i = 0; i < want.size(); ++i)
            QVERIFY2(qFuzzyCompare(out.progress[i], want[i]), qPrintable(QString::number(out.progress[i])));
        QCOMPARE(out.progressAfterDone, 0);

        const QList<FakeVolcengineServer::Request> requests = m_server->requests();
        QCOMPARE(requests.size(), 5);
        const FakeVolcengineServer::Request& submit = requests[0];
        QCOMPARE(submit.method, QByteArray("POST"));
        QCOMPARE(submit.path, QByteArray("/api/v3/auc/bigmodel/submit"));
        QCOMPARE(submit.header("content-type"), QByteArray("application/json"));
        QCOMPARE(submit.header("x-api-app-key"), kCredentials.appID.toUtf8());
        QCOMPARE(submit.header("x-api-access-key"), kCredentials.accessToken.toUtf8());
        QCOMPARE(submit.header("x-api-resource-id"), QByteArray("volc.bigasr.auc"));
        QCOMPARE(submit.header("x-api-sequence"), QByteArray("submit"));
        // The client chooses this id itself and uses it as the name of the task: the queries below
        // must repeat it. The pattern is an upper-case random UUID, with 4 as the version and 8,
        // 9, A or B as the variant digit.
        const QByteArray taskID = submit.header("x-api-request-id");
        QVERIFY2(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$")
                     .match(QString::fromLatin1(taskID)).hasMatch(), taskID.constData());

        QJsonParseError parseError;
        const QJsonObject root = QJsonDocument::fromJson(submit.body, &parseError).object();
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        // QJsonObject returns its keys sorted, so the expected names stand in alphabetical order
        // whatever the order on the wire.
        QCOMPARE(root.keys(), (QStringList{"audio", "request", "user"}));
        QCOMPARE(root["user"].toObject(), (QJsonObject{{"uid", "lumora_veduded"}}));
        const QJsonObject audio = root["audio"].toObject();
        QCOMPARE(audio.keys(), (QStringList{"bits", "channel", "codec", "data", "format", "rate"}));
        QCOMPARE(audio["format"], QJsonValue("wav"));
        QCOMPARE(audio["codec"], QJsonValue("raw"));
        QCOMPARE(audio["rate"], QJsonValue(16000));
        QCOMPARE(audio["bits"], QJsonValue(16));
        QCOMPARE(audio["channel"], QJsonValue(1));
        const QString data = audio["data"].toString();
        // The base64 text has to be one unbroken line.
        QVERIFY(!data.contains('\n') && !data.contains('\r'));
        QCOMPARE(data.toLatin1(), m_wav.toBase64());   // whole file, header included, standard alphabet
        // Compares whole objects, so an extra option fails the test as well as a missing one. The
        // order of the keys does not matter.
        QCOMPARE(root["request"].toObject(), (QJsonObject{{"model_name", "bigmodel"},
                                                          {"enable_punc", true},
                                                          {"enable_itn", true},
                                                          {"show_utterances", true},
                                                          {"enable_words", true},
                                                          {"show_words", true},
                                                          {"enable_word_time_offset", true}}));

        // Starts at 1 because request 0 is the submit. What follows are the three pending queries
        // and the one that brings the result.
        for (qsizetype i = 1; i < requests.size(); ++i) {
            const FakeVolcengineServer::Request& query = requests[i];
            QCOMPARE(query.method, QByteArray("POST"));
            QCOMPARE(query.path, QByteArray("/api/v3/auc/bigmodel/query"));
            QCOMPARE(query.header("x-api-request-id"), taskID);
            QCOMPARE(query.header("x-api-app-key"), kCredentials.appID.toUtf8());
            QCOMPARE(query.header("x-api-access-key"), kCredentials.accessToken.toUtf8());
            QCOMPARE(query.header("x-api-resource-id"), QByteArray("volc.bigasr.auc"));
            QCOMPARE(query.header("content-type"), QByteArray("application/json"));
            // The sequence header belongs to the submit; a query carries the same keys without it
            // and an empty JSON object as its body.
            QVERIFY(!query.hasHeader("x-api-sequence"));
            QCOMPARE(query.body, QByteArray("{}"));
        }
    }

    void failures_data()
    {
        QTest::addColumn<QList<Response>>("responses");
        QTest::addColumn<ASRError::Kind>("kind");
        // For a submit the code falls back to the HTTP status when the header is no number. A
        // query gives -1 in that case, and -2 when the JSON is valid but has the wrong shape.
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requestCount");

        // Builds an answer with full control over the headers; the query rows use it too. A null
        // array ({}) leaves the header out, while "" sends it empty, so the two must not be
        // exchanged.
        const auto submitWith = [](QByteArray code, QByteArray message, QByteArray body, int http = 200) {
            Response r = Response::status(code, message);
            r.statusCode = code.isNull() ? std::nullopt : std::optional(code);
            r.message = message.isNull() ? std::nullopt : std::optional(message);
            r.body = body;
            r.httpStatus = http;
            return r;
        };
        // 300 characters are 900 bytes in UTF-8, so a cut at 200 bytes would give 66 characters
        // and a broken one instead of 200.
        const QString chinese300 = QString(QStringLiteral("错")).repeated(300);
        const QString emoji = QStringLiteral("👩‍👩‍👧");   // one character made of five code points

        // A failed submit reports the message header and the body joined by " | ". The separator
        // stays when one of the two is empty, as the next rows show.
        QTest::newRow("submit: other status with message and body")
            << QList<Response>{submitWith("45000001", "invalid params", R"({"error":"bad"})")}
            << ASRError::Kind::serverError << qint64(45000001) << QStringLiteral(R"(invalid params | {"error":"bad"})") << 1;
        QTest::newRow("submit: no status header, HTTP 401")
            << QList<Response>{submitWith({}, {}, "Unauthorized", 401)} << ASRError::Kind::serverError << qint64(401)
            << QStringLiteral(" | Unauthorized") << 1;
        QTest::newRow("submit: status with a plus sign")
            << QList<Response>{submitWith("+45000151", "bad format", {})} << ASRError::Kind::serverError
            << qint64(45000151) << QStringLiteral("bad format | ") << 1;
        QTest::newRow("submit: negative status")
            << QList<Response>{submitWith("-7", "neg", {})} << ASRError::Kind::serverError << qint64(-7)
            << QStringLiteral("neg | ") << 1;
        QTest::newRow("submit: status not a number, HTTP 503")
            << QList<Response>{submitWith("busy", "server busy", {}, 503)} << ASRError::Kind::serverError << qint64(503)
            << QStringLiteral("server busy | ") << 1;
        // The number has 20 digits and does not fit qint64, so it counts as no number and the HTTP
        // status 200 becomes the code. The call still fails: a good HTTP status alone is no
        // acceptance.
        QTest::newRow("submit: status beyond 64 bits, HTTP 200")
            << QList<Response>{submitWith("99999999999999999999", "", {})} << ASRError::Kind::serverError
            << qint64(200) << QStringLiteral(" | ") << 1;
        // The same code that makes a query go on is a failure in the answer to a submit.
        QTest::newRow("submit: processing is not acceptance")
            << QList<Response>{submitWith("20000001", "[Processing]", {})} << ASRError::Kind::serverError
            << qint64(20000001) << QStringLiteral("[Processing] | ") << 1;
        // The status header outranks the HTTP status: with 20000000 the submit is accepted despite
        // HTTP 500, and the error comes from the second request.
        QTest::newRow("submit: success code with HTTP 500 is still success, query fails")
            << QList<Response>{submitWith("20000000", "OK", {}, 500), Response::status("55000031", "server busy")}
            << ASRError::Kind::serverError << qint64(55000031) << QStringLiteral("server busy") << 2;
        // A body that is not valid UTF-8 is left out altogether, so nothing follows the separator.
        QTest::newRow("submit: body not UTF-8")
            << QList<Response>{submitWith("45000002", "empty audio", "\xff\xfe\x80 bytes")} << ASRError::Kind::serverError
            << qint64(45000002) << QStringLiteral("empty audio | ") << 1;
        QTest::newRow("submit: body cut at 200 characters, not bytes")
            << QList<Response>{submitWith("55000000", "internal", chinese300.toUtf8())} << ASRError::Kind::serverError
            << qint64(55000000) << QStringLiteral("internal | ") + chinese300.left(200) << 1;
        // 201 family emoji are cut to 200 whole ones. Counting code points or UTF-16 units would
        // stop much earlier and could split one.
        QTest::newRow("submit: a multi-code-point character counts once")
            << QList<Response>{submitWith("55000000", "x", (emoji.repeated(201)).toUtf8())}
            << ASRError::Kind::serverError << qint64(55000000) << QStringLiteral("x | ") + emoji.repeated(200) << 1;
        // The message header arrives as raw UTF-8 bytes and must be decoded as such, not as
        // Latin-1.
        QTest::newRow("submit: non-ASCII message header")
            << QList<Response>{submitWith("45000001", "参数错误", {})} << ASRError::Kind::serverError << qint64(45000001)
            << QStringLiteral("参数错误 | ") << 1;

        // The query rows begin with an accepted submit, so their request counts start at 2.
        const QList<Response> ok{Response::submitAccepted()};
        // A failed query reports the message header alone. The body is not added as it is for a
        // submit.
        QTest::newRow("query: other status, no message")
            << ok + QList<Response>{submitWith("45000151", {}, "{\"ignored\":1}")} << ASRError::Kind::serverError
            << qint64(45000151) << QString() << 2;
        QTest::newRow("query: silent audio is a failure")
            << ok + QList<Response>{Response::status("20000003", "silence")} << ASRError::Kind::serverError
            << qint64(20000003) << QStringLiteral("silence") << 2;
        // The last character is the letter O, not a zero. The code is -1 although the answer came
        // with HTTP 200.
        QTest::newRow("query: status not a number")
            << ok + QList<Response>{submitWith("2000000O", "typo", {})} << ASRError::Kind::serverError << qint64(-1)
            << QStringLiteral("typo") << 2;
        QTest::newRow("query: Arabic-Indic digits are not a number")
            << ok + QList<Response>{submitWith("٤٥", "", {})} << ASRError::Kind::serverError << qint64(-1) << QString()
            << 2;
        QTest::newRow("query: no status header, HTTP 404")
            << ok + QList<Response>{submitWith({}, {}, "nope", 404)} << ASRError::Kind::serverError << qint64(-1)
            << QString() << 2;
        QTest::newRow("query: pending then a failure")
            << ok + QList<Response>{Response::pending(), Response::status("55000031", "server busy")}
            << ASRError::Kind::serverError << qint64(55000031) << QStringLiteral("server busy") << 3;
        // The document is valid JSON, so this is a server error with code -2. Text that does not
        // parse at all has a kind of its own, see invalidJSON().
        QTest::newRow("query: done, top level an array")
            << ok + QList<Response>{Response::done("[]")} << ASRError::Kind::serverError << qint64(-2)
            << QStringLiteral("parse failed") << 2;
        QTest::newRow("query: done, result not an object")
            << ok + QList<Response>{Response::done(R"({"result":[]})")} << ASRError::Kind::serverError << qint64(-2)
            << QStringLiteral("parse failed") << 2;
        QTest::newRow("query: done, no utterances")
            << ok + QList<Response>{Response::done(R"({"result":{"text":"hi"}})")} << ASRError::Kind::serverError
            << qint64(-2) << QStringLiteral("parse failed") << 2;
        // One wrong utterance fails the whole result, even next to a good one. This is stricter
        // than for a wrong word, which costs its utterance the word list.
        QTest::newRow("query: done, an utterance that is not an object")
            << ok + QList<Response>{Response::done(R"({"result":{"utterances":[{"text":"a"},"b"]}})")}
            << ASRError::Kind::serverError << qint64(-2) << QStringLiteral("parse failed") << 2;
        QTest::newRow("query: done, result key in other case")
            << ok + QList<Response>{Response::done(R"({"Result":{"utterances":[]}})")} << ASRError::Kind::serverError
            << qint64(-2) << QStringLiteral("parse failed") << 2;
    }

    void failures()
    {
        QFETCH(QList<Response>, responses);
        QFETCH(ASRError::Kind, kind);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        QFETCH(int, requestCount);
        // The answers are handed out in this order, one per request, so a row's list must be as
        // long as its number of requests.
        for (const Response& r : responses)
            m_server->enqueue(r);

        const Outcome out = transcribe(m_wavPath);
        QVERIFY(!out.segments);
        QVERIFY(out.error);
        QCOMPARE(out.error->kind(), kind);
        QCOMPARE(out.error->code(), code);
        QCOMPARE(out.error->message(), message);
        QCOMPARE(out.error->description(), QStringLiteral("火山引擎返回 %1：%2").arg(code).arg(message));
        // Shows that the client stops at the failure and neither repeats the request nor goes on
        // to query.
        QCOMPARE(m_server->requests().size(), requestCount);
        QCOMPARE(out.doneCalls, 1);
        QVERIFY(!out.progress.contains(1.0));
    }

    void invalidJSON_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html") << QByteArray("<html>502 Bad Gateway</html>");
        QTest::newRow("truncated") << QByteArray(R"({"result":{"utterances":[{"text":"a")");
        // The byte 0xE9 is "é" in Latin-1, but followed by a quote it is not valid UTF-8, which
        // JSON requires.
        QTest::newRow("latin-1 text") << QByteArray("{\"result\":\"\xe9\"}");
        // A lone number is treated as invalid JSON here, while a top-level array gets as far as
        // "parse failed".
        QTest::newRow("bare number") << QByteArray("20000000");
    }

    void invalidJSON()
    {
        QFETCH(QByteArray, body);
        m_server->enqueue(Response::submitAccepted());
        m_server->enqueue(Response::done(body));
        const Outcome out = transcribe(m_wavPath);
        QVERIFY(out.error);
        QCOMPARE(out.error->kind(), ASRError::Kind::invalidJSON);
        QVERIFY(!out.error->description().isEmpty());
        // The failure comes after the accepted submit, so 0.4 is the last value and 1.0 is not
        // reported.
        QCOMPARE(out.progress, (QList<double>{0.1, 0.4}));
    }

    void sixtyPendingAnswersTimeOut()
    {
        m_server->enqueue(Response::submitAccepted());
        // The queued answer accepts the submit; from then on the handler answers, so the pending
        // replies do not run out.
        m_server->setHandler([](const FakeVolcengineServer::Request&) { return Response::pending(); });
        const Outcome out = transcribe(m_wavPath);
        QVERIFY(out.error);
        QCOMPARE(*out.error, ASRError::timeout());
        QCOMPARE(out.error->description(), QStringLiteral("对齐超时（60s 未完成）"));
        QCOMPARE(m_server->requests().size(), 1 + 60);
        // Two values up to the accepted submit and one for each of the 60 queries. The last is 0.4
        // + 60 * 0.01 = 1.0 and the one before it 0.99, although the call fails.
        QCOMPARE(out.progress.size(), 2 + 60);
        QVERIFY(qFuzzyCompare(out.progress.last(), 1.0));
        QVERIFY(qFuzzyCompare(out.progress[2 + 58], 0.99));
    }

    // A server that sends its answer one byte a second never trips an idle time-out; the absolute
    // deadlines end the call anyway, as a time-out in the client's words (not "Operation canceled").
    void slowServerMeetsTheDeadlines_data()
    {
        QTest::addColumn<QString>("slow");   // which answer crawls
        QTest::addColumn<ASRError>("expected");
        // The exact number of requests, or -1 where it depends on timing; then it just has to stay
        // below the submit plus the maximum number of queries. An empty progress list is likewise
        // not compared.
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<double>>("progress");
        QTest::newRow("submit answered a byte a second") << "submit" << ASRError::submitTimeout(1'500) << 1
                                                         << QList<double>{0.1};
        QTest::newRow("query answered a byte a second") << "query" << ASRError::queryTimeout(1'500) << 2
                                                        << QList<double>{0.1, 0.4};
        // Quick "pending" answers forever: the whole call's deadline comes before the 60-answer cap.
        QTest::newRow("pending past the overall deadline") << "pending" << ASRError::overallTimeout(1'200) << -1
                                                           << QList<double>{};
    }

    void slowServerMeetsTheDeadlines()
    {
        QFETCH(QString, slow);
        QFETCH(ASRError, expected);
        QFETCH(int, requests);
        QFETCH(QList<double>, progress);
        // The answer itself is a good one in both cases. The pace alone makes the call fail.
        Response crawl = slow == "submit" ? Response::submitAccepted() : Response::done(R"({"result":{"utterances":[]}})");
        crawl.trickleIntervalMs = 1000;
        if (slow != "submit")
            m_server->enqueue(Response::submitAccepted());
        if (slow == "pending")
            m_server->setHandler([](const FakeVolcengineServer::Request&) { return Response::pending(); });
        else
            m_server->enqueue(crawl);

        VolcengineASR client(kCredentials);
        // 60 queries at least 50 ms apart take 3 s or more, so the overall deadline of 1.2 s comes
        // first. At 5 ms the 60 answers could be used up before it.
        client.setPollIntervalMs(slow == "pending" ? 50 : 5);
        // The deadlines for the submit, a query and the whole call, in milliseconds. In the two
        // crawling cases the last is 60 s, far enough away for the 1.5 s of the single request to
        // be the one that ends the call.
        client.setDeadlines({1'500, 1'500, slow == "pending" ? 1'200 : 60'000});
        LogTail log;
        Outcome out;
        run(client, m_wavPath, out);
        // Allows far more time than the deadlines set above, so a slow machine does not fail the
        // test, but a call that hangs does.
        QTRY_VERIFY_WITH_TIMEOUT(out.finished, 30000);
        QCoreApplication::processEvents();
        QCOMPARE(out.doneCalls, 1);
        QVERIFY(out.error);
        // The error carries the deadline that was hit, so this tells the three time-outs apart.
        QCOMPARE(*out.error, expected);
        QVERIFY(out.error->isTimeout());
        QVERIFY2(out.error->description().contains(QStringLiteral("超时")), qPrintable(out.error->description()));
        QVERIFY(!out.error->description().contains(QStringLiteral("canceled")));
        if (requests >= 0)
            QCOMPARE(m_server->requests().size(), requests);
        else
            QVERIFY(m_server->requests().size() < 1 + VolcengineASR::maxPolls);
        if (!progress.isEmpty())
            QCOMPARE(out.progress, progress);
        QVERIFY(log.text().contains(QStringLiteral("[ASR]")));
    }

    // A slow answer that is complete before its deadline is still taken.
    void slowButCompleteAnswerCounts()
    {
        // The body has 28 bytes. At one every 2 ms it arrives slowly but well inside the 20 s
        // allowed for a query.
        Response crawl = Response::done(R"({"result":{"utterances":[]}})");
        crawl.trickleIntervalMs = 2;
        m_server->enqueue(Response::submitAccepted());
        m_server->enqueue(crawl);
        VolcengineASR client(kCredentials);
        client.setPollIntervalMs(5);
        client.setDeadlines({20'000, 20'000, 25'000});
        Outcome out;
        run(client, m_wavPath, out);
        QTRY_VERIFY_WITH_TIMEOUT(out.finished, 30000);
        QVERIFY2(!out.error, out.error ? qPrintable(out.error->description()) : "");
        QVERIFY(out.segments && out.segments->isEmpty());
    }

    void oversizedResponse_data()
    {
        QTest::addColumn<bool>("onSubmit");
        QTest::addColumn<Response>("response");
        const qint64 over = VolcengineASR::maxResponseBytes + 1;
        Response declared = Response::done("{}");
        // The LL suffix makes the product 64 bits wide; 4 * 1024 * 1024 * 1024 does not fit a
        // 32-bit int. The real body is two bytes, so the client has to judge by the header.
        declared.declaredLength = 4LL * 1024 * 1024 * 1024;   // the answer claims 4 GB
        Response streamed = Response::done(QByteArray(over, ' '));
        streamed.chunked = true;                              // no length up front: caught while reading
        Response plain = Response::done(QByteArray(over, ' '));
        // A failed submit quotes at most 200 characters of its body, but the limit applies before
        // that, while the body is being read.
        Response submitStreamed = Response::status("45000001", "bad");
        submitStreamed.body = QByteArray(over, 'x');
        submitStreamed.chunked = true;
        QTest::newRow("query: Content-Length of 4 GB") << false << declared;
        QTest::newRow("query: chunked body over the limit") << false << streamed;
        QTest::newRow("query: Content-Length body over the limit") << false << plain;
        QTest::newRow("submit: chunked body over the limit") << true << submitStreamed;
    }

    void oversizedResponse()
    {
        QFETCH(bool, onSubmit);
        QFETCH(Response, response);
        if (!onSubmit)
            m_server->enqueue(Response::submitAccepted());
        m_server->enqueue(response);
        const Outcome out = transcribe(m_wavPath);
        QVERIFY(out.error);
        // All four cases end in the same error, whether the size was announced or found out while
        // reading.
        QCOMPARE(*out.error, ASRError::responseTooLarge(VolcengineASR::maxResponseBytes));
        QVERIFY(out.error->description().contains(QStringLiteral("16 MB")));
    }

    // Just under the limit is a normal answer.
    void largeButAllowedResponse()
    {
        QByteArray body = FakeVolcengineServer::resultBody({{0, 1000, QStringLiteral("a")}});
        // Spaces after the last brace are legal JSON, so the padding does not change the result.
        // It brings the body to exactly maxResponseBytes, which shows that the limit itself is
        // still accepted.
        body.append(QByteArray(VolcengineASR::maxResponseBytes - body.size(), ' '));
        m_server->enqueue(Response::submitAccepted());
        Response r = Response::done(body);
        // Without a length in the header, the client has to count the bytes as they arrive.
        r.chunked = true;
        m_server->enqueue(r);
        const Outcome out = transcribe(m_wavPath);
        QVERIFY2(!out.error, out.error ? qPrintable(out.error->description()) : "");
        QCOMPARE(out.segments->size(), 1);
    }

    void untrustedCertificate_data()
    {
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("configureCA");
        const QString dir = FakeVolcengineServer::tlsDir();
        // The client trusts the test CA, but the server shows a certificate that this CA did not
        // sign.
        QTest::newRow("certificate of an unrelated CA") << dir + "/other.pem" << dir + "/other.key" << true;
        // The certificate is the usual one, but the client is not told about its CA and has the
        // system's trust alone to go by.
        QTest::newRow("test CA not added to the trust") << dir + "/srv.pem" << dir + "/srv.key" << false;
    }

    void untrustedCertificate()
    {
        QFETCH(QString, cert);
        QFETCH(QString, key);
        QFETCH(bool, configureCA);
        // A second server beside m_server, because init() has started that one with the default
        // certificate. The host setting is redirected to this one below.
        FakeVolcengineServer server;
        QString error;
        QVERIFY2(server.start(&error, cert, key), qPrintable(error));
        // Would accept the submit, so if the certificate check let the connection through, the
        // call would get past 0.1 and the request would be recorded.
        server.setHandler([](const FakeVolcengineServer::Request&) { return Response::submitAccepted(); });
        UserSettings::shared().setValue(QStringLiteral("asr.host"), server.hostAndPort());
        if (!configureCA)
            UserSettings::shared().remove(QStringLiteral("asr.caCertificates"));

        const Outcome out = transcribe(m_wavPath);
        QVERIFY(out.error);
        QCOMPARE(out.error->kind(), ASRError::Kind::transport);
        QVERIFY2(out.error->description().contains(QStringLiteral("SSL"), Qt::CaseInsensitive),
                 qPrintable(out.error->description()));
        QCOMPARE(out.error->description(), out.error->message());
        QVERIFY(server.requests().isEmpty());   // the audio and the token never went out
        // 0.1 is reported before the connection is made, so its presence does not mean that
        // anything was sent.
        QCOMPARE(out.progress, QList<double>{0.1});
    }

    void transportFailures_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("dropSubmit");
        QTest::newRow("connection refused") << true << false;
        QTest::newRow("connection closed without an answer to submit") << false << true;
        QTest::newRow("connection closed without an answer to a query") << false << false;
    }

    void transportFailures()
    {
        QFETCH(bool, refuse);
        QFETCH(bool, dropSubmit);
        if (refuse) {
            // The server goes out of scope at the end of this block, and from then on nothing
            // listens on its port.
            QTcpServer closed;   // take a free port, then let it go
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            UserSettings::shared().setValue(QStringLiteral("asr.host"), QStringLiteral("127.0.0.1:%1").arg(closed.serverPort()));
        }
        Response drop;
        drop.dropWithoutAnswer = true;
        // With the submit accepted, the handler drops the first query. Without it, the handler
        // drops the submit. In the refused case the client does not reach this server at all.
        if (!dropSubmit)
            m_server->enqueue(Response::submitAccepted());
        m_server->setHandler([drop](const FakeVolcengineServer::Request&) { return drop; });
        const Outcome out = transcribe(m_wavPath);
        QVERIFY(out.error);
        QCOMPARE(out.error->kind(), ASRError::Kind::transport);
        QVERIFY(!out.error->description().isEmpty());
        // A transport error shows the network layer's text as it is, without a prefix such as the
        // one for server errors.
        QCOMPARE(out.error->description(), out.error->message());
    }

    // Real failures of the network stack reach the user as the catalog's sentence in the interface language,
    // with Qt's own text kept for the details.
    void transportErrorsInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<Language>("language");
        QTest::addColumn<L10nKey>("key");
        QTest::newRow("TLS refused, zh") << "tls" << Language::zh << L10nKey::netTlsRefused;
        QTest::newRow("TLS refused, ja") << "tls" << Language::ja << L10nKey::netTlsRefused;
        QTest::newRow("port refused, en") << "refused" << Language::en << L10nKey::netCannotConnect;
        QTest::newRow("port refused, zh") << "refused" << Language::zh << L10nKey::netCannotConnect;
        QTest::newRow("name not found, ja") << "name" << Language::ja << L10nKey::netHostNotFound;
        QTest::newRow("name not found, en") << "name" << Language::en << L10nKey::netHostNotFound;
    }

    void transportErrorsInTheInterfaceLanguage()
    {
        QFETCH(QString, failure);
        QFETCH(Language, language);
        QFETCH(L10nKey, key);
        L10n::shared().setLanguage(language);
        QTcpServer closed;
        // The three cases break the call at different stages: at the TLS handshake, at the TCP
        // connection, and at the name lookup.
        if (failure == u"tls") {
            UserSettings::shared().remove(QStringLiteral("asr.caCertificates"));   // the test CA is not trusted
        } else if (failure == u"refused") {
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            // Read before close(), because a server that no longer listens returns 0 as its port.
            const quint16 port = closed.serverPort();
            closed.close();
            UserSettings::shared().setValue(QStringLiteral("asr.host"), QStringLiteral("127.0.0.1:%1").arg(port));
        } else {
            // .invalid never resolves (RFC 6761), with or without a network.
            UserSettings::shared().setValue(QStringLiteral("asr.host"), QStringLiteral("asr.lumora.invalid"));
        }
        m_server->setHandler([](const FakeVolcengineServer::Request&) { return Response::submitAccepted(); });
        const Outcome out = transcribe(m_wavPath);
        QVERIFY(out.error);
        QCOMPARE(out.error->kind(), ASRError::Kind::transport);
        // Must be called while the language under test is still set, since it takes no language of
        // its own.
        const ShownASRError shown = ASRErrorText::shown(*out.error);
        // Put back before the comparisons, because a failing QCOMPARE leaves the function at once
        // and would pass the language on to the following tests.
        L10n::shared().setLanguage(Language::Auto);
        QCOMPARE(shown.text, L10nCatalog::shared()[language].value(key));
        // The sentence is translated, while the details keep the original text of the network
        // layer.
        QCOMPARE(shown.details, out.error->message());
        QVERIFY(!shown.details.isEmpty());
    }

    void noCredentials_data()
    {
        QTest::addColumn<QString>("appID");
        QTest::addColumn<QString>("token");
        // Either half missing is enough to refuse; a call with one of the two is not attempted.
        QTest::newRow("no app id") << QString() << kCredentials.accessToken;
        QTest::newRow("no token") << kCredentials.appID << QString();
        QTest::newRow("neither") << QString() << QString();
    }

    void noCredentials()
    {
        QFETCH(QString, appID);
        QFETCH(QString, token);
        m_server->setHandler([](const FakeVolcengineServer::Request&) { return Response::submitAccepted(); });
        const Outcome out = transcribe(m_wavPath, ASRCredentials{appID, token});
        QVERIFY(out.error);
        QCOMPARE(*out.error, ASRError::noCredentials());
        QCOMPARE(out.error->description(), QStringLiteral("未找到 ASR 凭证（请安装Kestrelnote并完成首次登录）"));
        // The check comes before any work: not even the 0.1 is reported, and the server sees no
        // request.
        QVERIFY(out.progress.isEmpty());
        QVERIFY(m_server->requests().isEmpty());
    }

    void unreadableAudio()
    {
        m_server->setHandler([](const FakeVolcengineServer::Request&) { return Response::submitAccepted(); });
        const Outcome missing = transcribe(m_dir.filePath(QStringLiteral("gone.wav")));
        QVERIFY(missing.error);
        QCOMPARE(missing.error->kind(), ASRError::Kind::fileUnreadable);
        // The message names the file, so that the user can tell which recording is meant.
        QVERIFY(missing.error->description().contains(QStringLiteral("gone.wav")));
        // A directory exists but cannot be read as a file, so a check for existence alone would
        // not be enough.
        const Outcome directory = transcribe(m_dir.path());
        QVERIFY(directory.error);
        QCOMPARE(directory.error->kind(), ASRError::Kind::fileUnreadable);
        QVERIFY(m_server->requests().isEmpty());
    }

    void rejectedSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ASRError::Kind>("kind");
        QTest::newRow("host with scheme") << "asr.host" << QVariant("https://evil.example") << ASRError::Kind::invalidHost;
        QTest::newRow("host with path") << "asr.host" << QVariant("127.0.0.1:1/x") << ASRError::Kind::invalidHost;
        QTest::newRow("host with user info") << "asr.host" << QVariant("u:p@127.0.0.1") << ASRError::Kind::invalidHost;
        // An empty host counts as a wrong value. It does not mean "not set", which would select
        // the built-in host.
        QTest::newRow("host empty") << "asr.host" << QVariant("") << ASRError::Kind::invalidHost;
        // A list of two strings has no single text form, so the type of the setting has to be
        // handled as well as its content.
        QTest::newRow("host not text") << "asr.host" << QVariant(QStringList{"a", "b"}) << ASRError::Kind::invalidHost;
        QTest::newRow("CA file missing") << "asr.caCertificates" << QVariant("/nonexistent/ca.pem")
                                         << ASRError::Kind::invalidCertificates;
        // The file exists and can be read but holds no certificate. It must be refused like a
        // missing one, not taken as an empty set of certificates.
        QTest::newRow("CA file not PEM") << "asr.caCertificates" << QVariant(QString(VEDUDED_SOURCE_DIR "/CMakeLists.txt"))
                                         << ASRError::Kind::invalidCertificates;
    }

    void rejectedSettings()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(ASRError::Kind, kind);
        // Replaces one of the two values that init() has written. The other stays valid, so the
        // error can be traced to the setting under test.
        UserSettings::shared().setValue(key, value);
        m_server->setHandler([](const FakeVolcengineServer::Request&) { return Response::submitAccepted(); });
        const Outcome out = transcribe(m_wavPath);
        QVERIFY(out.error);
        QCOMPARE(out.error->kind(), kind);
        QVERIFY(!out.error->description().isEmpty());
        QVERIFY(m_server->requests().isEmpty());
    }

    void validatedHost_data()
    {
        QTest::addColumn<QString>("value");
        // Rejection is marked by a null QString, which validatedHost() tells from an empty one
        // with isNull().
        QTest::addColumn<QString>("expected");   // null: rejected
        QTest::newRow("provider host") << "openspeech.bytedance.com" << "openspeech.bytedance.com";
        QTest::newRow("ip and port") << "127.0.0.1:8443" << "127.0.0.1:8443";
        // Accepted hosts come back in a normal form, here in lower case; the IDN row below gives
        // the ASCII form of the name.
        QTest::newRow("upper case") << "OpenSpeech.ByteDance.COM" << "openspeech.bytedance.com";
        // The brackets stay in the result, since without them the colons of the address and that
        // of the port could not be told apart.
        QTest::newRow("ipv6 with port") << "[::1]:8443" << "[::1]:8443";
        QTest::newRow("idn") << "bücher.example" << "xn--bcher-kva.example";
        // The highest valid port. 0 and 65536 below are the nearest values outside the range.
        QTest::newRow("port 65535") << "h:65535" << "h:65535";
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("scheme") << "https://h" << QString();
        QTest::newRow("path") << "h/api" << QString();
        QTest::newRow("query") << "h?x=1" << QString();
        QTest::newRow("fragment") << "h#x" << QString();
        QTest::newRow("user info") << "user@h" << QString();
        // Surrounding spaces are not trimmed; the value is refused as it stands.
        QTest::newRow("spaces") << " h " << QString();
        QTest::newRow("port 0") << "h:0" << QString();
        QTest::newRow("port too big") << "h:65536" << QString();
        // A general number parser would accept the sign here, and perhaps the full-width digits
        // two rows below. A port has to consist of ASCII digits.
        QTest::newRow("port signed") << "h:+443" << QString();
        QTest::newRow("port empty") << "h:" << QString();
        QTest::newRow("port not ascii") << "h:４４３" << QString();
        QTest::newRow("bare ipv6") << "::1" << QString();
        QTest::newRow("ipv6 unclosed") << "[::1" << QString();
        QTest::newRow("ipv6 junk after") << "[::1]x" << QString();
        QTest::newRow("ipv4 in brackets") << "[127.0.0.1]" << QString();
        QTest::newRow("empty label") << "a..b" << QString();
        QTest::newRow("label starts with hyphen") << "-a.b" << QString();
        QTest::newRow("underscore") << "a_b.c" << QString();
        // If this text went into a request as it is, the part after the line break would become a
        // header line of its own.
        QTest::newRow("line break") << "h\nX-Evil: 1" << QString();
        // The labels are fine one by one, but the name has 401 characters, more than the 253 that
        // DNS allows.
        QTest::newRow("too long") << QString("a.").repeated(200) + "b" << QString();
    }

    void validatedHost()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const std::optional<QString> host = VolcengineASR::validatedHost(value);
        if (expected.isNull())
            QVERIFY2(!host, qPrintable(host.value_or(QString())));
        else
            QCOMPARE(host.value_or(QStringLiteral("<rejected>")), expected);
    }

    void statusCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // For invalid texts the value is a filler and is not compared.
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "20000000" << true << qint64(20000000);
        QTest::newRow("plus") << "+5" << true << qint64(5);
        QTest::newRow("minus") << "-5" << true << qint64(-5);
        // The two ends of the 64-bit range are still valid; the overflow row is one above the
        // upper end.
        QTest::newRow("max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        QTest::newRow("min") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        QTest::newRow("overflow") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("sign only") << "+" << false << qint64(0);
        QTest::newRow("two signs") << "+-1" << false << qint64(0);
        // QString::toLongLong() ignores surrounding spaces, so parseStatusCode() has to be
        // stricter than that function by itself.
        QTest::newRow("leading space") << " 1" << false << qint64(0);
        QTest::newRow("trailing space") << "1 " << false << qint64(0);
        QTest::newRow("hex") << "0x10" << false << qint64(0);
        // These characters are digits in Unicode, but only 0 to 9 in ASCII count.
        QTest::newRow("fullwidth digits") << "２０" << false << qint64(0);
        QTest::newRow("decimal point") << "1.0" << false << qint64(0);
    }

    void statusCodes()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        const std::optional<qint64> code = VolcengineASR::parseStatusCode(text);
        QCOMPARE(code.has_value(), valid);
        if (valid)
            QCOMPARE(*code, value);
    }

    void audioFormat_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("format");
        QTest::newRow("wav") << "/r/take.wav" << "wav";
        // A .caf name is announced as "wav", in any case of letters. Other extensions are passed
        // on in lower case.
        QTest::newRow("caf upper case") << "/r/take.CAF" << "wav";
        QTest::newRow("mp3") << "/r/take.mp3" << "mp3";
        QTest::newRow("mixed case") << "/r/录音.Wav" << "wav";
        // Only the part after the last dot counts, so the "caf" in the middle does not turn this
        // into "wav".
        QTest::newRow("last extension") << "/r/take.caf.ogg" << "ogg";
        // Without an extension the format is empty; no default is put in its place.
        QTest::newRow("none") << "/r/take" << "";
    }

    void audioFormat()
    {
        QFETCH(QString, path);
        QFETCH(QString, format);
        QCOMPARE(VolcengineASR::audioFormat(path), format);
    }

    // A format that needs JSON escaping still gives a valid body.
    void submitBodyEscapesFormat()
    {
        // The length is given because the data starts with a zero byte, at which the constructor
        // would otherwise stop. The format holds a quote, a backslash and a line break, which must
        // come back unchanged after parsing.
        const QByteArray body = VolcengineASR::submitBody(QByteArray("\x00\xff", 2), QStringLiteral("w\"a\\v\n"));
        QJsonParseError error;
        const QJsonObject audio = QJsonDocument::fromJson(body, &error).object()["audio"].toObject();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(audio["format"].toString(), QStringLiteral("w\"a\\v\n"));
        // The bytes 00 FF split into the 6-bit groups 0, 15 and 60, which are A, P and 8, with one
        // padding sign.
        QCOMPARE(audio["data"].toString(), QStringLiteral("AP8="));
    }

    void descriptions_data()
    {
        QTest::addColumn<ASRError>("error");
        QTest::addColumn<QString>("text");
        // A network error gets a prefix, while a transport error in the last row shows its text
        // alone.
        QTest::newRow("network") << ASRError::network("no HTTP response") << "网络错误：no HTTP response";
        QTest::newRow("server error") << ASRError::serverError(45000001, "bad | x") << "火山引擎返回 45000001：bad | x";
        QTest::newRow("server error negative") << ASRError::serverError(-2, "parse failed") << "火山引擎返回 -2：parse failed";
        QTest::newRow("no credentials") << ASRError::noCredentials() << "未找到 ASR 凭证（请安装Kestrelnote并完成首次登录）";
        QTest::newRow("timeout") << ASRError::timeout() << "对齐超时（60s 未完成）";
        // The deadlines are given in milliseconds and shown in seconds. Whole seconds have no
        // decimals, and 1500 ms below is shown as 1.5s.
        QTest::newRow("submit timeout") << ASRError::submitTimeout(120'000) << "上传录音超时（120s 未完成）";
        QTest::newRow("query timeout") << ASRError::queryTimeout(60'000) << "查询识别结果超时（60s 未完成）";
        QTest::newRow("overall timeout") << ASRError::overallTimeout(240'000) << "识别超时（240s 未完成）";
        QTest::newRow("short test deadline") << ASRError::queryTimeout(1'500) << "查询识别结果超时（1.5s 未完成）";
        QTest::newRow("transport keeps its text") << ASRError::transport("Connection refused") << "Connection refused";
    }

    void descriptions()
    {
        QFETCH(ASRError, error);
        QFETCH(QString, text);
        QCOMPARE(error.description(), text);
    }

    // The service's log id goes into a line of its own; the token never reaches the log.
    void logsTheLogIDOfAFailureButNotTheToken()
    {
        Response failed = Response::status("45000151", "bad audio");
        // The header mixes a tab, a space and two Chinese characters of three bytes each, none of
        // which may reach the log as they are.
        failed.logID = "20250607ABCDEF\t[fake] \xe6\xb3\xa8\xe5\x85\xa5";   // a tab and UTF-8 bytes
        m_server->enqueue(Response::submitAccepted());
        m_server->enqueue(failed);
        const Outcome out = transcribe(m_wavPath);
        QVERIFY(out.error);
        const QByteArray log = logText();
        QVERIFY(log.contains("20250607ABCDEF"));
        const QList<QByteArray> lines = log.split('\n');
        // The check above has already found the id in the log, so the search has a result and line
        // can be dereferenced.
        const auto line = std::find_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.contains("20250607ABCDEF"); });
        QVERIFY(line->contains("[ASR]"));
        QVERIFY(line->contains("X-Tt-Logid"));
        // The tab, the space and each of the six UTF-8 bytes become a question mark, which gives
        // one before "[fake]" and seven after it. The id also ends the line, so nothing from the
        // header can follow it.
        QVERIFY2(line->endsWith("X-Tt-Logid=20250607ABCDEF?[fake]???????"), line->constData());
        // Searches the whole log, so the lines that earlier tests have written to it are covered
        // too.
        QVERIFY(!log.contains(kCredentials.accessToken.toUtf8()));
    }

    // A second call waits for the first: its submit comes after the first call's last query.
    void callsAreSerialized()
    {
        // The 1 makes the handler answer one query of each task with pending before the result,
        // which gives three requests per call.
        m_server->setHandler(FakeVolcengineServer::transcriptHandler({QStringLiteral("第一句。"), QStringLiteral("second")}, 1));
        VolcengineASR client(kCredentials);
        client.setPollIntervalMs(5);
        Outcome first;
        Outcome second;
        QList<int> order;
        run(client, m_wavPath, first);
        // Does not go through run(), because this completion also has to note whether the first
        // call was finished at that moment: 2 if so, -2 if not.
        client.transcribe(m_wavPath, [&second](double p) { second.progress.append(p); },
                          [&](std::optional<QList<Segment>> segments, std::optional<ASRError> error) {
                              order.append(first.finished ? 2 : -2);
                              second.finished = true;
                              second.segments = segments;
                              second.error = error;
                          });
        QTRY_VERIFY_WITH_TIMEOUT(second.finished, 30000);
        QVERIFY(first.finished);
        QCOMPARE(order, QList<int>{2});
        QVERIFY(!first.error && !second.error);
        QCOMPARE(second.segments, first.segments);

        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 6);
        QStringList paths;
        for (const auto& r : requests)
            paths << QString::fromLatin1(r.path.mid(r.path.lastIndexOf('/') + 1));
        // Two overlapping calls would mix their requests; here the second submit follows the last
        // query of the first call.
        QCOMPARE(paths, (QStringList{"submit", "query", "query", "submit", "query", "query"}));
        // A new id for each call, which the queries of that call repeat. Sharing one would fetch
        // the first task's result for the second.
        QVERIFY(requests[0].header("x-api-request-id") != requests[3].header("x-api-request-id"));
        QCOMPARE(requests[5].header("x-api-request-id"), requests[3].header("x-api-request-id"));

        // The stand-in spreads the sentences over the 1.5 s take, one word per character.
        const QList<Segment>& s = *first.segments;
        QCOMPARE(s.size(), 2);
        QCOMPARE(s[0].startTime, 0.0);
        // Two sentences share the 1.5 s evenly, 0.75 s each. The first has four characters
        // including the full stop, and so four words.
        QCOMPARE(s[0].endTime, 0.75);
        QCOMPARE(s[1].endTime, 1.5);
        QCOMPARE(s[0].words->size(), 4);
        QCOMPARE(s[1].words->first().text, QStringLiteral("s"));
    }

    // Cancelling while waiting between queries ends the running call and the waiting one, once each.
    void cancelEndsRunningAndWaitingCalls()
    {
        m_server->enqueue(Response::submitAccepted());
        m_server->setHandler([](const FakeVolcengineServer::Request&) { return Response::pending(); });
        VolcengineASR client(kCredentials);
        // One hour, so a cancel that did not interrupt the wait would run into the 30 s limit of
        // this test.
        client.setPollIntervalMs(3'600'000);   // the wait is where the cancel lands
        Outcome running;
        Outcome waiting;
        run(client, m_wavPath, running);
        run(client, m_wavPath, waiting);
        // The second progress value, 0.4, means that the submit was accepted and the client is now
        // waiting to send its first query.
        QTRY_COMPARE_WITH_TIMEOUT(running.progress.size(), 2, 30000);
        client.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(running.finished && waiting.finished, 30000);
        // Gives a second completion the chance to arrive before the counters are compared.
        QCoreApplication::processEvents();
        QCOMPARE(*running.error, ASRError::cancelled());
        QCOMPARE(*waiting.error, ASRError::cancelled());
        QCOMPARE(running.doneCalls, 1);
        QCOMPARE(waiting.doneCalls, 1);
        // The waiting call ends without having started: no progress, and the one recorded request
        // is the submit of the running call.
        QVERIFY(waiting.progress.isEmpty());
        QCOMPARE(m_server->requests().size(), 1);
    }

    // Dropping the client from inside its own completion is allowed.
    void clientMayBeDestroyedInDone()
    {
        m_server->enqueue(Response::submitAccepted());
        m_server->enqueue(Response::done(R"({"result":{"utterances":[]}})"));
        auto* client = new VolcengineASR(kCredentials);
        client->setPollIntervalMs(5);
        bool finished = false;
        // The empty progress function is allowed too; a client must not call it unchecked.
        client->transcribe(m_wavPath, {}, [&](std::optional<QList<Segment>>, std::optional<ASRError>) {
            // After this line the client is gone while its callback is still running and writes
            // finished. So the client may not touch its members after calling back, and must not
            // destroy the running callback together with itself.
            delete client;
            finished = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        // Events still queued for the deleted client would show up here.
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestVolcengineASR)
#include "tst_volcengineasr.moc"
