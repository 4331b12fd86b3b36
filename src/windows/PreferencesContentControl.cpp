// The Control page of the preferences: global shortcuts, pedals and the phone remote.
#include "windows/PreferencesContent.h"

#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "platform/GlobalShortcuts.h"
#include "windows/PreferencesSwitch.h"
#include "windows/QrCode.h"
#include "windows/RemoteAccess.h"
#include "windows/WindowFonts.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPixmap>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds the preferences page for global shortcuts, pedal keys and the phone remote, and keeps it
// in step with the stored settings and the two engines behind it. An edit runs from the widget to
// its slot, which stores it in UserSettings, calls onChange if one is set and, except for the
// pedals, redraws the state. Changes on the engines' side come back through
// GlobalShortcuts::statesChanged and RemoteAccess::changed and redraw the same labels. Either
// engine may be absent, so the result of current() is tested for null. Index i means the same
// command in the edits, clear buttons, state labels and globalShortcutCommands().
constexpr int controlRowWidth = 400;
// Shared by the shortcut, address and port titles so that their controls start in one column.
constexpr int controlTitleWidth = 130;

QColor alphaWhite(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }
QColor stateGreen() { return QColor::fromRgbF(0.3f, 0.85f, 0.5f, 1.0f); }
QColor stateRed() { return QColor(255, 69, 58); }

// Sets both text roles, because labels and input fields draw with different ones. The palette is
// copied from the widget first, so its other colors stay as they are.
void paintText(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

// Any command not named here gets the primary action's title, so a new entry in
// globalShortcutCommands() needs its own branch.
L10nKey titleKeyOf(const QString& command)
{
    if (command == u"previousLine")
        return L10nKey::ctlPreviousLine;
    if (command == u"nextLine")
        return L10nKey::ctlNextLine;
    if (command == u"cancel")
        return L10nKey::ctlCancel;
    return L10nKey::ctlPrimaryAction;
}

// "Local network" (every address, the default), each local-network address this computer has now with
// the one phones should use marked, and "this computer only"; the stored choice selected, or the local
// network where that address is gone.
void fillAddressPopup(QComboBox* popup)
{
    // Clearing and refilling moves the current index; the blocker keeps that from reaching
    // listeners as a change.
    const QSignalBlocker block(popup);
    popup->clear();
    popup->addItem(L(L10nKey::ctlRemoteAddressLocal), QString());
    // Without a RemoteAccess the popup holds just its two fixed entries.
    if (RemoteAccess* remote = RemoteAccess::current()) {
        const QList<RemoteAccess::NetworkAddress> addresses = remote->networkAddresses();
        for (qsizetype i = 0; i < addresses.size(); ++i) {
            const QString shown = addresses[i].address + QStringLiteral(" (") + addresses[i].interfaceName + u')';
            // The first address is the one marked for phones, so this depends on the order
            // networkAddresses() returns. The item data is the bare address without the interface
            // name, since that is what gets stored and looked up.
            popup->addItem(i == 0 ? L(L10nKey::ctlRemoteAddressForPhones, {shown}) : shown, addresses[i].address);
        }
    }
    popup->addItem(L(L10nKey::ctlRemoteAddressLoopback), QStringLiteral("127.0.0.1"));
    // findData gives -1 for an address that is no longer listed, and max turns that into 0, the
    // local network entry. The stored setting itself is not rewritten here.
    popup->setCurrentIndex(std::max(0, popup->findData(UserSettings::shared().remoteAddress())));
}

} // namespace

