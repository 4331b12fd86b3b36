/*
 * Tests how L10n picks a language, looks up and fills in texts, and announces changes. The program
 * has two roles: normally main() runs the suite, but with VEDUDED_L10N_CHILD set it stores one
 * choice, prints the result and exits. The systemEnvironment test starts its own executable in
 * that second role, so that each row gets a fresh process with its own locale variables. Other
 * tests work on the shared L10n object, whose stored choice outlives a test, so init() returns it
 * to Auto before each test function and row.
 */
#include "l10n/L10n.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;

// Readable failure messages: found by argument-dependent lookup from QCOMPARE.
char* toString(Language language)
{
    // Qt Test frees the result with delete[], so it needs a copy made by qstrdup(). The buffer
    // behind qPrintable() is gone once this statement ends.
    return qstrdup(qPrintable(languageRawValue(language)));
}

namespace {

// The child started by systemEnvironment(): stores the choice it is given, then prints what it resolves to.
int runAsChild()
{
    const QString stored = qEnvironmentVariable("VEDUDED_L10N_CHILD_STORE");
    // Text that names no language falls back to Auto, so such a row follows the system.
    L10n::shared().setLanguage(languageFromRawValue(stored).value_or(Language::Auto));
    // Raw value, tab, text, and no line break, for example "ja", a tab and the Japanese word for
    // pause. The parent compares the output as a whole, so nothing else may be printed on standard
    // output.
    const QString line = languageRawValue(L10n::shared().resolvedLanguage()) + u'\t' + L(L10nKey::btnPause);
    std::fputs(line.toUtf8().constData(), stdout);
    return 0;
}

// A default QSettings finds its storage through these names, so main() calls this before either
// role touches L10n.
void setIdentity()
{
    QCoreApplication::setOrganizationName(u"Lumora"_s);
    QCoreApplication::setOrganizationDomain(u"lumora.ai"_s);
    QCoreApplication::setApplicationName(u"Veduded"_s);
}

} // namespace

class TestL10n : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanupTestCase();
    void resolve_data();
    void resolve();
    void systemEnvironment_data();
    void systemEnvironment();
    void storedChoiceSelectsTexts_data();
    void storedChoiceSelectsTexts();
    void format_data();
    void format();
    void formattedLookup_data();
    void formattedLookup();
    void formattingIgnoresGroupingLocale();
    void announcesEveryWrite();
    void announcesOnTheWritingThread();
};

void TestL10n::init()
{
    L10n::shared().setLanguage(Language::Auto);
}

// Also restores the default locale, in case the grouping test failed before its own last line.
void TestL10n::cleanupTestCase()
{
    L10n::shared().setLanguage(Language::Auto);
    QLocale::setDefault(QLocale::c());
}

