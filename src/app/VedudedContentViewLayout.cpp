// How the main view looks and how it brings itself up to date.
#include "app/VedudedContentView.h"

#include "app/BreathingDot.h"
#include "app/FadeWidget.h"
#include "app/LineSlotLabel.h"
#include "app/LineStackPlan.h"
#include "app/NoticeLine.h"
#include "app/RoundedBar.h"
#include "app/TintedLabel.h"
#include "app/VedudedApp.h"
#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "platform/KeyGlyphs.h"
#include "speech/RhythmPlayback.h"
#include "speech/WordRunView.h"
#include "windows/ControlBar.h"
#include "windows/ToolbarMiniButton.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QDateTime>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

namespace {

// Shared by the level and progress bars: it is their width, the length of a full fill in barFill,
// and the room placeChrome keeps free for them in the top bar.
constexpr double kBarWidth = 120;
constexpr double kLineSpacing = 4;
// The smallest type the current line is shrunk to (logical pixels); still readable at arm's length.
constexpr double kMinCurrentFontSize = 10;

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

// The platform's semantic colours, as the panel was designed with them.
QColor systemRed() { return QColor(255, 59, 48); }
QColor systemGreen() { return QColor(52, 199, 89); }
QColor systemOrange() { return QColor(255, 149, 0); }
QColor systemYellow() { return QColor(255, 204, 0); }

// A take's length as the top bar shows it: m:ss, minutes growing past 59.
QString elapsedText(qint64 ms)
{
    // 61500 ms gives 61 s and shows 1:01; 3725000 ms shows 62:05. A negative length, possible when
    // the system clock is set back during a take, shows 0:00.
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QColor accent()
{
    return accentColorColor(UserSettings::shared().accentColor());
}

QFont monospacedFont(double points, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only the point size is taken from the presentation font, so fixed-width labels are sized by
    // the same rule as the proportional ones.
    const QFont sized = presentationFont(points, weight);
    f.setPointSizeF(sized.pointSizeF());
    f.setWeight(weight);
    return f;
}

// A line in the look of a style at effective font size x.
StyledText styledLine(const QString& text, LineStyle style, double x, const QColor& accentColor)
{
    if (text.isEmpty())
        return StyledText::blank();
    StyledText out;
    out.lineSpacing = kLineSpacing;
    out.runs.append({text, lineStyleFont(style, x), lineStyleColor(style, accentColor), true});
    return out;
}

// Turns a fraction into a fill width in pixels: 0.25 gives 30, 1.5 is held at 120 and -0.2 at 0.
// NaN and both infinities give an empty bar, since they would otherwise reach qRound.
double barFill(double fraction)
{
    if (!std::isfinite(fraction))
        return 0;
    return std::max(std::min(fraction * kBarWidth, kBarWidth), 0.0);
}

} // namespace

// Creates the child widgets and wires them; nothing is positioned here. Order matters: siblings
// made later are drawn above earlier ones, so the word run lies over the line labels, and the top
// bar must exist before the widgets parented to it.
void VedudedContentView::setupUI()
{
    // Slot 2 is the current line, 0 and 1 the lines before it, 3 and 4 the lines after. All five
    // are LineSlotLabel objects, which the static casts elsewhere in this file rely on.
    for (QLabel*& label : m_lineLabels)
        label = new LineSlotLabel(this);

    m_currentRun = new WordRunView(this);
    // The run spans the whole width of the panel, so it must let the mouse through to what lies
    // beneath.
    m_currentRun->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_currentRun->hide();
    // Never shown: measures the current words at the sizes the layout tries.
    m_measureRun = new WordRunView(this);
    m_measureRun->hide();
    // The run covers the current line's slot exactly, wherever the slot moves.
    m_lineLabels[2]->installEventFilter(this);

    setupToolbar();

    m_topBar = new FadeWidget(this);
    m_recDot = new RoundedBar(systemRed(), 4, m_topBar);
    m_stageLabel = new TintedLabel(monospacedFont(10, QFont::DemiBold), white(0.85), m_topBar);
    m_titleLabel = new TintedLabel(presentationFont(11, QFont::Medium), white(0.4), m_topBar);
    m_counterLabel = new TintedLabel(monospacedFont(10, QFont::Medium), white(0.45), m_topBar);
    m_counterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_elapsedTimer = new QTimer(this);
    m_elapsedTimer->setInterval(250);   // a second boundary is shown within a quarter second
    // updateTopCounters starts this timer when recording begins and stops it in the other stages.
    // The chrome is placed again only when the counter's size has changed.
    connect(m_elapsedTimer, &QTimer::timeout, this, [this] {
        if (updateTopCounters())
            placeChrome();
    });
    m_levelBar = new RoundedBar(white(0.08), 2, m_topBar);
    // Both bars begin transparent; animateBars fades in the one that belongs to the stage.
    m_levelBar->setAlpha(0);
    // Each fill is a child of its bar, so its geometry starts at 0, 0 and it moves with the bar.
    m_levelBarFill = new RoundedBar(systemRed(), 2, m_levelBar);
    m_progressBar = new RoundedBar(white(0.08), 2, m_topBar);
    m_progressBar->setAlpha(0);
    m_progressBarFill = new RoundedBar(QColor::fromRgbF(1.0f, 0.54f, 0.12f, 1.0f), 2, m_progressBar);

    m_controlBar = new ControlBar(this);
    // These callbacks are plain functions that Qt does not disconnect when the view goes, so each
    // one checks the guarded pointer first.
    QPointer<VedudedContentView> self(this);
    m_controlBar->onPrimary = [self] {
        if (self)
            self->sendCommand(Command::primaryAction, CommandSource::toolbar);
    };
    m_controlBar->onPrev = [self] {
        if (self)
            self->sendCommand(Command::previousLine, CommandSource::toolbar);
    };
    m_controlBar->onNext = [self] {
        if (self)
            self->sendCommand(Command::nextLine, CommandSource::toolbar);
    };

    m_bottomHint = new TintedLabel(monospacedFont(10, QFont::Medium), white(0.4), this);
    m_bottomHint->setAlignment(Qt::AlignCenter);

    setupRigOverlays();

    m_notice = new NoticeLine(this);
    // placeNotice may have hidden the bottom hint to make room; placing the chrome again brings it
    // back.
    connect(m_notice, &NoticeLine::dismissed, this, [this] { placeChrome(); });

    m_barsAnimation = new QVariantAnimation(this);
    // The animation runs only a factor from 0 to 1. animateBars maps it to each bar's own start
    // and target.
    m_barsAnimation->setDuration(250);
    m_barsAnimation->setStartValue(0.0);
    m_barsAnimation->setEndValue(1.0);
}

// --- text -----------------------------------------------------------------------------------------

double VedudedContentView::effectiveFontSize() const
{
    // Depends on the window's height as well as the setting, which is why resizeEvent makes the
    // texts again after a real change of height.
    return effectiveFontSizeFor(UserSettings::shared().currentFontSize(), height());
}

StyledText VedudedContentView::styled(const QString& text, LineStyle style) const
{
    return styledLine(text, style, effectiveFontSize(), accent());
}

StyledText VedudedContentView::styledCurrent(const QString& text, int wordIdx) const
{
    // Uses the size the layout last settled on, so a word change during playback does not bring a
    // shrunken line back to full size. Before the first refresh there is no such size and the
    // effective one serves.
    return styledCurrentAt(text, wordIdx, m_currentFontSize > 0 ? m_currentFontSize : effectiveFontSize());
}

// Gives the current line either as one run in the accent colour or word by word, coloured by
// distance from the spoken word. With wordIdx 2, word 0 has distance -2 and word 3 has distance 1.
// A negative wordIdx asks for the plain form.
StyledText VedudedContentView::styledCurrentAt(const QString& text, int wordIdx, double size) const
{
    if (text.isEmpty())
        return StyledText::blank();
    const QFont font = presentationFont(size, QFont::DemiBold);
    const QColor accentColor = accent();
    StyledText out;
    out.lineSpacing = kLineSpacing;

    const std::optional<RhythmMap>& rhythm = playedRhythm();
    // The rhythm may have fewer segments than the index reaches, or a segment without words; each
    // of these cases falls through to the plain line below.
    if (wordIdx >= 0 && m_currentIndex >= 0 && rhythm && m_currentIndex < rhythm->segments.size()) {
        const std::optional<QList<Word>>& words = rhythm->segments.at(m_currentIndex).words;
        if (words && !words->isEmpty()) {
            for (qsizetype i = 0; i < words->size(); ++i)
                out.runs.append({words->at(i).text, font, wordColorForDistance(int(i) - wordIdx, accentColor), true});
            return out;
        }
    }
    out.runs.append({text, font, accentColor, true});
    return out;
}

// True when the current line has timed words. The word index plays no part, so the run is in use
// even before a first word is current. refreshLines reads the segment's words without further
// checks on the strength of this answer.
bool VedudedContentView::shouldUseWordRun() const
{
    const std::optional<RhythmMap>& rhythm = playedRhythm();
    if (m_currentScript.lines.isEmpty() || !rhythm)
        return false;
    const QList<Segment>& segments = rhythm->segments;
    if (m_currentIndex < 0 || m_currentIndex >= segments.size())
        return false;
    const std::optional<QList<Word>>& words = segments.at(m_currentIndex).words;
    return words && !words->isEmpty();
}

QString VedudedContentView::currentLineText() const
{
    const qsizetype n = m_currentScript.lines.size();
    if (n == 0)
        return m_promptText;
    const qsizetype i = std::max<qsizetype>(std::min<qsizetype>(m_currentIndex, n - 1), 0);
    return m_currentScript.lines.at(i);
}

// Keeps the full text beside the label. layoutLineStack shortens the side lines from this copy, so
// a line cut in a small window can be shown whole again when the window grows.
void VedudedContentView::setLabelText(int slot, const StyledText& text)
{
    m_lineTexts[slot] = text;
    static_cast<LineSlotLabel*>(m_lineLabels[slot])->setStyledText(text);
}

// Hides QWidget::update, which is not virtual: a call through a QWidget pointer only repaints,
// while this one first makes the line texts again. Code that needs just a repaint calls
// QWidget::update by name.
void VedudedContentView::update()
{
    refreshLines();
    QWidget::update();
}

// Fills the five slots from the script, or with prompts when the script is empty, and then lays
// them out. The state left by the last fit is reset first, so each line starts at full size and
// with a new chance to use the word run.
void VedudedContentView::refreshLines()
{
    const QStringList& lines = m_currentScript.lines;
    const qsizetype n = lines.size();
    // Positions outside the script give an empty string, so on the first line slots 0 and 1 are
    // blank, and on the last line slots 3 and 4.
    auto line = [&](qsizetype k) { return k >= 0 && k < n ? lines.at(k) : QString(); };

    // The size every slot is made at; the current line may be shown smaller when the window cannot hold it.
    const double x = effectiveFontSize();
    // m_lineFontSize stays the wanted size and feeds the layout; m_currentFontSize may be lowered
    // by layoutLineStack to what fits.
    m_lineFontSize = x;
    m_currentFontSize = x;
    m_runFallback = false;
    m_promptText.clear();
    if (n > 0) {
        const qsizetype i = std::max<qsizetype>(std::min<qsizetype>(m_currentIndex, n - 1), 0);
        // It comes from the settings; read it once for the five slots.
        const QColor accentColor = accent();
        setLabelText(0, styledLine(line(i - 2), LineStyle::past, x, accentColor));
        setLabelText(1, styledLine(line(i - 1), LineStyle::past, x, accentColor));
        setLabelText(3, styledLine(line(i + 1), LineStyle::next, x, accentColor));
        setLabelText(4, styledLine(line(i + 2), LineStyle::nextNext, x, accentColor));
        if (shouldUseWordRun()) {
            // The label only reserves the line's space; the run draws the words over it.
            StyledText reserve;
            // Transparent text takes the same kind of room as visible text, so the slot has a
            // height while the run draws the words.
            reserve.runs.append({line(i), presentationFont(x, QFont::DemiBold), Qt::transparent, true});
            setLabelText(2, reserve);
            m_lineLabelIsReserve = true;
            m_runWanted = true;
            // Both rebuild or restyle every word; the words of the new line are set just below anyway.
            if (m_currentRun->fontSize() != x)
                m_currentRun->setFontSize(x);
            if (m_currentRun->accentColor() != accentColor)
                m_currentRun->setAccentColor(accentColor);
            QStringList words;
            // Dereferencing is allowed here because shouldUseWordRun has just checked the rhythm,
            // the index and the words.
            for (const Word& w : *playedRhythm()->segments.at(m_currentIndex).words)
                words.append(w.text);
            m_currentRun->setWords(words, m_currentWordIndex);
            // The measuring run gets the same words but no current one; currentLineHeightAt
            // changes its size freely without touching the run on screen.
            m_measureRun->setWords(words, -1);
        } else {
            m_runWanted = false;
            m_lineLabelIsReserve = false;
            setLabelText(2, styledCurrent(line(i), m_currentWordIndex));
        }
    } else {
        // With no script lines, the slots show a prompt that depends on the stage, and the word
        // run is off.
        m_runWanted = false;
        m_lineLabelIsReserve = false;
        setLabelText(0, styled({}, LineStyle::past));
        switch (m_stage.kind) {
        case AppStage::Kind::aligning:
            setLabelText(1, styled({}, LineStyle::past));
            // The prompt is kept as well as shown: currentLineText returns it when the layout has
            // to measure it or make it again at a smaller size.
            m_promptText = L(L10nKey::promptAligning);
            setLabelText(2, styled(m_promptText, LineStyle::current));
            setLabelText(3, styled({}, LineStyle::next));
            setLabelText(4, styled({}, LineStyle::past));
            break;
        case AppStage::Kind::recording:
            setLabelText(1, styled(L(L10nKey::promptRecordingNow), LineStyle::next));
            m_promptText = L(L10nKey::promptSpeakToMic);
            setLabelText(2, styled(m_promptText, LineStyle::current));
            setLabelText(3, styled(L(L10nKey::promptThenTapStop), LineStyle::next));
            setLabelText(4, styled(L(L10nKey::promptAiWillProcess), LineStyle::past));
            break;
        case AppStage::Kind::ready:
        case AppStage::Kind::playing:
        case AppStage::Kind::error:
            setLabelText(1, styled({}, LineStyle::past));
            m_promptText = L(L10nKey::promptTapToStart);
            setLabelText(2, styled(m_promptText, LineStyle::current));
            setLabelText(3, styled(L(L10nKey::promptSayItOut), LineStyle::next));
            setLabelText(4, styled({}, LineStyle::past));
            break;
        }
    }
    // Must come before the layout, which ends in placeChrome and reads the counter's size there.
    // That is also why the returned flag is not needed here.
    updateTopCounters();
    layoutLineStack();
}

// Sets the stage text, its colour, the dot and the title. A new text has a new width, so the
// layout runs at the end and moves the title and toolbar to suit.
void VedudedContentView::updateStageLabel()
{
    switch (m_stage.kind) {
    case AppStage::Kind::ready:
        m_stageLabel->setText(L(L10nKey::stageReady));
        m_stageLabel->setColor(white(0.5));
        m_recDot->setColor(white(0.3));
        break;
    case AppStage::Kind::recording:
        m_stageLabel->setText(L(L10nKey::stageRecording));
        m_stageLabel->setColor(systemRed());
        m_recDot->setColor(systemRed());
        break;
    case AppStage::Kind::playing:
        // Pausing does not leave the playing stage, so it has to be told apart here.
        if (isPaused()) {
            m_stageLabel->setText(L(L10nKey::stagePaused));
            m_stageLabel->setColor(systemYellow());
            m_recDot->setColor(systemYellow());
            break;
        }
        m_stageLabel->setText(L(L10nKey::stagePlaying));
        m_stageLabel->setColor(systemGreen());
        m_recDot->setColor(systemGreen());
        break;
    case AppStage::Kind::aligning: {
        // A non-finite fraction has no sensible percentage; show 0 rather than garbage.
        const double p = m_stage.progress;
        // Truncated, not rounded: 0.999 shows 99, so 100 appears only when the fraction gets
        // there. The clamp keeps the product within 1e8 either way, since converting a double too
        // large for the integer type is undefined.
        const long long percent = std::isfinite(p) ? static_cast<long long>(std::trunc(std::clamp(p, -1e6, 1e6) * 100)) : 0;
        m_stageLabel->setText(L(L10nKey::stageAligning) + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%'));
        m_stageLabel->setColor(systemOrange());
        m_recDot->setColor(systemOrange());
        break;
    }
    case AppStage::Kind::error:
        m_stageLabel->setText(QStringLiteral("ERROR"));
        m_stageLabel->setColor(systemRed());
        break;
    }
    // A filled dot after the title marks a script that has a rhythm.
    m_titleLabel->setText(m_currentScript.title +
                          (m_currentScript.hasRhythm() ? QStringLiteral("  \u25CF") : QString()));
    updateTopCounters();
    layoutSubviews();
}

void VedudedContentView::updateBottomHint()
{
    QString hint;
    switch (m_stage.kind) {
    case AppStage::Kind::ready:
        // The countdown runs inside the ready stage, so it is tested first. Next comes a rhythm
        // stopped partway, which shows a line number counted from 1: index 4 reads as 5. Index 0
        // or a pending start from the top gets the ordinary rhythm hint.
        if (isCountingDown())
            hint = L(L10nKey::hintCountdown);
        else if (m_currentScript.hasRhythm() && !m_playFromStart && m_currentIndex > 0 &&
            m_currentIndex < m_currentScript.rhythm->segments.size())
            hint = L(L10nKey::hintReadyResumeRhythm, {m_currentIndex + 1});
        else if (m_currentScript.hasRhythm())
            hint = L(L10nKey::hintReadyWithRhythm);
        else if (!m_currentScript.lines.isEmpty())
            hint = L(L10nKey::hintReadyPace);   // no take yet: P plays the lines at a pace
        else
            hint = L(L10nKey::hintReadyEmpty);
        break;
    case AppStage::Kind::recording:
        hint = L(L10nKey::hintRecording);
        break;
    case AppStage::Kind::aligning:
        hint = L(L10nKey::hintAligning);
        break;
    case AppStage::Kind::playing:
        hint = isPaused() ? L(L10nKey::hintPaused) : L(L10nKey::hintPlayingSpeed);
        break;
    case AppStage::Kind::error:
        break;
    }
    m_bottomHint->setText(platformKeyText(hint));
    layoutSubviews();
}

void VedudedContentView::handleLevel(float level)
{
    // The width is stored as well as applied, because placeChrome sets the fill's geometry again
    // on every layout.
    m_levelFillWidth = barFill(level);
    m_levelBarFill->setGeometry(0, 0, qRound(m_levelFillWidth), m_levelBar->height());
}

// Takes a playback step. A new line refreshes all slots; a new word on the same line only
// recolours the words, through the run or through the label when the run is not in use. The
// progress fill moves on every tick, even when neither index has changed.
void VedudedContentView::handleTick(int segmentIndex, int wordIndex)
{
    const int oldIndex = m_currentIndex;
    const int oldWord = m_currentWordIndex;
    m_currentIndex = segmentIndex;
    m_currentWordIndex = wordIndex;
    if (segmentIndex != oldIndex) {
        // The slots and the run repaint what they change; the panel behind them stays as it is.
        refreshLines();
    } else if (wordIndex != oldWord) {
        // Whether the run is in use, not whether there is room to show it: a hidden run keeps up.
        if (!m_runWanted)
            setLabelText(2, styledCurrent(currentLineText(), m_runFallback ? -1 : wordIndex));
        else
            m_currentRun->setCurrent(wordIndex, true);
    }
    m_progressFillWidth = barFill(m_playback->progress());
    m_progressBarFill->setGeometry(0, 0, qRound(m_progressFillWidth), m_progressBar->height());
}

// --- bars, dot, settings, language --------------------------------------------------------------

void VedudedContentView::animateBars()
{
    // At most one target is 1: the level bar while recording, the progress bar while playing. In
    // the other stages both fade out.
    const double levelTarget = m_stage.is(AppStage::Kind::recording) ? 1 : 0;
    const double progressTarget = m_stage.is(AppStage::Kind::playing) ? 1 : 0;
    m_barsAnimation->stop();
    // The previous handler captured its own start and target values. Left connected, it would keep
    // setting the bars towards the old stage while the new fade runs.
    m_barsAnimation->disconnect(this);
    // With the view hidden there is nothing to see fading, so the bars jump to their targets.
    if (!isVisible()) {
        m_levelBar->setAlpha(levelTarget);
        m_progressBar->setAlpha(progressTarget);
        return;
    }
    // The fade starts from the present opacity, so an interrupted one goes on without a jump: a
    // level bar caught at 0.4 and fading to 0 is at 0.2 when t is 0.5.
    const double levelFrom = m_levelBar->alpha();
    const double progressFrom = m_progressBar->alpha();
    connect(m_barsAnimation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& v) {
        const double t = v.toDouble();
        m_levelBar->setAlpha(levelFrom + (levelTarget - levelFrom) * t);
        m_progressBar->setAlpha(progressFrom + (progressTarget - progressFrom) * t);
    });
    m_barsAnimation->start();
}

void VedudedContentView::startRecDotBreathing()
{
    // Created on first use and then reused; the callers have already checked that the setting asks
    // for it.
    if (!m_breathe)
        m_breathe = new BreathingDot(m_recDot, this);
    m_breathe->start();
}

bool VedudedContentView::isRecDotBreathing() const
{
    return m_breathe && m_breathe->isRunning();
}

void VedudedContentView::applySettings()
{
    update();
    if (m_breathe)
        m_breathe->stop();
    // A breath stopped midway can leave the dot partly transparent, so full opacity is restored
    // before the setting decides whether breathing starts again.
    m_recDot->setLayerOpacity(1.0);
    if (UserSettings::shared().breathingDot())
        startRecDotBreathing();
}

void VedudedContentView::handleLanguageChange()
{
    // Texts already placed in widgets do not follow a language change, so each is fetched again.
    // The line texts come first because an empty script shows translated prompts there. The
    // capture button is handled by updateCaptureButton, since its tooltip depends on its state.
    update();
    updateBottomHint();
    updateStageLabel();
    m_controlBar->refreshLocalization(m_stage, m_currentScript.hasRhythm());
    m_toolNew->setToolTip(platformKeyText(L(L10nKey::menuNewScript)));
    m_toolEdit->setToolTip(platformKeyText(L(L10nKey::tooltipEditScript)));
    m_toolSwitch->setToolTip(platformKeyText(L(L10nKey::tooltipSwitchScript)));
    m_toolPrefs->setToolTip(platformKeyText(L(L10nKey::tooltipPreferences)));
    updateCaptureButton();
    resendTakeRefusal();
    if (VedudedApp* app = VedudedApp::current())
        app->setupMenu();
}

void VedudedContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The rest happens on the first show only, so hiding and showing the view later does not move
    // the keyboard focus.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    setFocus(Qt::OtherFocusReason);
    // The dot breathes only when the setting asks for it, from the first show on.
    if (UserSettings::shared().breathingDot())
        startRecDotBreathing();
}

