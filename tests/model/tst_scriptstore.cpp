/*
 * Runs a script store against real folders on disk and checks what its list and its files hold
 * after starts, saves, removals and damage. Small helpers build scripts with fixed times, read
 * files back without the store and flatten a list to text so that two starts can be compared. A
 * test typically lays out a scripts folder by hand, constructs a store on it, acts, and then opens
 * a further store on the same folder to see what lasted. The tests share one temporary directory,
 * but init gives every run its own base path below it. The listing cache tests also count how many
 * files a start had to read. The program's main doubles as a child process for the test of the
 * shared store.
 */
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "support/LogTail.h"
#include "support/SmallDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// addColumn and QFETCH in firstStartCreatesLayoutAndSeeds carry the value through Qt's meta type
// system, which is what this declaration is for.
Q_DECLARE_METATYPE(Language)

namespace {

// A file that cannot be opened and a file that is empty give the same result here, so a test that
// must tell them apart also asks QFile::exists or QFileInfo. The read goes past the store and
// shows what really is on disk.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check in here returns from this helper alone: the failure is recorded, yet the calling
// test runs on. Truncating keeps the file's inode, so writing over an existing path is a change in
// place, and the file is flushed and closed on return, so its size and times can be read right
// after.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The text needs a zone or offset to mean the same instant on every machine.
// "2024-01-01T08:00:00+08:00" becomes midnight UTC of that day and compares equal to
// "2024-01-01T00:00:00Z".
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Both times are fixed, so the order of a list depends on the update time a test passes in and not
// on the clock.
Script scriptUpdatedAt(const QString& title, const QDateTime& updatedAt)
{
    Script script(title, {title + QStringLiteral(" · 第一行")});
    script.createdAt = at("2020-01-01T00:00:00Z");
    script.updatedAt = updatedAt;
    return script;
}

// Gives the path the store writes a script to, which is built from the id alone. A script loaded
// from a file of another name has no file here until it is saved.
QString fileFor(const ScriptStore& store, const Script& script)
{
    return QDir(store.scriptsDir()).filePath(uuidUpperText(script.id) + QStringLiteral(".json"));
}

QStringList titles(const QList<Script>& scripts)
{
    QStringList result;
    for (const Script& script : scripts)
        result.append(script.title);
    return result;
}

// Segment i starts at i * 1.5 and lasts 1, with one word over its first half: mapOf(2) has
// segments 0 to 1 and 1.5 to 2.5 and a total of 3. These times are exact in binary, so they
// compare equal after a trip through JSON. With 0 the map exists but has no segments, which the
// tests keep apart from having no map.
RhythmMap mapOf(int segments)
{
    RhythmMap map{{}, QStringLiteral("take.wav"), segments * 1.5, at("2024-01-02T00:00:00Z")};
    for (int i = 0; i < segments; ++i)
        map.segments.append(Segment{i, i * 1.5, i * 1.5 + 1, QStringLiteral("句%1").arg(i), 0.9,
                                    QList<Word>{{QStringLiteral("句"), i * 1.5, i * 1.5 + 0.5}}});
    return map;
}

// Decodes the file directly, so an expected map does not come from the store under test. The
// result is empty both when the file does not decode and when its script has no map.
std::optional<RhythmMap> mapInFile(const QString& path)
{
    const std::optional<Script> script = Script::fromJson(readFile(path));
    return script ? script->rhythm : std::nullopt;
}

// Hidden files are included, so a leftover whose name starts with a dot shows up as long as it
// ends in .json. Leftovers with another ending do not appear.
QStringList jsonFiles(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDir::Name);
}


// One line per listed script with everything the list holds, the map's file and flags included.
QStringList describe(const QList<Script>& scripts)
{
    // Two lists are equal to the tests when these texts are equal. The number of lines stands
    // beside the joined lines because the join alone is ambiguous: one line "a|b" and two lines
    // "a" and "b" both read "a|b", but their counts are 1 and 2.
    QStringList result;
    for (const Script& script : scripts)
        result.append(QStringList{uuidUpperText(script.id), script.title, script.lines.join(u'|'),
                                  QString::number(script.lines.size()), script.createdAt.toString(Qt::ISODate),
                                  script.updatedAt.toString(Qt::ISODate), QString::number(script.rhythm.has_value()),
                                  QString::number(script.rhythmInFile()), QString::number(script.hasRhythm()),
                                  script.storedRhythm ? script.storedRhythm->filePath : QString()}
                          .join(u'\t'));
    return result;
}

