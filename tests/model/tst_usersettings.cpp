/*
 * Checks the typed settings object against a real INI file under XDG_CONFIG_HOME: what it writes,
 * what it reads back and what it returns for text it cannot use. Some tests write the file's text
 * directly and read it through the shared object; others write through one object and read through
 * a second one, a plain QSettings or a child process. The settings file is the state they share,
 * and init empties it before each test and data row. The file's path follows from the application
 * identity, so main sets that before a QSettings exists. The same executable also serves as the
 * child process that writes one value.
 */
#include "model/AccentColor.h"
#include "model/UserSettings.h"
#include "support/LogTail.h"
#include "support/SmallDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The data tables below hold both enums as typed columns, which QTest stores and fetches through
// Qt's meta-type system.
Q_DECLARE_METATYPE(AccentColor)
Q_DECLARE_METATYPE(Language)

namespace {

// A QSettings made without arguments derives its file from these values. On Unix the organization
// name gives the folder and the application name the .conf file, so a change here must be matched
// in settingsFile().
void setAppIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
    QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
}

// Spelled out by hand instead of asked from QSettings; initTestCase compares the two, so the
// helpers and the settings object are known to work on the same file.
QString settingsFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Lumora/Veduded.conf");
}

// Writes the settings file the way an outside editor would. QSettings notices a changed file by its size and
// time stamp, so each write gets a time stamp of its own.
void writeSettingsFile(const QByteArray& body)
{
    // Counts over the whole run, so stamps keep rising: the first write is dated 99999 seconds
    // back, the second 99998. Two writes of equal size within the same second therefore still
    // differ by a second.
    static int writes = 0;
    // Opening a file for writing creates the file but not its folder.
    QDir().mkpath(QFileInfo(settingsFile()).path());
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // QSettings keeps keys without a group under [General], so a body of "opacity=0.5" reads back
    // as the key opacity. An empty body leaves only the header, and every key is then missing.
    QVERIFY(file.write("[General]\n" + body + "\n") > 0);
    QVERIFY(file.flush());   // a later flush would stamp the time again
    QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-100000 + ++writes),
                             QFileDevice::FileModificationTime));
}

