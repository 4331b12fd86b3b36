// Keys of the main view and its toolbar.
#include "app/VedudedContentView.h"

#include "app/PhysicalKey.h"
#include "app/ViewCommands.h"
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

// Builds the five buttons, the row that holds them and their click routing. It only creates them:
// placeChrome sets the row's position, size and spacing on every layout.
void VedudedContentView::setupToolbar()
{
    // Tooltips name keys; show them as this platform writes them.
    auto tip = [](L10nKey key) { return platformKeyText(L(key)); };
    m_toolNew = new ToolbarMiniButton(QStringLiteral("plus"), tip(L10nKey::menuNewScript));
    m_toolEdit = new ToolbarMiniButton(QStringLiteral("square.and.pencil"), tip(L10nKey::tooltipEditScript));
    m_toolSwitch = new ToolbarMiniButton(QStringLiteral("list.arrow.updown"), tip(L10nKey::tooltipSwitchScript));
    m_toolCapture = new ToolbarMiniButton(QStringLiteral("eye.slash"), tip(L10nKey::tooltipCaptureProtect));
    m_toolPrefs = new ToolbarMiniButton(QStringLiteral("slider.horizontal.3"), tip(L10nKey::tooltipPreferences));

    // The buttons are made without a parent; adding them to this row's layout hands them to
    // m_toolStack, which the view owns.
    m_toolStack = new QWidget(this);
    auto* row = new QHBoxLayout(m_toolStack);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (ToolbarMiniButton* b : {m_toolNew, m_toolEdit, m_toolSwitch, m_toolCapture, m_toolPrefs}) {
        // The view keeps the keyboard: its keys must work right after a toolbar click.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }

    // Clicks go out as named commands, the same way keys do, so a command that is disabled now
    // also stays without effect when its button is clicked.
    const std::pair<ToolbarMiniButton*, QString> sends[] = {
        {m_toolNew, Command::newScript},         {m_toolEdit, Command::editScript},
        {m_toolSwitch, Command::switchScript},   {m_toolCapture, Command::toggleCapture},
        {m_toolPrefs, Command::showPreferences},
    };
    for (const auto& [button, name] : sends)
        connect(button, &QAbstractButton::clicked, this, [this, name] { sendCommand(name, CommandSource::toolbar); });

    // The eye shows what the window system made of the request, which may come after the click.
    connect(&CaptureExclusion::shared(), &CaptureExclusion::stateChanged, this, [this] { updateCaptureButton(); });
    // The signal above reports only later changes, so the first look has to be set here.
    updateCaptureButton();
}

// Indexes follow the order on screen, from 0 for the new-script button to 4 for preferences.
// Anything outside that range gives null.
ToolbarMiniButton* VedudedContentView::toolButton(int index) const
{
    ToolbarMiniButton* const buttons[] = {m_toolNew, m_toolEdit, m_toolSwitch, m_toolCapture, m_toolPrefs};
    return index >= 0 && index < 5 ? buttons[index] : nullptr;
}

void VedudedContentView::toolNewTapped() { newScript(); }
void VedudedContentView::toolEditTapped() { editScript(); }
void VedudedContentView::toolSwitchTapped() { switchScript(); }
void VedudedContentView::toolPrefsTapped() { presentPreferences(); }

// Flips the stored setting, applies it to the window and refreshes the eye. The setting says
// whether capture is allowed, the opposite of protection: going from false to true logs protection
// as "off".
void VedudedContentView::toolCaptureTapped()
{
    const bool allowed = !UserSettings::shared().allowScreenCapture();
    UserSettings::shared().setAllowScreenCapture(allowed);
    // The rule belongs to the window the view is shown in.
    if (QWidget* shown = window(); shown != this)
        VedudedApp::applyCaptureRule(shown, allowed);
    // The setting is one of the two inputs of the button's look, so it is refreshed now; the
    // window system's answer arrives separately through stateChanged.
    updateCaptureButton();
    logInfo(QStringLiteral("[capture] protection wanted from the toolbar: ") + (allowed ? QStringLiteral("off") : QStringLiteral("on")));
}

// The look depends both on what the window system reports and on what the user asked for, so this
// must run after a change of either one. The symbol and tint are also kept in members.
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

// One command with a meaning for each stage: start the rhythm, end the take, or pause and resume.
// In the ready stage it does nothing without a rhythm or during a countdown.
void VedudedContentView::playPause()
{
    switch (m_stage.kind) {
    case AppStage::Kind::ready:
        if (m_currentScript.hasRhythm() && !isCountingDown())
            playByRhythm();
        return;
    case AppStage::Kind::recording:
        m_recorder->stop();
        return;
    case AppStage::Kind::playing:
        togglePause();
        return;
    case AppStage::Kind::aligning:
    case AppStage::Kind::error:
        return;
    }
}

// Looks at the stage alone. A ready script without a rhythm still counts as true here, and
// playPause makes the finer checks itself.
bool VedudedContentView::canPlayPause() const
{
    return !m_stage.is(AppStage::Kind::aligning) && !m_stage.is(AppStage::Kind::error);
}

void VedudedContentView::stepFontFromKeys(double delta)
{
    // Only the bound in the direction of the step applies, as with the menu's commands.
    const double size = UserSettings::shared().currentFontSize() + delta;
    // At size 60, set through the menu, a step of -2 gives max(58, 18) = 58; clamping to both
    // bounds would have jumped to 56. At 55 a step of +2 stops at 56.
    UserSettings::shared().setCurrentFontSize(delta > 0 ? std::min(size, kKeyFontMax) : std::max(size, kKeyFontMin));
    applySettings();
}

// The set is borrowed, not owned: it must stay alive for as long as the view holds it. Passing
// null sends the view back to its own set.
void VedudedContentView::setCommandSet(CommandSet* commands)
{
    m_commands = commands;
}

CommandSet& VedudedContentView::commandSet()
{
    if (m_commands)
        return *m_commands;
    // Built on first need and then reused, so a view that was given no shared set still answers
    // its keys and buttons.
    if (!m_ownCommands) {
        m_ownCommands = std::make_unique<CommandSet>();
        bindViewCommands(*m_ownCommands, *this);
    }
    return *m_ownCommands;
}

bool VedudedContentView::sendCommand(const QString& name, CommandSource source)
{
    return commandSet().trigger(name, source);
}

void VedudedContentView::keyPressEvent(QKeyEvent* event)
{
    const bool command = event->modifiers().testFlag(Qt::ControlModifier);
    // A key whose command is disabled now (Space while aligning) goes on to the parent.
    auto send = [&](const QString& name) {
        if (sendCommand(name, CommandSource::keys))
            event->accept();
        else
            QWidget::keyPressEvent(event);   // ignores the event
    };

    switch (physicalKeyOf(*event)) {
    case PhysicalKey::space: send(Command::playPause); return;
    case PhysicalKey::escape: send(Command::cancel); return;
    case PhysicalKey::down: send(Command::nextLine); return;
    case PhysicalKey::up: send(Command::previousLine); return;
    // E, equal and minus act only with Ctrl, and P only without it. The other keys ignore the
    // modifier, so Ctrl+Space still sends playPause.
    case PhysicalKey::e:
        if (command) {
            send(Command::editScript);
            return;
        }
        break;
    case PhysicalKey::equal:
        if (command) {
            send(Command::fontIncrease);
            return;
        }
        break;
    case PhysicalKey::minus:
        if (command) {
            send(Command::fontDecrease);
            return;
        }
        break;
    case PhysicalKey::p:
        if (!command) {
            send(Command::playAtPace);
            return;
        }
        break;
    case PhysicalKey::left: send(Command::slowDown); return;
    case PhysicalKey::right: send(Command::speedUp); return;
    // An unknown key goes to the base class, which ignores it, so the parent widget gets its
    // chance.
    case PhysicalKey::none:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();   // a known key without Ctrl: consumed, nothing happens
}
