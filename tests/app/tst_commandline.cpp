/*
 * Starts the built executable as a separate process and judges it by exit code, standard output,
 * standard error and the files it leaves. run() launches a command without a display and collects
 * the result, and rows() cuts tab-separated output into columns. The tests build on each other:
 * initTestCase() makes the fixture files, importListExport() puts "talk" and "captions" into the
 * store, and later tests look these up by title. Their order of declaration, which is the order Qt
 * Test runs them in, must therefore stay. The last test keeps one process alive and starts others
 * beside it and after it.
 */
#include "../support/LogTail.h"
#include "model/ScriptImporter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The real executable from a shell's point of view: no display, output and exit codes. The store is the
// private one of this test's environment, shared by every run as it is by a user's runs.
namespace {

struct Run {
    // Stays -1 when the program timed out or crashed, so that it matches none of the exit codes
    // the tests expect.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QStringList& arguments, const QString& platform = QStringLiteral("xcb"),
        const QString& program = QStringLiteral(VEDUDED_APP_PATH))
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables go, since the test itself may run inside a desktop session whose display the
    // program would inherit.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // With xcb and no display, anything that made a GUI application would abort at once.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // A program that hangs is killed after 60 s. The second wait lets it really end before the
    // QProcess is destroyed, and the empty Run then fails the caller's status check.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // exitCode() means something only after a normal exit, so a crash is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QList<QStringList> rows(const QByteArray& out)
{
    QList<QStringList> result;
    // The output ends in a newline, which would give an empty last row; skipping empty parts drops
    // it. The split at tabs keeps empty parts, so that a column without text does not shift the
    // ones after it.
    for (const QString& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts))
        result.append(line.split(u'\t'));
    return result;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Only builds a path and does not check it: missing.txt is asked for precisely because no such
    // file exists.
    QString fixture(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // Comes first, before any program is started, because the runs below write to the store. A
        // failure here makes Qt Test skip all the tests.
        QVERIFY(qEnvironmentVariableIsSet("VEDUDED_TEST_TMP"));
        // The program's identity, so that the log read back is the program's.
        QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
        QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
        QVERIFY(m_dir.isValid());
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(VEDUDED_SOURCE_DIR "/tests/tools/make_import_fixtures.py"), m_dir.path()});
        QVERIFY(python.waitForFinished(120000) && python.exitCode() == 0);
    }

    void importListExport()
    {
        // One output row per added file, in the order of the arguments, with the id first and the
        // title second. The id from the second row is what later exports use.
        const Run imported = run({QStringLiteral("import"), fixture(QStringLiteral("talk.docx")),
                                  fixture(QStringLiteral("captions.srt"))});
        QCOMPARE(imported.status, 0);
        QVERIFY2(imported.err.isEmpty(), imported.err.constData());
        const QList<QStringList> added = rows(imported.out);
        QCOMPARE(added.size(), 2);
        QCOMPARE(added.at(1).value(1), QStringLiteral("captions"));
        const QString captionsId = added.at(1).value(0);

        const Run listed = run({QStringLiteral("list")});
        QCOMPARE(listed.status, 0);
        const QList<QStringList> all = rows(listed.out);
        // Not exactly two: the store may already hold other scripts.
        QVERIFY(all.size() >= 2);
        QStringList talkRow, captionsRow;
        for (const QStringList& row : all) {
            QCOMPARE(row.size(), 4);
            // QUuid turns text it cannot parse into the null id, so this checks the form of the
            // column.
            QVERIFY(!QUuid(row.at(0)).isNull());
            if (row.at(1) == QLatin1String("talk"))
                talkRow = row;
            if (row.at(0) == captionsId)
                captionsRow = row;
        }
        // The last two columns are the number of lines and whether the script has a rhythm map.
        // The document brings text only, hence "no"; the subtitle file brings its times along,
        // hence "yes", and only such a script can be exported as captions.
        QCOMPARE(talkRow.mid(2), (QStringList{QStringLiteral("4"), QStringLiteral("no")}));
        QCOMPARE(captionsRow.mid(1), (QStringList{QStringLiteral("captions"), QStringLiteral("3"), QStringLiteral("yes")}));

        // SubRip to standard output, read by the strict parser.
        const Run srt = run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("srt"),
                             QStringLiteral("--title"), QStringLiteral("captions")});
        QCOMPARE(srt.status, 0);
        QVERIFY(srt.err.isEmpty());
        const QString srtPath = fixture(QStringLiteral("out.srt"));
        QFile srtFile(srtPath);
        // Comparing the written size with the output makes sure the checker sees the whole text
        // and not a shortened copy.
        QVERIFY(srtFile.open(QIODevice::WriteOnly) && srtFile.write(srt.out) == srt.out.size());
        srtFile.close();
        QProcess check;
        check.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VEDUDED_SOURCE_DIR "/tests/tools/srt_check.py"), srtPath});
        QVERIFY(check.waitForFinished(60000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
        const QJsonArray cues = QJsonDocument::fromJson(check.readAllStandardOutput()).array();
        QCOMPARE(cues.size(), 3);
        // Each cue starts with its start and end in milliseconds: 1250 is 00:00:01,250. The last
        // end, 3603000, is one hour and three seconds, so the hours field is exercised too.
        QCOMPARE(cues.at(0).toArray().at(0).toInt(), 1250);
        QCOMPARE(cues.at(2).toArray().at(1).toInt(), 3603000);

        // WebVTT by id into a file; the transcript too.
        const QString vttPath = fixture(QStringLiteral("by id.vtt"));
        // The short options, an id in lower case and a path with a space are all accepted. With -o
        // the captions go to the file alone and standard output stays empty.
        const Run vtt = run({QStringLiteral("export"), QStringLiteral("-f"), QStringLiteral("vtt"), QStringLiteral("--id"),
                             captionsId.toLower(), QStringLiteral("-o"), vttPath});
        QCOMPARE(vtt.status, 0);
        QVERIFY(vtt.out.isEmpty());
        QFile vttFile(vttPath);
        QVERIFY(vttFile.open(QIODevice::ReadOnly));
        QVERIFY(vttFile.readAll().startsWith("WEBVTT\n\n00:00:01.250 --> 00:00:03.500\n"));
        const Run txt = run({QStringLiteral("export"), QStringLiteral("--format=txt"), QStringLiteral("--id"), captionsId});
        QCOMPARE(txt.status, 0);
        // Compared as bytes, so the Chinese line must leave the program as UTF-8 whatever the
        // locale says.
        QCOMPARE(txt.out, QStringLiteral("Hello, this is a take.\n第二句字幕\nLate\n").toUtf8());
    }

    // Every failure: a non-zero status, one line on standard error, nothing on standard output.
    void failuresSayWhyOnOneLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("mentions");

        // Status 1 is for a well-formed command that cannot be carried out, such as an unknown
        // title or an unwritable file; status 2 is for arguments that make no valid command, such
        // as a bad format or --id together with --title.
        QTest::newRow("unknown title") << QStringList{"export", "--format", "srt", "--title", "No such script"} << 1
                                       << "No such script";
        QTest::newRow("unknown id") << QStringList{"export", "--format", "srt", "--id", "not-a-uuid"} << 1
                                    << "not-a-uuid";
        // Needs the "talk" script that importListExport() added, as the unwritable output row
        // needs "captions".
        QTest::newRow("no rhythm map") << QStringList{"export", "--format", "vtt", "--title", "talk"} << 1 << "talk";
        QTest::newRow("bad format") << QStringList{"export", "--format", "ass", "--title", "talk"} << 2 << "ass";
        QTest::newRow("id and title") << QStringList{"export", "-f", "srt", "--id", "x", "--title", "talk"} << 2
                                      << "--id";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "frobnicate";
        QTest::newRow("unknown option") << QStringList{"list", "--frob"} << 2 << "frob";
        QTest::newRow("import without files") << QStringList{"import"} << 2 << "";
        QTest::newRow("unwritable output")
            << QStringList{"export", "-f", "srt", "--title", "captions", "-o", "/nonexistent-dir/x.srt"} << 1
            << "/nonexistent-dir/x.srt";
    }

    void failuresSayWhyOnOneLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, mentions);
        const Run result = run(arguments);
        QCOMPARE(result.status, status);
        QVERIFY(result.out.isEmpty());
        const QString err = QString::fromUtf8(result.err);
        // One newline in all, and that at the end, means exactly one finished line.
        QVERIFY2(err.endsWith(u'\n') && err.count(u'\n') == 1, qPrintable(err));
        QVERIFY2(err.contains(mentions), qPrintable(err));
    }

    // A bad file among good ones: the good ones are added, each bad one named, the status says it failed.
    void importOfBadFilesAddsNothingForThem()
    {
        // Counted before and after through the program's own list, because earlier tests have
        // already filled the store.
        const int before = int(rows(run({QStringLiteral("list")}).out).size());
        const Run result = run({QStringLiteral("import"), fixture(QStringLiteral("bomb.docx")),
                                fixture(QStringLiteral("notes.odt")), fixture(QStringLiteral("truncated.docx")),
                                fixture(QStringLiteral("missing.txt"))});
        QCOMPARE(result.status, 1);
        // Four files give one row and three error lines. The status is 1 all the same: a single
        // bad file marks the run as failed but does not undo the good import.
        QCOMPARE(rows(result.out).size(), 1);
        const QStringList errors = QString::fromUtf8(result.err).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(errors.size(), 3);
        QVERIFY(errors.at(0).contains(QStringLiteral("bomb.docx")));
        QCOMPARE(int(rows(run({QStringLiteral("list")}).out).size()), before + 1);
    }

    // A program whose modules are gone (a broken install): documents that need one get a clear error,
    // everything else still imports, and nothing crashes.
    void importWithoutItsModules()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString alone = bin.filePath(QStringLiteral("lumora-veduded"));
        // The copy lies alone in a new folder, so nothing that is looked up beside the executable
        // can be found. QFile::copy() carries the permissions over, which lets the copy be
        // started.
        QVERIFY(QFile::copy(QStringLiteral(VEDUDED_APP_PATH), alone));
        const QString text = fixture(QStringLiteral("alone.txt"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("One line read without any module.\n") > 0);
        f.close();

        const Run result = run({QStringLiteral("import"), fixture(QStringLiteral("talk.docx")), text},
                               QStringLiteral("xcb"), alone);
        QCOMPARE(result.status, 1);
        const QList<QStringList> added = rows(result.out);
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0).value(1), QStringLiteral("alone"));
        // The expected text comes from the importer's own function, so its wording may change
        // without breaking the test. It names the file without its folder.
        QCOMPARE(QString::fromUtf8(result.err).trimmed(),
                 QStringLiteral("lumora-veduded: ")
                     + ScriptImporter::problemText(ScriptImporter::Problem::unreadable, QStringLiteral("talk.docx")));
    }

    void helpAndVersion()
    {
        const Run help = run({QStringLiteral("--help")});
        QCOMPARE(help.status, 0);
        for (const char* word : {"export", "import", "list", "--format", "--id", "--title", "--output"})
            QVERIFY2(help.out.contains(word), word);
        const Run version = run({QStringLiteral("--version")});
        QCOMPARE(version.status, 0);
        // The version macro is joined to the literal when the test is compiled, so test and
        // program must be built with the same value.
        QCOMPARE(version.out, QByteArray("lumora-veduded " VEDUDED_VERSION "\n"));
    }

    // A second start finds the running program, has its window brought forward and ends; the first keeps
    // running. After it ends, a start opens the program again.
    void secondStartBringsTheRunningWindowForward()
    {
        // Not started through run(), which waits for the end: this process has to stay alive while
        // the second one comes and goes.
        QProcess first;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        first.setProcessEnvironment(env);
        const LogTail log;
        first.start(QStringLiteral(VEDUDED_APP_PATH), QStringList());
        QVERIFY(first.waitForStarted());
        const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        // waitForStarted() only tells that the process exists. The entry in the runtime folder,
        // listed under QDir::System as sockets are, shows that it can be found; a second start
        // before that might take itself for the first.
        QTRY_VERIFY_WITH_TIMEOUT(!runtime.entryList({QStringLiteral("ai.lumora.veduded-*")}, QDir::System).isEmpty(),
                                 20000);

        // If the second start opened a program of its own, run() would kill it after 60 s and the
        // status would be -1.
        const Run second = run({}, QStringLiteral("offscreen"));
        QCOMPARE(second.status, 0);
        QCOMPARE(first.state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("[instance] second start")), 10000);

        first.terminate();
        // The first must be gone before the third starts, or the third would hand over to it and
        // end as the second did.
        QVERIFY(first.waitForFinished(20000));

        QProcess third;
        third.setProcessEnvironment(env);
        third.start(QStringLiteral(VEDUDED_APP_PATH), QStringList());
        QVERIFY(third.waitForStarted());
        // Here a timeout is the success: still running after 3 s means it did not hand over and
        // quit.
        QVERIFY2(!third.waitForFinished(3000), "a start with nobody running opens the program");
        third.terminate();
        QVERIFY(third.waitForFinished(20000));
    }
};

// Creates only a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