// A file that cannot be opened gives empty text, so a caller's search for a line fails instead of
// needing a separate error path.
QByteArray settingsFileText()
{
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestUserSettings : public QObject {
    Q_OBJECT

private slots:
    // The tests overwrite and delete the settings file, so they run only with XDG_CONFIG_HOME set
    // and QSettings resolving to the expected path. If this function fails, QTest runs none of the
    // tests.
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
        QCOMPARE(QSettings().fileName(), settingsFile());
    }

    // QTest calls this before each test function and again before each data row, so no row sees a
    // value left by the one before.
    void init()
    {
        writeSettingsFile({});
    }

    void defaults()
    {
        // init leaves a file without keys; removing it covers the case of no file at all. The
        // long-lived shared object and one made after the removal must agree on the defaults.
        QFile::remove(settingsFile());
        UserSettings another;
        for (const UserSettings* settings : {&UserSettings::shared(), &another}) {
            QCOMPARE(settings->hasSeenWelcome(), false);
            QCOMPARE(settings->currentFontSize(), 28.0);
            QCOMPARE(settings->opacity(), 0.92);
            QCOMPARE(settings->accentColor(), AccentColor::violet);
            QCOMPARE(settings->breathingDot(), true);
            QCOMPARE(settings->allowScreenCapture(), false);
            QCOMPARE(settings->language(), Language::Auto);
        }
    }

    // Every property away from its default, written through one object and read through another, in the
    // text form the settings file keeps.
    void writesAndReadsBack()
    {
        UserSettings& writer = UserSettings::shared();
        writer.setHasSeenWelcome(true);
        writer.setCurrentFontSize(200);
        writer.setOpacity(0.1 + 0.2);
        writer.setAccentColor(AccentColor::rose);
        writer.setBreathingDot(false);
        writer.setAllowScreenCapture(true);
        writer.setLanguage(Language::ja);

        // Made right after the setters with no explicit sync in between, so each setter must have
        // made its value visible to other objects by the time it returns.
        const UserSettings reader;
        QCOMPARE(reader.hasSeenWelcome(), true);
        QCOMPARE(reader.currentFontSize(), 200.0);
        QCOMPARE(reader.opacity(), 0.1 + 0.2);   // exactly, not to a few digits
        QCOMPARE(reader.accentColor(), AccentColor::rose);
        QCOMPARE(reader.breathingDot(), false);
        QCOMPARE(reader.allowScreenCapture(), true);
        QCOMPARE(reader.language(), Language::ja);

        const QByteArray text = settingsFileText();
        // As doubles, 0.1 + 0.2 is not 0.3, and the shortest text that reads back to the same
        // value is 0.30000000000000004. Rounding to six digits on the way to the file would leave
        // opacity=0.3 and fail here.
        for (const char* line : {"hasSeenWelcome=true", "currentFontSize=200", "opacity=0.30000000000000004",
                                 "accentColor=rose", "breathingDot=false", "allowScreenCapture=true", "language=ja"})
            QVERIFY2(text.contains(line), text.constData());

        // The reader already exists and has been read from, so it must look at the stored value
        // again rather than repeat what it returned before.
        writer.setCurrentFontSize(17.123456789012345);
        QCOMPARE(reader.currentFontSize(), 17.123456789012345);
    }

    // A positive finite number is taken as it is, however small or large. Zero, negative, infinite
    // and unreadable values give the property's default, and so does text with only a leading
    // number, such as 28pt.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<double>("fontSize");   // what currentFontSize reads; opacity follows the same rule
        // No accepted value is negative, so -1 cannot be confused with a real expectation;
        // numbers() turns it into 28.0 for the font size and 0.92 for the opacity.
        const double fallback = -1;              // stands for the property's default
        QTest::newRow("positive") << QByteArray("200") << 200.0;
        QTest::newRow("fraction") << QByteArray("0.5") << 0.5;
        QTest::newRow("tiny") << QByteArray("1e-7") << 1e-7;
        QTest::newRow("huge, not clamped") << QByteArray("1e300") << 1e300;
        QTest::newRow("quoted") << QByteArray("\"42\"") << 42.0;
        QTest::newRow("zero") << QByteArray("0") << fallback;
        QTest::newRow("negative") << QByteArray("-3") << fallback;
        QTest::newRow("empty") << QByteArray("") << fallback;
        QTest::newRow("text") << QByteArray("large") << fallback;
        QTest::newRow("number with unit") << QByteArray("28pt") << fallback;
        QTest::newRow("hexadecimal") << QByteArray("0x1c") << fallback;
        // An unquoted comma makes QSettings return a list of strings, so this is neither 1.5 nor
        // 1.
        QTest::newRow("decimal comma (a list)") << QByteArray("1,5") << fallback;
        QTest::newRow("full-width digits") << QByteArray("２８") << fallback;
        QTest::newRow("infinite") << QByteArray("inf") << fallback;
        QTest::newRow("not a number") << QByteArray("nan") << fallback;
        // The largest double is about 1.8e308, so this text has no finite value.
        QTest::newRow("overflow") << QByteArray("1e400") << fallback;
        // A boolean counts as 1 or 0: true is a usable positive number, while false falls under
        // the rule for zero.
        QTest::newRow("boolean true") << QByteArray("true") << 1.0;
        QTest::newRow("boolean false") << QByteArray("false") << fallback;
        // This is the notation QSettings uses for a stored QRect, so the value arrives as a
        // rectangle and not as text.
        QTest::newRow("other type") << QByteArray("@Rect(1 2 3 4)") << fallback;
    }

    // The same text is stored under both keys. For "0.5" both properties read 0.5; for "-3" the
    // row holds -1, so 28.0 and 0.92 are expected.
    void numbers()
    {
        QFETCH(QByteArray, stored);
        QFETCH(double, fontSize);
        writeSettingsFile("currentFontSize=" + stored + "\nopacity=" + stored);
        const UserSettings& settings = UserSettings::shared();
        QCOMPARE(settings.currentFontSize(), fontSize < 0 ? 28.0 : fontSize);
        QCOMPARE(settings.opacity(), fontSize < 0 ? 0.92 : fontSize);
    }

    // >>> rig
    // The pace and countdown values as an outside editor may leave them, and as they read back.
    void paceAndCountdown_data()
    {
        // One stored text feeds three settings with different rules. Words per minute are held
        // within 60 to 300 and characters per minute within 100 to 500, where the font size would
        // fall back to its default. The countdown must match an offered choice, otherwise it is 0.
        // Text that is no number gives 150, 240 and 0.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("wpm");
        QTest::addColumn<int>("cpm");
        QTest::addColumn<int>("countdown");
        QTest::newRow("missing") << QByteArray() << 150 << 240 << 0;
        QTest::newRow("in range") << QByteArray("120") << 120 << 120 << 0;
        // 5 lies below both pace minimums, which gives 60 and 100, yet it is a valid countdown and
        // stays 5.
        QTest::newRow("a choice") << QByteArray("5") << 60 << 100 << 5;
        QTest::newRow("ten") << QByteArray("10") << 60 << 100 << 10;
        // Cutting off the fraction would give 199.
        QTest::newRow("fraction rounds") << QByteArray("199.6") << 200 << 200 << 0;
        QTest::newRow("too high") << QByteArray("9999") << 300 << 500 << 0;
        QTest::newRow("zero") << QByteArray("0") << 60 << 100 << 0;
        QTest::newRow("negative") << QByteArray("-3") << 60 << 100 << 0;
        QTest::newRow("text") << QByteArray("fast") << 150 << 240 << 0;
        QTest::newRow("not a number") << QByteArray("nan") << 150 << 240 << 0;
        QTest::newRow("full-width digits") << QByteArray("５") << 150 << 240 << 0;
        // 4 is next to the offered 5 but is not moved to it.
        QTest::newRow("not a choice") << QByteArray("4") << 60 << 100 << 0;
    }
    // For the "missing" row nothing is written, so the file keeps the bare section from init and
    // all three keys are absent. Writing an empty value would test a different case.
    void paceAndCountdown()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, wpm);
        QFETCH(int, cpm);
        QFETCH(int, countdown);
        if (!stored.isEmpty())
            writeSettingsFile("paceWordsPerMinute=" + stored + "\npaceCharactersPerMinute=" + stored +
                              "\ncountdownSeconds=" + stored);
        const UserSettings& settings = UserSettings::shared();
        QCOMPARE(settings.paceWordsPerMinute(), wpm);
        QCOMPARE(settings.paceCharactersPerMinute(), cpm);
        QCOMPARE(settings.countdownSeconds(), countdown);
    }
    void paceAndCountdownWrite()
    {
        UserSettings& writer = UserSettings::shared();
        writer.setPaceWordsPerMinute(180);
        writer.setPaceCharactersPerMinute(320);
        writer.setCountdownSeconds(10);
        const UserSettings reader;
        QCOMPARE(reader.paceWordsPerMinute(), 180);
        QCOMPARE(reader.paceCharactersPerMinute(), 320);
        QCOMPARE(reader.countdownSeconds(), 10);
        const QByteArray text = settingsFileText();
        for (const char* line : {"paceWordsPerMinute=180", "paceCharactersPerMinute=320", "countdownSeconds=10"})
            QVERIFY2(text.contains(line), text.constData());
        // Out of range is kept in range; a countdown that is not offered is off.
        writer.setPaceWordsPerMinute(5000);
        // 7 lies between the offered 5 and 10 and is moved to neither.
        writer.setCountdownSeconds(7);
        // The reader was made before these two writes. The checks go through its getters, so they
        // fix the value as read and leave open whether the setter or the getter limits it.
        QCOMPARE(reader.paceWordsPerMinute(), 300);
        QCOMPARE(reader.countdownSeconds(), 0);
    }
    // <<< rig

    void booleans_data()
    {
        // Letter case is ignored; true, yes and the non-zero numbers here count as true, the rest
        // as false. Unlike the numeric settings, unreadable text does not bring back the default:
        // "sure" reads as false even for breathingDot, whose default is true.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("upper case") << QByteArray("TRUE") << true;
        QTest::newRow("yes") << QByteArray("YES") << true;
        QTest::newRow("no") << QByteArray("no") << false;
        QTest::newRow("one") << QByteArray("1") << true;
        QTest::newRow("two") << QByteArray("2") << true;
        QTest::newRow("zero") << QByteArray("0") << false;
        // QVariant's own conversion takes only empty text, "0" and "false" as false, so it would
        // make this row, and "no" and "sure", true.
        QTest::newRow("zero point zero") << QByteArray("0.0") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("other text") << QByteArray("sure") << false;
        QTest::newRow("non-ASCII") << QByteArray("是") << false;
        QTest::newRow("list") << QByteArray("true, true") << false;
    }

    void booleans()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, expected);
        writeSettingsFile("hasSeenWelcome=" + stored + "\nallowScreenCapture=" + stored + "\nbreathingDot=" + stored);
        const UserSettings& settings = UserSettings::shared();
        QCOMPARE(settings.hasSeenWelcome(), expected);
        QCOMPARE(settings.allowScreenCapture(), expected);
        QCOMPARE(settings.breathingDot(), expected);   // present, so read like the others
    }

    // The default is true, so a missing key has to be told apart from a stored false. Each write
    // replaces the whole file: the second one holds only opacity, which removes the breathingDot
    // key and brings the default back.
    void breathingDotFollowsOutsideEdits()
    {
        const UserSettings& settings = UserSettings::shared();
        writeSettingsFile("breathingDot=false");
        QCOMPARE(settings.breathingDot(), false);
        writeSettingsFile("opacity=0.5");
        QCOMPARE(settings.breathingDot(), true);
        QCOMPARE(settings.opacity(), 0.5);

        // The same pair through the object itself: a stored false, then a removed key.
        UserSettings::shared().setBreathingDot(false);
        QCOMPARE(settings.breathingDot(), false);
        UserSettings::shared().remove(QStringLiteral("breathingDot"));
        QCOMPARE(settings.breathingDot(), true);
    }

    // A name counts only when it matches exactly, with no change of case, trimming or picking from
    // a list. Anything else gives violet and Auto.
    void choices_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<AccentColor>("accent");
        QTest::addColumn<Language>("language");
        QTest::newRow("known") << QByteArray("rose") << AccentColor::rose << Language::Auto;
        QTest::newRow("cyan") << QByteArray("cyan") << AccentColor::cyan << Language::Auto;
        QTest::newRow("language ja") << QByteArray("ja") << AccentColor::violet << Language::ja;
        QTest::newRow("language en") << QByteArray("en") << AccentColor::violet << Language::en;
        QTest::newRow("other case") << QByteArray("ROSE") << AccentColor::violet << Language::Auto;
        QTest::newRow("other case language") << QByteArray("ZH") << AccentColor::violet << Language::Auto;
        QTest::newRow("unknown names") << QByteArray("amber") << AccentColor::violet << Language::Auto;
        QTest::newRow("unknown language") << QByteArray("fr") << AccentColor::violet << Language::Auto;
        QTest::newRow("empty") << QByteArray("") << AccentColor::violet << Language::Auto;
        // The quotes keep the leading space, which QSettings would strip from an unquoted value.
        QTest::newRow("padded") << QByteArray("\" rose\"") << AccentColor::violet << Language::Auto;
        QTest::newRow("non-ASCII") << QByteArray("玫瑰") << AccentColor::violet << Language::Auto;
        // Rose stands at index 2 in allAccentColors(), so this shows that a position is not
        // accepted in place of a name.
        QTest::newRow("number") << QByteArray("2") << AccentColor::violet << Language::Auto;
        QTest::newRow("list") << QByteArray("rose, ja") << AccentColor::violet << Language::Auto;
    }

    void choices()
    {
        QFETCH(QByteArray, stored);
        QFETCH(AccentColor, accent);
        QFETCH(Language, language);
        // Both keys hold the same text: a row names an accent, a language or neither.
        writeSettingsFile("accentColor=" + stored + "\nlanguage=" + stored);
        QCOMPARE(UserSettings::shared().accentColor(), accent);
        QCOMPARE(UserSettings::shared().language(), language);
    }

    // A real full disk: QSettings would rename a short temporary file over the settings file (5 KB to 0 bytes
    // with 4 KB free); a write that cannot complete leaves the file as it was.
    void fullDiskKeepsTheFile_data()
    {
        // Each amount is smaller than the file of about 10 KB that the test builds, so a complete
        // second copy does not fit in any row.
        QTest::addColumn<qint64>("freeBytes");
        QTest::newRow("0 bytes free") << qint64(0);
        QTest::newRow("4 KB free") << qint64(4096);
        QTest::newRow("8 KB free") << qint64(8192);
    }

    // Builds the file while there is room, fills the disk, tries two writes and compares the
    // bytes, then frees the space and checks that the same object can save again.
    void fullDiskKeepsTheFile()
    {
        QFETCH(qint64, freeBytes);
        QTemporaryDir tmp;
        // Declared after tmp and so destroyed before it, while the folder that holds its path
        // still exists.
        SmallDisk disk(tmp.filePath(QStringLiteral("config")));
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, disk.path());
        // A failed QVERIFY or QCOMPARE returns from this function, so the guard is what puts the
        // usual folder back for the tests that follow.
        const auto restore = qScopeGuard([] {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qEnvironmentVariable("XDG_CONFIG_HOME"));
        });
        const QString file = QDir(disk.path()).filePath(QStringLiteral("Lumora/Veduded.conf"));
        QCOMPARE(QSettings().fileName(), file);

        UserSettings& settings = UserSettings::shared();
        settings.setOpacity(0.5);
        // About 10 KB: more than is left, less than QFile's 16 KB buffer.
        for (int i = 0; i < 100; ++i)
            QVERIFY(settings.setValue(QStringLiteral("notes/n%1").arg(i), QStringLiteral("值 %1 ").arg(i).repeated(14)));
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        const QByteArray before = read.readAll();
        read.close();
        // Checks the setup itself. With 8192 bytes free the file must exceed 9216 bytes, so a
        // rewrite cannot fit. Below 16384 bytes the data can sit in QFile's buffer, where a full
        // disk shows up only at the flush.
        QVERIFY(before.size() > freeBytes + 1024 && before.size() < 16 * 1024);
        QVERIFY(disk.fillLeaving(freeBytes));

        LogTail log;
        // The result is checked only after the bytes are compared, so a damaged file is what a
        // failure reports first.
        const bool written = settings.setValue(QStringLiteral("opacity"), 0.25);
        QVERIFY(read.open(QIODevice::ReadOnly));
        QCOMPARE(read.readAll(), before);
        read.close();
        QVERIFY(!written);
        settings.setOpacity(0.75);   // the typed setters take the same way
        // Reads must also show the last saved value, not the 0.25 or 0.75 that never reached the
        // disk.
        QCOMPARE(settings.opacity(), 0.5);
        // Hidden names are listed too, so a leftover temporary or lock file starting with a dot
        // would be noticed.
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Veduded.conf")});
        QVERIFY2(log.text().contains(QStringLiteral("[settings] not saved, the settings file is unchanged")),
                 qPrintable(log.text()));

        // With space again the same object must save, so an earlier failure may not stick. The
        // file is read by its path, and the last of the hundred notes shows that the other keys
        // survived.
        disk.drain();
        QVERIFY(settings.setValue(QStringLiteral("opacity"), 0.25));
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("opacity")).toString(), QStringLiteral("0.25"));
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("notes/n99")).toString(),
                 QStringLiteral("值 99 ").repeated(14));
        QCOMPARE(settings.opacity(), 0.25);
    }

    // Values written by another QSettings or another process are read at the next read, also a rewrite of
    // the same size right after the last one.
    void readsOtherWriters()
    {
        const UserSettings& settings = UserSettings::shared();
        // Makes the shared object read the file once before others change it, so the later reads
        // must notice the change.
        QCOMPARE(settings.currentFontSize(), 28.0);

        // The temporary QSettings is destroyed at the end of the statement, which writes its
        // change out.
        QSettings().setValue(QStringLiteral("currentFontSize"), 31.5);
        QCOMPARE(settings.currentFontSize(), 31.5);

        QProcess child;
        // Starts this same executable; main sees the four arguments, writes the value and exits
        // without running tests.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--write-setting"), QStringLiteral("accentColor"), QStringLiteral("cyan")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(settings.accentColor(), AccentColor::cyan);
        // The child changed one key only, so the font size stored before it must still be there.
        QCOMPARE(settings.currentFontSize(), 31.5);

        // cyan and rose both have four letters, so this rewrite keeps the file's size.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--write-setting"), QStringLiteral("accentColor"), QStringLiteral("rose")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(settings.accentColor(), AccentColor::rose);
    }

    void rawAccessPassesThrough()
    {
        UserSettings& settings = UserSettings::shared();
        const QString key = QStringLiteral("asr/customAppId");
        QVERIFY(!settings.contains(key));
        QCOMPARE(settings.value(key, QStringLiteral("fallback")).toString(), QStringLiteral("fallback"));

        // In INI text a semicolon starts a comment and brackets mark a section, so the value comes
        // back whole only if it is quoted or escaped when written.
        settings.setValue(key, QStringLiteral("应用 = 1; [x]"));
        QVERIFY(settings.contains(key));
        QCOMPARE(QSettings().value(key).toString(), QStringLiteral("应用 = 1; [x]"));
        QCOMPARE(UserSettings().value(key).toString(), QStringLiteral("应用 = 1; [x]"));

        settings.remove(key);
        QVERIFY(!settings.contains(key));
        QVERIFY(!QSettings().contains(key));
    }

    // The raw names are what the settings file stores. Renaming one would make files already
    // written with it read as violet.
    void accentColors_data()
    {
        QTest::addColumn<AccentColor>("accent");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QColor>("color");
        QTest::newRow("violet") << AccentColor::violet << "violet" << QColor::fromRgbF(0.45f, 0.35f, 0.95f, 1.0f);
        QTest::newRow("cyan") << AccentColor::cyan << "cyan" << QColor::fromRgbF(0.3f, 0.7f, 0.95f, 1.0f);
        QTest::newRow("rose") << AccentColor::rose << "rose" << QColor::fromRgbF(0.9f, 0.4f, 0.6f, 1.0f);
    }

    void accentColors()
    {
        QFETCH(AccentColor, accent);
        QFETCH(QString, raw);
        QFETCH(QColor, color);
        QCOMPARE(accentColorRawValue(accent), raw);
        QCOMPARE(accentColorFromRawValue(raw), std::optional<AccentColor>(accent));
        QCOMPARE(accentColorFromRawValue(raw.toUpper()), std::nullopt);
        QCOMPARE(accentColorColor(accent), color);

        UserSettings::shared().setAccentColor(accent);
        QCOMPARE(QSettings().value(QStringLiteral("accentColor")).toString(), raw);
    }

    // Fixes the order of the list. The lookup answers an unknown or empty name with no value;
    // falling back to violet is left to the settings object.
    void accentColorOrder()
    {
        QCOMPARE(allAccentColors(), (QList<AccentColor>{AccentColor::violet, AccentColor::cyan, AccentColor::rose}));
        QCOMPARE(accentColorFromRawValue(QString()), std::nullopt);
        QCOMPARE(accentColorFromRawValue(QStringLiteral("amber")), std::nullopt);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Comes before the child branch, so parent and child resolve to the same settings file.
    setAppIdentity();

    // The child side of readsOtherWriters.
    if (argc == 4 && qstrcmp(argv[1], "--write-setting") == 0) {
        // The temporary writes its change out before the return, so once the parent sees exit code
        // 0 the value can be read.
        QSettings().setValue(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        return 0;
    }

    TestUserSettings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_usersettings.moc"
