#pragma once

#include <QString>

// Raw values equal the case names and are never stored. New keys go at the end of their area's section
// (between its >>> and <<< lines) so that work on different areas never touches the same lines; the
// same sections stand in L10nKey.cpp and in each language's block of L10nCatalog.cpp.
enum class L10nKey {
    appName,
    stageReady,
    stageRecording,
    stagePlaying,
    stageAligning,
    btnStartRecording,
    btnStopRecording,
    btnPlayRhythm,
    btnPause,
    btnAligning,
    tooltipPrevLine,
    tooltipNextLine,
    tooltipEditScript,
    tooltipSwitchScript,
    tooltipCaptureProtect,
    tooltipCaptureVisible,
    tooltipPreferences,
    promptTapToStart,
    promptSayItOut,
    promptRecordingNow,
    promptSpeakToMic,
    promptThenTapStop,
    promptAiWillProcess,
    promptAligning,
    hintReadyWithRhythm,
    hintReadyEmpty,
    hintReadyWithScript,
    hintRecording,
    hintAligning,
    hintPlaying,
    menuAbout,
    menuPreferences,
    menuFile,
    menuNewScript,
    menuEditScript,
    menuSwitchScript,
    menuQuit,
    menuView,
    menuFontIncrease,
    menuFontDecrease,
    menuShowDataFolder,
    prefsTitle,
    prefsLanguage,
    prefsLanguageAuto,
    prefsFontSize,
    prefsOpacity,
    prefsAccentColor,
    prefsAccentAmber,
    prefsAccentBlue,
    prefsAccentGreen,
    prefsAllowCapture,
    prefsAllowCaptureHint,
    prefsDone,
    welcomeTitle,
    welcomeSubtitle,
    welcomeFeature1Title,
    welcomeFeature1Desc,
    welcomeFeature2Title,
    welcomeFeature2Desc,
    welcomeFeature3Title,
    welcomeFeature3Desc,
    welcomeStart,
    dialogCancel,
    dialogConfirm,
    dialogSave,
    dialogOK,
    dialogDelete,
    dialogTitle,
    dialogContent,
    alertEmptyScript,
    alertMicDenied,
    alertRecordingFailed,
    alertAsrFailed,
    switchPickScript,
    switchNoOtherScripts,
    switchNewScript,
    defaultScriptTitle,
    untitledScript,
    editorWindowTitle,
    editorAllScripts,
    editorTitlePlaceholder,
    editorLines,
    editorChars,
    editorHasRhythm,
    editorNoRhythm,
    editorDeleteConfirm,
    aboutTitle,
    aboutTagline,
    aboutVersion,
    aboutCopyright,
    aboutPrivacy,
    errorMicDenied,
    errorNoSpeech,
    errorRhythmMissing,
    micStatusTitle,
    micStatusDenied,
    micStatusNotAsked,
    micStatusRequestPerm,
    micStatusOpenSettings,
    micStatusClose,
    deleteScriptConfirm,
    deleteScriptInfo,
    prefsTabVisual,
    prefsTabASR,
    prefsTabData,
    prefsAsrSectionTitle,
    prefsAsrCurrentSource,
    prefsAsrSourceCustom,
    prefsAsrSourceKestrel,
    prefsAsrSourceBundled,
    prefsAsrReady,
    prefsAsrNotConfigured,
    prefsAsrCustomTitle,
    prefsAsrCustomHint,
    prefsAsrSave,
    prefsDataPath,
    prefsOpenDataFolder,
    prefsScriptStats,
    prefsScriptsTotal,
    prefsScriptsRhythm,
    prefsRecordings,
    prefsOpenRecordings,
    prefsOpenLog,
    // >>> robustness: full disk, time-outs, retrying a take
    // <<< robustness
    // >>> asrfaults
    // <<< asrfaults
    // >>> capture: capture protection and privacy wording
    // <<< capture
    // >>> scriptalign: script-aware alignment and choosing a recognizer
    asrChineseNeedsCloud,
    asrJapaneseNeedsCloud,
    asrLanguageNeedsCloud,
    asrCloudNeedsCredentials,
    asrLocalEnglishOnly,
    asrLocalUnavailable,
    asrNoRecognizer,
    asrTakeOffScript,
    scriptDraftTitle,
    prefsAsrEngineTitle,
    prefsAsrEngineAuto,
    prefsAsrEngineCloud,
    prefsAsrEngineLocal,
    prefsAsrEngineHint,
    // <<< scriptalign
    // >>> ondevice: on-device recognition
    // <<< ondevice
    // >>> captions: captions, imports, command line
    // <<< captions
    // >>> control: global shortcuts and the phone remote
    // <<< control
    // >>> presentation: presentation, window behaviour, helpful errors
    // <<< presentation
    // >>> rig: mirror, pace, countdown, full screen
    // <<< rig
    // >>> performance: performance
    // <<< performance
    L10nKeyEnd_   // not a key: counts them; keep it last
};

inline constexpr int kL10nKeyCount = static_cast<int>(L10nKey::L10nKeyEnd_);

// The case name, e.g. "btnPause".
QString l10nKeyRawValue(L10nKey key);
