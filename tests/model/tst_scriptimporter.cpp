/*
 * Runs script import end to end against sample documents and checks the lines, title, rhythm and
 * problem that come back. The setup step fills one temporary directory, partly through a Python
 * script and partly by hand, and the tests then find their input there by file name. The table
 * test and the caption test call the importer directly, while the last test goes through the
 * import dialog into the shared store. A new sample therefore has to be created during setup
 * before a table row can name it.
 */
#include "l10n/L10n.h"
#include "model/ScriptImporter.h"
#include "model/ScriptStore.h"
#include "windows/ScriptImportDialog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Lets the enum travel inside a QVariant, which the "problem" column and its QFETCH need.
Q_DECLARE_METATYPE(ScriptImporter::Problem)

// Documents come from real writers (python3-docx, python3-odf, python3-srt) run at test time; the hostile
// ones are made by hand, here or in the same script.
class TestScriptImporter : public QObject {
    Q_OBJECT

private:
    // Deleted with everything in it when the test object goes away.
    QTemporaryDir m_dir;
    // One [start, end] pair in milliseconds per caption, as printed by the fixture script. It is
    // the independent record that the imported rhythm is compared with.
    QJsonArray m_srtTimes;

    QString fixture(const QString& name) const { return m_dir.filePath(name); }