// Must come after the last write to the file, since a write sets the time again. The access time
// is left as it is through UTIME_OMIT. The system still moves the file's change time on, which
// utimensat cannot set, so a file whose modification time was put back still differs from before.
void setModified(const QString& path, qint64 modifiedNs)
{
    // Splits nanoseconds into seconds and a rest: 1500000000 becomes 1 second and 500000000
    // nanoseconds. The rest has to stay below one second for the call to accept it.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(modifiedNs / 1000000000), long(modifiedNs % 1000000000)}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

// Qt Test runs the private slots as tests, pairing each one with the slot of the same name ending
// in _data, which supplies its rows. The temporary directory lives as long as this object and is
// removed with it.
class TestScriptStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_base;   // a fresh data directory for each test, not yet created

    // Five good scripts (maps with and without segments, none, a file of another name, CJK and empty lines, an
    // equal update time) and one file the store refuses, old enough to be cached. Returns the scripts folder.
    QString writeListingFixture()
    {
        // Update times put the CJK script first and "map" second, then the tied "empty map" and
        // "plain", and "renamed" last; cachedStartListsTheSameScripts relies on the first two
        // places. The caller gets an empty path if the folder cannot be made.
        const QString dir = m_base + QStringLiteral("/scripts/");
        if (!QDir().mkpath(dir))
            return {};
        Script withMap = scriptUpdatedAt(QStringLiteral("map"), at("2024-03-01T00:00:00Z"));
        withMap.rhythm = mapOf(3);
        Script emptyMap = scriptUpdatedAt(QStringLiteral("empty map"), at("2024-02-01T00:00:00Z"));
        emptyMap.rhythm = mapOf(0);
        Script plain = scriptUpdatedAt(QStringLiteral("plain"), at("2024-02-01T00:00:00Z"));
        // The empty middle line and the emoji, which takes two UTF-16 units, have to come through
        // both the JSON file and the cache unchanged.
        Script cjk(QStringLiteral("稿件・原稿"), {QStringLiteral("第一行"), QString(), QStringLiteral("三行目 😀")});
        cjk.createdAt = at("2019-05-05T05:05:05Z");
        cjk.updatedAt = at("2025-01-01T00:00:00Z");
        Script renamed = scriptUpdatedAt(QStringLiteral("renamed"), at("2022-01-01T00:00:00Z"));
        renamed.rhythm = mapOf(1);
        writeFile(dir + uuidUpperText(withMap.id) + QStringLiteral(".json"), withMap.toJson());
        writeFile(dir + uuidUpperText(emptyMap.id) + QStringLiteral(".json"), emptyMap.toJson());
        writeFile(dir + QStringLiteral("plain.json"), plain.toJson());
        writeFile(dir + uuidUpperText(cjk.id) + QStringLiteral(".json"), cjk.toJson());
        writeFile(dir + QStringLiteral("copy of renamed.json"), renamed.toJson());
        // An object cut off after its first key is no valid JSON, so every start has to read this
        // file and refuse it. It is the sixth file in the counts the cache tests expect.
        writeFile(dir + QStringLiteral("broken.json"), QByteArray("{\"id\": "));
        // Files changed within the file system's clock tick before a start are not cached.
        QThread::msleep(60);
        return dir;
    }

    // An entry with a map in a file names that file itself. For the others the name is derived
    // from the id, which for "plain" is a file that does not exist, as it lies in plain.json;
    // mapInFile then yields no map, which is the right expectation for a script without one.
    static QString fileNameOf(const ScriptStore& store, const Script& script)
    {
        return script.storedRhythm ? QFileInfo(script.storedRhythm->filePath).fileName()
                                   : QFileInfo(fileFor(store, script)).fileName();
    }

private slots:
    // Runs before each test and before each data row, so the static counter gives even two rows of
    // one test separate folders, run1, run2 and so on. The language is put back to English because
    // the seeded title depends on it and an earlier row may have changed it.
    void init()
    {
        QVERIFY(m_tmp.isValid());
        static int counter = 0;
        m_base = m_tmp.filePath(QStringLiteral("run%1/LumoraVeduded").arg(++counter));
        UserSettings::shared().setLanguage(Language::en);
    }

    void firstStartCreatesLayoutAndSeeds_data()
    {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("zh") << Language::zh << QStringLiteral("我的第一段录音");
        QTest::newRow("en") << Language::en << QStringLiteral("My first recording");
        QTest::newRow("ja") << Language::ja << QStringLiteral("最初の録音");
    }

    void firstStartCreatesLayoutAndSeeds()
    {
        QFETCH(Language, language);
        QFETCH(QString, title);
        // Has to precede the store, which picks the seeded title while it is constructed and
        // writes it to the file at once.
        UserSettings::shared().setLanguage(language);

        const ScriptStore store(m_base);
        QCOMPARE(store.baseDir(), m_base);
        QCOMPARE(store.scriptsDir(), m_base + QStringLiteral("/scripts"));
        QCOMPARE(store.recordingsDir(), m_base + QStringLiteral("/Recordings"));
        QVERIFY(QFileInfo(store.scriptsDir()).isDir());
        QVERIFY(QFileInfo(store.recordingsDir()).isDir());

        QCOMPARE(store.scripts().size(), 1);
        const Script& seeded = store.scripts().first();
        QCOMPARE(seeded.title, title);
        QVERIFY(seeded.lines.isEmpty());
        QVERIFY(!seeded.rhythm);
        // The seed must be the one script file in the folder and be named by its id, so fileFor
        // finds it afterwards.
        QCOMPARE(jsonFiles(store.scriptsDir()), QStringList{uuidUpperText(seeded.id) + QStringLiteral(".json")});
        const std::optional<Script> onDisk = Script::fromJson(readFile(fileFor(store, seeded)));
        QVERIFY(onDisk);
        QCOMPARE(onDisk->title, title);

        // A later start finds the seeded script and seeds nothing more.
        const ScriptStore again(m_base);
        QCOMPARE(again.scripts().size(), 1);
        QCOMPARE(again.scripts().first().id, seeded.id);
    }

    // Files nobody can load are left alone, and a first script is seeded beside them.
    void unreadableFilesAreSkipped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // The rows with other endings reuse these well-formed bytes, so what keeps them off the
        // list is the name and not the content. Had one been loaded, its title "elsewhere" would
        // show up in place of the seeded one.
        const QByteArray valid = Script(QStringLiteral("elsewhere")).toJson();
        QTest::newRow("corrupt json") << QStringLiteral("broken.json") << QByteArray("{\"id\": ");
        QTest::newRow("empty json") << QStringLiteral("empty.json") << QByteArray();
        // Losing the last three bytes leaves a file that starts like a good script but never
        // closes its object, as after an interrupted write.
        QTest::newRow("torn json") << QStringLiteral("torn.json") << valid.left(valid.size() - 3);
        QTest::newRow("valid under .txt") << QStringLiteral("note.txt") << valid;
        QTest::newRow("valid under .JSON") << QStringLiteral("SHOUT.JSON") << valid;
        QTest::newRow("valid under .json.bak") << QStringLiteral("old.json.bak") << valid;
        QTest::newRow("valid without extension") << QStringLiteral("json") << valid;
        // These are 8388608 opening brackets, arrays nested that deep and never closed. The parser
        // has to give up on them with an error and not run out of stack.
        QTest::newRow("huge garbage") << QStringLiteral("big.json") << QByteArray(8 << 20, '[');
        QTest::newRow("non-ASCII name, array") << QStringLiteral("稿件.json") << QByteArray("[1,2]");
    }

    void unreadableFilesAreSkipped()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QVERIFY(QDir().mkpath(m_base + QStringLiteral("/scripts")));
        const QString junk = m_base + QStringLiteral("/scripts/") + name;
        writeFile(junk, bytes);
        // A folder with a script's file name must neither be read as a script nor stop the start.
        QVERIFY(QDir().mkpath(m_base + QStringLiteral("/scripts/folder.json")));

        const ScriptStore store(m_base);
        QCOMPARE(titles(store.scripts()), QStringList{QStringLiteral("My first recording")});
        QCOMPARE(readFile(junk), bytes);
        QVERIFY(QFileInfo(m_base + QStringLiteral("/scripts/folder.json")).isDir());
        // The three entries are the junk file, folder.json and the seeded script. Hidden entries
        // count too, so the start may leave no temporary or other extra file in this folder.
        QCOMPARE(QDir(store.scriptsDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 3);
    }

    // The ties are written b before a, so a list in order of writing would fail. tie-c gives the
    // same instant with another offset and must tie as well, which shows that instants are
    // compared and not local clock readings. The hidden file loads like the others, and x.json is
    // left out.
    void loadSortsNewestFirstAndKeepsTies()
    {
        QVERIFY(QDir().mkpath(m_base + QStringLiteral("/scripts")));
        const QString dir = m_base + QStringLiteral("/scripts/");
        // File names need not match ids; ties keep the listing (name) order.
        writeFile(dir + "b.json", scriptUpdatedAt(QStringLiteral("tie-b"), at("2024-01-01T00:00:00Z")).toJson());
        writeFile(dir + "a.json", scriptUpdatedAt(QStringLiteral("tie-a"), at("2024-01-01T00:00:00Z")).toJson());
        writeFile(dir + "c.json", scriptUpdatedAt(QStringLiteral("tie-c"), at("2024-01-01T08:00:00+08:00")).toJson());
        writeFile(dir + "old.json", scriptUpdatedAt(QStringLiteral("old"), at("1999-12-31T23:59:59Z")).toJson());
        writeFile(dir + ".hidden.json", scriptUpdatedAt(QStringLiteral("hidden"), at("2030-06-01T00:00:00Z")).toJson());
        writeFile(dir + "x.json", "not json at all");
        writeFile(dir + "z.json", scriptUpdatedAt(QStringLiteral("new"), at("2024-01-01T00:00:01Z")).toJson());

        const ScriptStore store(m_base);
        QCOMPARE(titles(store.scripts()),
                 (QStringList{"hidden", "new", "tie-a", "tie-b", "tie-c", "old"}));
    }

    // A save of a known id replaces its entry where it stands, though the update time becomes the
    // newest, while an unknown id goes to the front. The order by time comes back with the next
    // start.
    void saveKeepsPositionOrPutsNewFirst()
    {
        QVERIFY(QDir().mkpath(m_base + QStringLiteral("/scripts")));
        QList<Script> originals;
        const char* times[] = {"2024-04-04T00:00:00Z", "2024-03-03T00:00:00Z", "2024-02-02T00:00:00Z",
                               "2024-01-01T00:00:00Z"};
        for (int i = 0; i < 4; ++i) {
            originals.append(scriptUpdatedAt(QStringLiteral("s%1").arg(i), at(times[i])));
            writeFile(m_base + QStringLiteral("/scripts/%1.json").arg(uuidUpperText(originals[i].id)),
                      originals[i].toJson());
        }

        ScriptStore store(m_base);
        QCOMPARE(titles(store.scripts()), (QStringList{"s0", "s1", "s2", "s3"}));

        Script edited = store.scripts().at(2);
        edited.title = QStringLiteral("s2 改 — 新");
        edited.lines.append(QStringLiteral("新的一行"));
        // Taken just before the save as the lower bound for the time the store stamps on its own
        // copy of the script.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        store.save(edited);

        QCOMPARE(titles(store.scripts()), (QStringList{"s0", "s1", "s2 改 — 新", "s3"}));
        const Script& entry = store.scripts().at(2);
        QVERIFY(entry.updatedAt >= before);
        QCOMPARE(edited.updatedAt, at(times[2]));   // the caller's value keeps its time
        QCOMPARE(entry.lines, edited.lines);
        std::optional<Script> onDisk = Script::fromJson(readFile(fileFor(store, edited)));
        QVERIFY(onDisk);
        QCOMPARE(onDisk->title, edited.title);
        // Compared in whole seconds, so the check does not depend on the file keeping fractions of
        // a second.
        QCOMPARE(onDisk->updatedAt.toSecsSinceEpoch(), entry.updatedAt.toSecsSinceEpoch());

        const Script fresh(QStringLiteral("brand new"));
        store.save(fresh);
        QCOMPARE(titles(store.scripts()), (QStringList{"brand new", "s0", "s1", "s2 改 — 新", "s3"}));
        // Four originals plus one new file: the edited script went back into the file it already
        // had, as its id did not change.
        QCOMPARE(jsonFiles(store.scriptsDir()).size(), 5);

        // The next start orders by update time: both saved scripts lead.
        const ScriptStore reopened(m_base);
        const QStringList order = titles(reopened.scripts());
        // The two saves can fall so close together that their stored times are equal, so the first
        // two places are compared as a set. The untouched scripts behind them have distinct times
        // and a fixed order.
        QCOMPARE(QSet<QString>(order.begin(), order.begin() + 2), (QSet<QString>{"brand new", "s2 改 — 新"}));
        QCOMPARE(order.mid(2), (QStringList{"s0", "s1", "s3"}));
    }

    // The list holds no maps; one is decoded on request, and a save of a listed script writes its file's map
    // back unchanged, also from a file of another name.
    void mapsStayInTheirFilesUntilNeeded_data()
    {
        // 0 and -1 must stay distinct all the way: a map without segments is still stored in the
        // file and has to survive a save, although hasRhythm is false for it just as for a script
        // without a map.
        QTest::addColumn<int>("segments");   // -1: no map
        QTest::addColumn<QString>("fileName");
        QTest::newRow("map") << 3 << QString();
        QTest::newRow("map, file of another name") << 2 << QStringLiteral("copy.json");
        QTest::newRow("map without segments") << 0 << QString();
        QTest::newRow("no map") << -1 << QString();
    }

    void mapsStayInTheirFilesUntilNeeded()
    {
        QFETCH(int, segments);
        QFETCH(QString, fileName);
        QVERIFY(QDir().mkpath(m_base + QStringLiteral("/scripts")));
        Script script = scriptUpdatedAt(QStringLiteral("s"), at("2024-01-01T00:00:00Z"));
        if (segments >= 0)
            script.rhythm = mapOf(segments);
        // With a name such as copy.json the first save has to fetch the map from that file and
        // write it to another one, the file named by the id.
        const QString source = m_base + QStringLiteral("/scripts/")
            + (fileName.isEmpty() ? uuidUpperText(script.id) + QStringLiteral(".json") : fileName);
        writeFile(source, script.toJson());

        ScriptStore store(m_base);
        Script listed = store.scripts().first();
        // The listed script knows that its file has a map without holding it. For 3 segments
        // rhythmInFile and hasRhythm are both true, for 0 only the first is, and for -1 neither.
        QVERIFY(!listed.rhythm);
        QCOMPARE(listed.rhythmInFile(), segments >= 0);
        QCOMPARE(listed.hasRhythm(), segments > 0);
        QVERIFY(listed.toJson().isEmpty() == (segments >= 0));   // never written without its map

        Script loaded = listed;
        // Loading succeeds also when there is no map to load; failure means that a map known to be
        // in the file could not be had. Once loaded, the script carries the map itself and no
        // longer points to the file.
        QVERIFY(ScriptStore::loadRhythm(loaded));
        QCOMPARE(loaded.rhythm, script.rhythm);
        QVERIFY(!loaded.rhythmInFile());

        listed.title = QStringLiteral("renamed");
        QVERIFY(store.save(listed));
        QCOMPARE(mapInFile(fileFor(store, script)), script.rhythm);
        QCOMPARE(Script::fromJson(readFile(fileFor(store, script)))->title, QStringLiteral("renamed"));
        // After the save the list again leaves the map in the file it was written to.
        const Script& entry = store.scripts().first();
        QVERIFY(!entry.rhythm);
        QCOMPARE(entry.hasRhythm(), segments > 0);
        // The entry must now point to the file just written. Had it kept pointing to copy.json, a
        // later load would depend on a file the store no longer writes.
        if (segments >= 0)
            QCOMPARE(entry.storedRhythm->filePath, fileFor(store, script));
        loaded = entry;
        QVERIFY(ScriptStore::loadRhythm(loaded));
        QCOMPARE(loaded.rhythm, script.rhythm);

        // Dropped on purpose, it is gone from the file too.
        Script dropped = entry;
        // Dropping is an explicit act on the script, which lets the save tell a map removed on
        // purpose from one that is merely not loaded.
        dropped.dropRhythm();
        QVERIFY(store.save(dropped));
        QVERIFY(!mapInFile(fileFor(store, script)));
    }

    // When the file changed under the list (another program), the map cannot be had back: nothing shows
    // or plays, and a save is refused instead of writing the script without its map.
    void mapThatCannotBeReadBackIsNeverDropped_data()
    {
        // The three rows fail at different points: the file does not decode, it decodes but
        // belongs to another id, or it is not there at all. The middle one shows that a readable
        // file is not enough and its script has to be the listed one.
        QTest::addColumn<QByteArray>("replacement");   // the file's new content; empty: removed
        QTest::newRow("torn") << QByteArray("{\"id\":");
        QTest::newRow("another script") << scriptUpdatedAt(QStringLiteral("other"), at("2024-01-01T00:00:00Z")).toJson();
        QTest::newRow("removed") << QByteArray();
    }

    void mapThatCannotBeReadBackIsNeverDropped()
    {
        QFETCH(QByteArray, replacement);
        QVERIFY(QDir().mkpath(m_base + QStringLiteral("/scripts")));
        Script script = scriptUpdatedAt(QStringLiteral("s"), at("2024-01-01T00:00:00Z"));
        script.rhythm = mapOf(2);
        writeFile(m_base + QStringLiteral("/scripts/copy.json"), script.toJson());
        ScriptStore store(m_base);
        Script listed = store.scripts().first();
        if (replacement.isEmpty())
            QVERIFY(QFile::remove(m_base + QStringLiteral("/scripts/copy.json")));
        else
            writeFile(m_base + QStringLiteral("/scripts/copy.json"), replacement);

        // A failed load also changes what the script claims: hasRhythm turns false, so nothing
        // offers a map that cannot be shown.
        QVERIFY(!ScriptStore::loadRhythm(listed));
        QVERIFY(!listed.rhythm);
        QVERIFY(!listed.hasRhythm());
        QString reason;
        store.onSaveFailed = [&reason](const Script&, const QString& why) { reason = why; };
        QVERIFY(!store.save(listed));
        QVERIFY2(reason.contains(QStringLiteral("rhythm map")), qPrintable(reason));
        // The script came from copy.json, so a refused save must not create the file named by its
        // id either. An empty or mapless file there would be a second version of the script.
        QVERIFY(!QFile::exists(fileFor(store, script)));
        // In the removed row the replacement is empty and a missing file reads as empty, so the
        // same comparison covers all three rows.
        QCOMPARE(readFile(m_base + QStringLiteral("/scripts/copy.json")), replacement);
    }

    // ---- listing cache -------------------------------------------------------------------------------------------

    // A cached start lists exactly what a start that reads every file lists, reading only what it must: the
    // file the store refuses (never cached) is read again, the others are not.
    void cachedStartListsTheSameScripts()
    {
        const QString dir = writeListingFixture();
        ScriptStore first(m_base);
        // Without a cache every file is read: the five good scripts and broken.json.
        QCOMPARE(first.filesReadAtLoad(), 6);
        QVERIFY(first.writeListingCache());
        QVERIFY(QFileInfo(first.listingCachePath()).isFile());

        ScriptStore second(m_base);
        QCOMPARE(second.filesReadAtLoad(), 1);
        QCOMPARE(describe(second.scripts()), describe(first.scripts()));
        QCOMPARE(describe(second.scripts()).size(), 5);
        // A map listed from the cache decodes from its file as one listed from the file does.
        for (Script script : second.scripts()) {
            const std::optional<RhythmMap> expected = mapInFile(QDir(dir).filePath(fileNameOf(second, script)));
            QVERIFY(ScriptStore::loadRhythm(script));
            QCOMPARE(script.rhythm, expected);
        }
        // Nothing changed, so nothing is written: the cache keeps its file.
        const FileIdentity before = *FileIdentity::of(second.listingCachePath());
        QVERIFY(second.writeListingCache());
        QCOMPARE(*FileIdentity::of(second.listingCachePath()), before);

        // A script saved, one removed and one added are seen at the next start, and cached after it.
        Script saved = second.scripts().at(1);
        saved.title = QStringLiteral("saved again");
        QVERIFY(second.save(saved));
        second.remove(second.scripts().first());
        writeFile(dir + QStringLiteral("new.json"), scriptUpdatedAt(QStringLiteral("new"), at("2023-06-01T00:00:00Z")).toJson());
        QThread::msleep(60);
        ScriptStore third(m_base);
        // Read again are the saved script, new.json and broken.json; the other three come from the
        // cache. The folder still holds six files, one removed and one added, which is why the
        // start without a cache below reads 6.
        QCOMPARE(third.filesReadAtLoad(), 3);
        QVERIFY(third.writeListingCache());
        QVERIFY(QFile::remove(third.listingCachePath()));
        ScriptStore fourth(m_base);
        QCOMPARE(fourth.filesReadAtLoad(), 6);
        QCOMPARE(describe(fourth.scripts()), describe(third.scripts()));
        QVERIFY(describe(third.scripts()).join(u'\n').contains(QStringLiteral("saved again")));
        QVERIFY(describe(third.scripts()).join(u'\n').contains(QStringLiteral("new")));
    }

    // A file changed behind the program is read again, whatever of its identity still matches.
    void changedFileIsReadAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("same size, other mtime") << QStringLiteral("in place");
        QTest::newRow("same size and mtime, rewritten in place") << QStringLiteral("in place, mtime kept");
        QTest::newRow("replaced, new inode, same size and mtime") << QStringLiteral("replaced, mtime kept");
    }

    void changedFileIsReadAgain()
    {
        QFETCH(QString, change);
        const QString dir = writeListingFixture();
        {
            ScriptStore store(m_base);
            QVERIFY(store.writeListingCache());
        }
        const QString path = dir + QStringLiteral("plain.json");
        QByteArray bytes = readFile(path);
        // The search includes the quotation marks, so it matches the title as a JSON string. Seven
        // bytes are replaced by seven, five letters and two marks, and the size stays the same.
        const qsizetype title = bytes.indexOf("\"plain\"");
        QVERIFY(title > 0);
        bytes.replace(title, 7, "\"PLAIN\"");
        const FileIdentity old = *FileIdentity::of(path);
        if (change.startsWith(QStringLiteral("in place"))) {
            writeFile(path, bytes);
        } else {
            // The new file exists beside the old one before the rename, so the two cannot share an
            // inode. The .tmp ending keeps it from counting as a script if the rename fails.
            writeFile(dir + QStringLiteral("plain.tmp"), bytes);
            QVERIFY(::rename(QFile::encodeName(dir + QStringLiteral("plain.tmp")).constData(),
                             QFile::encodeName(path).constData()) == 0);
        }
        if (change.endsWith(QStringLiteral("mtime kept")))
            setModified(path, old.modifiedNs);
        else
            setModified(path, old.modifiedNs + 10LL * 1000000000);
        // Checks the setup and not the store: size, time and inode must match or differ exactly as
        // the row's name says, or the test would prove something else.
        const FileIdentity now = *FileIdentity::of(path);
        QCOMPARE(now.size, old.size);
        QCOMPARE(now.modifiedNs == old.modifiedNs, change.endsWith(QStringLiteral("mtime kept")));
        QCOMPARE(now.inode == old.inode, change.startsWith(QStringLiteral("in place")));

        ScriptStore store(m_base);
        // The changed plain.json and the broken.json that is refused at each start; the other four
        // come from the cache.
        QCOMPARE(store.filesReadAtLoad(), 2);
        QVERIFY(titles(store.scripts()).contains(QStringLiteral("PLAIN")));
        QVERIFY(!titles(store.scripts()).contains(QStringLiteral("plain")));
    }

    // A cache that is not whole and undamaged is ignored as a whole, the start lists what the files say, and
    // the cache is written anew.
    void brokenCacheIsIgnoredAndRebuilt_data()
    {
        // The rows cover a file that is too short, too long, altered inside, of another kind of
        // content, and not a regular file at all. Each has to lead to the same full read.
        QTest::addColumn<QString>("damage");
        QTest::newRow("empty") << QStringLiteral("empty");
        QTest::newRow("header only") << QStringLiteral("header only");
        QTest::newRow("cut in half") << QStringLiteral("half");
        QTest::newRow("last byte missing") << QStringLiteral("last byte missing");
        QTest::newRow("one byte more") << QStringLiteral("one byte more");
        QTest::newRow("a byte of a title changed") << QStringLiteral("title byte");
        QTest::newRow("other version") << QStringLiteral("version");
        QTest::newRow("foreign: a script file") << QStringLiteral("foreign");
        QTest::newRow("a named pipe") << QStringLiteral("fifo");
        QTest::newRow("a folder") << QStringLiteral("folder");
    }

    void brokenCacheIsIgnoredAndRebuilt()
    {
        QFETCH(QString, damage);
        const QString dir = writeListingFixture();
        QStringList expected;
        QString cache;
        {
            // The undamaged store supplies the expected list and the cache's path, and is gone
            // before the damage is done.
            ScriptStore store(m_base);
            QVERIFY(store.writeListingCache());
            expected = describe(store.scripts());
            cache = store.listingCachePath();
        }
        QByteArray bytes = readFile(cache);
        if (damage == QStringLiteral("empty"))
            bytes.clear();
        else if (damage == QStringLiteral("header only"))
            bytes.truncate(32);
        else if (damage == QStringLiteral("half"))
            bytes.truncate(bytes.size() / 2);
        else if (damage == QStringLiteral("last byte missing"))
            bytes.chop(1);
        else if (damage == QStringLiteral("one byte more"))
            bytes.append('\0');
        else if (damage == QStringLiteral("title byte")) {
            // Titles are UTF-16 in the cache; "plain" with its first letter changed.
            const QByteArray plain = QByteArray::fromRawData(reinterpret_cast<const char*>(u"plain"), 10);
            const qsizetype found = bytes.lastIndexOf(plain);   // after the file name
            QVERIFY(found > 0);
            bytes[found] = 'P';
        } else if (damage == QStringLiteral("version"))
            bytes[8] = char(bytes[8] + 1);
        else if (damage == QStringLiteral("foreign"))
            bytes = readFile(dir + QStringLiteral("plain.json"));
        // These two need another kind of file at the path, so the cache is removed first. Opening
        // a pipe for reading normally waits for a writer, and none comes here, so a start that
        // simply opened the cache would hang.
        if (damage == QStringLiteral("fifo")) {
            QVERIFY(QFile::remove(cache));
            QCOMPARE(::mkfifo(QFile::encodeName(cache).constData(), 0600), 0);
        } else if (damage == QStringLiteral("folder")) {
            QVERIFY(QFile::remove(cache));
            QVERIFY(QDir().mkpath(cache));
        } else {
            writeFile(cache, bytes);
        }

        ScriptStore store(m_base);
        // All six files are read, so no entry of the damaged cache was used, not even from a part
        // that was still intact.
        QCOMPARE(store.filesReadAtLoad(), 6);
        QCOMPARE(describe(store.scripts()), expected);
        if (damage == QStringLiteral("folder"))
            return;   // nothing replaces a folder; every start reads the files
        QVERIFY(store.writeListingCache());
        ScriptStore next(m_base);
        // One file read shows that the cache was written whole again, also where a pipe had stood
        // in its place; the one is broken.json.
        QCOMPARE(next.filesReadAtLoad(), 1);
        QCOMPARE(describe(next.scripts()), expected);
    }

    // The cache says a file is a good script, but the file no longer is one: it is refused as before, and
    // stays refused at the starts after.
    void refusedFileStaysRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("damaged in place, same size and mtime") << QStringLiteral("damaged");
        QTest::newRow("replaced by a broken file, same size and mtime") << QStringLiteral("replaced");
        QTest::newRow("torn") << QStringLiteral("torn");
        QTest::newRow("a folder in its place") << QStringLiteral("folder");
    }

    void refusedFileStaysRefused()
    {
        QFETCH(QString, change);
        const QString dir = writeListingFixture();
        {
            ScriptStore store(m_base);
            QVERIFY(store.writeListingCache());
        }
        const QString path = dir + QStringLiteral("plain.json");
        QByteArray bytes = readFile(path);
        const FileIdentity old = *FileIdentity::of(path);
        // Overwriting the opening brace makes the JSON invalid without changing the file's size,
        // so the first two rows, which also put the old modification time back, differ little from
        // the cached file.
        bytes[0] = '[';   // no longer an object
        if (change == QStringLiteral("damaged")) {
            writeFile(path, bytes);
            setModified(path, old.modifiedNs);
        } else if (change == QStringLiteral("replaced")) {
            writeFile(dir + QStringLiteral("plain.tmp"), bytes);
            QVERIFY(::rename(QFile::encodeName(dir + QStringLiteral("plain.tmp")).constData(),
                             QFile::encodeName(path).constData()) == 0);
            setModified(path, old.modifiedNs);
        } else if (change == QStringLiteral("torn")) {
            writeFile(path, readFile(path).left(old.size / 2));
        } else {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkpath(path));
        }
        // Taken before the first start, so any write by the store to the refused file would show
        // at the end.
        const QByteArray left = QFileInfo(path).isFile() ? readFile(path) : QByteArray();

        // The first start meets a cache that still lists the script as good, the second one the
        // cache written after the refusal. In both, four of the five fixture scripts must remain.
        for (int start = 0; start < 2; ++start) {
            ScriptStore store(m_base);
            QVERIFY(!titles(store.scripts()).contains(QStringLiteral("plain")));
            QCOMPARE(store.scripts().size(), 4);
            QVERIFY(store.writeListingCache());
        }
        if (QFileInfo(path).isFile())
            QCOMPARE(readFile(path), left);   // refused files stay on disk untouched
    }

    // A script's file is named by its decoded id only, whatever name the file it came from had.
    void fileNameComesFromTheIdOnly()
    {
        QVERIFY(QDir().mkpath(m_base + QStringLiteral("/scripts")));
        const Script script = scriptUpdatedAt(QStringLiteral("misnamed"), at("2024-01-01T00:00:00Z"));
        // The percent sequence is plain text in a file name. Were the store to decode it and build
        // a path from it, the result would lead out of the scripts folder, which the check for
        // files directly in the temporary directory would catch.
        const QString misnamed = m_base + QStringLiteral("/scripts/..%2Fevil name.json");
        writeFile(misnamed, script.toJson());

        ScriptStore store(m_base);
        QCOMPARE(titles(store.scripts()), QStringList{"misnamed"});
        Script edited = store.scripts().first();
        edited.title = QStringLiteral("renamed");
        store.save(edited);

        // The save goes to the file named by the id and leaves the source as it was, old title
        // included.
        QCOMPARE(Script::fromJson(readFile(misnamed))->title, QStringLiteral("misnamed"));
        QCOMPARE(Script::fromJson(readFile(fileFor(store, edited)))->title, QStringLiteral("renamed"));
        QCOMPARE(QDir(m_tmp.path()).entryList(QDir::Files).size(), 0);

        // Both files hold the same id and both load.
        const ScriptStore reopened(m_base);
        // Ids are not made unique on loading, so both versions are listed after a restart.
        QCOMPARE(reopened.scripts().size(), 2);
        QCOMPARE(reopened.scripts().at(0).id, reopened.scripts().at(1).id);
    }

    void saveThatCannotEncodeKeepsTheFile()
    {
        ScriptStore store(m_base);
        Script script = store.scripts().first();
        const QByteArray before = readFile(fileFor(store, script));
        // JSON has no way to write NaN, so the segment's end time makes the whole script
        // impossible to encode. The save has to find that out before it touches the file.
        script.rhythm = RhythmMap{{Segment{0, 0, std::nan(""), QStringLiteral("x"), 1, std::nullopt}},
                                  std::nullopt, 1, QDateTime::currentDateTimeUtc()};
        store.save(script);
        QVERIFY(store.scripts().first().rhythm);   // the working list holds the change
        QCOMPARE(readFile(fileFor(store, script)), before);
    }

    // A full disk or a crash in the middle of a save must leave the previous file whole.
    void saveNeverTearsTheFile_data()
    {
        // Both rows hit the same size limit. What differs is how the process treats the signal:
        // ignored, the write returns an error; at its default, the process is killed during the
        // write.
        QTest::addColumn<bool>("dies");
        QTest::newRow("write fails (disk full)") << false;
        QTest::newRow("process dies mid-write") << true;
    }

    void saveNeverTearsTheFile()
    {
        QFETCH(bool, dies);
        ScriptStore store(m_base);
        Script script = store.scripts().first();
        script.title = QStringLiteral("原稿");
        script.lines = {QStringLiteral("第一行")};
        store.save(script);
        const QString path = fileFor(store, script);
        const QByteArray before = readFile(path);
        QVERIFY(!before.isEmpty());

        Script bigger = script;
        for (int i = 0; i < 2000; ++i)
            bigger.lines.append(QStringLiteral("很长的一行 %1 ").arg(i).repeated(4));
        constexpr rlim_t limitBytes = 4096;   // far below the new file, above the old one
        // The two checks keep the limit meaningful: the new file must be far too big for it, and
        // the old one small enough that its size cannot be what fails.
        QVERIFY(bigger.toJson().size() > qsizetype(limitBytes) * 10);
        QVERIFY(before.size() < qsizetype(limitBytes));

        // The limit and the signal setting would stay with a process, so the failing save runs in
        // a child. Its changes to the list are lost with it, while its changes to the files are
        // what the parent looks at.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const rlimit limit{limitBytes, limitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
            // A write past RLIMIT_FSIZE raises SIGXFSZ. With the default action that ends the
            // process, and with SIG_IGN the write fails with EFBIG, which to the store looks much
            // like a full disk.
            std::signal(SIGXFSZ, dies ? SIG_DFL : SIG_IGN);
            store.save(bigger);
            // Leaves without running destructors or exit handlers. A normal exit could let the
            // child remove the temporary directory the parent still uses, or write out test output
            // a second time.
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // Confirms that the child met the end the row describes. A child that simply finished its
        // save would make the checks below meaningless.
        if (dies)
            QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
        else
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        QCOMPARE(readFile(path), before);
        QCOMPARE(jsonFiles(store.scriptsDir()), QStringList{QFileInfo(path).fileName()});
        const ScriptStore reopened(m_base);
        QCOMPARE(reopened.scripts().size(), 1);
        QCOMPARE(reopened.scripts().first().title, QStringLiteral("原稿"));

        // And a save that can complete replaces the file.
        store.save(bigger);
        // The parent's store was not touched by the child, so this shows that leftovers of the
        // failed attempt do not block a later save.
        QCOMPARE(Script::fromJson(readFile(path))->lines, bigger.lines);
    }

    // A real full disk: a write smaller than the file buffer "succeeds" and only the final flush fails, which
    // the save must notice before the temporary file replaces the good one.
    void saveOnAFullDiskKeepsTheFile_data()
    {
        QTest::addColumn<qint64>("freeBytes");
        QTest::newRow("0 bytes free") << qint64(0);
        QTest::newRow("4 KB free") << qint64(4096);
        QTest::newRow("8 KB free") << qint64(8192);
    }

    void saveOnAFullDiskKeepsTheFile()
    {
        QFETCH(qint64, freeBytes);
        SmallDisk disk(m_tmp.filePath(QStringLiteral("disk%1").arg(freeBytes)));
        // Where the small disk cannot be set up, the test is skipped with its reason and not
        // failed.
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString base = QDir(disk.path()).filePath(QStringLiteral("LumoraVeduded"));
        ScriptStore store(base);
        QStringList failures;
        // Gathers the title and reason of each failure, so the test can check that one failed save
        // reports exactly once and about the right script.
        store.onSaveFailed = [&failures](const Script& script, const QString& reason) {
            failures.append(script.title + QStringLiteral(": ") + reason);
        };
        Script script = store.scripts().first();
        script.title = QStringLiteral("原稿");
        for (int i = 0; i < 200; ++i)
            script.lines.append(QStringLiteral("第 %1 行").arg(i));
        QVERIFY(store.save(script));
        const QString path = fileFor(store, script);
        const QByteArray before = readFile(path);

        // Larger than what is left, smaller than QFile's 16 KB buffer.
        Script bigger = script;
        bigger.lines.clear();
        for (int i = 0; i < 300; ++i)
            bigger.lines.append(QStringLiteral("新的一行再长一点 %1").arg(i));
        // With 8192 bytes free the new text must be above 9216 and below 16384 bytes. Any smaller
        // and it might fit; any larger and a write would fail before the final flush, which is the
        // case meant here.
        QVERIFY(bigger.toJson().size() > freeBytes + 1024 && bigger.toJson().size() < 16 * 1024);
        // Filled only now, because the first save needs the space to put the good file in place.
        QVERIFY(disk.fillLeaving(freeBytes));

        // Has to exist before the save so that the message logged during it is caught.
        LogTail log;
        const bool saved = store.save(bigger);
        QCOMPARE(readFile(path), before);
        QVERIFY(!saved);
        QCOMPARE(jsonFiles(store.scriptsDir()), QStringList{QFileInfo(path).fileName()});
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().startsWith(QStringLiteral("原稿: ")), qPrintable(failures.first()));
        QVERIFY2(log.text().contains(QStringLiteral("script not saved, its file is unchanged")), qPrintable(log.text()));
        // A fresh store on the full disk still starts and lists the old text, so the failed save
        // left nothing behind that misleads a start.
        QCOMPARE(ScriptStore(base).scripts().first().lines, script.lines);

        disk.drain();
        QVERIFY(store.save(bigger));
        QCOMPARE(Script::fromJson(readFile(path))->lines, bigger.lines);
    }

    void removeTakesEveryEntryAndOnlyTheIdFile()
    {
        QVERIFY(QDir().mkpath(m_base + QStringLiteral("/scripts")));
        QVERIFY(QDir().mkpath(m_base + QStringLiteral("/Recordings")));
        // Two files hold this same id, one named by it and one named copy.json, and the map names
        // a recording that exists. This separates what a removal takes, entries by id, from the
        // files it must leave.
        Script twin = scriptUpdatedAt(QStringLiteral("twin"), at("2024-01-02T00:00:00Z"));
        twin.rhythm = RhythmMap{{Segment{0, 0, 1, QStringLiteral("x"), 1, std::nullopt}}, QStringLiteral("take.wav"), 1,
                                at("2024-01-02T00:00:00Z")};
        const Script keeper = scriptUpdatedAt(QStringLiteral("keeper"), at("2024-01-01T00:00:00Z"));
        const QString idFile = m_base + QStringLiteral("/scripts/") + uuidUpperText(twin.id) + QStringLiteral(".json");
        const QString copyFile = m_base + QStringLiteral("/scripts/copy.json");
        const QString keeperFile = m_base + QStringLiteral("/scripts/keeper.json");
        const QString recording = m_base + QStringLiteral("/Recordings/take.wav");
        writeFile(idFile, twin.toJson());
        writeFile(copyFile, twin.toJson());
        writeFile(keeperFile, keeper.toJson());
        writeFile(recording, "RIFF");

        ScriptStore store(m_base);
        QCOMPARE(titles(store.scripts()), (QStringList{"twin", "twin", "keeper"}));
        store.remove(twin);
        // Both entries with the id are gone from the list, but only the file named by the id is
        // deleted. The copy and the recording stay on disk.
        QCOMPARE(titles(store.scripts()), QStringList{"keeper"});
        QVERIFY(!QFile::exists(idFile));
        QVERIFY(QFile::exists(copyFile));
        QVERIFY(QFile::exists(keeperFile));
        QCOMPARE(readFile(recording), QByteArray("RIFF"));

        // Removing again, or removing a script the store never had, changes nothing and says nothing.
        store.remove(twin);
        store.remove(Script(QStringLiteral("stranger")));
        QCOMPARE(titles(store.scripts()), QStringList{"keeper"});
        QVERIFY(QFile::exists(copyFile));

        // Given the list's own entry, which the list overwrites as it closes up, only that script goes.
        const Script older(QStringLiteral("older"));
        const Script newer(QStringLiteral("newer"));
        QVERIFY(store.save(older));
        QVERIFY(store.save(newer));
        QCOMPARE(titles(store.scripts()), (QStringList{"newer", "older", "keeper"}));
        // The argument is a reference into the list being changed. If the id were read from it
        // after the entries had moved up, it would be that of "older", and the wrong script or
        // file would go.
        store.remove(store.scripts().first());
        QCOMPARE(titles(store.scripts()), (QStringList{"older", "keeper"}));
        QVERIFY(!QFile::exists(fileFor(store, newer)));
        QVERIFY(QFile::exists(fileFor(store, older)));
    }

    // The entry goes although there is no file to delete, and the running store does not seed a
    // new script into the emptied list.
    void removeWhenTheFileIsAlreadyGone()
    {
        ScriptStore store(m_base);
        const Script seeded = store.scripts().first();
        QVERIFY(QFile::remove(fileFor(store, seeded)));
        store.remove(seeded);
        QVERIFY(store.scripts().isEmpty());
    }

    // Only names are handed out, no files are made, so two calls in a row must differ without the
    // first file being there to clash with.
    void newRecordingURL()
    {
        const ScriptStore store(m_base);
        const QUrl first = store.newRecordingURL();
        const QUrl second = store.newRecordingURL();
        QVERIFY(first != second);
        for (const QUrl& url : {first, second}) {
            QVERIFY(url.isLocalFile());
            const QFileInfo info(url.toLocalFile());
            QCOMPARE(info.absolutePath(), store.recordingsDir());
            QCOMPARE(info.suffix(), QStringLiteral("caf"));
            QVERIFY(!info.exists());
            const QUuid stem = QUuid::fromString(info.completeBaseName());
            QVERIFY(!stem.isNull());
            // Parsing the name and writing it again must give the same text, which fails for lower
            // case or any other spelling that QUuid would still accept.
            QCOMPARE(info.completeBaseName(), uuidUpperText(stem));
        }
    }

    // The shared store lives in the per-user data folder; when that cannot be had the program stops
    // with a message naming the reason.
    void sharedStoreLocation_data()
    {
        QTest::addColumn<QString>("dataHome");   // relative to the temporary directory
        QTest::addColumn<QString>("fatal");      // empty: starts normally
        QTest::newRow("missing folders are made") << QStringLiteral("a/b/数据") << QString();
        QTest::newRow("data home under a file") << QStringLiteral("plain-file/share") << QStringLiteral("Not a directory");
        // The pattern allows two reasons, because the error depends on which step fails first:
        // making the folder itself or something below it.
        QTest::newRow("data home is a file") << QStringLiteral("plain-file") << QStringLiteral("Not a directory|File exists");
    }

    void sharedStoreLocation()
    {
        QFETCH(QString, dataHome);
        QFETCH(QString, fatal);
        QTemporaryDir tmp;
        writeFile(tmp.filePath(QStringLiteral("plain-file")), "x");
        const QString home = tmp.filePath(dataHome);

        // The shared store is set up once per process and a failure ends the program, so each row
        // starts this same executable anew with its own data folder.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // On Linux, QStandardPaths takes the per-user data folder from this variable, so the child
        // stays out of the real one of whoever runs the tests.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home);
        child.setProcessEnvironment(env);
        // Runs in the child between fork and exec, where little more than plain system calls is
        // allowed. A limit of 0 stops the expected abort from leaving a core file.
        child.setChildProcessModifier([] {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
        });
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-shared-store")});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());

        if (!fatal.isEmpty()) {
            // Either a signal or an exit code other than 0 counts as stopping, as the way the
            // program ends depends on how Qt treats a fatal message.
            QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
            QVERIFY2(err.contains(QRegularExpression(fatal)), qPrintable(err));
            QVERIFY2(err.contains(home), qPrintable(err));
            // Nothing printed means that the child stopped at its first path, before any result
            // could pass for a good start.
            QVERIFY(out.isEmpty());
            return;
        }
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QString base = home + QStringLiteral("/LumoraVeduded");
        // These are the four lines main prints, in its order: the data folder as a path, the same
        // as a URL, the recordings folder as a URL, and the number of scripts, 1 for the seeded
        // one.
        QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{base, QUrl::fromLocalFile(base).toString(),
                              QUrl::fromLocalFile(base + QStringLiteral("/Recordings")).toString(),
                              QStringLiteral("1")}));
        QCOMPARE(jsonFiles(base + QStringLiteral("/scripts")).size(), 1);
    }
};

// The application's names are set before either branch, so the child and the tests ask for
// standard folders under the same identity. The print branch returns before the test object is
// made, so the child creates no temporary directory and runs no tests.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
    QCoreApplication::setApplicationName(QStringLiteral("Veduded"));

    // The child side of sharedStoreLocation: the class-level paths set the shared store up.
    if (argc == 2 && qstrcmp(argv[1], "--print-shared-store") == 0) {
        QTextStream out(stdout);
        out << ScriptStore::dataDirectoryPath() << '\n'
            << ScriptStore::dataDirectoryURL().toString() << '\n'
            << ScriptStore::recordingsDirectoryURL().toString() << '\n'
            << ScriptStore::shared().scripts().size() << '\n';
        return 0;
    }

    TestScriptStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scriptstore.moc"
