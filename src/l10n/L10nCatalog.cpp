/*
 * Holds the interface texts in Chinese, English and Japanese and finds the one for a given
 * language and key. The texts are written as one flat table, which is turned into a map from
 * language to key to text when the shared catalog is first asked for; after that the map is only
 * read. L10n resolves the user's choice to a concrete language, asks here for the text and fills
 * in any directives itself. A search tries the wanted language, then English, then falls back to
 * the key's raw value in square brackets, so a key with no row still gives something to show.
 */
#include "l10n/L10nCatalog.h"

using namespace Qt::StringLiterals;

namespace {

// One line of the flat table, filled by position, so the order of the three fields must match the
// order in the braces below. Rows exist only while build() runs: the array is a local variable,
// and what outlives it are the QString copies placed in the map. Those copies are cheap, because
// QString shares its data and the _s suffix makes strings that refer to constant data in the
// program instead of allocating.
struct Row {
    // The table uses zh, en and ja only. Language::Auto is a stored choice and not a language with
    // texts, so it has no rows; L10n::resolve turns it into one of the three before a lookup. A
    // further language would need its own block of rows here, and also a branch in L10n::resolve
    // and in L10n::localeFor, otherwise its rows would not be reached through the automatic choice
    // or would be paired with Chinese dates.
    Language language;
    // Identifies the text within its language, and should appear once per language. Go by the text
    // and not by the key's name: prefsAccentAmber is shown as "Violet", prefsAccentGreen as
    // "Rose", and menuView as "Rhythm". Keys whose texts agree in one language may still differ in
    // another, so they can't be merged on sight: welcomeSubtitle and aboutTagline are the same in
    // Chinese, but in English one says "built for video creators" and the other "for video
    // creators".
    L10nKey key;
    // The raw pattern, before L10n::format fills it in: "%@" takes a text, "%d" an integer, and
    // "%%" prints one percent sign. With the argument 42, "Aligning %d%%" becomes "Aligning 42%".
    // Arguments are used up in order of appearance, so all translations of a key need the same
    // directives, and with two or more also in the same order. A single one may stand anywhere, as
    // in "Quit %@" and "%@ を終了". Key hints such as ⌘E are ordinary characters here and do not
    // follow a changed shortcut.
    QString text;
};

// Rows per language in key order. Texts are exact: double spaces before key hints, four spaces between hint
// items, and the Chinese texts mix ASCII and full-width punctuation on purpose. Each text stays whole on one
// line, however long, so that a search for a text on screen finds its row.
L10nCatalog::Map build()
{
    // clang-format off
    const Row rows[] = {
        {Language::zh, L10nKey::appName, u"Lumora"_s},
        {Language::zh, L10nKey::stageReady, u"READY"_s},
        {Language::zh, L10nKey::stageRecording, u"RECORDING"_s},
        {Language::zh, L10nKey::stagePlaying, u"PLAYING"_s},
        {Language::zh, L10nKey::stageAligning, u"ALIGNING"_s},
        {Language::zh, L10nKey::btnStartRecording, u"开始录音"_s},
        {Language::zh, L10nKey::btnStopRecording, u"结束录音"_s},
        {Language::zh, L10nKey::btnPlayRhythm, u"按节奏播放"_s},
        {Language::zh, L10nKey::btnPause, u"暂停"_s},
        {Language::zh, L10nKey::btnAligning, u"对齐中 %d%%"_s},
        {Language::zh, L10nKey::tooltipPrevLine, u"上一句  ↑"_s},
        {Language::zh, L10nKey::tooltipNextLine, u"下一句  ↓"_s},
        {Language::zh, L10nKey::tooltipEditScript, u"编辑稿件  ⌘E"_s},
        {Language::zh, L10nKey::tooltipSwitchScript, u"切换稿件  ⌘O"_s},
        {Language::zh, L10nKey::tooltipCaptureProtect, u"录屏保护：已隐藏"_s},
        {Language::zh, L10nKey::tooltipCaptureVisible, u"录屏保护：可被录制"_s},
        {Language::zh, L10nKey::tooltipPreferences, u"偏好设置  ⌘,"_s},
        {Language::zh, L10nKey::promptTapToStart, u"点 ● 开始录音"_s},
        {Language::zh, L10nKey::promptSayItOut, u"说一段话,AI 帮你整理成带节奏的稿子"_s},
        {Language::zh, L10nKey::promptRecordingNow, u"● 正在录音"_s},
        {Language::zh, L10nKey::promptSpeakToMic, u"对着麦克风说就行"_s},
        {Language::zh, L10nKey::promptThenTapStop, u"念完点 ■ 结束录音 即可"_s},
        {Language::zh, L10nKey::promptAiWillProcess, u"AI 会把你的话整理成带节奏的稿件"_s},
        {Language::zh, L10nKey::promptAligning, u"AI 正在整理你的录音…"_s},
        {Language::zh, L10nKey::hintReadyWithRhythm, u"空格 ▶ 播放    ⌘E 编辑    ⌘O 切换稿件"_s},
        {Language::zh, L10nKey::hintReadyEmpty, u"提示:30 秒到 2 分钟最准 · 安静环境效果最好"_s},
        {Language::zh, L10nKey::hintReadyWithScript, u"⌘E 编辑稿件    ⌘O 切换稿件    ⌘, 偏好设置"_s},
        {Language::zh, L10nKey::hintRecording, u"Esc 取消录音"_s},
        {Language::zh, L10nKey::hintAligning, u"通常 5–10 秒"_s},
        {Language::zh, L10nKey::hintPlaying, u"空格 暂停    ↑↓ 上下句    Esc 停止"_s},
        {Language::zh, L10nKey::menuAbout, u"关于 %@"_s},
        {Language::zh, L10nKey::menuPreferences, u"偏好设置…"_s},
        {Language::zh, L10nKey::menuFile, u"脚本"_s},
        {Language::zh, L10nKey::menuNewScript, u"新建稿件"_s},
        {Language::zh, L10nKey::menuEditScript, u"编辑稿件"_s},
        {Language::zh, L10nKey::menuSwitchScript, u"切换稿件"_s},
        {Language::zh, L10nKey::menuQuit, u"退出 %@"_s},
        {Language::zh, L10nKey::menuView, u"节奏"_s},
        {Language::zh, L10nKey::menuFontIncrease, u"增大字号"_s},
        {Language::zh, L10nKey::menuFontDecrease, u"减小字号"_s},
        {Language::zh, L10nKey::menuShowDataFolder, u"在 Finder 中显示数据目录"_s},
        {Language::zh, L10nKey::prefsTitle, u"偏好设置"_s},
        {Language::zh, L10nKey::prefsLanguage, u"语言"_s},
        {Language::zh, L10nKey::prefsLanguageAuto, u"自动 (跟随系统)"_s},
        {Language::zh, L10nKey::prefsFontSize, u"字号"_s},
        {Language::zh, L10nKey::prefsOpacity, u"透明度"_s},
        {Language::zh, L10nKey::prefsAccentColor, u"高亮颜色"_s},
        {Language::zh, L10nKey::prefsAccentAmber, u"蓝紫"_s},
        {Language::zh, L10nKey::prefsAccentBlue, u"天蓝"_s},
        {Language::zh, L10nKey::prefsAccentGreen, u"玫瑰"_s},
        {Language::zh, L10nKey::prefsAllowCapture, u"允许被屏幕录制看到"_s},
        {Language::zh, L10nKey::prefsAllowCaptureHint, u"默认关闭——你录视频时这个窗口不会出现在画面里"_s},
        {Language::zh, L10nKey::prefsDone, u"完成"_s},
        {Language::zh, L10nKey::welcomeTitle, u"欢迎使用 Lumora"_s},
        {Language::zh, L10nKey::welcomeSubtitle, u"为视频创作者打造的隐形提词器"_s},
        {Language::zh, L10nKey::welcomeFeature1Title, u"录屏看不到"_s},
        {Language::zh, L10nKey::welcomeFeature1Desc, u"ScreenCaptureKit 排除——录视频时这个窗口不会出现在画面里"_s},
        {Language::zh, L10nKey::welcomeFeature2Title, u"口述先行"_s},
        {Language::zh, L10nKey::welcomeFeature2Desc, u"先说一段话,AI 自动整理成带节奏的稿件,跟着你的节奏滚动"_s},
        {Language::zh, L10nKey::welcomeFeature3Title, u"完全私密"_s},
        {Language::zh, L10nKey::welcomeFeature3Desc, u"稿件和录音都只存在你 mac 的本地目录,永远不会上云"_s},
        {Language::zh, L10nKey::welcomeStart, u"开始使用"_s},
        {Language::zh, L10nKey::dialogCancel, u"取消"_s},
        {Language::zh, L10nKey::dialogConfirm, u"确认"_s},
        {Language::zh, L10nKey::dialogSave, u"保存"_s},
        {Language::zh, L10nKey::dialogOK, u"好的"_s},
        {Language::zh, L10nKey::dialogDelete, u"删除"_s},
        {Language::zh, L10nKey::dialogTitle, u"标题"_s},
        {Language::zh, L10nKey::dialogContent, u"内容(每行一句话)"_s},
        {Language::zh, L10nKey::alertEmptyScript, u"稿件为空,无法播放"_s},
        {Language::zh, L10nKey::alertMicDenied, u"麦克风访问被拒。请在 系统设置 → 隐私与安全性 → 麦克风 中开启 Lumora。"_s},
        {Language::zh, L10nKey::alertRecordingFailed, u"录音失败"_s},
        {Language::zh, L10nKey::alertAsrFailed, u"AI 整理失败"_s},
        {Language::zh, L10nKey::switchPickScript, u"选择一个稿件"_s},
        {Language::zh, L10nKey::switchNoOtherScripts, u"没有其他稿件"_s},
        {Language::zh, L10nKey::switchNewScript, u"新建"_s},
        {Language::zh, L10nKey::defaultScriptTitle, u"我的第一段录音"_s},
        {Language::zh, L10nKey::untitledScript, u"未命名"_s},
        {Language::zh, L10nKey::editorWindowTitle, u"编辑稿件"_s},
        {Language::zh, L10nKey::editorAllScripts, u"全部稿件"_s},
        {Language::zh, L10nKey::editorTitlePlaceholder, u"稿件标题"_s},
        {Language::zh, L10nKey::editorLines, u"行"_s},
        {Language::zh, L10nKey::editorChars, u"字"_s},
        {Language::zh, L10nKey::editorHasRhythm, u"有节奏"_s},
        {Language::zh, L10nKey::editorNoRhythm, u"未生成节奏"_s},
        {Language::zh, L10nKey::editorDeleteConfirm, u"确认删除这个稿件？"_s},
        {Language::zh, L10nKey::aboutTitle, u"Lumora · Veduded"_s},
        {Language::zh, L10nKey::aboutTagline, u"为视频创作者打造的隐形提词器"_s},
        {Language::zh, L10nKey::aboutVersion, u"版本"_s},
        {Language::zh, L10nKey::aboutCopyright, u"© 2026 Lumora"_s},
        {Language::zh, L10nKey::aboutPrivacy, u"所有数据仅存储在本地，永远不会上传"_s},
        {Language::zh, L10nKey::errorMicDenied, u"麦克风权限被拒绝。\n\n请到 系统设置 → 隐私与安全 → 麦克风 → 勾选「Lumora Veduded」，然后重启 app。"_s},
        {Language::zh, L10nKey::errorNoSpeech, u"识别失败：录音里没有检测到语音。\n请检查麦克风是否离嘴近一点，或者重试。"_s},
        {Language::zh, L10nKey::errorRhythmMissing, u"当前稿件还没有节奏映射。先录一次音生成节奏。"_s},
        {Language::zh, L10nKey::micStatusTitle, u"麦克风权限状态：%@"_s},
        {Language::zh, L10nKey::micStatusDenied, u"如果显示「已拒绝」，需要去：\n系统设置 → 隐私与安全 → 麦克风 → 勾选「Lumora Veduded」。"_s},
        {Language::zh, L10nKey::micStatusNotAsked, u"如果显示「未询问」，点下面「请求权限」会弹原生申请框。"_s},
        {Language::zh, L10nKey::micStatusRequestPerm, u"请求权限"_s},
        {Language::zh, L10nKey::micStatusOpenSettings, u"打开系统设置"_s},
        {Language::zh, L10nKey::micStatusClose, u"关闭"_s},
        {Language::zh, L10nKey::deleteScriptConfirm, u"确认删除？"_s},
        {Language::zh, L10nKey::deleteScriptInfo, u"「%@」将被永久删除。"_s},
        {Language::zh, L10nKey::prefsTabVisual, u"外观"_s},
        {Language::zh, L10nKey::prefsTabASR, u"语音识别"_s},
        {Language::zh, L10nKey::prefsTabData, u"数据管理"_s},
        {Language::zh, L10nKey::prefsAsrSectionTitle, u"语音识别（ASR）配置"_s},
        {Language::zh, L10nKey::prefsAsrCurrentSource, u"当前凭证来源"_s},
        {Language::zh, L10nKey::prefsAsrSourceCustom, u"自定义"_s},
        {Language::zh, L10nKey::prefsAsrSourceKestrel, u"Kestrelnote"_s},
        {Language::zh, L10nKey::prefsAsrSourceBundled, u"内置"_s},
        {Language::zh, L10nKey::prefsAsrReady, u"已就绪"_s},
        {Language::zh, L10nKey::prefsAsrNotConfigured, u"未配置"_s},
        {Language::zh, L10nKey::prefsAsrCustomTitle, u"自定义火山引擎凭证"_s},
        {Language::zh, L10nKey::prefsAsrCustomHint, u"填入你自己的火山引擎语音识别 App ID 和 Access Token。留空则使用内置凭证或Kestrelnote配置。"_s},
        {Language::zh, L10nKey::prefsAsrSave, u"保存凭证"_s},
        {Language::zh, L10nKey::prefsDataPath, u"数据存储路径"_s},
        {Language::zh, L10nKey::prefsOpenDataFolder, u"在 Finder 中打开"_s},
        {Language::zh, L10nKey::prefsScriptStats, u"稿件统计"_s},
        {Language::zh, L10nKey::prefsScriptsTotal, u"个稿件"_s},
        {Language::zh, L10nKey::prefsScriptsRhythm, u"个有节奏"_s},
        {Language::zh, L10nKey::prefsRecordings, u"录音文件"_s},
        {Language::zh, L10nKey::prefsOpenRecordings, u"打开录音目录"_s},
        {Language::zh, L10nKey::prefsOpenLog, u"打开日志文件"_s},
        // >>> robustness: full disk, time-outs, retrying a take
        // <<< robustness
        // >>> asrfaults
        // <<< asrfaults
        // >>> capture: capture protection and privacy wording
        // <<< capture
        // >>> scriptalign: script-aware alignment and choosing a recognizer
        {Language::zh, L10nKey::asrChineseNeedsCloud, u"识别中文需要云端语音识别服务。请在「偏好设置 → 语音识别」中填入 App ID 和 Access Token。"_s},
        {Language::zh, L10nKey::asrJapaneseNeedsCloud, u"识别日语需要云端语音识别服务。请在「偏好设置 → 语音识别」中填入 App ID 和 Access Token。"_s},
        {Language::zh, L10nKey::asrLanguageNeedsCloud, u"识别这种语言需要云端语音识别服务。请在「偏好设置 → 语音识别」中填入 App ID 和 Access Token。"_s},
        {Language::zh, L10nKey::asrCloudNeedsCredentials, u"已选择云端识别，但还没有可用的凭证。请在「偏好设置 → 语音识别」中填入 App ID 和 Access Token。"_s},
        {Language::zh, L10nKey::asrLocalEnglishOnly, u"本机识别只支持英语。识别这段录音请在「偏好设置 → 语音识别」中改用自动或云端服务。"_s},
        {Language::zh, L10nKey::asrLocalUnavailable, u"本机识别不可用：没有找到语音识别模型。请安装 pocketsphinx-en-us，或在「偏好设置 → 语音识别」中改用云端服务。"_s},
        {Language::zh, L10nKey::asrNoRecognizer, u"没有可用的语音识别：本机识别模型未安装，也没有云端凭证。请安装 pocketsphinx-en-us，或在「偏好设置 → 语音识别」中填入 App ID 和 Access Token。"_s},
        {Language::zh, L10nKey::asrTakeOffScript, u"录音内容和稿件对不上，稿件没有改动。请确认读的是当前这份稿件，然后重录。"_s},
        {Language::zh, L10nKey::scriptDraftTitle, u"草稿：%@"_s},
        {Language::zh, L10nKey::prefsAsrEngineTitle, u"识别引擎"_s},
        {Language::zh, L10nKey::prefsAsrEngineAuto, u"自动"_s},
        {Language::zh, L10nKey::prefsAsrEngineCloud, u"云端服务"_s},
        {Language::zh, L10nKey::prefsAsrEngineLocal, u"本机"_s},
        {Language::zh, L10nKey::prefsAsrEngineHint, u"自动：有凭证时用云端服务，否则在本机识别（仅英语）。"_s},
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
        {Language::en, L10nKey::appName, u"Lumora"_s},
        {Language::en, L10nKey::stageReady, u"READY"_s},
        {Language::en, L10nKey::stageRecording, u"RECORDING"_s},
        {Language::en, L10nKey::stagePlaying, u"PLAYING"_s},
        {Language::en, L10nKey::stageAligning, u"ALIGNING"_s},
        {Language::en, L10nKey::btnStartRecording, u"Start Recording"_s},
        {Language::en, L10nKey::btnStopRecording, u"Stop Recording"_s},
        {Language::en, L10nKey::btnPlayRhythm, u"Play by Rhythm"_s},
        {Language::en, L10nKey::btnPause, u"Pause"_s},
        {Language::en, L10nKey::btnAligning, u"Aligning %d%%"_s},
        {Language::en, L10nKey::tooltipPrevLine, u"Previous line  ↑"_s},
        {Language::en, L10nKey::tooltipNextLine, u"Next line  ↓"_s},
        {Language::en, L10nKey::tooltipEditScript, u"Edit script  ⌘E"_s},
        {Language::en, L10nKey::tooltipSwitchScript, u"Switch script  ⌘O"_s},
        {Language::en, L10nKey::tooltipCaptureProtect, u"Capture protect: hidden"_s},
        {Language::en, L10nKey::tooltipCaptureVisible, u"Capture protect: visible"_s},
        {Language::en, L10nKey::tooltipPreferences, u"Preferences  ⌘,"_s},
        {Language::en, L10nKey::promptTapToStart, u"Tap ● to start recording"_s},
        {Language::en, L10nKey::promptSayItOut, u"Say it out loud — AI will turn it into a rhythm-aware script"_s},
        {Language::en, L10nKey::promptRecordingNow, u"● Recording"_s},
        {Language::en, L10nKey::promptSpeakToMic, u"Just speak into the mic"_s},
        {Language::en, L10nKey::promptThenTapStop, u"When done, tap ■ Stop Recording"_s},
        {Language::en, L10nKey::promptAiWillProcess, u"AI will turn your speech into a rhythm-aware script"_s},
        {Language::en, L10nKey::promptAligning, u"AI is processing your recording…"_s},
        {Language::en, L10nKey::hintReadyWithRhythm, u"Space ▶ Play    ⌘E Edit    ⌘O Switch script"_s},
        {Language::en, L10nKey::hintReadyEmpty, u"Tip: 30s to 2min works best · quiet environment recommended"_s},
        {Language::en, L10nKey::hintReadyWithScript, u"⌘E Edit script    ⌘O Switch script    ⌘, Preferences"_s},
        {Language::en, L10nKey::hintRecording, u"Esc to cancel"_s},
        {Language::en, L10nKey::hintAligning, u"Usually 5–10 seconds"_s},
        {Language::en, L10nKey::hintPlaying, u"Space pause    ↑↓ prev/next    Esc stop"_s},
        {Language::en, L10nKey::menuAbout, u"About %@"_s},
        {Language::en, L10nKey::menuPreferences, u"Preferences…"_s},
        {Language::en, L10nKey::menuFile, u"Script"_s},
        {Language::en, L10nKey::menuNewScript, u"New Script"_s},
        {Language::en, L10nKey::menuEditScript, u"Edit Script"_s},
        {Language::en, L10nKey::menuSwitchScript, u"Switch Script"_s},
        {Language::en, L10nKey::menuQuit, u"Quit %@"_s},
        {Language::en, L10nKey::menuView, u"Rhythm"_s},
        {Language::en, L10nKey::menuFontIncrease, u"Bigger Font"_s},
        {Language::en, L10nKey::menuFontDecrease, u"Smaller Font"_s},
        {Language::en, L10nKey::menuShowDataFolder, u"Show Data Folder in Finder"_s},
        {Language::en, L10nKey::prefsTitle, u"Preferences"_s},
        {Language::en, L10nKey::prefsLanguage, u"Language"_s},
        {Language::en, L10nKey::prefsLanguageAuto, u"Auto (Follow System)"_s},
        {Language::en, L10nKey::prefsFontSize, u"Font Size"_s},
        {Language::en, L10nKey::prefsOpacity, u"Opacity"_s},
        {Language::en, L10nKey::prefsAccentColor, u"Accent Color"_s},
        {Language::en, L10nKey::prefsAccentAmber, u"Violet"_s},
        {Language::en, L10nKey::prefsAccentBlue, u"Blue"_s},
        {Language::en, L10nKey::prefsAccentGreen, u"Rose"_s},
        {Language::en, L10nKey::prefsAllowCapture, u"Allow screen recording to see this window"_s},
        {Language::en, L10nKey::prefsAllowCaptureHint, u"Off by default — this window stays invisible to your screen recording"_s},
        {Language::en, L10nKey::prefsDone, u"Done"_s},
        {Language::en, L10nKey::welcomeTitle, u"Welcome to Lumora"_s},
        {Language::en, L10nKey::welcomeSubtitle, u"An invisible teleprompter built for video creators"_s},
        {Language::en, L10nKey::welcomeFeature1Title, u"Hidden from screen capture"_s},
        {Language::en, L10nKey::welcomeFeature1Desc, u"ScreenCaptureKit excludes this window — it won't appear in your recordings"_s},
        {Language::en, L10nKey::welcomeFeature2Title, u"Speak first, script later"_s},
        {Language::en, L10nKey::welcomeFeature2Desc, u"Just talk — AI turns it into a rhythm-aware script that follows your pace"_s},
        {Language::en, L10nKey::welcomeFeature3Title, u"Fully private"_s},
        {Language::en, L10nKey::welcomeFeature3Desc, u"Scripts and recordings stay only on your mac. Never uploaded."_s},
        {Language::en, L10nKey::welcomeStart, u"Get Started"_s},
        {Language::en, L10nKey::dialogCancel, u"Cancel"_s},
        {Language::en, L10nKey::dialogConfirm, u"Confirm"_s},
        {Language::en, L10nKey::dialogSave, u"Save"_s},
        {Language::en, L10nKey::dialogOK, u"OK"_s},
        {Language::en, L10nKey::dialogDelete, u"Delete"_s},
        {Language::en, L10nKey::dialogTitle, u"Title"_s},
        {Language::en, L10nKey::dialogContent, u"Content (one sentence per line)"_s},
        {Language::en, L10nKey::alertEmptyScript, u"Script is empty — nothing to play"_s},
        {Language::en, L10nKey::alertMicDenied, u"Microphone access denied. Open System Settings → Privacy & Security → Microphone, and enable Lumora."_s},
        {Language::en, L10nKey::alertRecordingFailed, u"Recording failed"_s},
        {Language::en, L10nKey::alertAsrFailed, u"AI processing failed"_s},
        {Language::en, L10nKey::switchPickScript, u"Pick a script"_s},
        {Language::en, L10nKey::switchNoOtherScripts, u"No other scripts"_s},
        {Language::en, L10nKey::switchNewScript, u"New"_s},
        {Language::en, L10nKey::defaultScriptTitle, u"My first recording"_s},
        {Language::en, L10nKey::untitledScript, u"Untitled"_s},
        {Language::en, L10nKey::editorWindowTitle, u"Edit Script"_s},
        {Language::en, L10nKey::editorAllScripts, u"All Scripts"_s},
        {Language::en, L10nKey::editorTitlePlaceholder, u"Script title"_s},
        {Language::en, L10nKey::editorLines, u"lines"_s},
        {Language::en, L10nKey::editorChars, u"chars"_s},
        {Language::en, L10nKey::editorHasRhythm, u"Has rhythm"_s},
        {Language::en, L10nKey::editorNoRhythm, u"No rhythm yet"_s},
        {Language::en, L10nKey::editorDeleteConfirm, u"Delete this script?"_s},
        {Language::en, L10nKey::aboutTitle, u"Lumora · Veduded"_s},
        {Language::en, L10nKey::aboutTagline, u"An invisible teleprompter for video creators"_s},
        {Language::en, L10nKey::aboutVersion, u"Version"_s},
        {Language::en, L10nKey::aboutCopyright, u"© 2026 Lumora"_s},
        {Language::en, L10nKey::aboutPrivacy, u"All data stays on your Mac. Never uploaded."_s},
        {Language::en, L10nKey::errorMicDenied, u"Microphone access denied.\n\nGo to System Settings → Privacy & Security → Microphone → enable Lumora Veduded, then restart."_s},
        {Language::en, L10nKey::errorNoSpeech, u"No speech detected in recording.\nTry moving closer to the mic, or record again."_s},
        {Language::en, L10nKey::errorRhythmMissing, u"No rhythm map yet. Record first to generate one."_s},
        {Language::en, L10nKey::micStatusTitle, u"Microphone permission: %@"_s},
        {Language::en, L10nKey::micStatusDenied, u"If denied, go to:\nSystem Settings → Privacy & Security → Microphone → enable Lumora Veduded."_s},
        {Language::en, L10nKey::micStatusNotAsked, u"If not asked yet, tap Request Permission below."_s},
        {Language::en, L10nKey::micStatusRequestPerm, u"Request Permission"_s},
        {Language::en, L10nKey::micStatusOpenSettings, u"Open System Settings"_s},
        {Language::en, L10nKey::micStatusClose, u"Close"_s},
        {Language::en, L10nKey::deleteScriptConfirm, u"Delete?"_s},
        {Language::en, L10nKey::deleteScriptInfo, u"「%@」will be permanently deleted."_s},
        {Language::en, L10nKey::prefsTabVisual, u"Appearance"_s},
        {Language::en, L10nKey::prefsTabASR, u"Speech Recognition"_s},
        {Language::en, L10nKey::prefsTabData, u"Data"_s},
        {Language::en, L10nKey::prefsAsrSectionTitle, u"Speech Recognition (ASR) Settings"_s},
        {Language::en, L10nKey::prefsAsrCurrentSource, u"Current credential source"_s},
        {Language::en, L10nKey::prefsAsrSourceCustom, u"Custom"_s},
        {Language::en, L10nKey::prefsAsrSourceKestrel, u"Kestrelnote"_s},
        {Language::en, L10nKey::prefsAsrSourceBundled, u"Bundled"_s},
        {Language::en, L10nKey::prefsAsrReady, u"Ready"_s},
        {Language::en, L10nKey::prefsAsrNotConfigured, u"Not configured"_s},
        {Language::en, L10nKey::prefsAsrCustomTitle, u"Custom Volcengine Credentials"_s},
        {Language::en, L10nKey::prefsAsrCustomHint, u"Enter your own Volcengine ASR App ID and Access Token. Leave empty to use bundled credentials or Kestrelnote config."_s},
        {Language::en, L10nKey::prefsAsrSave, u"Save Credentials"_s},
        {Language::en, L10nKey::prefsDataPath, u"Data Storage Path"_s},
        {Language::en, L10nKey::prefsOpenDataFolder, u"Open in Finder"_s},
        {Language::en, L10nKey::prefsScriptStats, u"Script Statistics"_s},
        {Language::en, L10nKey::prefsScriptsTotal, u"scripts"_s},
        {Language::en, L10nKey::prefsScriptsRhythm, u"with rhythm"_s},
        {Language::en, L10nKey::prefsRecordings, u"Recordings"_s},
        {Language::en, L10nKey::prefsOpenRecordings, u"Open Recordings Folder"_s},
        {Language::en, L10nKey::prefsOpenLog, u"Open Log File"_s},
        // >>> robustness: full disk, time-outs, retrying a take
        // <<< robustness
        // >>> asrfaults
        // <<< asrfaults
        // >>> capture: capture protection and privacy wording
        // <<< capture
        // >>> scriptalign: script-aware alignment and choosing a recognizer
        {Language::en, L10nKey::asrChineseNeedsCloud, u"Recognizing Chinese needs the cloud service. Add an App ID and Access Token in Preferences → Speech Recognition."_s},
        {Language::en, L10nKey::asrJapaneseNeedsCloud, u"Recognizing Japanese needs the cloud service. Add an App ID and Access Token in Preferences → Speech Recognition."_s},
        {Language::en, L10nKey::asrLanguageNeedsCloud, u"Recognizing this language needs the cloud service. Add an App ID and Access Token in Preferences → Speech Recognition."_s},
        {Language::en, L10nKey::asrCloudNeedsCredentials, u"The cloud service is selected, but no credentials are set. Add an App ID and Access Token in Preferences → Speech Recognition."_s},
        {Language::en, L10nKey::asrLocalEnglishOnly, u"Recognition on this computer understands English only. For this take, choose Automatic or Cloud service in Preferences → Speech Recognition."_s},
        {Language::en, L10nKey::asrLocalUnavailable, u"Recognition on this computer is unavailable: the speech model is not installed. Install pocketsphinx-en-us, or choose the cloud service in Preferences → Speech Recognition."_s},
        {Language::en, L10nKey::asrNoRecognizer, u"No speech recognition is available: the on-device model is not installed and no cloud credentials are set. Install pocketsphinx-en-us, or add an App ID and Access Token in Preferences → Speech Recognition."_s},
        {Language::en, L10nKey::asrTakeOffScript, u"The recording does not match the script, so the script was left unchanged. Check that you read the current script, then record again."_s},
        {Language::en, L10nKey::scriptDraftTitle, u"Draft: %@"_s},
        {Language::en, L10nKey::prefsAsrEngineTitle, u"Recognizer"_s},
        {Language::en, L10nKey::prefsAsrEngineAuto, u"Automatic"_s},
        {Language::en, L10nKey::prefsAsrEngineCloud, u"Cloud service"_s},
        {Language::en, L10nKey::prefsAsrEngineLocal, u"On this computer"_s},
        {Language::en, L10nKey::prefsAsrEngineHint, u"Automatic uses the cloud service when credentials are set, otherwise this computer (English only)."_s},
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
        {Language::ja, L10nKey::appName, u"Lumora"_s},
        {Language::ja, L10nKey::stageReady, u"READY"_s},
        {Language::ja, L10nKey::stageRecording, u"RECORDING"_s},
        {Language::ja, L10nKey::stagePlaying, u"PLAYING"_s},
        {Language::ja, L10nKey::stageAligning, u"ALIGNING"_s},
        {Language::ja, L10nKey::btnStartRecording, u"録音開始"_s},
        {Language::ja, L10nKey::btnStopRecording, u"録音終了"_s},
        {Language::ja, L10nKey::btnPlayRhythm, u"リズムで再生"_s},
        {Language::ja, L10nKey::btnPause, u"一時停止"_s},
        {Language::ja, L10nKey::btnAligning, u"整列中 %d%%"_s},
        {Language::ja, L10nKey::tooltipPrevLine, u"前の文  ↑"_s},
        {Language::ja, L10nKey::tooltipNextLine, u"次の文  ↓"_s},
        {Language::ja, L10nKey::tooltipEditScript, u"原稿を編集  ⌘E"_s},
        {Language::ja, L10nKey::tooltipSwitchScript, u"原稿を切替  ⌘O"_s},
        {Language::ja, L10nKey::tooltipCaptureProtect, u"録画保護：非表示"_s},
        {Language::ja, L10nKey::tooltipCaptureVisible, u"録画保護：表示中"_s},
        {Language::ja, L10nKey::tooltipPreferences, u"環境設定  ⌘,"_s},
        {Language::ja, L10nKey::promptTapToStart, u"● を押して録音開始"_s},
        {Language::ja, L10nKey::promptSayItOut, u"話してみてください。AI がリズム付き原稿にまとめます"_s},
        {Language::ja, L10nKey::promptRecordingNow, u"● 録音中"_s},
        {Language::ja, L10nKey::promptSpeakToMic, u"マイクに向かって話すだけ"_s},
        {Language::ja, L10nKey::promptThenTapStop, u"終わったら ■ 録音終了 を押す"_s},
        {Language::ja, L10nKey::promptAiWillProcess, u"AI が話した内容をリズム付き原稿にまとめます"_s},
        {Language::ja, L10nKey::promptAligning, u"AI が録音を処理中…"_s},
        {Language::ja, L10nKey::hintReadyWithRhythm, u"Space ▶ 再生    ⌘E 編集    ⌘O 原稿切替"_s},
        {Language::ja, L10nKey::hintReadyEmpty, u"ヒント:30 秒〜2 分が最適 · 静かな環境推奨"_s},
        {Language::ja, L10nKey::hintReadyWithScript, u"⌘E 原稿を編集    ⌘O 原稿を切替    ⌘, 環境設定"_s},
        {Language::ja, L10nKey::hintRecording, u"Esc でキャンセル"_s},
        {Language::ja, L10nKey::hintAligning, u"通常 5〜10 秒"_s},
        {Language::ja, L10nKey::hintPlaying, u"Space 一時停止    ↑↓ 前後の文    Esc 停止"_s},
        {Language::ja, L10nKey::menuAbout, u"%@ について"_s},
        {Language::ja, L10nKey::menuPreferences, u"環境設定…"_s},
        {Language::ja, L10nKey::menuFile, u"原稿"_s},
        {Language::ja, L10nKey::menuNewScript, u"新規原稿"_s},
        {Language::ja, L10nKey::menuEditScript, u"原稿を編集"_s},
        {Language::ja, L10nKey::menuSwitchScript, u"原稿を切替"_s},
        {Language::ja, L10nKey::menuQuit, u"%@ を終了"_s},
        {Language::ja, L10nKey::menuView, u"リズム"_s},
        {Language::ja, L10nKey::menuFontIncrease, u"文字を大きく"_s},
        {Language::ja, L10nKey::menuFontDecrease, u"文字を小さく"_s},
        {Language::ja, L10nKey::menuShowDataFolder, u"Finder でデータフォルダを表示"_s},
        {Language::ja, L10nKey::prefsTitle, u"環境設定"_s},
        {Language::ja, L10nKey::prefsLanguage, u"言語"_s},
        {Language::ja, L10nKey::prefsLanguageAuto, u"自動 (システムに従う)"_s},
        {Language::ja, L10nKey::prefsFontSize, u"文字サイズ"_s},
        {Language::ja, L10nKey::prefsOpacity, u"透明度"_s},
        {Language::ja, L10nKey::prefsAccentColor, u"アクセントカラー"_s},
        {Language::ja, L10nKey::prefsAccentAmber, u"バイオレット"_s},
        {Language::ja, L10nKey::prefsAccentBlue, u"ブルー"_s},
        {Language::ja, L10nKey::prefsAccentGreen, u"ローズ"_s},
        {Language::ja, L10nKey::prefsAllowCapture, u"画面録画にこのウィンドウを写す"_s},
        {Language::ja, L10nKey::prefsAllowCaptureHint, u"既定オフ — このウィンドウは録画に映りません"_s},
        {Language::ja, L10nKey::prefsDone, u"完了"_s},
        {Language::ja, L10nKey::welcomeTitle, u"Lumora へようこそ"_s},
        {Language::ja, L10nKey::welcomeSubtitle, u"動画クリエイターのための見えないテレプロンプター"_s},
        {Language::ja, L10nKey::welcomeFeature1Title, u"画面録画に映らない"_s},
        {Language::ja, L10nKey::welcomeFeature1Desc, u"ScreenCaptureKit で除外 — このウィンドウは録画に写りません"_s},
        {Language::ja, L10nKey::welcomeFeature2Title, u"話してから原稿"_s},
        {Language::ja, L10nKey::welcomeFeature2Desc, u"まず話す。AI がリズム付き原稿にまとめてペースに合わせてスクロール"_s},
        {Language::ja, L10nKey::welcomeFeature3Title, u"完全プライベート"_s},
        {Language::ja, L10nKey::welcomeFeature3Desc, u"原稿も録音もあなたの mac のローカルのみに保存、クラウドには上がりません"_s},
        {Language::ja, L10nKey::welcomeStart, u"はじめる"_s},
        {Language::ja, L10nKey::dialogCancel, u"キャンセル"_s},
        {Language::ja, L10nKey::dialogConfirm, u"確認"_s},
        {Language::ja, L10nKey::dialogSave, u"保存"_s},
        {Language::ja, L10nKey::dialogOK, u"OK"_s},
        {Language::ja, L10nKey::dialogDelete, u"削除"_s},
        {Language::ja, L10nKey::dialogTitle, u"タイトル"_s},
        {Language::ja, L10nKey::dialogContent, u"内容 (1 行 1 文)"_s},
        {Language::ja, L10nKey::alertEmptyScript, u"原稿が空です — 再生できません"_s},
        {Language::ja, L10nKey::alertMicDenied, u"マイクへのアクセスが拒否されました。システム設定 → プライバシーとセキュリティ → マイク で Lumora を有効にしてください。"_s},
        {Language::ja, L10nKey::alertRecordingFailed, u"録音に失敗しました"_s},
        {Language::ja, L10nKey::alertAsrFailed, u"AI 処理に失敗しました"_s},
        {Language::ja, L10nKey::switchPickScript, u"原稿を選択"_s},
        {Language::ja, L10nKey::switchNoOtherScripts, u"他の原稿はありません"_s},
        {Language::ja, L10nKey::switchNewScript, u"新規"_s},
        {Language::ja, L10nKey::defaultScriptTitle, u"最初の録音"_s},
        {Language::ja, L10nKey::untitledScript, u"無題"_s},
        {Language::ja, L10nKey::editorWindowTitle, u"原稿を編集"_s},
        {Language::ja, L10nKey::editorAllScripts, u"全原稿"_s},
        {Language::ja, L10nKey::editorTitlePlaceholder, u"原稿タイトル"_s},
        {Language::ja, L10nKey::editorLines, u"行"_s},
        {Language::ja, L10nKey::editorChars, u"文字"_s},
        {Language::ja, L10nKey::editorHasRhythm, u"リズムあり"_s},
        {Language::ja, L10nKey::editorNoRhythm, u"リズム未生成"_s},
        {Language::ja, L10nKey::editorDeleteConfirm, u"この原稿を削除しますか？"_s},
        {Language::ja, L10nKey::aboutTitle, u"Lumora · Veduded"_s},
        {Language::ja, L10nKey::aboutTagline, u"動画クリエイターのための見えないテレプロンプター"_s},
        {Language::ja, L10nKey::aboutVersion, u"バージョン"_s},
        {Language::ja, L10nKey::aboutCopyright, u"© 2026 Lumora"_s},
        {Language::ja, L10nKey::aboutPrivacy, u"全データはローカルのみに保存。クラウドには上がりません。"_s},
        {Language::ja, L10nKey::errorMicDenied, u"マイクへのアクセスが拒否されました。\n\nシステム設定 → プライバシーとセキュリティ → マイク で Lumora Veduded を有効にして再起動してください。"_s},
        {Language::ja, L10nKey::errorNoSpeech, u"録音に音声が検出されませんでした。\nマイクに近づいて再度お試しください。"_s},
        {Language::ja, L10nKey::errorRhythmMissing, u"リズムマップがまだありません。先に録音してリズムを生成してください。"_s},
        {Language::ja, L10nKey::micStatusTitle, u"マイク権限状態：%@"_s},
        {Language::ja, L10nKey::micStatusDenied, u"拒否されている場合：\nシステム設定 → プライバシーとセキュリティ → マイク で Lumora Veduded を有効にしてください。"_s},
        {Language::ja, L10nKey::micStatusNotAsked, u"未確認の場合、下の「権限を要求」を押してください。"_s},
        {Language::ja, L10nKey::micStatusRequestPerm, u"権限を要求"_s},
        {Language::ja, L10nKey::micStatusOpenSettings, u"システム設定を開く"_s},
        {Language::ja, L10nKey::micStatusClose, u"閉じる"_s},
        {Language::ja, L10nKey::deleteScriptConfirm, u"削除しますか？"_s},
        {Language::ja, L10nKey::deleteScriptInfo, u"「%@」は完全に削除されます。"_s},
        {Language::ja, L10nKey::prefsTabVisual, u"外観"_s},
        {Language::ja, L10nKey::prefsTabASR, u"音声認識"_s},
        {Language::ja, L10nKey::prefsTabData, u"データ"_s},
        {Language::ja, L10nKey::prefsAsrSectionTitle, u"音声認識（ASR）設定"_s},
        {Language::ja, L10nKey::prefsAsrCurrentSource, u"現在の認証情報ソース"_s},
        {Language::ja, L10nKey::prefsAsrSourceCustom, u"カスタム"_s},
        {Language::ja, L10nKey::prefsAsrSourceKestrel, u"Kestrelnote"_s},
        {Language::ja, L10nKey::prefsAsrSourceBundled, u"内蔵"_s},
        {Language::ja, L10nKey::prefsAsrReady, u"準備完了"_s},
        {Language::ja, L10nKey::prefsAsrNotConfigured, u"未設定"_s},
        {Language::ja, L10nKey::prefsAsrCustomTitle, u"カスタム Volcengine 認証情報"_s},
        {Language::ja, L10nKey::prefsAsrCustomHint, u"独自の Volcengine ASR App ID と Access Token を入力。空欄の場合は内蔵認証情報を使用。"_s},
        {Language::ja, L10nKey::prefsAsrSave, u"認証情報を保存"_s},
        {Language::ja, L10nKey::prefsDataPath, u"データ保存パス"_s},
        {Language::ja, L10nKey::prefsOpenDataFolder, u"Finder で開く"_s},
        {Language::ja, L10nKey::prefsScriptStats, u"原稿統計"_s},
        {Language::ja, L10nKey::prefsScriptsTotal, u"件の原稿"_s},
        {Language::ja, L10nKey::prefsScriptsRhythm, u"件リズム付き"_s},
        {Language::ja, L10nKey::prefsRecordings, u"録音ファイル"_s},
        {Language::ja, L10nKey::prefsOpenRecordings, u"録音フォルダを開く"_s},
        {Language::ja, L10nKey::prefsOpenLog, u"ログファイルを開く"_s},
        // >>> robustness: full disk, time-outs, retrying a take
        // <<< robustness
        // >>> asrfaults
        // <<< asrfaults
        // >>> capture: capture protection and privacy wording
        // <<< capture
        // >>> scriptalign: script-aware alignment and choosing a recognizer
        {Language::ja, L10nKey::asrChineseNeedsCloud, u"中国語の認識にはクラウドサービスが必要です。「環境設定 → 音声認識」で App ID と Access Token を入力してください。"_s},
        {Language::ja, L10nKey::asrJapaneseNeedsCloud, u"日本語の認識にはクラウドサービスが必要です。「環境設定 → 音声認識」で App ID と Access Token を入力してください。"_s},
        {Language::ja, L10nKey::asrLanguageNeedsCloud, u"この言語の認識にはクラウドサービスが必要です。「環境設定 → 音声認識」で App ID と Access Token を入力してください。"_s},
        {Language::ja, L10nKey::asrCloudNeedsCredentials, u"クラウドサービスが選択されていますが、認証情報が設定されていません。「環境設定 → 音声認識」で App ID と Access Token を入力してください。"_s},
        {Language::ja, L10nKey::asrLocalEnglishOnly, u"このコンピュータでの認識は英語のみ対応しています。この録音には「環境設定 → 音声認識」で「自動」または「クラウドサービス」を選んでください。"_s},
        {Language::ja, L10nKey::asrLocalUnavailable, u"このコンピュータでの認識は使用できません：音声モデルがインストールされていません。pocketsphinx-en-us をインストールするか、「環境設定 → 音声認識」でクラウドサービスを選んでください。"_s},
        {Language::ja, L10nKey::asrNoRecognizer, u"使用できる音声認識がありません：このコンピュータ用の音声モデルがなく、クラウドの認証情報も未設定です。pocketsphinx-en-us をインストールするか、「環境設定 → 音声認識」で App ID と Access Token を入力してください。"_s},
        {Language::ja, L10nKey::asrTakeOffScript, u"録音が原稿と一致しないため、原稿は変更していません。現在の原稿を読んだか確認して、もう一度録音してください。"_s},
        {Language::ja, L10nKey::scriptDraftTitle, u"下書き：%@"_s},
        {Language::ja, L10nKey::prefsAsrEngineTitle, u"認識エンジン"_s},
        {Language::ja, L10nKey::prefsAsrEngineAuto, u"自動"_s},
        {Language::ja, L10nKey::prefsAsrEngineCloud, u"クラウドサービス"_s},
        {Language::ja, L10nKey::prefsAsrEngineLocal, u"このコンピュータ"_s},
        {Language::ja, L10nKey::prefsAsrEngineHint, u"自動：認証情報があればクラウドサービス、なければこのコンピュータで認識します（英語のみ）。"_s},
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
    };
    // clang-format on
    L10nCatalog::Map catalog;
    // Regroups the flat rows by language. Indexing the map by language creates an empty inner
    // table the first time that language is met: the first zh row makes the Chinese table and the
    // later zh rows add to it, then en and ja do the same, which leaves three tables. The order of
    // the rows therefore has no effect on the result, with one exception: if a language lists the
    // same key twice, insert replaces the earlier text and the later row wins without any message.
    for (const Row& row : rows)
        catalog[row.language].insert(row.key, row.text);
    // The map is handed back by value, which moves it or builds it in place, so the texts are not
    // copied one by one. Nothing up to here compares the languages with each other or with the
    // list of keys. A key that lacks a row still compiles and builds, and the gap only appears
    // when lookup() is asked for it, as an English text or as a key in brackets. When adding a
    // key, add its row to all three blocks.
    return catalog;
}

} // namespace

