/*
 * Drives the preferences panel and its window against real settings, script and recording files in
 * a test folder, and checks what is shown, what is stored and who is told. initTestCase lays out
 * the script files before the script store is first used; init then resets the settings before
 * each test row and cleanup closes the window after it. Most tests take a panel of their own from
 * makeContent, which counts change notices in m_changes and collects opened addresses in m_opened.
 * The rest use the one PreferencesWindow, which outlives being closed and so passes from test to
 * test.
 */
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "speech/ASRCredentials.h"
#include "windows/PreferencesContent.h"
#include "windows/PreferencesSlider.h"
#include "windows/PreferencesSwitch.h"
#include "windows/PreferencesWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// No session bus in this test: the secret store is unreachable, as on a desktop without a Secret Service.
namespace {

// Read from the environment on each call; initTestCase checks that it points into the test folder
// before any file is written.
QString dataHome() { return qEnvironmentVariable("XDG_DATA_HOME"); }
QString siblingPath() { return dataHome() + QStringLiteral("/Kestrelnote/config.json"); }
QString storeDir() { return dataHome() + QStringLiteral("/LumoraVeduded"); }

// Creates missing parent folders and replaces an existing file. The QVERIFY marks the test as
// failed but returns from this helper alone, so the caller still runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Returns the raw settings file, so a test can search it for text under whatever key it was
// stored. The sync comes first so that values still held in memory are in the file; a file that
// cannot be opened gives an empty result.
QByteArray settingsFileBytes()
{
    QSettings().sync();
    QFile f(QSettings().fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A negative count gives a script without a rhythm, 0 one with an empty map, and a larger count
// one with that many segments. For 2 the segments run from 0.0 to 0.5 and from 1.0 to 1.5, with a
// total duration of 2.
Script scriptWithSegments(const QString& title, int segments)
{
    Script s(title, {QStringLiteral("line")});
    if (segments >= 0) {
        RhythmMap map;
        for (int i = 0; i < segments; ++i)
            map.segments.append(Segment{i, i * 1.0, i + 0.5, QStringLiteral("line"), 0.9, std::nullopt});
        map.totalDuration = segments;
        map.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        s.rhythm = map;
    }
    return s;
}

// QColor compares 16 bits per channel exactly, so the expected colour is built from fractions; one
// built from 8-bit values could differ in the low bits.
QColor green() { return QColor::fromRgbF(0.3f, 0.85f, 0.5f, 1.0f); }

// Holds an id and a token that are both non-empty strings, which is what makes this source usable.
// Labels show the first eight characters of the id, 24680135.
const QByteArray validSibling = R"({"asr":{"volcengine":{"app_id":"2468013579","access_token":"sib_TOKEN_0123456789abcdefghijkl"}}})";

} // namespace

// Qt Test calls init before and cleanup after every row of every test, not just once per slot, so
// rows do not see each other's settings or counts.
class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsStoredValues_data();
    void loadsStoredValues();
    void slidersStoreAndShow_data();
    void slidersStoreAndShow();
    void sliderKeysStayWithinBounds_data();
    void sliderKeysStayWithinBounds();
    void languagePickAnnouncesEveryTime_data();
    void languagePickAnnouncesEveryTime();
    void colourAndCapture_data();
    void colourAndCapture();
    void outOfRangeSelectionChangesNothing();
    void relabelsOnLanguageChange_data();
    void relabelsOnLanguageChange();
    void tabsShowOnePage_data();
    void tabsShowOnePage();
    void presentTwiceKeepsWindowTabAndControls();

    void sourceLabelFallsThrough_data();
    void sourceLabelFallsThrough();
    void secretStoreFailureShownNextToButton();
    void emptyEntryClearsBoth_data();
    void emptyEntryClearsBoth();

    void dataCountsFromTheStore();
    void dataButtonsOpen_data();
    void dataButtonsOpen();
    void openLogWritesPlaceholderOnlyWhenMissing_data();
    void openLogWritesPlaceholderOnlyWhenMissing();

    // >>> rig
    void countdownRow_data();
    void countdownRow();
    // <<< rig
    void fitPath_data();
    void fitPath();
    void leadingCharacters_data();
    void leadingCharacters();

private:
    std::unique_ptr<PreferencesContent> makeContent();
    // Counts the calls of the change handler given to the panel or window. Tests use it both ways:
    // a user's change must raise it, while loading and re-labelling must not.
    int m_changes = 0;
    // Takes the addresses the panel would open, in order, so no desktop program is started.
    QList<QUrl> m_opened;
};

// Prepares what all tests share. A failure here ends the run before the first test.
void TestPreferences::initTestCase()
{
    // A default-constructed QSettings finds its file through these names, so they are set before
    // the first one is made.
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
    QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
    // An empty string starts with an empty prefix, so the test for an empty data folder is needed
    // as well.
    QVERIFY(dataHome().startsWith(qEnvironmentVariable("VEDUDED_TEST_TMP")) && !dataHome().isEmpty());
    QSettings().clear();

    // The store is read once, on first use: lay out its files first. Four readable scripts, two of them with
    // a rhythm (an empty map does not count), a damaged file and a stray file that are skipped.
    const QString scripts = storeDir() + QStringLiteral("/scripts/");
    // The counts expected later come from here: four scripts, of which those with one and two
    // segments count as having a rhythm.
    const QList<Script> fixture = {scriptWithSegments(QStringLiteral("plain"), -1),
                                   scriptWithSegments(QStringLiteral("one segment"), 1),
                                   scriptWithSegments(QStringLiteral("empty map"), 0),
                                   scriptWithSegments(QStringLiteral("节奏 two"), 2)};
    for (const Script& s : fixture)
        writeFile(scripts + uuidUpperText(s.id) + QStringLiteral(".json"), s.toJson());
    // Broken twice over: the JSON is cut off and the title is a number.
    writeFile(scripts + QStringLiteral("0BAD0BAD-0000-0000-0000-000000000000.json"), "{\"title\": 3");
    writeFile(scripts + QStringLiteral("notes.txt"), "not a script");
    // Two takes; a hidden leftover and a subfolder are not takes.
    const QString recordings = storeDir() + QStringLiteral("/Recordings/");
    writeFile(recordings + QStringLiteral("A1B2C3D4-0000-0000-0000-000000000001.caf"), "RIFF");
    writeFile(recordings + QStringLiteral("take.wav"), "RIFF");
    writeFile(recordings + QStringLiteral(".partial"), "RIFF");
    writeFile(recordings + QStringLiteral("old/inner.wav"), "RIFF");
    // This first use makes the store read its folder. A result of 4 shows that the damaged and the
    // stray file were left out.
    QCOMPARE(ScriptStore::shared().scripts().size(), 4);
}

// Puts every row on the same footing. Removing a key, unlike writing a default, also lets the
// panel's own defaults show, such as 28 pt and 92%.
void TestPreferences::init()
{
    QSettings settings;
    for (const char* key : {"currentFontSize", "opacity", "accentColor", "allowScreenCapture", "asr.custom.appID",
                            "asr.custom.accessToken"})
        settings.remove(QLatin1String(key));
    // The language is set instead of removed, because most expected labels are English.
    UserSettings::shared().setLanguage(Language::en);
    QFile::remove(siblingPath());
    m_changes = 0;
    m_opened.clear();
}

// Closing hides the window but current() goes on returning it, so a later present() meets the same
// object with the same controls.
void TestPreferences::cleanup()
{
    if (PreferencesWindow* w = PreferencesWindow::current())
        w->close();
}

// Builds a panel without a window around it, which loads the stored values as it is made. The
// caller owns it; both lambdas capture this test object, so the panel must not outlive it.
std::unique_ptr<PreferencesContent> TestPreferences::makeContent()
{
    auto content = std::make_unique<PreferencesContent>([this] { ++m_changes; });
    content->openUrl = [this](const QUrl& url) { m_opened.append(url); };
    return content;
}

// An invalid QVariant in the first five columns means that the key is absent. The colour list is
// violet, cyan, rose and the language list auto, zh, en, ja, both counted from 0.
void TestPreferences::loadsStoredValues_data()
{
    QTest::addColumn<QVariant>("font");
    QTest::addColumn<QVariant>("opacity");
    QTest::addColumn<QVariant>("accent");
    QTest::addColumn<QVariant>("capture");
    QTest::addColumn<QVariant>("language");
    QTest::addColumn<double>("fontSlider");
    QTest::addColumn<QString>("fontText");
    QTest::addColumn<double>("opacitySlider");
    QTest::addColumn<QString>("opacityText");
    QTest::addColumn<int>("colorIndex");
    QTest::addColumn<bool>("captureOn");
    QTest::addColumn<int>("languageIndex");

    const QVariant none;
    QTest::newRow("nothing stored") << none << none << none << none << none << 28.0 << "28 pt" << 92.0 << "92%" << 0
                                    << false << 0;
    // 0.58 times 100 comes out just below 58 in a double, so a plain cut would show 57%. The row
    // demands 58% while 33.7 must still be cut to 33.
    QTest::newRow("fractions cut, not rounded") << QVariant(33.7) << QVariant(0.58) << QVariant("cyan") << QVariant(true)
                                                << QVariant("ja") << 33.7 << "33 pt" << 58.0 << "58%" << 1 << true << 3;
    // The slider stops at its end, 56, but the label tells the stored value, 200.
    QTest::newRow("above the slider range") << QVariant(200.0) << QVariant(1.0) << QVariant("rose") << QVariant(false)
                                            << QVariant("zh") << 56.0 << "200 pt" << 100.0 << "100%" << 2 << false
                                            << 1;
    // The same at the lower end: the sliders stand at 18 and 50 while the labels say 10 pt and
    // 30%.
    QTest::newRow("below the slider range") << QVariant(10.0) << QVariant(0.3) << QVariant("violet") << none
                                            << QVariant("en") << 18.0 << "10 pt" << 50.0 << "30%" << 0 << false << 2;
    // A stored 0 is treated like a missing number. An unknown colour falls back to violet and an
    // unknown language to auto, both at index 0.
    QTest::newRow("zero means default") << QVariant(0.0) << QVariant(0.0) << QVariant("amber") << none
                                        << QVariant("fr") << 28.0 << "28 pt" << 92.0 << "92%" << 0 << false << 0;
    // Text that is no number gives the defaults, and names are matched by case, so "ROSE" and "JA"
    // are as unknown as "amber" and "fr".
    QTest::newRow("wrong types and case") << QVariant("big") << QVariant("clear") << QVariant("ROSE") << none
                                          << QVariant("JA") << 28.0 << "28 pt" << 92.0 << "92%" << 0 << false << 0;
}

void TestPreferences::loadsStoredValues()
{
    QFETCH(QVariant, font);
    QFETCH(QVariant, opacity);
    QFETCH(QVariant, accent);
    QFETCH(QVariant, capture);
    QFETCH(QVariant, language);
    QSettings settings;
    const std::pair<const char*, QVariant> stored[] = {{"currentFontSize", font}, {"opacity", opacity},
                                                       {"accentColor", accent}, {"allowScreenCapture", capture},
                                                       {"language", language}};
    for (const auto& [key, value] : stored) {
        // Absent keys have to be removed by hand: init has just stored "en" as the language, which
        // would hide the automatic choice that "nothing stored" expects.
        if (value.isValid())
            settings.setValue(QLatin1String(key), value);
        else
            settings.remove(QLatin1String(key));
    }
    settings.sync();

    auto c = makeContent();
    QTEST(c->fontSlider->doubleValue(), "fontSlider");
    QTEST(c->fontValueLabel->text(), "fontText");
    QTEST(c->opacitySlider->doubleValue(), "opacitySlider");
    QTEST(c->opacityValueLabel->text(), "opacityText");
    QTEST(c->colorPopup->currentIndex(), "colorIndex");
    QTEST(c->screenCaptureSwitch->isChecked(), "captureOn");
    QTEST(c->languagePopup->currentIndex(), "languageIndex");
    // Loading is not a change: nothing is written back and nobody is told.
    QCOMPARE(m_changes, 0);
    // Matters most in the row that stores 200: the slider stands at 56, and writing that back
    // would lose the user's value without any action on their part.
    QCOMPARE(QSettings().value("currentFontSize"), font);
}

// The opacity slider runs from 50 to 100 percent, while the stored value is a fraction, so moving
// to 58 stores 0.58. Targets outside the range end at the nearest bound, infinity included.
void TestPreferences::slidersStoreAndShow_data()
{
    QTest::addColumn<bool>("font");
    QTest::addColumn<double>("moveTo");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("font 33.7") << true << 33.7 << 33.7 << "33 pt";
    QTest::newRow("font lowest") << true << 18.0 << 18.0 << "18 pt";
    QTest::newRow("font highest") << true << 56.0 << 56.0 << "56 pt";
    QTest::newRow("font past the top") << true << 500.0 << 56.0 << "56 pt";
    QTest::newRow("font below the bottom") << true << -3.0 << 18.0 << "18 pt";
    QTest::newRow("font infinite") << true << qInf() << 56.0 << "56 pt";
    QTest::newRow("opacity 50") << false << 50.0 << 0.5 << "50%";
    QTest::newRow("opacity 100") << false << 100.0 << 1.0 << "100%";
    QTest::newRow("opacity 58 shows 58") << false << 58.0 << 0.58 << "58%";
    // Stored with its fraction but shown cut: 64.99 gives 0.6499 and "64%", not 65%.
    QTest::newRow("opacity 64.99") << false << 64.99 << 0.6499 << "64%";
    QTest::newRow("opacity below the bottom") << false << 12.0 << 0.5 << "50%";
}

// Moves a slider once from code and checks all three effects: the stored value, the label and a
// single change notice.
void TestPreferences::slidersStoreAndShow()
{
    QFETCH(bool, font);
    QFETCH(double, moveTo);
    QFETCH(double, stored);
    auto c = makeContent();
    PreferencesSlider* slider = font ? c->fontSlider : c->opacitySlider;
    // With tracking on, the slider reports while it is being dragged and not just on release, so
    // the prompt can follow at once.
    QCOMPARE(slider->hasTracking(), true);
    QCOMPARE(slider->tickPosition(), QSlider::NoTicks);
    slider->setDoubleValue(moveTo);

    const double actual = font ? UserSettings::shared().currentFontSize() : UserSettings::shared().opacity();
    // QCOMPARE allows a tiny relative difference between doubles, which the division by 100 needs.
    QCOMPARE(actual, stored);
    QTEST((font ? c->fontValueLabel : c->opacityValueLabel)->text(), "shown");
    QCOMPARE(m_changes, 1);
}

// init has removed the stored values, so the font starts at 28 and the opacity at 92. An arrow
// moves by 1 and Page Down by 5, from 92 to 87. Forty steps right would reach 68 and sixty left
// 32, so those rows must stop at 56 and 50.
void TestPreferences::sliderKeysStayWithinBounds_data()
{
    QTest::addColumn<bool>("font");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("font End") << true << int(Qt::Key_End) << 1 << 56.0 << "56 pt";
    QTest::newRow("font Home") << true << int(Qt::Key_Home) << 1 << 18.0 << "18 pt";
    QTest::newRow("font Right") << true << int(Qt::Key_Right) << 1 << 29.0 << "29 pt";
    QTest::newRow("font Right past the top") << true << int(Qt::Key_Right) << 40 << 56.0 << "56 pt";
    QTest::newRow("opacity Left past the bottom") << false << int(Qt::Key_Left) << 60 << 0.5 << "50%";
    QTest::newRow("opacity End") << false << int(Qt::Key_End) << 1 << 1.0 << "100%";
    QTest::newRow("opacity Page Down") << false << int(Qt::Key_PageDown) << 1 << 0.87 << "87%";
}

void TestPreferences::sliderKeysStayWithinBounds()
{
    QFETCH(bool, font);
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(double, stored);
    auto c = makeContent();
    PreferencesSlider* slider = font ? c->fontSlider : c->opacitySlider;
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(slider, Qt::Key(key));
    const double actual = font ? UserSettings::shared().currentFontSize() : UserSettings::shared().opacity();
    QCOMPARE(actual, stored);
    QTEST((font ? c->fontValueLabel : c->opacityValueLabel)->text(), "shown");
    // The exact number is left open, since presses at the bound need not report: from 28, just 28
    // of the 40 presses to the right move the font slider.
    QVERIFY(m_changes >= 1);
}

void TestPreferences::languagePickAnnouncesEveryTime_data()
{
    QTest::addColumn<Language>("before");
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("stored");

    QTest::newRow("the entry already in force") << Language::en << 2 << "en";
    QTest::newRow("auto") << Language::ja << 0 << "auto";
    QTest::newRow("Chinese") << Language::en << 1 << "zh";
    QTest::newRow("Japanese") << Language::Auto << 3 << "ja";
}

// Picks an entry as a user would and expects one announcement per pick, even when the language is
// already in force. So the handler must not skip a pick because nothing seems to have changed.
void TestPreferences::languagePickAnnouncesEveryTime()
{
    QFETCH(Language, before);
    QFETCH(int, pick);
    UserSettings::shared().setLanguage(before);
    auto c = makeContent();
    // Created after the starting language is set and the panel is built, so that neither is
    // counted.
    QSignalSpy announced(&L10n::shared(), &L10n::languageChanged);
    // Setting the index from code does not emit activated(), which a QComboBox sends for a user's
    // choice. The signal is therefore emitted by hand on the next line, and the index must be
    // right before it.
    c->languagePopup->setCurrentIndex(pick);
    emit c->languagePopup->activated(pick);
    QCOMPARE(announced.size(), 1);
    QCOMPARE(m_changes, 1);
    QTEST(QSettings().value("language").toString(), "stored");
    QCOMPARE(c->languagePopup->currentIndex(), pick);

    // The same pick again announces again.
    emit c->languagePopup->activated(pick);
    QCOMPARE(announced.size(), 2);
    QCOMPARE(m_changes, 2);
}

void TestPreferences::colourAndCapture_data()
{
    QTest::addColumn<int>("colorIndex");
    QTest::addColumn<QString>("storedColor");

    QTest::newRow("violet") << 0 << "violet";
    QTest::newRow("cyan") << 1 << "cyan";
    QTest::newRow("rose") << 2 << "rose";
}

// Tests the colour list and the capture switch, each storing its value at once and giving one
// notice per action.
void TestPreferences::colourAndCapture()
{
    QFETCH(int, colorIndex);
    auto c = makeContent();
    QCOMPARE(c->colorPopup->count(), 3);
    QCOMPARE(c->colorPopup->itemText(0), QStringLiteral("Violet"));
    // The entry reads "Blue" but is stored as "cyan", so the stored name must not be derived from
    // the label.
    QCOMPARE(c->colorPopup->itemText(1), QStringLiteral("Blue"));
    QCOMPARE(c->colorPopup->itemText(2), QStringLiteral("Rose"));
    c->colorPopup->setCurrentIndex(colorIndex);
    emit c->colorPopup->activated(colorIndex);
    QTEST(QSettings().value("accentColor").toString(), "storedColor");
    QCOMPARE(m_changes, 1);

    c->show();
    // The switch starts off because init removed its key, so the first click turns it on and the
    // second off again.
    QTest::mouseClick(c->screenCaptureSwitch, Qt::LeftButton);
    QCOMPARE(UserSettings::shared().allowScreenCapture(), true);
    QCOMPARE(m_changes, 2);
    QTest::mouseClick(c->screenCaptureSwitch, Qt::LeftButton);
    QCOMPARE(QSettings().value("allowScreenCapture").toBool(), false);
    QCOMPARE(m_changes, 3);
}

// Calls the handlers directly with no entry selected, which a QComboBox reports as index -1. They
// must return without storing, notifying or announcing anything.
void TestPreferences::outOfRangeSelectionChangesNothing()
{
    // Rose is neither the default nor the first entry, so falling back to either would show in the
    // comparison at the end.
    UserSettings::shared().setAccentColor(AccentColor::rose);
    auto c = makeContent();
    QSignalSpy announced(&L10n::shared(), &L10n::languageChanged);
    c->colorPopup->setCurrentIndex(-1);
    c->colorChanged();
    c->languagePopup->setCurrentIndex(-1);
    c->languageChanged();
    QCOMPARE(m_changes, 0);
    QCOMPARE(announced.size(), 0);
    QCOMPARE(UserSettings::shared().accentColor(), AccentColor::rose);
    QCOMPARE(QSettings().value("language").toString(), QStringLiteral("en"));
}

// The source column stops right after "app_id: ", so the comparison does not depend on the id that
// follows.
void TestPreferences::relabelsOnLanguageChange_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("autoEntry");
    QTest::addColumn<QString>("firstColour");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("source");