// A stored language wins over the system list. With Auto only the first entry counts: tags
// beginning with zh or ja, in upper or lower case, select those languages, other tags select
// English, and an empty list selects Chinese.
void TestL10n::resolve_data()
{
    QTest::addColumn<Language>("stored");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<Language>("expected");

    const auto a = Language::Auto;
    QTest::newRow("traditional Chinese first") << a << QStringList{u"zh-Hant-TW"_s, u"en-US"_s} << Language::zh;
    QTest::newRow("British English") << a << QStringList{u"en-GB"_s} << Language::en;
    QTest::newRow("Japanese") << a << QStringList{u"ja-JP"_s} << Language::ja;
    // Chinese in second place is not considered, so French leads to English rather than to the
    // next supported language.
    QTest::newRow("only the first entry counts") << a << QStringList{u"fr-FR"_s, u"zh-Hans"_s} << Language::en;
    QTest::newRow("Korean") << a << QStringList{u"ko-KR"_s} << Language::en;
    QTest::newRow("empty list") << a << QStringList{} << Language::zh;
    QTest::newRow("upper case") << a << QStringList{u"ZH-HANS"_s} << Language::zh;
    QTest::newRow("underscore form") << a << QStringList{u"Ja_JP"_s} << Language::ja;
    QTest::newRow("bare C locale") << a << QStringList{u"C"_s} << Language::en;
    // Not the same as an empty list: an entry exists but matches nothing, so the result is English
    // and not Chinese.
    QTest::newRow("empty first entry") << a << QStringList{QString(), u"ja"_s} << Language::en;
    // Tags are matched as they stand, without trimming, so the space prevents a match.
    QTest::newRow("leading space") << a << QStringList{u" ja"_s} << Language::en;
    QTest::newRow("non-ASCII tag") << a << QStringList{u"日本語"_s} << Language::en;
    // Only the start of the tag decides, so its 100003 characters must neither fail nor change the
    // result.
    QTest::newRow("huge tag") << a << QStringList{u"zh-"_s + QString(100000, u'x')} << Language::zh;
    QTest::newRow("stored Japanese on English system") << Language::ja << QStringList{u"en-US"_s} << Language::ja;
    QTest::newRow("stored Chinese on Japanese system") << Language::zh << QStringList{u"ja-JP"_s} << Language::zh;
    QTest::newRow("stored English on empty list") << Language::en << QStringList{} << Language::en;
    // The value 42 is no enumerator. It has to act like Auto and must not be returned as the
    // language.
    QTest::newRow("out-of-range stored value follows the system")
        << static_cast<Language>(42) << QStringList{u"ja-JP"_s} << Language::ja;
}

void TestL10n::resolve()
{
    QFETCH(Language, stored);
    QFETCH(QStringList, system);
    QFETCH(Language, expected);
    QCOMPARE(L10n::resolve(stored, system), expected);
}

// Empty LANGUAGE and LC_ALL columns mean that the variable is left unset in the child.
void TestL10n::systemEnvironment_data()
{
    QTest::addColumn<QString>("language");   // LANGUAGE
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");   // resolved raw value, tab, the text of btnPause

    QTest::newRow("LANGUAGE list, Japanese first")
        << u"ja_JP:en"_s << QString() << u"C.UTF-8"_s << u"auto"_s << u"ja\t一時停止"_s;
    // LANGUAGE is a list separated by colons. Its first entry is French, so the Chinese one after
    // it has no effect.
    QTest::newRow("French then Chinese") << u"fr:zh_CN"_s << QString() << u"fr_FR.UTF-8"_s << u"auto"_s
                                         << u"en\tPause"_s;
    // LC_ALL outranks LANG, so the Taiwan locale decides. The texts exist in one Chinese form,
    // which is why simplified characters are expected.
    QTest::newRow("LC_ALL Taiwan") << QString() << u"zh_TW.UTF-8"_s << u"C.UTF-8"_s << QString() << u"zh\t暂停"_s;
    QTest::newRow("upper-case LANGUAGE") << u"ZH_TW"_s << QString() << u"C.UTF-8"_s << u"auto"_s << u"zh\t暂停"_s;
    QTest::newRow("plain C locale") << QString() << QString() << u"C.UTF-8"_s << u"auto"_s << u"en\tPause"_s;
    QTest::newRow("stored Japanese beats English system")
        << u"en_US"_s << QString() << u"en_US.UTF-8"_s << u"ja"_s << u"ja\t一時停止"_s;
    QTest::newRow("stored English beats Chinese system")
        << u"zh_CN"_s << QString() << u"zh_CN.UTF-8"_s << u"en"_s << u"en\tPause"_s;
}