    // Returns the full path, or an empty string if the file can't be opened or fewer bytes than
    // given were written.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(fixture(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return file.fileName();
    }

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase keeps the test functions from running, so nothing runs
        // without its fixtures.
        QVERIFY(m_dir.isValid());
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(VEDUDED_SOURCE_DIR "/tests/tools/make_import_fixtures.py"), m_dir.path()});
        // Also false when the process could not start, so a missing interpreter stops here. The
        // limit is 120 seconds instead of Qt's default of 30.
        QVERIFY(python.waitForFinished(120000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        m_srtTimes = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        // Three pairs, matching the three lines that the "srt" row expects.
        QCOMPARE(m_srtTimes.size(), 3);

        // The same two lines go out in four encodings, so those rows share one expected list.
        const QByteArray chinese = QStringLiteral("第一行中文\n\n第二行：稿件").toUtf8();
        // Mixes CRLF and LF, indentation, trailing blanks and empty lines. Only the two trimmed
        // lines may come out.
        write(QStringLiteral("utf8.txt"), QByteArray("  First line  \r\n\r\n\tSecond line\n\n\n"));
        write(QStringLiteral("utf8-bom.txt"), "\xEF\xBB\xBF" + chinese);
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        // Splits each UTF-16 unit into two bytes after the byte order mark. 第 is U+7B2C, so it
        // becomes 2C 7B in the little-endian file and 7B 2C in the big-endian one.
        for (const QChar c : QString::fromUtf8(chinese)) {
            le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        }
        write(QStringLiteral("utf16le.txt"), le);
        write(QStringLiteral("utf16be.txt"), be);
        // "第一行中文\n\n第二行：稿件" in GB18030, as an older Chinese Windows editor saves it.
        write(QStringLiteral("gb18030.txt"),
              QByteArray::fromHex("b5dad2bbd0d0d6d0cec40a0ab5dab6fed0d0a3bab8e5bcfe"));
        // 0xC3 opens a two-byte UTF-8 sequence that 0x28 can't continue, and the pair is no
        // GB18030 character either, so falling back to that encoding must fail too.
        write(QStringLiteral("invalid.txt"), QByteArray("abc \xC3\x28 def \xFF\xFE\xFD"));
        // A PNG's signature and the start of its header chunk.
        write(QStringLiteral("binary.txt"), QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000010"));
        write(QStringLiteral("empty.txt"), QByteArray("\n \n\t\n"));
        // B5 DA is the first character of gb18030.txt, so these bytes would decode as GB18030. The
        // expected refusal shows that the fallback must not apply to .vtt files.
        write(QStringLiteral("invalid.vtt"), QByteArray("WEBVTT\n\n00:01.000 --> 00:02.000\n\xB5\xDA\n"));
        // Wrapped lines must join with a space, while the rule and the Setext underline must leave
        // no line behind.
        write(QStringLiteral("notes.md"),
              QByteArray("# Opening *words*\n\nThis paragraph\nwraps over lines with a [link](http://x.org).\n\n"
                         "- first **item**\n* second `item`\n1. third item\n\n---\n\n> quoted line\n\n"
                         "Setext title\n============\n\n```\ncode stays\n```\n"));
        // The second cue holds escaped angle brackets. Tags must be removed before entities are
        // decoded, or "<second>" would vanish as if it were a tag.
        write(QStringLiteral("cues.vtt"),
              QByteArray("WEBVTT - made by hand\n\nNOTE not a cue\n\nintro\n00:01.500 --> 00:03.000 align:start\n"
                         "<v Anna>Fish &amp; chips</v>\n\n00:00:04.000 --> 00:00:05.250\n"
                         "&lt;second&gt;\n"));
        QFile big(fixture(QStringLiteral("huge.txt")));
        // One byte over is the smallest size that has to be refused.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(ScriptImporter::maxTextBytes + 1));   // sparse
    }

    void imports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<ScriptImporter::Problem>("problem");
        QTest::addColumn<bool>("rhythm");
        using P = ScriptImporter::Problem;
        const QStringList chinese{QStringLiteral("第一行中文"), QStringLiteral("第二行：稿件")};

        QTest::newRow("utf-8") << "utf8.txt" << QStringList{"First line", "Second line"} << P::none << false;
        QTest::newRow("utf-8 bom") << "utf8-bom.txt" << chinese << P::none << false;
        QTest::newRow("utf-16le bom") << "utf16le.txt" << chinese << P::none << false;
        QTest::newRow("utf-16be bom") << "utf16be.txt" << chinese << P::none << false;
        QTest::newRow("gb18030") << "gb18030.txt" << chinese << P::none << false;
        QTest::newRow("markdown")
            << "notes.md"
            << QStringList{"Opening words", "This paragraph wraps over lines with a link.", "first item", "second item",
                           "third item", "quoted line", "Setext title", "code stays"}
            << P::none << false;
        QTest::newRow("docx") << "talk.docx"
                              << QStringList{QStringLiteral("开场白"), QStringLiteral("大家好，欢迎来到本期视频。"),
                                             "Second paragraph with spaces.", "In a table"}
                              << P::none << false;
        QTest::newRow("odt") << "notes.odt"
                             << QStringList{"Intro", "Hello odt world.", QStringLiteral("日本語の段落です。")}
                             << P::none << false;
        QTest::newRow("srt") << "captions.srt"
                             << QStringList{"Hello, this is a take.", QStringLiteral("第二句字幕"), "Late"} << P::none
                             << true;
        QTest::newRow("vtt") << "cues.vtt" << QStringList{"Fish & chips", "<second>"} << P::none << true;
        // The one row with both lines and a problem: unusable times cost the rhythm, but the text
        // is still imported.
        QTest::newRow("srt, broken times") << "broken-times.srt" << QStringList{"First line", "Second line"}
                                           << P::brokenTimes << false;

        // From here on an empty list means that no script at all is expected.
        QTest::newRow("zip bomb") << "bomb.docx" << QStringList() << P::tooLarge << false;
        QTest::newRow("over 50 MB") << "huge.txt" << QStringList() << P::tooLarge << false;
        QTest::newRow("truncated zip") << "truncated.docx" << QStringList() << P::brokenArchive << false;
        QTest::newRow("not a zip") << "not-a-zip.docx" << QStringList() << P::brokenArchive << false;
        QTest::newRow("no document part") << "no-document.docx" << QStringList() << P::brokenArchive << false;
        QTest::newRow("bad xml") << "bad-xml.docx" << QStringList() << P::brokenXml << false;
        QTest::newRow("invalid utf-8") << "invalid.txt" << QStringList() << P::invalidText << false;
        QTest::newRow("webvtt is utf-8 only") << "invalid.vtt" << QStringList() << P::invalidText << false;
        QTest::newRow("binary") << "binary.txt" << QStringList() << P::binary << false;
        QTest::newRow("blank") << "empty.txt" << QStringList() << P::noText << false;
        QTest::newRow("missing") << "does-not-exist.txt" << QStringList() << P::unreadable << false;
        // Resolves to the temporary directory itself, which exists but is not a file that can be
        // read.
        QTest::newRow("folder") << "." << QStringList() << P::unreadable << false;
    }

    void imports()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, lines);
        QFETCH(ScriptImporter::Problem, problem);
        QFETCH(bool, rhythm);
        const ScriptImporter::Result result = ScriptImporter::importFile(fixture(file));
        // Compared as int so that a failure prints both values.
        QCOMPARE(int(result.problem), int(problem));
        QCOMPARE(result.script.has_value(), !lines.isEmpty());
        // A refused file is done here, since the remaining checks need a script.
        if (!result.script)
            return;
        QCOMPARE(result.script->lines, lines);
        // completeBaseName drops only the last suffix, so "utf8-bom.txt" gives the title
        // "utf8-bom".
        QCOMPARE(result.script->title, QFileInfo(file).completeBaseName());
        QCOMPARE(result.script->hasRhythm(), rhythm);
    }

    // The map of imported captions holds the writer's times, one segment per line, so they play by them.
    void captionTimesBecomeTheRhythm()
    {
        const ScriptImporter::Result result = ScriptImporter::importFile(fixture(QStringLiteral("captions.srt")));
        // Both optionals are checked before they are dereferenced below.
        QVERIFY(result.script && result.script->rhythm);
        const QList<Segment>& segments = result.script->rhythm->segments;
        QCOMPARE(segments.size(), m_srtTimes.size());
        for (qsizetype i = 0; i < segments.size(); ++i) {
            QCOMPARE(segments.at(i).index, i);
            // The segments count in seconds and the writer in milliseconds. Rounding after the
            // multiplication removes floating-point noise, so 1.5 must match 1500.
            QCOMPARE(qRound64(segments.at(i).startTime * 1000), m_srtTimes.at(i).toArray().at(0).toInteger());
            QCOMPARE(qRound64(segments.at(i).endTime * 1000), m_srtTimes.at(i).toArray().at(1).toInteger());
            QCOMPARE(segments.at(i).text, result.script->lines.at(i));
        }
        QCOMPARE(result.script->rhythm->totalDuration, 3603.0);
        // It must survive the store's file form.
        QVERIFY(Script::fromJson(result.script->toJson()).has_value());
    }

    // Through the store: good files add new scripts, nothing existing changes, bad files add nothing and are
    // named in one message in the user's language.
    void importAddsScriptsAndReportsProblems()
    {
        // The check for 「」 around file names below depends on this language. The setting is
        // shared, so it goes back to Auto at the end.
        L10n::shared().setLanguage(Language::ja);
        ScriptStore& store = ScriptStore::shared();
        // A copy, so it still shows the old state after the import has changed the store.
        const QList<Script> before = store.scripts();
        QStringList dirBefore = QDir(store.scriptsDir()).entryList(QDir::Files);

        QStringList alerts;
        // Takes the place of the message box, which can't be shown without a GUI application. Each
        // message adds two entries, its title and its text.
        ScriptImportDialog::alert() = [&alerts](QWidget*, const QString& title, const QString& text) {
            alerts << title << text;
        };
        // Good and bad files alternate, so a refused file must not stop the one after it.
        const QList<Script> imported = ScriptImportDialog::importPaths(
            nullptr, {fixture(QStringLiteral("talk.docx")), fixture(QStringLiteral("bomb.docx")),
                      fixture(QStringLiteral("captions.srt")), fixture(QStringLiteral("binary.txt"))});
        QCOMPARE(imported.size(), 2);
        QCOMPARE(store.scripts().size(), before.size() + 2);
        // Looked up by id, so the new scripts may land at any position in the list.
        for (const Script& old : before) {
            const auto kept = std::find_if(store.scripts().begin(), store.scripts().end(),
                                           [&old](const Script& s) { return s.id == old.id; });
            QVERIFY(kept != store.scripts().end() && *kept == old);
        }
        QCOMPARE(QDir(store.scriptsDir()).entryList(QDir::Files).size(), dirBefore.size() + 2);
        // Two entries are one message, although two files failed.
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts.at(0), L(L10nKey::importFailedTitle));
        // One line for each refused file.
        QCOMPARE(alerts.at(1).split(u'\n').size(), 2);
        QVERIFY(alerts.at(1).contains(QStringLiteral("「bomb.docx」")));
        QVERIFY(alerts.at(1).contains(QStringLiteral("「binary.txt」")));
        L10n::shared().setLanguage(Language::Auto);
    }
};

QTEST_GUILESS_MAIN(TestScriptImporter)
#include "tst_scriptimporter.moc"