// --- layout ---------------------------------------------------------------------------------------

void VedudedContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Positions follow every resize, but the texts below are made again only once the height is
    // more than 6 pixels from the last refresh. From 300, a drag to 304 changes nothing and 307
    // triggers it, so slow drags still add up.
    layoutSubviews();
    const double h = height();
    if (std::abs(h - m_lastLayoutHeight) > 6) {
        // The effective font size follows the height; re-make the text only for a real change.
        m_lastLayoutHeight = h;
        ++m_layoutRefreshCount;
        update();
        placeCurrentRun();
    }
    // Which controls stay is the line stack's choice (layoutLineStack); the corners follow the height.
    m_cornerRadius = h < 160 ? std::max(h / 20, 6.0) : 16;
    // Only a repaint is wanted here, for the new corner radius; the view's own update would make
    // the texts a second time.
    QWidget::update();
}

void VedudedContentView::layoutSubviews()
{
    layoutLineStack();
}

// Height the current line needs at a given size, as wrapped text or as the word run. Returns -1
// when the run cannot show a word whole at that size, which tells the planner that the size will
// not do.
int VedudedContentView::currentLineHeightAt(double size, bool asRun) const
{
    const int width = lineStackWidth(this->width());
    const QFont& font = m_lineLabels[2]->font();
    if (!asRun)
        return LineSlotLabel::heightFor(styledCurrentAt(currentLineText(), -1, size), width, font);
    // The run breaks only between words: a word wider than the slot cannot be shown whole.
    const QFontMetricsF metrics(WordRunView::wordFont(size));
    // The advance is rounded up and given 2 pixels to spare: in a slot of 200, a word of 198.3
    // counts as 201 and is refused.
    for (const QString& word : m_measureRun->words()) {
        if (std::ceil(metrics.horizontalAdvance(word)) + 2 > width)
            return -1;
    }
    // Setting the size rebuilds every word, so it is skipped when the measuring run already has
    // it.
    if (m_measureRun->fontSize() != size)
        m_measureRun->setFontSize(size);
    StyledText reserve;
    reserve.lineSpacing = kLineSpacing;
    reserve.runs.append({currentLineText(), presentationFont(size, QFont::DemiBold), Qt::transparent, true});
    // The label and the run may break the same line differently, so the slot takes the taller of
    // the two.
    return std::max(LineSlotLabel::heightFor(reserve, width, font),
                    int(std::ceil(m_measureRun->contentHeightForWidth(width))));
}

