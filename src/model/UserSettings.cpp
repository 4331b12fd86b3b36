#include "model/UserSettings.h"

#include "log/LumoraLogger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSettings>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#if defined(Q_OS_LINUX)
#include <sys/stat.h>
#endif

namespace {

// Every preference key in one place. Values are stored as text in the settings file; keep these names.
namespace Key {
constexpr auto hasSeenWelcome = QLatin1StringView("hasSeenWelcome");
constexpr auto currentFontSize = QLatin1StringView("currentFontSize");
constexpr auto opacity = QLatin1StringView("opacity");
constexpr auto accentColor = QLatin1StringView("accentColor");
constexpr auto breathingDot = QLatin1StringView("breathingDot");
constexpr auto allowScreenCapture = QLatin1StringView("allowScreenCapture");
constexpr auto language = QLatin1StringView("language");
// >>> robustness
// <<< robustness
// >>> asrfaults
// <<< asrfaults
// >>> capture
constexpr auto captureNoticeShown = QLatin1StringView("capture.unavailableNoticeShown");
// <<< capture
// >>> scriptalign
constexpr auto asrEngine = QLatin1StringView("asr.engine");
// <<< scriptalign
// >>> captions
constexpr auto captionsExportFolder = QLatin1StringView("captions/exportFolder");
constexpr auto captionsImportFolder = QLatin1StringView("captions/importFolder");
// <<< captions
// >>> control
constexpr auto shortcutPrefix = QLatin1StringView("shortcut.");   // + command name
constexpr auto pedalKeysGlobal = QLatin1StringView("shortcut.pedalPages");
constexpr auto remoteEnabled = QLatin1StringView("remote.enabled");
constexpr auto remotePort = QLatin1StringView("remote.port");
constexpr auto remoteAddress = QLatin1StringView("remote.address");
// <<< control
// >>> presentation
// <<< presentation
// >>> rig
constexpr auto paceWordsPerMinute = QLatin1StringView("paceWordsPerMinute");
constexpr auto paceCharactersPerMinute = QLatin1StringView("paceCharactersPerMinute");
constexpr auto countdownSeconds = QLatin1StringView("countdownSeconds");
constexpr auto mirrorHorizontal = QLatin1StringView("mirrorHorizontal");
constexpr auto mirrorVertical = QLatin1StringView("mirrorVertical");
constexpr auto presentScreen = QLatin1StringView("presentScreen");
// <<< rig
// >>> performance
// <<< performance
} // namespace Key

constexpr double defaultFontSizePoints = 28;
constexpr double defaultOpacity = 0.92;

// A new QSettings costs tens of microseconds, and the prompt window reads the font size and the accent
// on every frame. Values read are kept while the settings file is the same file with the same size and
// modification time as when they were read (what QSettings itself compares), so a value written by another
// instance or program is still seen at the next read; this process's own writes empty the cache as well.
class ReadCache {
public:
    static ReadCache& shared()
    {
        static ReadCache cache;
        return cache;
    }

    QVariant value(const QString& key)
    {
        const QMutexLocker locker(&m_mutex);
        refresh();
        const auto found = m_values.constFind(key);
        if (found != m_values.cend())
            return *found;
        const QVariant value = QSettings().value(key);
        m_values.insert(key, value);
        return value;
    }

    void clear()
    {
        const QMutexLocker locker(&m_mutex);
        m_values.clear();
        m_stamp.reset();
    }

private:
    struct Stamp {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