// Starts this executable again with a controlled environment and compares what it prints. A
// separate process is used because the locale variables should be in place before Qt starts.
void TestL10n::systemEnvironment()
{
    QFETCH(QString, language);
    QFETCH(QString, lcAll);
    QFETCH(QString, lang);
    QFETCH(QString, stored);
    QFETCH(QString, expected);

    // Serves as the child's configuration directory, so the choice it stores does not reach the
    // settings of whoever runs the tests. The directory is removed when the row ends.
    QTemporaryDir config;
    QVERIFY(config.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Values inherited from the machine would decide the result otherwise. LC_MESSAGES is never
    // set again, but it has to go as well because it outranks LANG.
    for (const QString& name : {u"LANGUAGE"_s, u"LC_ALL"_s, u"LC_MESSAGES"_s, u"LANG"_s})
        env.remove(name);
    if (!language.isEmpty())
        env.insert(u"LANGUAGE"_s, language);
    if (!lcAll.isEmpty())
        env.insert(u"LC_ALL"_s, lcAll);
    env.insert(u"LANG"_s, lang);
    env.insert(u"XDG_CONFIG_HOME"_s, config.path());
    // Makes main() take the child role; without it the child would run the whole suite and start
    // children of its own.
    env.insert(u"VEDUDED_L10N_CHILD"_s, u"1"_s);
    env.insert(u"VEDUDED_L10N_CHILD_STORE"_s, stored);

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    // Checked first, because the exit code means something only after a normal exit.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), expected);
}

void TestL10n::storedChoiceSelectsTexts_data()
{
    QTest::addColumn<Language>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zh") << Language::zh << u"开始录音"_s;
    QTest::newRow("en") << Language::en << u"Start Recording"_s;
    QTest::newRow("ja") << Language::ja << u"録音開始"_s;
}

// Reads the choice back as stored and as resolved, then compares the text from the short form L()
// with the one from t(), which must agree.
void TestL10n::storedChoiceSelectsTexts()
{
    QFETCH(Language, stored);
    QFETCH(QString, expected);
    L10n::shared().setLanguage(stored);
    QCOMPARE(L10n::shared().language(), stored);
    QCOMPARE(L10n::shared().resolvedLanguage(), stored);
    QCOMPARE(L(L10nKey::btnStartRecording), expected);
    QCOMPARE(L10n::shared().t(L10nKey::btnStartRecording), expected);

    // Back to auto: the system decides again, never Auto itself.
    L10n::shared().setLanguage(Language::Auto);
    QCOMPARE(L10n::shared().language(), Language::Auto);
    // Which language comes out depends on the machine, so the test only demands a real one.
    QVERIFY(L10n::shared().resolvedLanguage() != Language::Auto);
}

// Pins down the directives: %d for a whole number, %@ for any value, and %% for a percent sign.
// Arguments are used in order, one for each %d or %@.
void TestL10n::format_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("number and percent") << u"Aligning %d%%"_s << QVariantList{42} << u"Aligning 42%"_s;
    QTest::newRow("single digit") << u"对齐中 %d%%"_s << QVariantList{7} << u"对齐中 7%"_s;
    QTest::newRow("zero") << u"%d%%"_s << QVariantList{0} << u"0%"_s;
    QTest::newRow("negative") << u"%d"_s << QVariantList{-5} << u"-5"_s;
    QTest::newRow("large") << u"%d"_s << QVariantList{qint64(9223372036854775807LL)} << u"9223372036854775807"_s;
    // One step beyond what qint64 can hold twice over: a detour through a signed number would
    // print -1 here.
    QTest::newRow("unsigned beyond qint64") << u"%d"_s << QVariantList{quint64(18446744073709551615ULL)}
                                            << u"18446744073709551615"_s;
    // Cut and not rounded, so 42.9 gives 42 and progress never shows a percent that has not been
    // reached.
    QTest::newRow("fraction cut toward zero") << u"%d%%"_s << QVariantList{42.9} << u"42%"_s;
    // Cutting -0.5 gives zero, which must appear without a minus sign.
    QTest::newRow("negative fraction") << u"%d"_s << QVariantList{-0.5} << u"0"_s;
    // NaN has no whole-number form, so it is written out as text rather than converted.
    QTest::newRow("not a number") << u"%d"_s << QVariantList{qQNaN()} << u"nan"_s;
    QTest::newRow("text for a number") << u"%d%%"_s << QVariantList{u"abc"_s} << u"abc%"_s;
    QTest::newRow("text before") << u"Quit %@"_s << QVariantList{u"Lumora"_s} << u"Quit Lumora"_s;
    QTest::newRow("text after") << u"%@ を終了"_s << QVariantList{u"Lumora"_s} << u"Lumora を終了"_s;
    QTest::newRow("corner brackets") << u"「%@」将被永久删除。"_s << QVariantList{u"我的稿件"_s}
                                     << u"「我的稿件」将被永久删除。"_s;
    // The pattern is read once from left to right. Directives inside an inserted argument are
    // plain text, so the 3 goes to the pattern's own %d.
    QTest::newRow("argument holding directives is not expanded again")
        << u"%@ %d"_s << QVariantList{u"%d %@ 100%%"_s, 3} << u"%d %@ 100%% 3"_s;
    QTest::newRow("number for a text") << u"%@"_s << QVariantList{42} << u"42"_s;
    QTest::newRow("empty text argument") << u"[%@]"_s << QVariantList{QString()} << u"[]"_s;
    // The unfilled %d stays as it is, while %% still turns into a single percent sign.
    QTest::newRow("missing argument stays visible") << u"Aligning %d%%"_s << QVariantList{} << u"Aligning %d%"_s;
    QTest::newRow("second argument missing") << u"%@ and %@"_s << QVariantList{u"a"_s} << u"a and %@"_s;
    QTest::newRow("extra arguments ignored") << u"%d"_s << QVariantList{1, 2} << u"1"_s;
    // Unknown letters and a lone percent sign at the end are copied unchanged and use up no
    // argument.
    QTest::newRow("unknown directives kept") << u"%s %x 5%"_s << QVariantList{1} << u"%s %x 5%"_s;
    QTest::newRow("empty pattern") << QString() << QVariantList{1} << QString();
    QTest::newRow("no directives") << u"Pause"_s << QVariantList{} << u"Pause"_s;
}