    QTest::newRow("ja") << Language::ja << "環境設定" << QStringList{"外観", "音声認識", "データ"}
                        << "自動 (システムに従う)" << "バイオレット" << "4 件の原稿 · 2 件リズム付き"
                        << "現在の認証情報ソース: 内蔵 (app_id: ";
    QTest::newRow("zh") << Language::zh << "偏好设置" << QStringList{"外观", "语音识别", "数据管理"}
                        << "自动 (跟随系统)" << "蓝紫" << "4 个稿件 · 2 个有节奏" << "当前凭证来源: 内置 (app_id: ";
    QTest::newRow("en") << Language::en << "Preferences" << QStringList{"Appearance", "Speech Recognition", "Data"}
                        << "Auto (Follow System)" << "Violet" << "4 scripts · 2 with rhythm"
                        << "Current credential source: Bundled (app_id: ";
}

// Checks that an open window re-labels itself when the language changes outside it, and that this
// alters neither a selection nor a setting.
void TestPreferences::relabelsOnLanguageChange()
{
    QFETCH(Language, language);
    QFETCH(QStringList, tabs);
    if (!ASRCredentials::bundled().isEmpty())
        QSKIP("this build carries a built-in pair");
    // Starts each row in a language other than its target, so that every label really has to
    // change: Japanese before the English row, English before the others.
    UserSettings::shared().setLanguage(language == Language::en ? Language::ja : Language::en);
    PreferencesWindow::present([this] { ++m_changes; });
    PreferencesWindow* w = PreferencesWindow::current();
    QVERIFY(w);
    PreferencesContent* c = w->content();
    // Selected from code, so nothing is stored and no notice is given. Refilling the list with
    // translated names could easily drop this index.
    c->colorPopup->setCurrentIndex(2);
    const int fontBefore = c->fontSlider->value();

    // Changed from elsewhere (the welcome, the main view): the open window follows.
    L10n::shared().setLanguage(language);
    // Nothing here calls relabel(): the window has to pick the change up from L10n by itself.
    QTEST(w->windowTitle(), "title");
    for (int i = 0; i < 3; ++i)
        QCOMPARE(c->tabButtons[i]->text(), tabs[i]);
    QTEST(c->languagePopup->itemText(0), "autoEntry");
    // Each language is listed under its own name, so this entry reads the same whatever the
    // language of the window.
    QCOMPARE(c->languagePopup->itemText(3), QStringLiteral("日本語"));
    QTEST(c->colorPopup->itemText(0), "firstColour");
    QTEST(c->scriptCountLabel->text(), "counts");
    QFETCH(QString, source);
    QVERIFY2(c->asrSourceLabel->text().startsWith(source), qPrintable(c->asrSourceLabel->text()));
    // Re-labelling keeps the selections and is not itself a change.
    QCOMPARE(c->colorPopup->currentIndex(), 2);
    QCOMPARE(c->fontSlider->value(), fontBefore);
    QCOMPARE(m_changes, 0);
}

