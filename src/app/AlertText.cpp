/*
 * Puts catalog labels on a message box's OK button and, when details are given, on the button that
 * unfolds them.
 */
#include "app/AlertText.h"

#include "l10n/L10n.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

void localizeAlert(QMessageBox& box, const QString& details)
{
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(L(L10nKey::dialogOK));
    if (details.isEmpty())
        return;
    // Taken before the details are set, so the button Qt adds for them can be found by difference,
    // without relying on its label or position.
    const QList<QAbstractButton*> before = box.buttons();
    box.setDetailedText(details);
    for (QAbstractButton* button : box.buttons()) {
        if (before.contains(button))
            continue;
        // The box relabels this button on every click; the catalog's label goes back on right after.
        button->setText(L(L10nKey::alertShowDetails));
        QObject::connect(
            button, &QAbstractButton::clicked, button,
            [button, shown = false]() mutable {
                shown = !shown;
                button->setText(L(shown ? L10nKey::alertHideDetails : L10nKey::alertShowDetails));
            },
            Qt::QueuedConnection);
    }
}