// Hands the planner the window's size and two measuring callbacks, then applies the plan it
// returns: text size, visible slots, their rectangles and the word run. placeChrome comes last
// because it reads the stored plan.
void VedudedContentView::layoutLineStack()
{
    const int w = width();
    const int h = height();
    const int stackWidth = lineStackWidth(w);

    LineStackInput input;
    input.width = w;
    input.height = h;
    input.controlBarHeight = ControlBar::barHeight;
    // The wanted size, not the one last fitted; otherwise a line shrunk in a small window could
    // not grow back.
    input.fontSize = m_lineFontSize;
    input.minFontSize = kMinCurrentFontSize;
    // The labels' own texts at the size they were made at are measured through their cached layout.
    input.currentHeight = [&](double size) {
        // The label can answer for itself only when it holds the real text at this very size. A
        // transparent reserve, or another size, has to be measured afresh.
        if (!m_runWanted && !m_lineLabelIsReserve && size == m_currentFontSize)
            return m_lineLabels[2]->heightForWidth(stackWidth);
        return currentLineHeightAt(size, m_runWanted);
    };
    input.sideHeight = [&](int slot, int rows) {
        // Rows count from 1, so one row uses entry 0. An entry holds for one width and one text
        // with its look, compared as HTML; a change in either shortens and measures the line
        // again.
        SideMemo& memo = m_sideMemo[slot][rows - 1];
        const QString html = m_lineTexts[slot].toHtml();
        if (memo.width != stackWidth || memo.html != html) {
            memo.width = stackWidth;
            memo.html = html;
            memo.shown = LineSlotLabel::elidedToRows(m_lineTexts[slot], stackWidth, rows, m_lineLabels[slot]->font());
            memo.height = LineSlotLabel::heightFor(memo.shown, stackWidth, m_lineLabels[slot]->font());
        }
        return memo.height;
    };

    LineStackPlan plan = planLineStack(input);
    if (m_runWanted && !plan.currentFits) {
        // Not even the smallest type lets the run hold every word: show the line as wrapped text instead.
        m_runWanted = false;
        m_runFallback = true;
        // The height callback reads m_runWanted when it is called, so this second plan measures
        // plain wrapped text. The fallback then lasts until refreshLines clears it.
        plan = planLineStack(input);
    }
    // Kept so that placeChrome can run alone, for the counter or a notice, without planning the
    // lines again.
    m_plan = plan;

    // The current line at the size that fits.
    if (plan.currentFontSize != m_currentFontSize || (m_runFallback && !m_runWanted && m_lineLabelIsReserve)) {
        // Also reached with the size unchanged when the run has just been given up: the label then
        // still holds transparent text and needs the visible line.
        m_currentFontSize = plan.currentFontSize;
        applyCurrentLineText();
    }

    for (int i = 0; i < 5; ++i) {
        m_lineLabels[i]->setVisible(plan.shown[i]);
        if (!plan.shown[i])
            continue;
        if (i != 2) {
            // Called for its effect on the memo: the planner may have measured this slot last with
            // other row counts, and the next line needs the shortened text for this one.
            input.sideHeight(i, plan.sideRows);
            // Goes to the label directly, not through setLabelText, which would replace the stored
            // full text with the shortened one.
            static_cast<LineSlotLabel*>(m_lineLabels[i])->setStyledText(m_sideMemo[i][plan.sideRows - 1].shown);
        }
        m_lineLabels[i]->setGeometry(plan.slotRects[i]);
    }
    m_currentRun->setVisible(m_runWanted && plan.shown[2]);
    // The event filter reacts only when slot 2 moves or resizes; this call covers layouts that
    // leave the slot where it was.
    placeCurrentRun();
    placeChrome();
}