void TestPreferences::tabsShowOnePage_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("speech recognition") << 1;
    QTest::newRow("data") << 2;
    QTest::newRow("control") << 3;
    QTest::newRow("back to appearance") << 0;
}

// Checks that exactly one of the four pages is visible and that the weight of the tab's font marks
// the same one.
void TestPreferences::tabsShowOnePage()
{
    QFETCH(int, tab);
    auto c = makeContent();
    c->show();
    QCOMPARE(c->currentTab, 0);
    QCOMPARE(c->tabButtons.size(), 4);
    QCOMPARE(c->tabViews.size(), 4);
    // Goes to a neighbouring tab first, so the second click is a real switch even for tab 0, which
    // is current at the start. The modulo wraps tab 3 round to 0.
    QTest::mouseClick(c->tabButtons[(tab + 1) % 4], Qt::LeftButton);
    QTest::mouseClick(c->tabButtons[tab], Qt::LeftButton);
    QCOMPARE(c->currentTab, tab);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(c->tabViews[i]->isVisible(), i == tab);
        QCOMPARE(c->tabButtons[i]->font().weight(), i == tab ? QFont::DemiBold : QFont::Normal);
    }
    // The bar: 44 high, the first tab 20 in, the next ones 24 after the previous.
    QCOMPARE(c->tabButtons[0]->parentWidget()->height(), 44);
    QCOMPARE(c->tabButtons[0]->x(), 20);
    // right() is the last pixel inside the first tab, so 1 leads to its edge and 24 more to the
    // next tab.
    QCOMPARE(c->tabButtons[1]->x(), c->tabButtons[0]->geometry().right() + 1 + 24);
    QCOMPARE(c->tabViews[tab]->y(), 0);
    QCOMPARE(m_changes, 0);
}