// Creates the widgets, then loads the stored values with signals blocked, then connects the
// engines and shows their states. The show methods use the finished widgets, so they are called
// after everything they touch exists. Run it once per object: a second run would append another
// set of rows to the shortcut lists. The returned scroll area has no parent yet; the caller has to
// place it.
QWidget* PreferencesContent::buildControlTab()
{
    // Taller than the window: the page scrolls.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width. With the horizontal bar off, anything wider than the
    // viewport is cut, which is why the rows have a fixed width and long texts wrap.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(14);
    stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    stack->addWidget(keyedLabel(L10nKey::ctlShortcutsTitle, 13, QFont::DemiBold, alphaWhite(0.85)), 0, Qt::AlignLeft);
    QLabel* hint = keyedLabel(L10nKey::ctlShortcutsHint, 11, QFont::Normal, alphaWhite(0.35));
    hint->setWordWrap(true);
    hint->setFixedWidth(controlRowWidth);
    stack->addWidget(hint, 0, Qt::AlignLeft);

    const QStringList commands = UserSettings::globalShortcutCommands();
    // One row per command: title, key field and clear button on a line, with the state below.
    // Title, field and two gaps take 130 + 8 + 150 + 8 = 296 of the 400 pixels, which leaves 104
    // for the clear button.
    for (int i = 0; i < commands.size(); ++i) {
        auto* row = new QWidget;
        row->setFixedWidth(controlRowWidth);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(3);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel* title = keyedLabel(titleKeyOf(commands[i]), 13, QFont::Medium, alphaWhite(0.85));
        title->setFixedWidth(controlTitleWidth);
        auto* edit = new QKeySequenceEdit;
        edit->setFont(windowSystemFont(13, QFont::Normal));
        // Gives each field a name that can be looked up, such as shortcut.nextLine.
        edit->setObjectName(QStringLiteral("shortcut.") + commands[i]);
        edit->setFixedWidth(150);
        auto* clear = new QPushButton(L(L10nKey::ctlClear));
        clear->setAutoDefault(false);
        clear->setFont(windowSystemFont(12, QFont::Normal));
        // The QPointer turns null if the button is destroyed before the page, so a later relabel()
        // skips it.
        m_relabel.push_back([clear = QPointer<QPushButton>(clear)] {
            if (clear)
                clear->setText(L(L10nKey::ctlClear));
        });
        line->addWidget(title, 0, Qt::AlignVCenter);
        line->addWidget(edit, 0, Qt::AlignVCenter);
        line->addWidget(clear, 0, Qt::AlignVCenter);
        line->addStretch(1);
        QLabel* state = makeLabel(11, QFont::Normal, alphaWhite(0.45));
        state->setWordWrap(true);
        // The inset is the title's width plus the line's spacing, 130 + 8 = 138, so the state
        // starts below the key field.
        state->setContentsMargins(controlTitleWidth + 8, 0, 0, 0);
        rowLayout->addLayout(line);
        rowLayout->addWidget(state);
        stack->addWidget(row, 0, Qt::AlignLeft);

        // One chord: a global grab is a single key with its modifiers. (Qt 6.4's field would wait for
        // up to four; the first one ends the recording here.)
        connect(edit, &QKeySequenceEdit::keySequenceChanged, this, [this, i, edit](const QKeySequence& keys) {
            // An empty sequence is not stored from here; editingFinished and clearShortcut() take
            // care of a row that was really emptied.
            if (keys.isEmpty())
                return;
            // Ctrl+K, Ctrl+C is cut down to Ctrl+K. The blocker stops setKeySequence from entering
            // this handler again.
            if (keys.count() > 1) {
                const QSignalBlocker block(edit);
                edit->setKeySequence(QKeySequence(keys[0]));
            }
            // Leaving the field ends the recording. If editingFinished follows for the same keys,
            // shortcutEdited() finds the text already stored and returns.
            edit->clearFocus();
            shortcutEdited(i);
        });
        // Also covers a field the user emptied, which the handler above passes over.
        connect(edit, &QKeySequenceEdit::editingFinished, this, [this, i] { shortcutEdited(i); });
        connect(clear, &QPushButton::clicked, this, [this, i] { clearShortcut(i); });
        shortcutEdits.append(edit);
        shortcutClearButtons.append(clear);
        shortcutStateLabels.append(state);
    }

    auto* pedalRow = new QWidget;
    pedalRow->setFixedWidth(controlRowWidth);
    auto* pedalLayout = new QHBoxLayout(pedalRow);
    pedalLayout->setContentsMargins(0, 0, 0, 0);
    pedalLayout->setSpacing(12);
    QLabel* pedalText = keyedLabel(L10nKey::ctlPedals, 12, QFont::Normal, alphaWhite(0.75));
    pedalText->setWordWrap(true);
    pedalSwitch = new PreferencesSwitch;
    connect(pedalSwitch, &PreferencesSwitch::toggled, this, &PreferencesContent::pedalChanged);
    pedalLayout->addWidget(pedalText, 1);
    pedalLayout->addWidget(pedalSwitch, 0, Qt::AlignVCenter);
    stack->addWidget(pedalRow, 0, Qt::AlignLeft);

    // --- the phone remote ---
    auto* separator = new QWidget;
    separator->setFixedSize(controlRowWidth, 1);
    // A plain widget paints its Window color only with this on; without it the line would be
    // invisible.
    separator->setAutoFillBackground(true);
    QPalette sepPal = separator->palette();
    sepPal.setColor(QPalette::Window, alphaWhite(0.1));
    separator->setPalette(sepPal);
    stack->addWidget(separator, 0, Qt::AlignLeft);

    auto* remoteRow = new QWidget;
    remoteRow->setFixedWidth(controlRowWidth);
    auto* remoteLayout = new QHBoxLayout(remoteRow);
    remoteLayout->setContentsMargins(0, 0, 0, 0);
    remoteLayout->addWidget(keyedLabel(L10nKey::ctlRemoteTitle, 13, QFont::DemiBold, alphaWhite(0.85)), 1);
    remoteSwitch = new PreferencesSwitch;
    remoteSwitch->setAccessibleName(L(L10nKey::ctlRemoteEnabled));
    remoteSwitch->setToolTip(L(L10nKey::ctlRemoteEnabled));
    connect(remoteSwitch, &PreferencesSwitch::toggled, this, &PreferencesContent::remoteSwitchChanged);
    remoteLayout->addWidget(remoteSwitch, 0, Qt::AlignVCenter);
    stack->addWidget(remoteRow, 0, Qt::AlignLeft);
    QLabel* remoteHint = keyedLabel(L10nKey::ctlRemoteHint, 11, QFont::Normal, alphaWhite(0.35));
    remoteHint->setWordWrap(true);
    remoteHint->setFixedWidth(controlRowWidth);
    stack->addWidget(remoteHint, 0, Qt::AlignLeft);

    // The address and the port on rows of their own, titles in the shortcuts' column: an address with its
    // interface and the phones' mark needs the width.
    auto* netRow = new QWidget;
    netRow->setFixedWidth(controlRowWidth);
    auto* netLayout = new QHBoxLayout(netRow);
    netLayout->setContentsMargins(0, 0, 0, 0);
    netLayout->setSpacing(8);
    QLabel* addressTitle = keyedLabel(L10nKey::ctlRemoteAddress, 12, QFont::Medium, alphaWhite(0.75));
    addressTitle->setFixedWidth(controlTitleWidth);
    addressTitle->setWordWrap(true);
    netLayout->addWidget(addressTitle);
    remoteAddressPopup = new QComboBox;
    remoteAddressPopup->setFont(windowSystemFont(12, QFont::Normal));
    fillAddressPopup(remoteAddressPopup);
    // The entries contain translated text, so a language change refills the whole popup rather
    // than setting a single text.
    m_relabel.push_back([popup = QPointer<QComboBox>(remoteAddressPopup)] {
        if (popup)
            fillAddressPopup(popup);
    });
    // activated comes from the user's choice alone, so refilling the popup in code never stores an
    // address.
    connect(remoteAddressPopup, &QComboBox::activated, this, &PreferencesContent::remoteAddressChanged);
    // Sizes the popup for about 12 characters instead of its longest entry, which could push the
    // row past its width. The stretch then gives it what the title and the gap leave: 400 - 130 -
    // 8 = 262 pixels.
    remoteAddressPopup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    remoteAddressPopup->setMinimumContentsLength(12);
    netLayout->addWidget(remoteAddressPopup, 1);
    stack->addWidget(netRow, 0, Qt::AlignLeft);
    auto* portRow = new QWidget;
    portRow->setFixedWidth(controlRowWidth);
    auto* portLayout = new QHBoxLayout(portRow);
    portLayout->setContentsMargins(0, 0, 0, 0);
    portLayout->setSpacing(8);
    QLabel* portTitle = keyedLabel(L10nKey::ctlRemotePort, 12, QFont::Medium, alphaWhite(0.75));
    portTitle->setFixedWidth(controlTitleWidth);
    portLayout->addWidget(portTitle);
    remotePortField = new QLineEdit;
    remotePortField->setFont(windowSystemFont(12, QFont::Normal));
    remotePortField->setFixedWidth(64);
    // Wider than the range that is stored. QLineEdit emits editingFinished only for input its
    // validator accepts, so a minimum of 1024 here would swallow an entry of 80 silently; this way
    // it reaches remotePortEdited(), which explains the refusal.
    remotePortField->setValidator(new QIntValidator(0, 65535, remotePortField));
    connect(remotePortField, &QLineEdit::editingFinished, this, &PreferencesContent::remotePortEdited);
    portLayout->addWidget(remotePortField);
    portLayout->addStretch(1);
    stack->addWidget(portRow, 0, Qt::AlignLeft);

    remoteStatusLabel = makeLabel(12, QFont::Normal, alphaWhite(0.6));
    remoteStatusLabel->setWordWrap(true);
    remoteStatusLabel->setFixedWidth(controlRowWidth);
    remoteStatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(remoteStatusLabel, 0, Qt::AlignLeft);

    remoteQrLabel = new QLabel;
    remoteQrLabel->setFixedSize(180, 180);
    remoteQrLabel->setAlignment(Qt::AlignCenter);
    stack->addWidget(remoteQrLabel, 0, Qt::AlignLeft);
    remoteLinkLabel = makeLabel(11, QFont::Normal, alphaWhite(0.45));
    remoteLinkLabel->setFont(windowMonospacedFont(11, QFont::Normal));
    remoteLinkLabel->setWordWrap(true);
    remoteLinkLabel->setFixedWidth(controlRowWidth);
    remoteLinkLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(remoteLinkLabel, 0, Qt::AlignLeft);

    auto* linkRow = new QWidget;
    auto* linkLayout = new QHBoxLayout(linkRow);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    linkLayout->setSpacing(10);
    remoteCopyButton = keyedButton(L10nKey::ctlRemoteCopyLink, nullptr);
    // The link is read at the moment of the click, not taken from the label, so a link replaced in
    // the meantime is copied in its new form.
    connect(remoteCopyButton, &QPushButton::clicked, this, [this] {
        if (RemoteAccess* remote = RemoteAccess::current())
            QGuiApplication::clipboard()->setText(remote->phoneLink());
    });
    remoteNewLinkButton = keyedButton(L10nKey::ctlRemoteNewLink, &PreferencesContent::newRemoteLink);
    linkLayout->addWidget(remoteCopyButton);
    linkLayout->addWidget(remoteNewLinkButton);
    linkLayout->addStretch(1);
    stack->addWidget(linkRow, 0, Qt::AlignLeft);

    {
        // Without the blocker, loading the switch would run remoteSwitchChanged(), which writes
        // the setting and calls onChange although the user did nothing.
        const QSignalBlocker b1(remoteSwitch), b3(remotePortField);
        remoteSwitch->setChecked(UserSettings::shared().remoteEnabled());
        remotePortField->setText(QString::number(UserSettings::shared().remotePort()));
    }
    // Live updates need a RemoteAccess that exists when the page is built. The direct call that
    // follows shows the present state, since the signal reports only later changes.
    if (RemoteAccess* remote = RemoteAccess::current())
        connect(remote, &RemoteAccess::changed, this, &PreferencesContent::showRemoteState);
    showRemoteState();

    // The values, and the states as the engine reports them (the portal answers later).
    for (int i = 0; i < commands.size(); ++i) {
        // Loading must not pass for an edit: the handler connected above would clear the focus and
        // call shortcutEdited(). PortableText is the format shortcutEdited() stores, independent
        // of the interface language.
        const QSignalBlocker block(shortcutEdits[i]);
        shortcutEdits[i]->setKeySequence(
            QKeySequence::fromString(UserSettings::shared().globalShortcut(commands[i]), QKeySequence::PortableText));
    }
    {
        const QSignalBlocker block(pedalSwitch);
        pedalSwitch->setChecked(UserSettings::shared().pedalKeysGlobal());
    }
    if (GlobalShortcuts* engine = GlobalShortcuts::current())
        connect(engine, &GlobalShortcuts::statesChanged, this, &PreferencesContent::showShortcutStates);
    showShortcutStates();

    // Done after the layout is set and filled, as QScrollArea requires for the page to show. The
    // scroll area takes ownership of the page.
    scroll->setWidget(page);
    return scroll;
}