int VedudedContentView::toolbarWidth(bool compact)
{
    const int side = compact ? ToolbarMiniButton::compactSide : ToolbarMiniButton::side;
    // Five buttons and the four gaps between them. The gaps of 1 and 4 must match the spacing
    // placeChrome gives the row, or the buttons will not fill the width computed here.
    return 5 * side + 4 * (compact ? 1 : 4);
}

// Places everything around the lines from the stored plan: toolbar, top bar, control bar, hint,
// notice and overlays. The order counts, since the top bar ends where the toolbar begins and the
// hint hangs below the control bar.
void VedudedContentView::placeChrome()
{
    const int w = width();
    const int h = height();
    const LineStackPlan& plan = m_plan;

    const QSize stageSize = m_stageLabel->sizeHint();
    // A narrow window keeps a few letters of the title: the toolbar's buttons and margins shrink first.
    constexpr int minimumTitleWidth = 56;
    // The level and progress bars take their room only while they show.
    const bool barsShown = m_stage.is(AppStage::Kind::recording) || m_stage.is(AppStage::Kind::playing);
    const int barsReach = barsShown ? int(kBarWidth) + 8 : 0;
    // Compares the room left with the full-size toolbar whatever its present state, so the choice
    // cannot flip back and forth. With w 500 and a stage label of 60, 312 pixels are left for the
    // toolbar, or 184 while a bar shows.
    const bool compact = w - 2 * 12 - 20 - 16 - stageSize.width() - 12 - barsReach - minimumTitleWidth < toolbarWidth(false);
    for (ToolbarMiniButton* b : {m_toolNew, m_toolEdit, m_toolSwitch, m_toolCapture, m_toolPrefs})
        b->setCompact(compact);
    m_toolStack->layout()->setSpacing(compact ? 1 : 4);
    // Applies the new spacing and button sizes at once instead of waiting for the event loop.
    m_toolStack->layout()->activate();
    const int edge = compact ? 8 : 12;
    const QSize toolSize(toolbarWidth(compact), compact ? ToolbarMiniButton::compactSide : ToolbarMiniButton::side);
    m_toolStack->setGeometry(w - edge - toolSize.width(), compact ? 13 : 10, toolSize.width(), toolSize.height());
    m_toolStack->setVisible(plan.topBarShown());
    m_topBar->setVisible(plan.topBarShown());
    m_topBar->setAlpha(plan.topBarShown() ? 1 : 0);

    const int barLeft = compact ? 14 : 20;
    // Never negative: in a very narrow window the top bar shrinks to nothing.
    const int topBarWidth = std::max(0, m_toolStack->x() - edge - barLeft);
    m_topBar->setGeometry(barLeft, 16, topBarWidth, 22);
    const int midY = 11;
    m_recDot->setGeometry(0, midY - 4, 8, 8);
    m_stageLabel->setGeometry(16, midY - stageSize.height() / 2, stageSize.width(), stageSize.height());
    // Both bars share one place at the right end, as no stage shows both. They are placed even
    // while transparent, ready for the next fade.
    const int barX = topBarWidth - int(kBarWidth);
    m_levelBar->setGeometry(barX, midY - 2, int(kBarWidth), 4);
    m_progressBar->setGeometry(barX, midY - 2, int(kBarWidth), 4);
    m_levelBarFill->setGeometry(0, 0, qRound(m_levelFillWidth), 4);
    m_progressBarFill->setGeometry(0, 0, qRound(m_progressFillWidth), 4);
    // QRect::right is the last pixel inside the rectangle, so 1 is added before the gap of 12.
    const int titleX = m_stageLabel->geometry().right() + 1 + 12;
    // The counter sits just left of the bar; it yields to the title when the bar is too short for both.
    int titleRight = topBarWidth - barsReach;
    const QSize counterSize = m_counterLabel->sizeHint();
    // The counter shows only if at least 48 pixels remain for the title. With the title at 150 and
    // a counter of 50, a right limit of 300 leaves 88 and shows it; 250 leaves 38 and hides it.
    const bool counterFits = !m_counterLabel->text().isEmpty() && titleRight - counterSize.width() - 12 - titleX >= 48;
    m_counterLabel->setVisible(counterFits);
    if (counterFits) {
        m_counterLabel->setGeometry(titleRight - counterSize.width(), midY - counterSize.height() / 2, counterSize.width(),
                                    counterSize.height());
        titleRight -= counterSize.width() + 12;
    }
    const QSize titleSize = m_titleLabel->sizeHint();
    const int titleWidth = std::max(0, std::min(titleSize.width(), titleRight - titleX));
    m_titleLabel->setGeometry(titleX, midY - titleSize.height() / 2, titleWidth, titleSize.height());

    m_controlBar->setVisible(plan.controlBarShown());
    // Placed even when hidden, because the hint's top is worked out from this geometry.
    m_controlBar->setGeometry(14, plan.controlBarY, std::max(0, w - 28), ControlBar::barHeight);

    m_bottomHint->setVisible(plan.hintShown());
    const QSize hintSize = m_bottomHint->sizeHint();
    const int hintTop = m_controlBar->geometry().bottom() + 1 + 8;
    // A hint close to the lower edge is cut to keep 10 pixels free: with h 300 and a top of 280,
    // it gets at most 10.
    const int hintHeight = std::max(0, std::min(hintSize.height(), h - 10 - hintTop));
    const int hintWidth = std::min(hintSize.width(), std::max(0, w - 24));   // elided inside the margins
    m_bottomHint->setGeometry((w - hintWidth) / 2, hintTop, hintWidth, hintHeight);
    // Comes after the hint because a notice may take the hint's place and hide it; the next pass
    // shows the hint again if the notice has gone.
    placeNotice();
    placeRigOverlays();
}