    Stamp stampNow() const
    {
#if defined(Q_OS_LINUX)
        struct stat info {};
        if (::stat(m_path.constData(), &info) != 0)
            return {};
        return Stamp{true, quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
#else
        const QFileInfo info(QFile::decodeName(m_path));
        if (!info.exists())
            return {};
        return Stamp{true, 0, 0, info.size(), info.lastModified().toMSecsSinceEpoch(), 0};
#endif
    }

    void refresh()
    {
        // Where QSettings keeps the file follows the application's names.
        const QString names = QCoreApplication::organizationName() + u'\n' + QCoreApplication::applicationName();
        if (names != m_names) {
            m_names = names;
            m_path = QFile::encodeName(QSettings().fileName());
            m_stamp.reset();
        }
        const Stamp now = stampNow();
        if (m_stamp != now) {
            m_values.clear();
            m_stamp = now;
        }
    }

    QMutex m_mutex;
    QString m_names;
    QByteArray m_path;
    std::optional<Stamp> m_stamp;
    QHash<QString, QVariant> m_values;
};

QVariant stored(QLatin1StringView key)
{
    return ReadCache::shared().value(key);
}

// Whether two values would be read back alike from the INI file (which hands plain values back as text).
bool sameStoredValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() == b.metaType())
        return a == b;
    const auto isList = [](const QVariant& v) {
        return v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList;
    };
    if (isList(a) || isList(b))
        return isList(a) && isList(b) && a.toStringList() == b.toStringList();
    return a.toString() == b.toString();
}

QString uniqueSibling(const QString& path, const char* purpose)
{
    return path + QStringLiteral(".%1-%2").arg(QLatin1StringView(purpose),
                                              QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// Every write goes through here. QSettings writes in place of the old file even when the final flush
// failed (a full disk emptied the file), so the whole new file is written by QSettings' own INI writer to
// a sibling, read back under another name (so nothing cached answers), compared key by key with what was
// meant, and only then renamed over the settings file. Same file, format and keys as before.
bool writeSettings(const std::function<void(QSettings&)>& change)
{
    const QString target = QSettings().fileName();
    QDir().mkpath(QFileInfo(target).path());
    QLockFile lock(target + QStringLiteral(".lock"));   // the lock QSettings' own writers take
    if (!lock.tryLock(5000)) {
        logError(QStringLiteral("[settings] not saved, the settings file is unchanged: cannot lock %1").arg(target));
        return false;
    }

    const QString scratchPath = uniqueSibling(target, "new");
    const QString checkPath = uniqueSibling(target, "check");
    QMap<QString, QVariant> intended;
    {
        const QSettings current;
        QSettings scratch(scratchPath, QSettings::IniFormat);
        for (const QString& key : current.allKeys())
            scratch.setValue(key, current.value(key));
        change(scratch);
        for (const QString& key : scratch.allKeys())
            intended.insert(key, scratch.value(key));
        scratch.sync();
    }
    const auto fail = [&](const QString& reason) {
        QFile::remove(scratchPath);
        QFile::remove(checkPath);
        logError(QStringLiteral("[settings] not saved, the settings file is unchanged: %1 (%2)").arg(reason, target));
        return false;
    };
    if (!QFile::exists(scratchPath)) {
        // Nothing left to store: QSettings may leave no file at all.
        QFile empty(scratchPath);
        if (!intended.isEmpty() || !empty.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("the new settings could not be written"));
    }
    if (!QFile::rename(scratchPath, checkPath))
        return fail(QStringLiteral("the new settings could not be checked"));
    {
        const QSettings check(checkPath, QSettings::IniFormat);
        if (check.status() != QSettings::NoError || check.allKeys().size() != intended.size())
            return fail(QStringLiteral("the new settings were cut short (disk full?)"));
        for (auto it = intended.cbegin(); it != intended.cend(); ++it) {
            if (!sameStoredValue(check.value(it.key()), it.value()))
                return fail(QStringLiteral("the new settings were cut short (disk full?)"));
        }
    }
    // QSettings notices a changed file by its size and modification time (to the millisecond); make sure
    // the time moves on even for two writes of the same size within one millisecond.
    {
        QFile checked(checkPath);
        const QDateTime before = QFileInfo(target).lastModified();
        QDateTime stamp = QDateTime::currentDateTime();
        if (before.isValid() && stamp <= before)
            stamp = before.addMSecs(1);
        if (checked.open(QIODevice::ReadOnly))
            checked.setFileTime(stamp, QFileDevice::FileModificationTime);
    }
    // rename(2) replaces the old file in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(checkPath).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(QStringLiteral("the settings file could not be replaced"));
    ReadCache::shared().clear();
    return true;
}

bool store(QLatin1StringView key, const QVariant& value)
{
    return writeSettings([&](QSettings& settings) { settings.setValue(key, value); });
}

// The INI backend hands every value back as text, so numbers and booleans are converted here the way a
// typed defaults store would: a missing or unconvertible value is 0 / false.
double numberOf(const QVariant& value)
{
    if (!value.isValid())
        return 0;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    const QString text = value.toString().trimmed();
    const QString lower = text.toLower();
    if (lower == u"true" || lower == u"yes")
        return 1;
    bool ok = false;
    const double number = QLocale::c().toDouble(text, &ok);
    // "inf" and "nan" are not numbers a preference can hold.
    return ok && std::isfinite(number) ? number : 0;
}

bool boolOf(const QVariant& value)
{
    if (!value.isValid())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString lower = value.toString().trimmed().toLower();
    if (lower == u"true" || lower == u"yes")
        return true;
    return numberOf(value) != 0;
}

} // namespace

UserSettings& UserSettings::shared()
{
    static UserSettings* const settings = new UserSettings();
    return *settings;
}

bool UserSettings::hasSeenWelcome() const
{
    return boolOf(stored(Key::hasSeenWelcome));
}

void UserSettings::setHasSeenWelcome(bool value)
{
    store(Key::hasSeenWelcome, value);
}

double UserSettings::currentFontSize() const
{
    const double points = numberOf(stored(Key::currentFontSize));
    return points > 0 ? points : defaultFontSizePoints;
}

void UserSettings::setCurrentFontSize(double points)
{
    store(Key::currentFontSize, points);
}

double UserSettings::opacity() const
{
    const double fraction = numberOf(stored(Key::opacity));
    return fraction > 0 ? fraction : defaultOpacity;
}

void UserSettings::setOpacity(double fraction)
{
    store(Key::opacity, fraction);
}

AccentColor UserSettings::accentColor() const
{
    return accentColorFromRawValue(stored(Key::accentColor).toString()).value_or(AccentColor::violet);
}

void UserSettings::setAccentColor(AccentColor accent)
{
    store(Key::accentColor, accentColorRawValue(accent));
}

bool UserSettings::breathingDot() const
{
    const QVariant value = stored(Key::breathingDot);
    return value.isValid() ? boolOf(value) : true;
}

void UserSettings::setBreathingDot(bool value)
{
    store(Key::breathingDot, value);
}

bool UserSettings::allowScreenCapture() const
{
    return boolOf(stored(Key::allowScreenCapture));
}

void UserSettings::setAllowScreenCapture(bool value)
{
    store(Key::allowScreenCapture, value);
}

Language UserSettings::language() const
{
    return languageFromRawValue(stored(Key::language).toString()).value_or(Language::Auto);
}

void UserSettings::setLanguage(Language language)
{
    store(Key::language, languageRawValue(language));
}

QVariant UserSettings::value(const QString& key, const QVariant& fallback) const
{
    const QVariant value = ReadCache::shared().value(key);
    return value.isValid() ? value : fallback;
}

bool UserSettings::setValue(const QString& key, const QVariant& value)
{
    return writeSettings([&](QSettings& settings) { settings.setValue(key, value); });
}

bool UserSettings::remove(const QString& key)
{
    return writeSettings([&](QSettings& settings) { settings.remove(key); });
}

bool UserSettings::contains(const QString& key) const
{
    return QSettings().contains(key);
}

// Accessors of newer preferences, by area.
// >>> robustness
// <<< robustness
// >>> asrfaults
// <<< asrfaults
// >>> capture
bool UserSettings::captureNoticeShown() const
{
    return boolOf(stored(Key::captureNoticeShown));
}

void UserSettings::setCaptureNoticeShown(bool value)
{
    store(Key::captureNoticeShown, value);
}
// <<< capture
// >>> scriptalign
UserSettings::AsrEngine UserSettings::asrEngine() const
{
    const QString raw = stored(Key::asrEngine).toString().trimmed().toLower();
    if (raw == QLatin1StringView("cloud"))
        return AsrEngine::cloud;
    if (raw == QLatin1StringView("local"))
        return AsrEngine::local;
    return AsrEngine::automatic;
}

void UserSettings::setAsrEngine(AsrEngine engine)
{
    switch (engine) {
    case AsrEngine::cloud:
        store(Key::asrEngine, QStringLiteral("cloud"));
        return;
    case AsrEngine::local:
        store(Key::asrEngine, QStringLiteral("local"));
        return;
    case AsrEngine::automatic:
        break;
    }
    store(Key::asrEngine, QStringLiteral("auto"));
}

QString UserSettings::asrEngineKey()
{
    return Key::asrEngine;
}
// <<< scriptalign
// >>> captions
QString UserSettings::captionsExportFolder() const
{
    return stored(Key::captionsExportFolder).toString();
}

void UserSettings::setCaptionsExportFolder(const QString& path)
{
    store(Key::captionsExportFolder, path);
}

QString UserSettings::captionsImportFolder() const
{
    return stored(Key::captionsImportFolder).toString();
}

void UserSettings::setCaptionsImportFolder(const QString& path)
{
    store(Key::captionsImportFolder, path);
}
// <<< captions
// >>> control
QStringList UserSettings::globalShortcutCommands()
{
    return {QStringLiteral("primaryAction"), QStringLiteral("previousLine"), QStringLiteral("nextLine"),
            QStringLiteral("cancel")};
}

QString UserSettings::defaultGlobalShortcut(const QString& command)
{
    if (command == u"primaryAction")
        return QStringLiteral("Ctrl+Alt+Space");
    if (command == u"previousLine")
        return QStringLiteral("Ctrl+Alt+Up");
    if (command == u"nextLine")
        return QStringLiteral("Ctrl+Alt+Down");
    if (command == u"cancel")
        return QStringLiteral("Ctrl+Alt+Esc");
    return {};
}

QString UserSettings::globalShortcut(const QString& command) const
{
    if (!globalShortcutCommands().contains(command))
        return {};
    // Stored empty text means "cleared"; only a missing key falls back to the default.
    const QVariant value = QSettings().value(Key::shortcutPrefix + command);
    return value.isValid() ? value.toString().trimmed() : defaultGlobalShortcut(command);
}

void UserSettings::setGlobalShortcut(const QString& command, const QString& portableText)
{
    if (globalShortcutCommands().contains(command))
        QSettings().setValue(Key::shortcutPrefix + command, portableText.trimmed());
}

bool UserSettings::pedalKeysGlobal() const
{
    return boolOf(stored(Key::pedalKeysGlobal));
}

void UserSettings::setPedalKeysGlobal(bool value)
{
    store(Key::pedalKeysGlobal, value);
}

bool UserSettings::remoteEnabled() const
{
    return boolOf(stored(Key::remoteEnabled));
}

void UserSettings::setRemoteEnabled(bool value)
{
    store(Key::remoteEnabled, value);
}

int UserSettings::remotePort() const
{
    const double port = numberOf(stored(Key::remotePort));
    // Below 1024 needs privileges on most systems; out of range or fractional falls back.
    return port >= 1024 && port <= 65535 && port == std::floor(port) ? int(port) : 8765;
}

void UserSettings::setRemotePort(int port)
{
    store(Key::remotePort, port);
}

QString UserSettings::remoteAddress() const
{
    return stored(Key::remoteAddress).toString().trimmed();
}

void UserSettings::setRemoteAddress(const QString& address)
{
    store(Key::remoteAddress, address.trimmed());
}
// <<< control
// >>> presentation
// <<< presentation
// >>> rig
namespace {

int paceOf(const QVariant& value, int low, int high, int fallback)
{
    // Unlike numberOf, a missing or unreadable value is the default here, not 0.
    bool ok = false;
    const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    if (!value.isValid() || !ok || !std::isfinite(number))
        return fallback;
    return int(std::lround(std::clamp(number, double(low), double(high))));
}

} // namespace

int UserSettings::paceWordsPerMinute() const
{
    return paceOf(stored(Key::paceWordsPerMinute), minPaceWordsPerMinute, maxPaceWordsPerMinute,
                  defaultPaceWordsPerMinute);
}

void UserSettings::setPaceWordsPerMinute(int value)
{
    store(Key::paceWordsPerMinute, std::clamp(value, minPaceWordsPerMinute, maxPaceWordsPerMinute));
}

int UserSettings::paceCharactersPerMinute() const
{
    return paceOf(stored(Key::paceCharactersPerMinute), minPaceCharactersPerMinute, maxPaceCharactersPerMinute,
                  defaultPaceCharactersPerMinute);
}

void UserSettings::setPaceCharactersPerMinute(int value)
{
    store(Key::paceCharactersPerMinute, std::clamp(value, minPaceCharactersPerMinute, maxPaceCharactersPerMinute));
}

QList<int> UserSettings::countdownChoices()
{
    return {0, 3, 5, 10};
}

int UserSettings::countdownSeconds() const
{
    const double number = numberOf(stored(Key::countdownSeconds));
    for (const int choice : countdownChoices()) {
        if (number == choice)
            return choice;
    }
    return 0;
}

void UserSettings::setCountdownSeconds(int seconds)
{
    store(Key::countdownSeconds, countdownChoices().contains(seconds) ? seconds : 0);
}

bool UserSettings::mirrorHorizontal() const
{
    return boolOf(stored(Key::mirrorHorizontal));
}

void UserSettings::setMirrorHorizontal(bool value)
{
    store(Key::mirrorHorizontal, value);
}

bool UserSettings::mirrorVertical() const
{
    return boolOf(stored(Key::mirrorVertical));
}

void UserSettings::setMirrorVertical(bool value)
{
    store(Key::mirrorVertical, value);
}

QString UserSettings::presentScreen() const
{
    return stored(Key::presentScreen).toString();
}

void UserSettings::setPresentScreen(const QString& screenName)
{
    store(Key::presentScreen, screenName);
}
// <<< rig
// >>> performance
// <<< performance
