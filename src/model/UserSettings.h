#pragma once

#include "l10n/Language.h"
#include "model/AccentColor.h"

#include <QString>
#include <QStringList>
#include <QList>
#include <QVariant>

// Typed preferences over QSettings. Every write goes to the store; reads are served from values read before
// only while the settings file is unchanged on disk, so a value another process wrote is seen.
class UserSettings {
public:
    static UserSettings& shared();
    UserSettings() = default;

    bool hasSeenWelcome() const;
    void setHasSeenWelcome(bool value);

    double currentFontSize() const;        // points
    void setCurrentFontSize(double points);

    double opacity() const;                // fraction 0..1
    void setOpacity(double fraction);

    AccentColor accentColor() const;
    void setAccentColor(AccentColor accent);

    bool breathingDot() const;
    void setBreathingDot(bool value);

    bool allowScreenCapture() const;
    void setAllowScreenCapture(bool value);

    Language language() const;
    void setLanguage(Language language);   // only L10n::setLanguage calls this

    // New preferences go in their area's section, here and in UserSettings.cpp's key table.
    // >>> robustness
    // <<< robustness
    // >>> asrfaults
    // <<< asrfaults
    // >>> capture
    // Whether the once-only notice "this desktop cannot hide windows from recordings" was shown.
    bool captureNoticeShown() const;
    void setCaptureNoticeShown(bool value);
    // <<< capture
    // >>> scriptalign
    // Which recognizer takes a take (stored as "auto", "cloud", "local"; anything else reads as auto).
    enum class AsrEngine { automatic, cloud, local };
    AsrEngine asrEngine() const;
    void setAsrEngine(AsrEngine engine);
    static QString asrEngineKey();   // "asr.engine"
    // <<< scriptalign
    // >>> captions
    // Folders the caption export and the script import dialogs opened last (empty: never used).
    QString captionsExportFolder() const;
    void setCaptionsExportFolder(const QString& path);
    QString captionsImportFolder() const;
    void setCaptionsImportFolder(const QString& path);
    // <<< captions
    // >>> control
    // Global shortcut of a command (primaryAction, previousLine, nextLine, cancel) in QKeySequence's
    // portable text ("Ctrl+Alt+Space"); empty when the user cleared it. Unknown commands have none.
    QString globalShortcut(const QString& command) const;
    void setGlobalShortcut(const QString& command, const QString& portableText);
    static QStringList globalShortcutCommands();            // the four above, in the preferences' order
    static QString defaultGlobalShortcut(const QString& command);
    // Bare Page Up / Page Down act as previous / next line from any program (pedals, clickers).
    bool pedalKeysGlobal() const;
    void setPedalKeysGlobal(bool value);
    // The phone remote: off by default; its port (1024..65535, default 8765) and the address it listens
    // on (empty: the local network's addresses; otherwise one address of this computer).
    bool remoteEnabled() const;
    void setRemoteEnabled(bool value);
    int remotePort() const;
    void setRemotePort(int port);
    QString remoteAddress() const;
    void setRemoteAddress(const QString& address);
    // <<< control
    // >>> presentation
    // <<< presentation
    // >>> rig
    // Pace of playing a script that has no rhythm map: words a minute for spaced writing (60..300,
    // default 150) and characters a minute for Chinese and Japanese (100..500, default 240). Stored values
    // outside the range are brought inside; anything that is not a number reads as the default.
    int paceWordsPerMinute() const;
    void setPaceWordsPerMinute(int value);
    int paceCharactersPerMinute() const;
    void setPaceCharactersPerMinute(int value);
    static constexpr int minPaceWordsPerMinute = 60, maxPaceWordsPerMinute = 300, defaultPaceWordsPerMinute = 150;
    static constexpr int minPaceCharactersPerMinute = 100, maxPaceCharactersPerMinute = 500,
                         defaultPaceCharactersPerMinute = 240;
    // Seconds counted down before recording and before playing: 0 (off), 3, 5 or 10; others read as 0.
    int countdownSeconds() const;
    void setCountdownSeconds(int seconds);
    static QList<int> countdownChoices();   // 0, 3, 5, 10
    // The prompt panel drawn flipped left-right / upside down, for beam-splitter glass (default off).
    bool mirrorHorizontal() const;
    void setMirrorHorizontal(bool value);
    bool mirrorVertical() const;
    void setMirrorVertical(bool value);
    // The screen (QScreen::name) the prompt window was last presented on full-screen; empty when it
    // was last shown as a window. Kept when that screen is missing, so it is used again once it is back.
    QString presentScreen() const;
    void setPresentScreen(const QString& screenName);
    // <<< rig
    // >>> performance
    // <<< performance

    // Raw access for keys owned elsewhere (recognition credentials, service host).
    // Writes replace the whole file at once or not at all: false (and a log line) when the new file could
    // not be written whole, e.g. on a full disk; the file then stays as it was.
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    bool setValue(const QString& key, const QVariant& value);
    bool remove(const QString& key);
    bool contains(const QString& key) const;
};