// Closes the window and presents it again: the window, its panel, the current tab, unsaved text
// and slider positions must survive, while the change handler is replaced.
void TestPreferences::presentTwiceKeepsWindowTabAndControls()
{
    int firstCalls = 0;
    int secondCalls = 0;
    PreferencesWindow::present([&] { ++firstCalls; });
    PreferencesWindow* w = PreferencesWindow::current();
    QVERIFY(w);
    QCOMPARE(w->size(), QSize(480, 520));
    QCOMPARE(w->minimumSize(), QSize(440, 460));
    QVERIFY(w->isVisible());
    PreferencesContent* c = w->content();
    QTest::mouseClick(c->tabButtons[1], Qt::LeftButton);
    c->asrAppIdField->setText(QStringLiteral("typed but not saved"));
    c->fontSlider->setDoubleValue(40);
    // Switching tabs and typing into the id field are no changes; the one call comes from the
    // slider.
    QCOMPARE(firstCalls, 1);

    // Closing must hide the window, not delete it, or the pointers w and c used below would
    // dangle.
    w->close();
    QVERIFY(!w->isVisible());
    QCOMPARE(PreferencesWindow::current(), w);
    UserSettings::shared().setCurrentFontSize(20);   // changed elsewhere meanwhile

    PreferencesWindow::present([&] { ++secondCalls; });
    QCOMPARE(PreferencesWindow::current(), w);
    QCOMPARE(w->content(), c);
    QVERIFY(w->isVisible());
    QCOMPARE(c->currentTab, 1);
    QVERIFY(c->tabViews[1]->isVisible());
    QCOMPARE(c->asrAppIdField->text(), QStringLiteral("typed but not saved"));
    // The stored size is 20 by now, but presenting does not reload the controls, so the slider
    // keeps its 40. The counts on the data page behave differently and are refreshed, as
    // dataCountsFromTheStore shows.
    QCOMPARE(c->fontSlider->doubleValue(), 40.0);
    // Later changes go to the handler handed over last.
    QTest::mouseClick(c->tabButtons[0], Qt::LeftButton);
    c->opacitySlider->setDoubleValue(70);
    QCOMPARE(firstCalls, 1);
    QCOMPARE(secondCalls, 1);
}