void TestL10n::format()
{
    QFETCH(QString, pattern);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    // format takes an initializer list; rows have at most two arguments.
    QString result;
    switch (args.size()) {
    case 0:
        result = L10n::format(pattern, {});
        break;
    case 1:
        result = L10n::format(pattern, {args[0]});
        break;
    default:
        // Stops a row with three or more arguments, which would otherwise lose the extra ones
        // without notice.
        QCOMPARE(args.size(), 2);
        result = L10n::format(pattern, {args[0], args[1]});
        break;
    }
    QCOMPARE(result, expected);
}

void TestL10n::formattedLookup_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<L10nKey>("key");
    QTest::addColumn<QVariant>("arg");
    QTest::addColumn<QString>("expected");

    QTest::newRow("en aligning 42") << Language::en << L10nKey::btnAligning << QVariant(42) << u"Aligning 42%"_s;
    QTest::newRow("zh aligning 42") << Language::zh << L10nKey::btnAligning << QVariant(42) << u"对齐中 42%"_s;
    QTest::newRow("ja aligning 7") << Language::ja << L10nKey::btnAligning << QVariant(7) << u"整列中 7%"_s;
    QTest::newRow("en aligning 7") << Language::en << L10nKey::btnAligning << QVariant(7) << u"Aligning 7%"_s;
    QTest::newRow("zh about") << Language::zh << L10nKey::menuAbout << QVariant(u"Lumora"_s) << u"关于 Lumora"_s;
    QTest::newRow("ja quit") << Language::ja << L10nKey::menuQuit << QVariant(u"Lumora"_s) << u"Lumora を終了"_s;
    QTest::newRow("en mic status") << Language::en << L10nKey::micStatusTitle << QVariant(u"denied"_s)
                                   << u"Microphone permission: denied"_s;
    // The percent sign belongs to the argument and not to the pattern, so it must come through
    // unchanged.
    QTest::newRow("en delete info") << Language::en << L10nKey::deleteScriptInfo << QVariant(u"100% 稿件"_s)
                                    << u"「100% 稿件」will be permanently deleted."_s;
}