void VedudedContentView::placeNotice()
{
    // isShowing tells whether there is a notice to show, not whether the widget is visible: one
    // without room is hidden and still counts as showing.
    if (!m_notice->isShowing()) {
        m_notice->hide();
        return;
    }
    const int w = width();
    const int h = height();
    const int lineHeight = NoticeLine::lineHeight;
    const int noticeWidth = std::min(m_notice->sizeHint().width(), std::max(0, w - 28));
    const int x = (w - noticeWidth) / 2;
    // In the hint's place under the control bar, else over the top bar; never over a line shown or
    // the control bar. A window too short for either keeps the notice until it grows.
    const int underBar = m_controlBar->isVisibleTo(this) ? m_controlBar->geometry().bottom() + 1 + 4 : h - 6 - lineHeight;
    for (int top : {underBar, 12}) {
        // The inner max keeps the upper bound from falling below 4 in a very short window, as
        // std::clamp needs ordered bounds. A rectangle that then reaches past the lower edge is
        // refused by the next test.
        const QRect r(x, std::clamp(top, 4, std::max(4, h - 4 - lineHeight)), noticeWidth, lineHeight);
        bool free = r.bottom() < h && !(m_controlBar->isVisibleTo(this) && m_controlBar->geometry().intersects(r));
        for (QLabel* line : m_lineLabels)
            free = free && !(line->isVisibleTo(this) && line->geometry().intersects(r));
        if (!free)
            continue;
        m_notice->setGeometry(r);
        m_notice->show();
        // Raised so that the top bar and the word run, which spans the panel, stay beneath it.
        m_notice->raise();
        if (m_bottomHint->geometry().intersects(r))
            m_bottomHint->hide();
        return;
    }
    // No room in either place. The notice itself is not dismissed, so a later layout tries again.
    m_notice->hide();
}