// Reached from several signals for one edit, so text equal to the stored shortcut ends it before
// anything is written or reported. An empty text is stored as a cleared shortcut. The setting is
// written before onChange, so a listener that reads UserSettings gets the new keys.
void PreferencesContent::shortcutEdited(int row)
{
    const QStringList commands = UserSettings::globalShortcutCommands();
    if (row < 0 || row >= commands.size())
        return;
    const QString text = shortcutEdits[row]->keySequence().toString(QKeySequence::PortableText);
    if (text == UserSettings::shared().globalShortcut(commands[row]))
        return;
    UserSettings::shared().setGlobalShortcut(commands[row], text);
    if (onChange)
        onChange();
    showShortcutStates();
}

void PreferencesContent::clearShortcut(int row)
{
    if (row < 0 || row >= shortcutEdits.size())
        return;
    // The signal from clear() carries an empty sequence, which the field's handler ignores, so the
    // explicit call below is what stores the clearing.
    shortcutEdits[row]->clear();
    shortcutEdited(row);
}

void PreferencesContent::pedalChanged()
{
    UserSettings::shared().setPedalKeysGlobal(pedalSwitch->isChecked());
    if (onChange)
        onChange();
}

// Rebuilds the text and color of each row from the engine and the field. It runs after an edit and
// on each statesChanged, so an answer that arrives late replaces the pending text.
void PreferencesContent::showShortcutStates()
{
    const QStringList commands = UserSettings::globalShortcutCommands();
    GlobalShortcuts* engine = GlobalShortcuts::current();
    for (int i = 0; i < shortcutStateLabels.size() && i < commands.size(); ++i) {
        using State = GlobalShortcuts::State;
        // Without an engine the state is unavailable, so the active case, which calls the engine,
        // is reached only when there is one.
        const State state = engine ? engine->state(commands[i]) : State::unavailable;
        // A cleared row says so even where the session could not grab keys at all.
        const bool cleared = shortcutEdits[i]->keySequence().isEmpty();
        QString text;
        QColor color = alphaWhite(0.45);
        if (cleared) {
            text = L(L10nKey::ctlStateCleared);
        } else {
            switch (state) {
            case State::active: {
                // The trigger text is shown when the engine gives one; an empty one falls back to
                // the plain active text.
                const QString trigger = engine->triggerText(commands[i]);
                text = trigger.isEmpty() ? L(L10nKey::ctlStateActive) : L(L10nKey::ctlStateActiveAs, {trigger});
                color = stateGreen();
                break;
            }
            case State::cleared: text = L(L10nKey::ctlStateCleared); break;
            case State::pending: text = L(L10nKey::ctlStatePending); break;
            case State::taken:
                text = L(L10nKey::ctlStateTaken);
                color = stateRed();
                break;
            case State::refused:
                text = L(L10nKey::ctlStateRefused);
                color = stateRed();
                break;
            case State::unsupported:
                text = L(L10nKey::ctlStateUnsupported);
                color = stateRed();
                break;
            case State::unavailable: text = L(L10nKey::ctlStateUnavailable); break;
            }
        }
        shortcutStateLabels[i]->setText(QStringLiteral("● ") + text);
        paintText(shortcutStateLabels[i], color);
    }
}

