// The countdown row of the appearance page.
#include "windows/PreferencesContent.h"

#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "windows/WindowFonts.h"

#include <QComboBox>
#include <QPointer>
#include <QSignalBlocker>

// Builds the countdown popup, whose entries carry their seconds as item data, and stores the
// user's choice at once. One lambda fills it both now and on relabel().
QWidget* PreferencesContent::buildCountdownRow()
{
    countdownPopup = new QComboBox;
    countdownPopup->setFont(windowSystemFont(13, QFont::Normal));
    auto fill = [popup = QPointer<QComboBox>(countdownPopup)] {
        if (!popup)
            return;
        const QSignalBlocker block(popup);
        const QList<int> choices = UserSettings::countdownChoices();
        for (int i = 0; i < choices.size(); ++i) {
            const QString text = choices[i] == 0 ? L(L10nKey::prefsCountdownOff)
                                                 : L(L10nKey::prefsCountdownSeconds, {choices[i]});
            // On a relabel the entries exist already, so only their text changes and their data
            // stays.
            if (i < popup->count())
                popup->setItemText(i, text);
            else
                popup->addItem(text, choices[i]);
        }
        // A stored value that is not among the choices gives index -1, which leaves the popup
        // without a selection.
        popup->setCurrentIndex(int(choices.indexOf(UserSettings::shared().countdownSeconds())));
    };
    fill();
    m_relabel.push_back(fill);
    connect(countdownPopup, &QComboBox::activated, this, &PreferencesContent::countdownChanged);
    return makeRow(L10nKey::prefsCountdown, countdownPopup);
}

// Bound to activated, so it runs for the user's choice and not when the popup is filled.
void PreferencesContent::countdownChanged()
{
    const int seconds = countdownPopup->currentData().toInt();
    UserSettings::shared().setCountdownSeconds(seconds);
    if (onChange)
        onChange();
}