// Sets the counter to the elapsed time or the line number, and starts and stops the timer that
// drives it. Returns true only when the label's size changed, so the timer can skip most
// placements.
bool VedudedContentView::updateTopCounters()
{
    QString text;
    const qsizetype lines = m_currentScript.lines.size();
    switch (m_stage.kind) {
    case AppStage::Kind::recording:
        // A negative value means no take is being timed. The first call in the recording stage
        // sets the start, and the other stages reset it, so each take counts from 0:00.
        if (m_recordingStartedMs < 0)
            m_recordingStartedMs = QDateTime::currentMSecsSinceEpoch();
        if (!m_elapsedTimer->isActive())
            m_elapsedTimer->start();
        text = elapsedText(QDateTime::currentMSecsSinceEpoch() - m_recordingStartedMs);
        break;
    case AppStage::Kind::ready:
    case AppStage::Kind::playing:
        // Counted from 1 and held inside the script: index 0 of 5 lines shows 1 of 5, and an index
        // past the end shows the last line. An empty script leaves the text blank.
        if (lines > 0)
            text = L(L10nKey::topLineOfTotal, {int(std::clamp<qsizetype>(m_currentIndex, 0, lines - 1)) + 1, int(lines)});
        [[fallthrough]];
    case AppStage::Kind::aligning:
    case AppStage::Kind::error:
        m_elapsedTimer->stop();
        m_recordingStartedMs = -1;
        break;
    }
    // The timer ticks four times a second while the text changes once a second, so most ticks end
    // here.
    if (text == m_counterLabel->text())
        return false;
    const QSize before = m_counterLabel->sizeHint();
    m_counterLabel->setText(text);
    return m_counterLabel->sizeHint() != before;
}