// The sources are tried in the order custom, sibling file, bundled. A source counts only when id
// and token are both non-empty strings, so half a pair is passed over as a whole and is never
// completed from another source. The label shows up to eight characters of the id and then an
// ellipsis.
void TestPreferences::sourceLabelFallsThrough_data()
{
    QTest::addColumn<QByteArray>("sibling");
    QTest::addColumn<QVariant>("customID");
    QTest::addColumn<QVariant>("customToken");   // the settings key an older version used
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("ready");

    const QVariant none;
    QTest::newRow("nothing anywhere") << QByteArray() << none << none
                                      << "Current credential source: Bundled (app_id: …)" << false;
    QTest::newRow("sibling file") << validSibling << none << none
                                  << "Current credential source: Kestrelnote (app_id: 24680135…)" << true;
    // A JSON number is not accepted as an id, even though its digits would make a valid one.
    QTest::newRow("sibling id is a number") << QByteArray(R"({"asr":{"volcengine":{"app_id":2468013579,"access_token":"t"}}})")
                                            << none << none << "Current credential source: Bundled (app_id: …)"
                                            << false;
    QTest::newRow("sibling token empty") << QByteArray(R"({"asr":{"volcengine":{"app_id":"2468013579","access_token":""}}})")
                                         << none << none << "Current credential source: Bundled (app_id: …)"
                                         << false;
    // Bytes that do not parse are treated like a missing file.
    QTest::newRow("sibling not JSON") << QByteArray("\xff\xfe{{") << none << none
                                      << "Current credential source: Bundled (app_id: …)" << false;
    QTest::newRow("custom beats sibling") << validSibling << QVariant("1234567890") << QVariant("legacy_tok")
                                          << "Current credential source: Custom (app_id: 12345678…)" << true;
    // The custom id alone is not enough, so the label names the sibling file and shows that file's
    // id.
    QTest::newRow("custom without token") << validSibling << QVariant("1234567890") << none
                                          << "Current credential source: Kestrelnote (app_id: 24680135…)" << true;
    QTest::newRow("custom empty id") << validSibling << QVariant("") << QVariant("legacy_tok")
                                     << "Current credential source: Kestrelnote (app_id: 24680135…)" << true;
    // A short id is shown whole, and the ellipsis is still added.
    QTest::newRow("short non-ASCII id") << QByteArray() << QVariant("ID✓") << QVariant("t")
                                        << "Current credential source: Custom (app_id: ID✓…)" << true;
    // Nine emoji are 18 UTF-16 units. The cut counts whole characters, so eight emoji remain,
    // where eight units would leave four.
    QTest::newRow("id of emoji") << QByteArray() << QVariant("😀😀😀😀😀😀😀😀😀") << QVariant("t")
                                 << "Current credential source: Custom (app_id: 😀😀😀😀😀😀😀😀…)" << true;
}

