// Keys of the main view and its toolbar.
#include "app/VedudedContentView.h"

#include "app/PhysicalKey.h"
#include "app/VedudedApp.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/UserSettings.h"
#include "platform/KeyGlyphs.h"
#include "speech/RecordingService.h"
#include "speech/RhythmPlayback.h"
#include "platform/CaptureExclusion.h"
#include "windows/CaptureTexts.h"
#include "windows/ToolbarMiniButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>

namespace {

// The view's own bounds for the font keys; the menu's commands use wider ones.
constexpr double kKeyFontMin = 18;
constexpr double kKeyFontMax = 56;

} // namespace

void VedudedContentView::setupToolbar()
{
    // Tooltips name keys; show them as this platform writes them.
    auto tip = [](L10nKey key) { return platformKeyText(L(key)); };
    m_toolNew = new ToolbarMiniButton(QStringLiteral("plus"), tip(L10nKey::menuNewScript));
    m_toolEdit = new ToolbarMiniButton(QStringLiteral("square.and.pencil"), tip(L10nKey::tooltipEditScript));
    m_toolSwitch = new ToolbarMiniButton(QStringLiteral("square.stack"), tip(L10nKey::tooltipSwitchScript));
    m_toolCapture = new ToolbarMiniButton(QStringLiteral("eye.slash"), tip(L10nKey::tooltipCaptureProtect));
    m_toolPrefs = new ToolbarMiniButton(QStringLiteral("slider.horizontal.3"), tip(L10nKey::tooltipPreferences));

    m_toolStack = new QWidget(this);
    auto* row = new QHBoxLayout(m_toolStack);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (ToolbarMiniButton* b : {m_toolNew, m_toolEdit, m_toolSwitch, m_toolCapture, m_toolPrefs}) {
        // The view keeps the keyboard: its keys must work right after a toolbar click.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }

    connect(m_toolNew, &QAbstractButton::clicked, this, &VedudedContentView::toolNewTapped);
    connect(m_toolEdit, &QAbstractButton::clicked, this, &VedudedContentView::toolEditTapped);
    connect(m_toolSwitch, &QAbstractButton::clicked, this, &VedudedContentView::toolSwitchTapped);
    connect(m_toolCapture, &QAbstractButton::clicked, this, &VedudedContentView::toolCaptureTapped);
    connect(m_toolPrefs, &QAbstractButton::clicked, this, &VedudedContentView::toolPrefsTapped);

    // The eye shows what the window system made of the request, which may come after the click.
    connect(&CaptureExclusion::shared(), &CaptureExclusion::stateChanged, this, [this] { updateCaptureButton(); });
    updateCaptureButton();
}

ToolbarMiniButton* VedudedContentView::toolButton(int index) const
{
    ToolbarMiniButton* const buttons[] = {m_toolNew, m_toolEdit, m_toolSwitch, m_toolCapture, m_toolPrefs};
    return index >= 0 && index < 5 ? buttons[index] : nullptr;
}

void VedudedContentView::toolNewTapped() { newScript(); }
void VedudedContentView::toolEditTapped() { editScript(); }
void VedudedContentView::toolSwitchTapped() { switchScript(); }
void VedudedContentView::toolPrefsTapped() { presentPreferences(); }

void VedudedContentView::toolCaptureTapped()
{
    const bool allowed = !UserSettings::shared().allowScreenCapture();
    UserSettings::shared().setAllowScreenCapture(allowed);
    if (window() != this)
        VedudedApp::applyCaptureRule(window(), allowed);
    updateCaptureButton();
    logInfo(QStringLiteral("[capture] protection wanted from the toolbar: ") + (allowed ? QStringLiteral("off") : QStringLiteral("on")));
}

void VedudedContentView::updateCaptureButton()
{
    const CaptureButtonLook look = captureButtonLook(CaptureExclusion::shared().state(),
                                                     UserSettings::shared().allowScreenCapture());
    m_captureSymbol = look.symbol;
    m_captureTint = look.tint;
    m_toolCapture->setSymbol(look.symbol);
    m_toolCapture->setToolTip(platformKeyText(look.tooltip));
    m_toolCapture->setContentTint(look.tint);
}

void VedudedContentView::keyPressEvent(QKeyEvent* event)
{
    const bool command = event->modifiers().testFlag(Qt::ControlModifier);
    const AppStage::Kind stage = m_stage.kind;
    auto passOn = [&] { QWidget::keyPressEvent(event); };   // ignores the event: it goes to the parent

    switch (physicalKeyOf(*event)) {
    case PhysicalKey::space:
        switch (stage) {
        case AppStage::Kind::ready:
            if (m_currentScript.hasRhythm())
                playByRhythm();
            break;
        case AppStage::Kind::recording:
            m_recorder->stop();
            break;
        case AppStage::Kind::playing:
            m_playback->toggle();
            break;
        case AppStage::Kind::aligning:
        case AppStage::Kind::error:
            passOn();
            return;
        }
        break;
    case PhysicalKey::escape:
        if (stage == AppStage::Kind::recording) {
            cancelTake();
        } else if (stage == AppStage::Kind::playing) {
            m_playback->pause();
            m_playback->reset();
            setStage(AppStage::ready());
        }
        break;
    case PhysicalKey::down:
        nextLine();
        break;
    case PhysicalKey::up:
        previousLine();
        break;
    case PhysicalKey::e:
        if (command)
            editScript();
        break;
    case PhysicalKey::equal:
        if (command) {
            UserSettings::shared().setCurrentFontSize(std::min(UserSettings::shared().currentFontSize() + 2, kKeyFontMax));
            applySettings();
        }
        break;
    case PhysicalKey::minus:
        if (command) {
            UserSettings::shared().setCurrentFontSize(std::max(UserSettings::shared().currentFontSize() - 2, kKeyFontMin));
            applySettings();
        }
        break;
    case PhysicalKey::none:
        passOn();
        return;
    }
    event->accept();
}