// Makes slot 2 again at the size the layout has just chosen, either as the run's transparent
// reserve or as visible text. It does not start a layout itself, since layoutLineStack calls it
// from within one.
void VedudedContentView::applyCurrentLineText()
{
    if (m_runWanted) {
        StyledText reserve;
        reserve.lineSpacing = kLineSpacing;
        reserve.runs.append({currentLineText(), presentationFont(m_currentFontSize, QFont::DemiBold), Qt::transparent, true});
        setLabelText(2, reserve);
        m_lineLabelIsReserve = true;
        if (m_currentRun->fontSize() != m_currentFontSize) {
            m_currentRun->setFontSize(m_currentFontSize);
            // A new size rebuilds the words in their first look; give them their look for the current word.
            m_currentRun->setAccentColor(accent());
        }
        return;
    }
    // In the fallback the line is shown whole in the accent colour, without a marked word, and
    // handleTick keeps to the same rule.
    m_lineLabelIsReserve = false;
    setLabelText(2, styledCurrentAt(currentLineText(), m_runFallback ? -1 : m_currentWordIndex, m_currentFontSize));
}

void VedudedContentView::placeCurrentRun()
{
    // The run lays its rows out in the current slot but spans the panel's width, so a word wider than the
    // slot and the enlarged current word are clipped at the panel's edge, not at the slot's.
    const QRect slot = m_lineLabels[2]->geometry();
    const QRect area(0, slot.y(), width(), slot.height());
    // The margins put the words back over the slot: in a panel 400 wide with the slot covering 20
    // to 379, both sides get 20.
    m_currentRun->setContentsMargins(slot.left(), 0, std::max(0, area.right() - slot.right()), 0);
    if (m_currentRun->geometry() != area)
        m_currentRun->setGeometry(area);
    else
        m_currentRun->updateGeometry();
}

