// A data folder that holds damaged and odd files next to good scripts: the store loads the good ones,
// skips the rest without crashing and leaves every file on disk as it found it.
#include "model/ScriptStore.h"
#include "model/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <sys/stat.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

Script goodScript(int number)
{
    Script script(QStringLiteral("稿件 %1").arg(number), {QStringLiteral("第一句"), QStringLiteral("line two")});
    RhythmMap map;
    map.createdAt = script.createdAt;
    map.totalDuration = 2.0;
    map.segments.append(Segment{0, 0.0, 1.0, QStringLiteral("第一句"), 0.9, QList<Word>{Word{QStringLiteral("第一"), 0, 0.5}}});
    script.rhythm = map;
    return script;
}

QString jsonName(const QUuid& id)
{
    return uuidUpperText(id) + QStringLiteral(".json");
}

// Puts one kind of bad entry at path; the kinds are the rows of the table below.
bool makeHostile(const QString& kind, const QString& path)
{
    const QByteArray good = goodScript(0).toJson();
    if (kind == "truncated")
        return writeFile(path, good.left(good.size() / 3));
    if (kind == "empty")
        return writeFile(path, QByteArray());
    if (kind == "binary") {
        QByteArray bytes(4096, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 131 + 7) & 0xff);
        return writeFile(path, bytes);
    }
    if (kind == "invalid UTF-8 inside")
        return writeFile(path, QByteArray(good).replace("稿件", "\xc3\x28\xff"));
    if (kind == "huge") {
        // 100 MB of a script followed by padding: far past any real script.
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(good) == good.size() && file.resize(100 * 1024 * 1024);
    }
    if (kind == "huge valid JSON") {
        // Decodable but 69 MB: no script is that large.
        Script big = goodScript(1);
        big.lines = QStringList(2300, QString(30000, QLatin1Char('x')));
        return writeFile(path, big.toJson());
    }
    // Tests run as root, where chmod 000 does not stop reading; these two cannot be read by anyone.
    if (kind == "dangling symlink")
        return QFile::link(QFileInfo(path).dir().filePath(QStringLiteral("gone/nowhere.json")), path);
    if (kind == "directory named like a script")
        return QDir().mkpath(path) && writeFile(QDir(path).filePath(jsonName(QUuid::createUuid())), good);
    // Opening a pipe blocks until a writer comes: the store must not even try.
    if (kind == "named pipe")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == "array at top level")
        return writeFile(path, "[" + good + "]");
    return false;
}

QStringList hostileKinds()
{
    return {"truncated", "empty", "binary", "invalid UTF-8 inside", "huge", "huge valid JSON", "dangling symlink",
            "directory named like a script", "named pipe", "array at top level"};
}

// What is at path, to tell that loading left it alone.
QString fingerprint(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("link ") + info.symLinkTarget();
    if (info.isDir())
        return QStringLiteral("dir ") + QString::number(QDir(path).entryList(QDir::Files).size());
    if (info.exists() && !info.isFile())
        return QStringLiteral("special");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    return QStringLiteral("file %1 ").arg(file.size()) + QString::fromLatin1(file.read(64).toHex());
}

} // namespace

class TestScriptStoreHostile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
        QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
        UserSettings::shared();
    }

    void oneBadEntryAlone_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : hostileKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }

    // With nothing else readable the store seeds its one default script and leaves the bad entry be.
    void oneBadEntryAlone()
    {
        QFETCH(QString, kind);
        const QString base = QDir::home().filePath(QStringLiteral("alone-") + QString::number(qHash(kind)));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/scripts")));
        const QUuid id = QUuid::createUuid();
        const QString path = QDir(base + QStringLiteral("/scripts")).filePath(jsonName(id));
        QVERIFY(makeHostile(kind, path));
        const QString before = fingerprint(path);

        ScriptStore store(base);
        QCOMPARE(store.scripts().size(), 1);
        QVERIFY(store.scripts().first().id != id);
        QVERIFY(store.scripts().first().lines.isEmpty());
        QCOMPARE(fingerprint(path), before);
    }

    // A thousand entries, every tenth one bad in one of the ways above: exactly the good ones load, in
    // update order, and nothing on disk changes.
    void thousandWithSomeBad()
    {
        const QString base = QDir::home().filePath(QStringLiteral("thousand"));
        const QDir scripts(base + QStringLiteral("/scripts"));
        QVERIFY(QDir().mkpath(scripts.path()));
        QStringList kinds = hostileKinds();
        kinds.removeOne(QStringLiteral("huge valid JSON"));   // writing ten of those takes long; once is enough
        QSet<QUuid> goodIds;
        QHash<QString, QString> badBefore;
        for (int i = 0; i < 1000; ++i) {
            if (i % 10 == 3) {
                const QString path = scripts.filePath(jsonName(QUuid::createUuid()));
                QVERIFY(makeHostile(kinds.at((i / 10) % kinds.size()), path));
                badBefore.insert(path, fingerprint(path));
                continue;
            }
            Script script = goodScript(i);
            script.updatedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i);
            QVERIFY(writeFile(scripts.filePath(jsonName(script.id)), script.toJson()));
            goodIds.insert(script.id);
        }
        // A good script under another suffix is not a script file.
        QVERIFY(writeFile(scripts.filePath(QStringLiteral("notes.txt")), goodScript(-1).toJson()));

        ScriptStore store(base);
        QSet<QUuid> loaded;
        for (const Script& script : store.scripts())
            loaded.insert(script.id);
        QCOMPARE(loaded, goodIds);
        QCOMPARE(store.scripts().size(), 900);
        for (qsizetype i = 1; i < store.scripts().size(); ++i)
            QVERIFY(store.scripts().at(i - 1).updatedAt > store.scripts().at(i).updatedAt);
        for (auto it = badBefore.cbegin(); it != badBefore.cend(); ++it)
            QCOMPARE(fingerprint(it.key()), it.value());
    }
};

QTEST_GUILESS_MAIN(TestScriptStoreHostile)
#include "tst_scriptstore_hostile.moc"
