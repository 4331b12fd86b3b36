/*
 * Turns a key into its name by using the enumerator's numeric value as an index into a table of
 * string literals. The enumeration sets no explicit values, so it counts from 0: appName reads row
 * 0, and btnPause, the ninth entry, reads row 8. Position is the only link between a row and its
 * key, since the strings are never compared with the enumerators. The table is constant and the
 * function keeps no state, so calls need no set-up and may come from several threads at once.
 */
#include "l10n/L10nKey.h"

#include <iterator>

namespace {

// Same order as the enumeration.
constexpr const char* kRawValues[] = {
    "appName",
    "stageReady",
    "stageRecording",
    "stagePlaying",
    "stageAligning",
    "btnStartRecording",
    "btnStopRecording",
    "btnPlayRhythm",
    "btnPause",
    "btnAligning",
    "tooltipPrevLine",
    "tooltipNextLine",
    "tooltipEditScript",
    "tooltipSwitchScript",
    "tooltipCaptureProtect",
    "tooltipCaptureVisible",
    "tooltipPreferences",
    "promptTapToStart",
    "promptSayItOut",
    "promptRecordingNow",
    "promptSpeakToMic",
    "promptThenTapStop",
    "promptAiWillProcess",
    "promptAligning",
    "hintReadyWithRhythm",
    "hintReadyEmpty",
    "hintReadyWithScript",
    "hintRecording",
    "hintAligning",
    "hintPlaying",
    "menuAbout",
    "menuPreferences",
    "menuFile",
    "menuNewScript",
    "menuEditScript",
    "menuSwitchScript",
    "menuQuit",
    "menuView",
    "menuFontIncrease",
    "menuFontDecrease",
    "menuShowDataFolder",
    "prefsTitle",
    "prefsLanguage",
    "prefsLanguageAuto",
    "prefsFontSize",
    "prefsOpacity",
    "prefsAccentColor",
    "prefsAccentAmber",
    "prefsAccentBlue",
    "prefsAccentGreen",
    "prefsAllowCapture",
    "prefsAllowCaptureHint",
    "prefsDone",
    "welcomeTitle",
    "welcomeSubtitle",
    "welcomeFeature1Title",
    "welcomeFeature1Desc",
    "welcomeFeature2Title",
    "welcomeFeature2Desc",
    "welcomeFeature3Title",
    "welcomeFeature3Desc",
    "welcomeStart",
    "dialogCancel",
    "dialogConfirm",
    "dialogSave",
    "dialogOK",
    "dialogDelete",
    "dialogTitle",
    "dialogContent",
    "alertEmptyScript",
    "alertMicDenied",
    "alertRecordingFailed",
    "alertAsrFailed",
    "switchPickScript",
    "switchNoOtherScripts",
    "switchNewScript",
    "defaultScriptTitle",
    "untitledScript",
    "editorWindowTitle",
    "editorAllScripts",
    "editorTitlePlaceholder",
    "editorLines",
    "editorChars",
    "editorHasRhythm",
    "editorNoRhythm",
    "editorDeleteConfirm",
    "aboutTitle",
    "aboutTagline",
    "aboutVersion",
    "aboutCopyright",
    "aboutPrivacy",
    "errorMicDenied",
    "errorNoSpeech",
    "errorRhythmMissing",
    "micStatusTitle",
    "micStatusDenied",
    "micStatusNotAsked",
    "micStatusRequestPerm",
    "micStatusOpenSettings",
    "micStatusClose",
    "deleteScriptConfirm",
    "deleteScriptInfo",
    "prefsTabVisual",
    "prefsTabASR",
    "prefsTabData",
    "prefsAsrSectionTitle",
    "prefsAsrCurrentSource",
    "prefsAsrSourceCustom",
    "prefsAsrSourceKestrel",
    "prefsAsrSourceBundled",
    "prefsAsrReady",
    "prefsAsrNotConfigured",
    "prefsAsrCustomTitle",
    "prefsAsrCustomHint",
    "prefsAsrSave",
    "prefsDataPath",
    "prefsOpenDataFolder",
    "prefsScriptStats",
    "prefsScriptsTotal",
    "prefsScriptsRhythm",
    "prefsRecordings",
    "prefsOpenRecordings",
    "prefsOpenLog",
    // >>> robustness: full disk, time-outs, retrying a take
    // <<< robustness
    // >>> asrfaults
    // <<< asrfaults
    // >>> capture: capture protection and privacy wording
    "noticeDismiss",
    // <<< capture
    // >>> scriptalign: script-aware alignment and choosing a recognizer
    "asrChineseNeedsCloud",
    "asrJapaneseNeedsCloud",
    "asrLanguageNeedsCloud",
    "asrCloudNeedsCredentials",
    "asrLocalEnglishOnly",
    "asrLocalUnavailable",
    "asrNoRecognizer",
    "asrTakeOffScript",
    "scriptDraftTitle",
    "prefsAsrEngineTitle",
    "prefsAsrEngineAuto",
    "prefsAsrEngineCloud",
    "prefsAsrEngineLocal",
    "prefsAsrEngineHint",
    // <<< scriptalign
    // >>> ondevice: on-device recognition
    // <<< ondevice
    // >>> captions: captions, imports, command line
    "menuExportCaptions",
    "menuImportScript",
    "editorExportCaptions",
    "editorImportScript",
    "exportDialogTitle",
    "exportFilterSrt",
    "exportFilterVtt",
    "exportFilterTxt",
    "exportFailed",
    "importDialogTitle",
    "importFilterScripts",
    "importFilterAll",
    "importFailedTitle",
    "importUnreadable",
    "importTooLarge",
    "importBrokenArchive",
    "importBrokenXml",
    "importInvalidText",
    "importBinary",
    "importNoText",
    "importBrokenTimes",
    "cliDescription",
    "cliCommands",
    "cliOptFormat",
    "cliOptId",
    "cliOptTitle",
    "cliOptOutput",
    "cliUnknownCommand",
    "cliBadFormat",
    "cliNeedScript",
    "cliUnknownId",
    "cliUnknownTitle",
    "cliAmbiguousTitle",
    "cliNoRhythm",
    "cliWriteFailed",
    "cliNoFiles",
    "cliImported",
    "cliStoreFailed",
    // <<< captions
    // >>> control: global shortcuts and the phone remote
    // <<< control
    // >>> presentation: presentation, window behaviour, helpful errors
    // <<< presentation
    // >>> rig: mirror, pace, countdown, full screen
    // <<< rig
    // >>> performance: performance
    // <<< performance
};

// Compares at compile time the number of initialisers in the table with the value of L10nKeyEnd_,
// so a key and its row have to be added or removed together. It sees counts only: if the rows of
// stageReady and stageRecording were swapped, the counts would stay the same and each key would
// return the other's name. A new row must therefore stand at the same place among its neighbours
// as its enumerator does.
static_assert(std::size(kRawValues) == kL10nKeyCount, "one raw value per key");



} // namespace

QString l10nKeyRawValue(L10nKey key)
{
    // An enum class does not convert to an integer by itself, hence the cast. Its underlying type
    // is int, and as size_t a negative value becomes a huge one: -1 turns into the largest size_t,
    // so the single upper bound below also catches it.
    const auto index = static_cast<size_t>(key);
    // A key made by a cast from an integer can hold a value with no enumerator, and reading past
    // the array with it would be undefined behaviour. Such a value gives a null QString, for which
    // isEmpty() is true.
    if (index >= std::size(kRawValues))
        return {};
    // Latin-1 is enough because the names are plain ASCII; it maps each byte to one character and
    // would garble a UTF-8 name.
    return QString::fromLatin1(kRawValues[index]);
}