void PreferencesContent::remoteSwitchChanged()
{
    UserSettings::shared().setRemoteEnabled(remoteSwitch->isChecked());
    if (onChange)
        onChange();
    showRemoteState();
}

// Accepts 1024 to 65535. For 80, or text that is not a number, the stored port stays and onChange
// is not called.
void PreferencesContent::remotePortEdited()
{
    bool ok = false;
    const int port = remotePortField->text().trimmed().toInt(&ok);
    if (!ok || port < 1024 || port > 65535) {
        // Nothing is stored; the field says why and shows the port in use again on the next change.
        remoteStatusLabel->setText(L(L10nKey::ctlRemotePortInvalid));
        paintText(remoteStatusLabel, stateRed());
        return;
    }
    // Nothing to store, but the redraw is still needed: it replaces an error left by an earlier
    // refused entry.
    if (port == UserSettings::shared().remotePort()) {
        showRemoteState();
        return;
    }
    UserSettings::shared().setRemotePort(port);
    if (onChange)
        onChange();
    showRemoteState();
}

// Stores the item data, not the visible text. Picking the entry already in use changes nothing and
// does not call onChange.
void PreferencesContent::remoteAddressChanged()
{
    const QString address = remoteAddressPopup->currentData().toString();
    if (address == UserSettings::shared().remoteAddress())
        return;
    UserSettings::shared().setRemoteAddress(address);
    if (onChange)
        onChange();
    showRemoteState();
}