// Rows with a text argument are checked twice: through L() with the argument, and by replacing
// "%@" in the bare pattern, which L() without arguments therefore has to return unfilled.
void TestL10n::formattedLookup()
{
    QFETCH(Language, language);
    QFETCH(L10nKey, key);
    QFETCH(QVariant, arg);
    QFETCH(QString, expected);
    L10n::shared().setLanguage(language);
    QCOMPARE(L(key, {arg}), expected);
    // Callers may fill "%@" themselves; the result is the same.
    if (arg.metaType().id() == QMetaType::QString)
        QCOMPARE(L(key).replace(u"%@"_s, arg.toString()), expected);
}

void TestL10n::formattingIgnoresGroupingLocale()
{
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    // Guards the test itself: if the default locale did not group digits, the checks below would
    // pass without proving anything.
    QCOMPARE(QLocale().toString(1234567), u"1.234.567"_s);   // the locale does group

    L10n::shared().setLanguage(Language::en);
    QCOMPARE(L(L10nKey::btnAligning, {1234567}), u"Aligning 1234567%"_s);
    // The fraction keeps its point, although German would write a comma.
    QCOMPARE(L10n::format(u"%d %@"_s, {-1234567, 1234.5}), u"-1234567 1234.5"_s);
    QLocale::setDefault(QLocale::c());
}

void TestL10n::announcesEveryWrite()
{
    L10n& l10n = L10n::shared();
    // Done before connecting, so this write does not appear in the recorded lists.
    l10n.setLanguage(Language::zh);

    // Two observers; each sees the new choice already stored when it is told.
    QList<Language> first;
    QList<QString> second;
    // Ties both connections to this test. It is declared after the lists and so destroyed before
    // them, which means no later signal can write to a list that is gone.
    QObject context;
    connect(&l10n, &L10n::languageChanged, &context, [&] { first << L10n::shared().language(); });
    connect(&l10n, &L10n::languageChanged, &context, [&] { second << L(L10nKey::btnPause); });

    l10n.setLanguage(Language::ja);
    // Delivered before the write returns, without an event loop.
    QCOMPARE(first, QList<Language>{Language::ja});
    l10n.setLanguage(Language::ja);   // unchanged, still announced
    l10n.setLanguage(Language::en);
    l10n.setLanguage(Language::Auto);

    QCOMPARE(first, (QList<Language>{Language::ja, Language::ja, Language::en, Language::Auto}));
    // The fourth text comes from Auto and depends on the machine, so only three are compared and
    // the fourth is merely counted.
    QCOMPARE(second.mid(0, 3), (QList<QString>{u"一時停止"_s, u"一時停止"_s, u"Pause"_s}));
    QCOMPARE(second.size(), 4);
    QCOMPARE(QByteArray(L10n::languageChangedNotification), QByteArray("L10nLanguageChanged"));
}

void TestL10n::announcesOnTheWritingThread()
{
    QThread* receivedOn = nullptr;
    QObject context;
    // The context object lives in the main thread, so the default connection type would queue the
    // call there, and it would not run while this test waits. A direct connection runs in the
    // thread that emits, which is what is being checked.
    connect(&L10n::shared(), &L10n::languageChanged, &context, [&] { receivedOn = QThread::currentThread(); },
            Qt::DirectConnection);

    QThread* writer = QThread::create([] { L10n::shared().setLanguage(Language::en); });
    writer->start();
    // Waiting for the thread to end also makes it safe to read receivedOn here. The thread object
    // is deleted only after the comparison that needs its address.
    QVERIFY(writer->wait(60000));
    QCOMPARE(receivedOn, writer);
    delete writer;
}

// The application object comes first because applicationFilePath(), used to start the child,
// depends on it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setIdentity();
    // Decided before any test output is produced, as the child's standard output must hold only
    // its one result. The variable merely has to exist; its value is not looked at.
    if (qEnvironmentVariableIsSet("VEDUDED_L10N_CHILD"))
        return runAsChild();
    TestL10n test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_l10n.moc"