// Sets up the sources of one row, builds a panel and checks the label, the status with its colour,
// the entry fields and that no label gives the token away.
void TestPreferences::sourceLabelFallsThrough()
{
    QFETCH(QByteArray, sibling);
    QFETCH(QVariant, customID);
    QFETCH(QVariant, customToken);
    QFETCH(bool, ready);
    if (!ASRCredentials::bundled().isEmpty())
        QSKIP("this build carries a built-in pair");
    // init has already deleted the file and both keys, so an empty or invalid column just leaves
    // that source absent.
    if (!sibling.isEmpty())
        writeFile(siblingPath(), sibling);
    if (customID.isValid())
        UserSettings::shared().setValue(ASRCredentials::appIDKey(), customID);
    if (customToken.isValid())
        UserSettings::shared().setValue(ASRCredentials::accessTokenKey(), customToken);

    auto c = makeContent();
    QTEST(c->asrSourceLabel->text(), "label");
    QCOMPARE(c->asrStatusIcon->text(), ready ? QStringLiteral("● Ready") : QStringLiteral("● Not configured"));
    // The status colour is read from the palette, so it has to be set there and not through a
    // style sheet.
    const QColor shownIn = c->asrStatusIcon->palette().color(QPalette::WindowText);
    if (ready)
        QCOMPARE(shownIn, green());
    else
        QVERIFY(shownIn.red() > 200 && shownIn.green() < 100 && shownIn.blue() < 100);

    // The fields are filled in for a custom pair only. Ids and tokens from the sibling file must
    // not appear in them, or saving would turn them into a custom pair.
    const bool custom = c->asrSourceLabel->text().contains(QStringLiteral("Custom"));
    QCOMPARE(c->asrAppIdField->text(), custom ? customID.toString() : QString());
    QCOMPARE(c->asrTokenField->text(), custom ? customToken.toString() : QString());
    QCOMPARE(c->asrTokenField->echoMode(), QLineEdit::Password);
    // The token is never in any text on screen.
    const QString token = custom ? customToken.toString() : QStringLiteral("sib_TOKEN_0123456789abcdefghijkl");
    // Goes through all labels, on hidden pages too. One-letter tokens are exempt, because a "t"
    // occurs in ordinary words such as "Current".
    for (QLabel* label : c->findChildren<QLabel*>())
        QVERIFY2(!label->text().contains(token) || token.size() < 2, qPrintable(label->text()));
    QCOMPARE(m_changes, 0);
}

// Saves a pair while the secret store cannot be reached. The reason must appear beside the button,
// the button must be usable again, and the token must appear neither in the message nor in the
// settings file.
void TestPreferences::secretStoreFailureShownNextToButton()
{
    auto c = makeContent();
    c->show();
    QTest::mouseClick(c->tabButtons[1], Qt::LeftButton);
    QVERIFY(c->asrErrorLabel->isHidden());
    c->asrAppIdField->setText(QStringLiteral(" 1234567890 "));
    c->asrTokenField->setText(QStringLiteral("never_shown_token"));
    QTest::mouseClick(c->asrSaveButton, Qt::LeftButton);

    // Saving may finish after the click returns, so the test keeps the event loop running for up
    // to ten seconds until the message shows.
    QTRY_VERIFY_WITH_TIMEOUT(c->asrErrorLabel->isVisible(), 10000);
    QVERIFY(c->asrSaveButton->isEnabled());
    QVERIFY(!c->asrErrorLabel->text().isEmpty());
    QVERIFY(!c->asrErrorLabel->text().contains(QStringLiteral("never_shown_token")));
    // Next to the button: the same row, to its right.
    QCOMPARE(c->asrErrorLabel->parentWidget(), c->asrSaveButton->parentWidget());
    QVERIFY(c->asrErrorLabel->x() > c->asrSaveButton->geometry().right());
    // Same row means that the vertical centres lie less than 12 px apart, which leaves room for a
    // message taller than the button.
    QVERIFY(qAbs(c->asrErrorLabel->geometry().center().y() - c->asrSaveButton->geometry().center().y()) < 12);
    // The whole reason is inside the window, however many lines it takes.
    QTRY_VERIFY(c->window()->rect().contains(
        QRect(c->asrErrorLabel->mapTo(c->window(), QPoint(0, 0)), c->asrErrorLabel->size())));
    // A wrapped label needs more height the narrower it is; one lower than heightForWidth() would
    // cut off its last lines.
    QVERIFY(c->asrErrorLabel->height() >= c->asrErrorLabel->heightForWidth(c->asrErrorLabel->width()));

    // Nothing half-stored, nothing in the clear; the display tells the truth.
    QVERIFY(!UserSettings::shared().contains(ASRCredentials::appIDKey()));
    // Searches the raw file, so the token would be found under any key.
    QVERIFY(!settingsFileBytes().contains("never_shown_token"));
    QVERIFY(c->asrSourceLabel->text().contains(QStringLiteral("Bundled")) || !ASRCredentials::bundled().isEmpty());
    QCOMPARE(m_changes, 0);
}