void PreferencesContent::newRemoteLink()
{
    if (RemoteAccess* remote = RemoteAccess::current())
        remote->newLink();
    showRemoteState();
}

// Derives the status line, link, QR code and button visibility from one reading of the state. It
// may run before the page is built, when the null status label ends it at once.
void PreferencesContent::showRemoteState()
{
    if (!remoteStatusLabel)
        return;
    RemoteAccess* remote = RemoteAccess::current();
    // A missing RemoteAccess counts as off, so the failed and listening cases can use the pointer
    // without testing it.
    const RemoteAccess::State state = remote ? remote->state() : RemoteAccess::State::off;
    const QString link = remote ? remote->phoneLink() : QString();
    QString status;
    QColor color = alphaWhite(0.6);
    switch (state) {
    case RemoteAccess::State::off: status = L(L10nKey::ctlRemoteOff); break;
    case RemoteAccess::State::starting: status = L(L10nKey::ctlRemoteStarting); break;
    case RemoteAccess::State::failed:
        status = remote->errorText();
        color = stateRed();
        break;
    case RemoteAccess::State::listening: {
        const QString address = remote->phoneAddress();
        // The order of these two tests matters: both have no phone address, and only the stored
        // loopback choice tells a wanted state from a missing network.
        if (address.isEmpty() && UserSettings::shared().remoteAddress() == u"127.0.0.1") {
            status = L(L10nKey::ctlRemoteLoopbackOnly);   // what the user chose, not a fault
        } else if (address.isEmpty()) {
            status = L(L10nKey::ctlRemoteNoLocalAddress);
            color = stateRed();
        } else {
            status = L(L10nKey::ctlRemoteUseAddress, {address});
            color = stateGreen();
        }
        break;
    }
    }
    // The computer may have joined another network since the tab was built.
    if (remoteAddressPopup && !remoteAddressPopup->view()->isVisible())
        fillAddressPopup(remoteAddressPopup);
    remoteStatusLabel->setText(QStringLiteral("● ") + status);
    paintText(remoteStatusLabel, color);
    // While listening without a link, the link, its copy button and the code are hidden, but the
    // button for a new link stays.
    const bool shown = state == RemoteAccess::State::listening && !link.isEmpty();
    remoteLinkLabel->setText(shown ? link : QString());
    remoteLinkLabel->setVisible(shown);
    remoteCopyButton->setVisible(shown);
    remoteNewLinkButton->setVisible(state == RemoteAccess::State::listening);
    const QImage qr = shown ? qrCodeImage(link, 4) : QImage();
    // Without a code (no QR module) the link is still there to type or copy.
    remoteQrLabel->setVisible(!qr.isNull());
    if (!qr.isNull())
        remoteQrLabel->setPixmap(QPixmap::fromImage(qr).scaled(remoteQrLabel->size(), Qt::KeepAspectRatio,
                                                                Qt::FastTransformation));
    else
        remoteQrLabel->clear();
}
