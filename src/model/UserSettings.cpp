#include "model/UserSettings.h"

#include <QLocale>
#include <QSettings>
#include <cmath>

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
// <<< capture
// >>> scriptalign
constexpr auto asrEngine = QLatin1StringView("asr.engine");
// <<< scriptalign
// >>> captions
constexpr auto captionsExportFolder = QLatin1StringView("captions/exportFolder");
constexpr auto captionsImportFolder = QLatin1StringView("captions/importFolder");
// <<< captions
// >>> control
// <<< control
// >>> presentation
// <<< presentation
// >>> rig
// <<< rig
// >>> performance
// <<< performance
} // namespace Key

constexpr double defaultFontSizePoints = 28;
constexpr double defaultOpacity = 0.92;

// A fresh QSettings per call: reads always reflect the file, including edits by other instances and processes.
QVariant stored(QLatin1StringView key)
{
    return QSettings().value(key);
}

void store(QLatin1StringView key, const QVariant& value)
{
    QSettings().setValue(key, value);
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
    return QSettings().value(key, fallback);
}

void UserSettings::setValue(const QString& key, const QVariant& value)
{
    QSettings().setValue(key, value);
}

void UserSettings::remove(const QString& key)
{
    QSettings().remove(key);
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
// <<< control
// >>> presentation
// <<< presentation
// >>> rig
// <<< rig
// >>> performance
// <<< performance
