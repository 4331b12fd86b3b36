#pragma once

#include "l10n/L10nKey.h"
#include "speech/ASRCredentials.h"

#include <QColor>
#include <QFont>

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <vector>

class PreferencesSlider;
class PreferencesSwitch;
class QAbstractButton;
class QComboBox;
class QLabel;
class QKeySequenceEdit;
class QLineEdit;
class QPushButton;

// The three pages of the preferences window: appearance, recognition credentials and data.
// Appearance changes are stored at once and reported through onChange; credentials only on Save.
class PreferencesContent : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesContent(std::function<void()> onChange, QWidget* parent = nullptr);

    // Replaceable for tests; opens folders and files in the desktop's default application.
    std::function<void(const QUrl&)> openUrl;

    // The counts of the Data page read again (scripts and takes may have been added since).
    void refreshCounts();

    // A path in at most two lines of `width` pixels in `font`, elided in the middle when longer.
    static QString fitPath(const QString& path, const QFont& font, int width);
    // The first `count` characters (whole code points) of text.
    static QString leadingCharacters(const QString& text, int count);

    std::function<void()> onChange;
    QComboBox* languagePopup = nullptr;
    PreferencesSlider* fontSlider = nullptr;
    PreferencesSlider* opacitySlider = nullptr;
    QComboBox* colorPopup = nullptr;
    PreferencesSwitch* screenCaptureSwitch = nullptr;
    PreferencesSwitch* mirrorHorizontalSwitch = nullptr;   // PreferencesContentMirror.cpp
    PreferencesSwitch* mirrorVerticalSwitch = nullptr;
    QComboBox* asrEnginePopup = nullptr;     // auto / cloud service / on this computer
    QLabel* asrSourceLabel = nullptr;
    QLineEdit* asrAppIdField = nullptr;
    QLineEdit* asrTokenField = nullptr;
    QLabel* asrStatusIcon = nullptr;
    QLabel* asrDestinationLabel = nullptr;   // where a take's audio goes
    QLabel* captureHintLabel = nullptr;
    QLabel* captureStatusLabel = nullptr;    // the protection's present state and its reason
    std::function<void()> showCaptureState;  // re-reads both from CaptureExclusion and the switch
    QPushButton* asrSaveButton = nullptr;
    QLabel* asrErrorLabel = nullptr;         // why the last save or clear did not reach the secret store
    QLabel* dataPathLabel = nullptr;
    QLabel* scriptCountLabel = nullptr;
    QLabel* recordingsCountLabel = nullptr;
    QPushButton* openDataFolderButton = nullptr;
    QPushButton* openRecordingsButton = nullptr;
    QPushButton* openLogButton = nullptr;
    QLabel* fontValueLabel = nullptr;
    QLabel* opacityValueLabel = nullptr;
    // Control page (PreferencesContentControl.cpp): one row per UserSettings::globalShortcutCommands().
    QList<QKeySequenceEdit*> shortcutEdits;
    QList<QPushButton*> shortcutClearButtons;
    QList<QLabel*> shortcutStateLabels;
    PreferencesSwitch* pedalSwitch = nullptr;
    PreferencesSwitch* remoteSwitch = nullptr;
    QLineEdit* remotePortField = nullptr;
    QComboBox* remoteAddressPopup = nullptr;   // data: "" (local network) or "127.0.0.1"
    QLabel* remoteStatusLabel = nullptr;       // off / where phones connect / why it failed
    QLabel* remoteLinkLabel = nullptr;
    QLabel* remoteQrLabel = nullptr;
    QPushButton* remoteNewLinkButton = nullptr;
    QPushButton* remoteCopyButton = nullptr;
    QComboBox* countdownPopup = nullptr;       // off, 3, 5, 10 seconds (PreferencesContentCountdown.cpp)
    QList<QPushButton*> tabButtons;
    QList<QWidget*> tabViews;
    int currentTab = 0;
    static constexpr int speechTab = 1;   // index in tabButtons of the speech recognition page

public slots:
    void tabClicked(QAbstractButton* button);
    void languageChanged();
    void fontChanged();
    void opacityChanged();
    void colorChanged();
    void screenCaptureChanged();
    void asrEngineChanged();
    void asrFieldChanged();
    void saveASRClicked();
    void openDataFolder();
    void openRecordingsFolder();
    void openLogClicked();
    void updateASRDisplay();
    // Every text read again from the catalog (the interface language changed).
    void relabel();
    void shortcutEdited(int row);
    void clearShortcut(int row);
    void pedalChanged();
    // The rows' states read again from the global shortcut engine.
    void showShortcutStates();
    void remoteSwitchChanged();
    void remotePortEdited();
    void remoteAddressChanged();
    void newRemoteLink();
    void showRemoteState();
    void countdownChanged();
    void mirrorChanged();

private:
    void setupUI();
    QWidget* buildAppearanceTab();
    QWidget* buildASRTab();
    QWidget* buildDataTab();
    QWidget* buildControlTab();
    QWidget* buildCountdownRow();
    QWidget* buildMirrorRow();
    void loadMirrorValues();
    void loadValues();
    QWidget* makeRow(L10nKey title, QWidget* control);
    QWidget* makeSliderRow(L10nKey title, PreferencesSlider* slider, QLabel* valueLabel, double min, double max,
                           void (PreferencesContent::*action)());
    QWidget* makeFieldRow(const QString& title, QLineEdit* field, const QString& placeholder);
    QLabel* makeLabel(int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent = nullptr);
    QLabel* keyedLabel(L10nKey key, int pixelSize, QFont::Weight weight, const QColor& color);
    QPushButton* keyedButton(L10nKey key, void (PreferencesContent::*action)());
    QWidget* makeSeparator();
    void styleTabButtons();
    void fillPopups();
    void showASRDisplay();
    void showCounts();
    void saveFinished(bool ok, const QString& error);

    // Re-applied on relabel(): one setter per text that comes from the catalog.
    std::vector<std::function<void()>> m_relabel;
    // What the ASR labels show, kept without the token so relabel() need not read the secret store again.
    ASRCredentials::Source m_asrSource = ASRCredentials::Source::bundled;
    QString m_asrAppIdPrefix;
    bool m_asrReady = false;
    qsizetype m_scriptCount = 0;
    qsizetype m_rhythmCount = 0;
    qsizetype m_recordingCount = 0;
};