// Both entries are judged after trimming, and tabs, line breaks and ideographic spaces count as
// blank. One blank entry is enough to clear the pair, so a filled id next to it is not kept.
void TestPreferences::emptyEntryClearsBoth_data()
{
    QTest::addColumn<QString>("appID");
    QTest::addColumn<QString>("token");

    QTest::newRow("token empty, id filled") << "1234567890" << "";
    QTest::newRow("id empty") << "" << "tok_123";
    QTest::newRow("id only blanks") << " \t " << "tok_123";
    QTest::newRow("token only line breaks") << "1234567890" << "\r\n\n";
    QTest::newRow("ideographic spaces") << "\u3000" << "\u3000";
}

// Starts with a custom pair in the settings and a valid sibling file behind it, so that after
// clearing, the label has another source to fall back to.
void TestPreferences::emptyEntryClearsBoth()
{
    QFETCH(QString, appID);
    QFETCH(QString, token);
    writeFile(siblingPath(), validSibling);
    UserSettings::shared().setValue(ASRCredentials::appIDKey(), QStringLiteral("5555555555"));
    UserSettings::shared().setValue(ASRCredentials::accessTokenKey(), QStringLiteral("old_token"));
    auto c = makeContent();
    QVERIFY(c->asrSourceLabel->text().contains(QStringLiteral("Custom")));

    c->asrAppIdField->setText(appID);
    c->asrTokenField->setText(token);
    c->saveASRClicked();
    // The button being enabled marks the end of the save; the keys are checked after that.
    QTRY_VERIFY_WITH_TIMEOUT(c->asrSaveButton->isEnabled(), 10000);
    QVERIFY(!UserSettings::shared().contains(ASRCredentials::appIDKey()));
    QVERIFY(!UserSettings::shared().contains(ASRCredentials::accessTokenKey()));
    QCOMPARE(c->asrSourceLabel->text(), QStringLiteral("Current credential source: Kestrelnote (app_id: 24680135…)"));
    QCOMPARE(c->asrStatusIcon->text(), QStringLiteral("● Ready"));
    // Credentials do not change how the prompt looks, so saving them does not call the change
    // handler.
    QCOMPARE(m_changes, 0);
}

// Checks the figures on the data page against the files from initTestCase, then adds a script and
// a take while the window is closed and expects them when it is presented again.
void TestPreferences::dataCountsFromTheStore()
{
    auto c = makeContent();
    QCOMPARE(c->scriptCountLabel->text(), QStringLiteral("4 scripts · 2 with rhythm"));
    // The label says WAV, but .caf takes are counted as well: one of the two here is a .caf file.
    QCOMPARE(c->recordingsCountLabel->text(), QStringLiteral("2 WAV"));
    QCOMPARE(c->dataPathLabel->toolTip(), storeDir());
    // The path may be broken over two lines, so the line break is taken out before comparing; the
    // tooltip holds it unbroken.
    QCOMPARE(c->dataPathLabel->text().remove(QLatin1Char('\n')), storeDir());

    // A script and a take added while the window is hidden show when it is presented again.
    PreferencesWindow::present([] {});
    PreferencesContent* shown = PreferencesWindow::current()->content();
    PreferencesWindow::current()->close();
    // Three segments make this a script with a rhythm, so both numbers go up, from 4 and 2 to 5
    // and 3.
    Script added = scriptWithSegments(QStringLiteral("added"), 3);
    ScriptStore::shared().save(added);
    writeFile(storeDir() + QStringLiteral("/Recordings/new.caf"), "RIFF");
    PreferencesWindow::present([] {});
    QCOMPARE(shown->scriptCountLabel->text(), QStringLiteral("5 scripts · 3 with rhythm"));
    QCOMPARE(shown->recordingsCountLabel->text(), QStringLiteral("3 WAV"));
    // The store and the folder are shared by all tests, so the additions are removed again to
    // bring the counts back to 4 and 2.
    ScriptStore::shared().remove(added);
    QFile::remove(storeDir() + QStringLiteral("/Recordings/new.caf"));
    // Called by hand, because the window stays open here and is not presented a third time.
    PreferencesWindow::current()->content()->refreshCounts();
    QCOMPARE(shown->scriptCountLabel->text(), QStringLiteral("4 scripts · 2 with rhythm"));
}

void TestPreferences::dataButtonsOpen_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("path");

    QTest::newRow("data folder") << 0 << storeDir();
    QTest::newRow("recordings folder") << 1 << storeDir() + QStringLiteral("/Recordings");
    QTest::newRow("log file") << 2
                              << qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/LumoraVeduded/LumoraVeduded.log");
}

// Clicks one of the three buttons and checks the single address that it opens.
void TestPreferences::dataButtonsOpen()
{
    QFETCH(int, button);
    QFETCH(QString, path);
    auto c = makeContent();
    c->show();
    QTest::mouseClick(c->tabButtons[2], Qt::LeftButton);
    // The order must match the button numbers in the table.
    QPushButton* buttons[] = {c->openDataFolderButton, c->openRecordingsButton, c->openLogButton};
    QVERIFY(buttons[button]->isVisible());
    QTest::mouseClick(buttons[button], Qt::LeftButton);
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    // The target must exist by the time it is opened; for the log this holds even when nothing has
    // been logged, since the button then writes a placeholder file.
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(m_changes, 0);
}

void TestPreferences::openLogWritesPlaceholderOnlyWhenMissing_data()
{
    QTest::addColumn<QByteArray>("existing");   // empty: no file, and no folder either
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("nothing logged yet") << QByteArray() << QString("(Lumora 还没产生日志)").toUtf8();
    QTest::newRow("a log with lines") << QByteArray("[2024] INFO  a.cpp:1 started\n")
                                      << QByteArray("[2024] INFO  a.cpp:1 started\n");
}