// Gives out the one catalog of the process by reference, so callers must not keep it past the end
// of the program, when static objects are destroyed. L10n::t calls this for every text it fetches;
// only the first call pays for building the map, and later ones just return it. All languages are
// loaded together, so switching the interface language needs no rebuild: the next lookup simply
// passes another language.
const L10nCatalog::Map& L10nCatalog::shared()
{
    // A function-local static is initialised exactly once, even when first reached from two threads.
    static const Map catalog = build();
    // The map is const and nothing changes it after it is built, so several threads can read it
    // without a lock. Code that added or replaced texts at run time would break that, and would
    // also need its own way of telling views to fetch their labels again.
    return catalog;
}

// Finds a text in three steps: the wanted language, then English, then a marker made from the key.
// It depends on nothing but its arguments, so it works the same on a small map made by hand as on
// the shared one. The result is the pattern as stored: for ja and menuQuit it is "%@ を終了", with
// the directive still in it, and the caller has to run it through L10n::format, as the
// two-argument L() does.
QString L10nCatalog::lookup(const Map& catalog, Language language, L10nKey key)
{
    // constFind only looks, whereas indexing with square brackets, as build() does, would add an
    // empty table for an unknown language and is meant for a map that may change. The iterator
    // points into the caller's map, so it is good for as long as that map exists and stays
    // unchanged, which covers this call.
    const auto texts = catalog.constFind(language);
    // A language without a table is not an error. Language::Auto, for example, has no rows in the
    // shared catalog, so a caller that passes it unresolved skips this block and gets the English
    // text. The test has to come before the arrow below, because the end iterator points at no
    // table and must not be dereferenced.
    if (texts != catalog.cend()) {
        // Searches the inner table of that one language. A miss does not end the search: control
        // leaves both blocks and goes on to English, so a partly translated language shows its own
        // texts where it has them and English ones for the rest.
        const auto text = texts->constFind(key);
        // What counts is whether the key has a row, not whether its text has any characters. A row
        // holding an empty text would be returned as it is and would not fall back to English, so
        // leave a row out, rather than blank, when a translation is still to come. The end
        // iterator must come from the same inner table as the search; comparing it with the outer
        // map's end would be meaningless.
        if (text != texts->cend())
            return *text;
    }
    // Reached in two cases: the wanted language has no table, or its table lacks the key. English
    // is the fallback here even though L10n::resolve picks Chinese when the system names no
    // language at all; the two rules answer different questions, one about a missing text and one
    // about an unknown user. If the wanted language was already English, this repeats a search
    // that has just failed and ends at the marker below, so that case needs no branch of its own.
    const auto english = catalog.constFind(Language::en);
    // The shared catalog has English rows, but the map is a parameter and may come without them.
    // In that case the search goes straight on to the marker. For instance, a map holding only
    // Chinese rows, asked for a Japanese text, finds neither table and returns the key in
    // brackets.
    if (english != catalog.cend()) {
        // The same key is searched again, now in the English table. The name hides nothing from
        // the block above, since that block's own variable has already gone out of scope.
        const auto text = english->constFind(key);
        // With a key that has an English row but no Japanese one, a Japanese interface returns
        // from here. The caller is not told that the text comes from another language, so dates
        // placed next to it still follow L10n::locale(), which goes by the resolved language,
        // Japanese in this case.
        if (text != english->cend())
            return *text;
    }
    // Last resort when neither table has the key. The brackets make the gap visible on screen and
    // name the key to add, where an empty string would leave a blank button or menu item that is
    // hard to trace. If the raw value were abc, the label would read [abc]. When arguments were
    // supplied, this text becomes the pattern for L10n::format, which drops arguments that no
    // directive asks for, so their values do not appear.
    return u'[' + l10nKeyRawValue(key) + u']';
}