bool VedudedContentView::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed; passing it on to the base class lets the label handle it as
    // usual.
    if (watched == m_lineLabels[2] && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeCurrentRun();
    return QWidget::eventFilter(watched, event);
}

// --- notice -------------------------------------------------------------------------------------

void VedudedContentView::showNotice(const QString& text, const QString& actionTitle, std::function<void()> action)
{
    m_notice->showNotice(text, actionTitle, std::move(action));
    // A notice gets its position from the chrome layout, so it must be placed once its text, and
    // with it its width, is set.
    placeChrome();
}

void VedudedContentView::dismissNotice()
{
    // Nothing is placed here, because setupUI connects the dismissed signal to placeChrome.
    m_notice->dismiss();
}

// --- read access ----------------------------------------------------------------------------------

QLabel* VedudedContentView::lineLabel(int slot) const { return m_lineLabels[slot]; }
QWidget* VedudedContentView::topBar() const { return m_topBar; }
QString VedudedContentView::stageLabelText() const { return m_stageLabel->text(); }
QColor VedudedContentView::stageLabelColor() const { return m_stageLabel->color(); }
QColor VedudedContentView::recDotColor() const { return m_recDot->color(); }
QString VedudedContentView::titleLabelText() const { return m_titleLabel->text(); }
QString VedudedContentView::counterLabelText() const { return m_counterLabel->text(); }
bool VedudedContentView::counterLabelShown() const { return m_counterLabel->isVisibleTo(this) && m_topBar->isVisibleTo(this); }
QString VedudedContentView::bottomHintText() const { return m_bottomHint->text(); }
QRect VedudedContentView::bottomHintGeometry() const { return m_bottomHint->geometry(); }
// The exact width in pixels, from 0 to kBarWidth, not a fraction; the bar itself is drawn at the
// rounded value.
double VedudedContentView::levelFillWidth() const { return m_levelFillWidth; }
double VedudedContentView::progressFillWidth() const { return m_progressFillWidth; }
double VedudedContentView::topBarAlpha() const { return m_topBar->alpha(); }
double VedudedContentView::levelBarAlpha() const { return m_levelBar->alpha(); }
double VedudedContentView::progressBarAlpha() const { return m_progressBar->alpha(); }