// Opens the log once without a file and once with one. An existing log must come through byte for
// byte, so the placeholder may not be appended to it or replace it.
void TestPreferences::openLogWritesPlaceholderOnlyWhenMissing()
{
    QFETCH(QByteArray, existing);
    const QString path = LumoraLogger::logPath();
    // Removes the folder as well, so the first row also shows that the handler creates it.
    QDir(QFileInfo(path).path()).removeRecursively();
    if (!existing.isEmpty())
        writeFile(path, existing);
    auto c = makeContent();
    c->openLogClicked();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QTEST(f.readAll(), "after");
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
}

void TestPreferences::fitPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("lines");

    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("short") << "/home/me/.local/share/LumoraVeduded" << 1;
    QTest::newRow("two lines") << "/home/" + QString(40, 'a') + "/.local/share/LumoraVeduded" << 2;
    QTest::newRow("far too long") << "/home/" + QString(400, 'b') + "/tail/LumoraVeduded" << 2;
    QTest::newRow("non-ASCII and emoji") << "/home/用户😀/" + QString(60, QChar(0x6587)) + "/LumoraVeduded" << 2;
}

// Fits a path into at most two lines of 380 px in an 11 px fixed font. A path that fits must come
// back whole apart from the line break; a longer one loses its middle and keeps both ends.
void TestPreferences::fitPath()
{
    QFETCH(QString, path);
    QFETCH(int, lines);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    const QFontMetrics fm(font);
    const QString fitted = PreferencesContent::fitPath(path, font, 380);
    const QStringList parts = fitted.split(QLatin1Char('\n'));
    // Splitting an empty string gives one empty part, which is why the empty path counts as one
    // line.
    QCOMPARE(parts.size(), lines);
    for (const QString& line : parts) {
        QVERIFY2(fm.horizontalAdvance(line) <= 380, qPrintable(line));
        // An emoji is two UTF-16 units. If the first or last unit of a line were a surrogate, a
        // pair might have been torn apart at the break.
        for (const QChar ch : line.right(1) + line.left(1))
            QVERIFY(!ch.isSurrogate());
    }
    // Two lines hold 760 px, less 40 px of slack, because a line cannot always be filled to its
    // end. So paths up to 720 px must be complete and wider ones must contain the ellipsis.
    if (fm.horizontalAdvance(path) <= 2 * 380 - 40) {
        QCOMPARE(QString(fitted).remove(QLatin1Char('\n')), path);
    } else {
        QVERIFY(fitted.contains(QChar(0x2026)));
        // The first six characters are "/home/" in the rows that get here.
        QVERIFY(fitted.startsWith(path.left(6)));
        QVERIFY(fitted.endsWith(QStringLiteral("LumoraVeduded")));
    }
}

void TestPreferences::leadingCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << "" << "";
    QTest::newRow("shorter") << "abc" << "abc";
    QTest::newRow("exactly eight") << "12345678" << "12345678";
    QTest::newRow("ten digits") << "1234567890" << "12345678";
    QTest::newRow("CJK") << "火山引擎应用标识很长" << "火山引擎应用标识";
    QTest::newRow("emoji keep their pairs") << "😀😀😀😀😀😀😀😀😀" << "😀😀😀😀😀😀😀😀";
}

// The limit of eight counts characters, not UTF-16 units: nine emoji are cut to eight, which is 16
// units. A text of eight or fewer comes back unchanged.
void TestPreferences::leadingCharacters()
{
    QFETCH(QString, text);
    QTEST(PreferencesContent::leadingCharacters(text, 8), "expected");
}

// >>> rig
void TestPreferences::countdownRow_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("zh") << Language::zh << QStringList{QStringLiteral("关闭"), QStringLiteral("3 秒"), QStringLiteral("5 秒"), QStringLiteral("10 秒")};
    QTest::newRow("en") << Language::en << QStringList{QStringLiteral("Off"), QStringLiteral("3 seconds"), QStringLiteral("5 seconds"), QStringLiteral("10 seconds")};
    QTest::newRow("ja") << Language::ja << QStringList{QStringLiteral("オフ"), QStringLiteral("3 秒"), QStringLiteral("5 秒"), QStringLiteral("10 秒")};
}

// Checks that the countdown list shows the stored value, keeps its choice through a language
// change and stores a new pick at once. The entries stand for 0, 3, 5 and 10 seconds, at indexes 0
// to 3.
void TestPreferences::countdownRow()
{
    QFETCH(Language, language);
    QFETCH(QStringList, entries);
    L10n::shared().setLanguage(Language::en);
    // Stored before the panel is built, since the panel reads it then; 5 seconds is index 2.
    UserSettings::shared().setCountdownSeconds(5);
    auto c = makeContent();
    QCOMPARE(c->countdownPopup->currentIndex(), 2);   // the stored value is shown
    // The open page follows a language change and keeps the choice.
    L10n::shared().setLanguage(language);
    // Called directly on the stand-alone panel; it must replace the texts without moving the index
    // or reporting a change.
    c->relabel();
    QStringList shown;
    for (int i = 0; i < c->countdownPopup->count(); ++i)
        shown << c->countdownPopup->itemText(i);
    QCOMPARE(shown, entries);
    QCOMPARE(c->countdownPopup->currentIndex(), 2);
    QCOMPARE(m_changes, 0);

    // As with the other lists, the index is set first and activated() sent after it, and just the
    // signal counts as a pick. Index 3 stores the 10 seconds, not the index.
    c->countdownPopup->setCurrentIndex(3);
    emit c->countdownPopup->activated(3);
    QCOMPARE(QSettings().value("countdownSeconds").toInt(), 10);
    QCOMPARE(m_changes, 1);
    c->countdownPopup->setCurrentIndex(0);
    emit c->countdownPopup->activated(0);
    // "Off" is stored as 0 seconds, so 0 is a real choice here and not a sign for the default, as
    // it is for font size and opacity.
    QCOMPARE(UserSettings::shared().countdownSeconds(), 0);
    L10n::shared().setLanguage(Language::en);
}
// <<< rig

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
