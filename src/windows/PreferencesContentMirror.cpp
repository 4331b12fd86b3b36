// The mirror row of the appearance page: the prompt panel flipped left-right and/or upside down.
#include "windows/PreferencesContent.h"

#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "windows/PreferencesSwitch.h"
#include "windows/WindowFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>

namespace {

// Builds a row with two switches, one per mirror direction, and moves their values to and from
// UserSettings. Both switches report to mirrorChanged(), which stores what differs and calls
// onChange. buildMirrorRow() has to run before loadMirrorValues(), which uses the switches it
// creates.
constexpr int mirrorRowWidth = 400;
constexpr int mirrorTitleWidth = 120;

QColor mirrorWhite(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

} // namespace

QWidget* PreferencesContent::buildMirrorRow()
{
    auto* row = new QWidget;
    row->setFixedWidth(mirrorRowWidth);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* title = keyedLabel(L10nKey::prefsMirrorTitle, 13, QFont::Medium, mirrorWhite(0.85));
    title->setFixedWidth(mirrorTitleWidth);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addStretch(1);

    mirrorHorizontalSwitch = new PreferencesSwitch;
    mirrorVerticalSwitch = new PreferencesSwitch;
    const std::pair<PreferencesSwitch*, L10nKey> switches[] = {
        {mirrorHorizontalSwitch, L10nKey::prefsMirrorHorizontal},
        {mirrorVerticalSwitch, L10nKey::prefsMirrorVertical},
    };
    for (const auto& [button, key] : switches) {
        QLabel* label = keyedLabel(key, 12, QFont::Normal, mirrorWhite(0.6));
        layout->addWidget(label, 0, Qt::AlignVCenter);
        layout->addWidget(button, 0, Qt::AlignVCenter);
        layout->addSpacing(6);
        connect(button, &PreferencesSwitch::toggled, this, &PreferencesContent::mirrorChanged);
    }
    // Short enough for one row; the reason for it is in the tooltip.
    row->setToolTip(L(L10nKey::prefsMirrorHint));
    // The tooltip is set directly on the row, so it needs its own relabel entry; the guarded
    // pointer skips a destroyed row.
    m_relabel.push_back([row = QPointer<QWidget>(row)] {
        if (row)
            row->setToolTip(L(L10nKey::prefsMirrorHint));
    });
    return row;
}

void PreferencesContent::loadMirrorValues()
{
    // Both are blocked before either is set. Otherwise, with both settings stored as on, switching
    // the first would run mirrorChanged() while the second still shows off, and that would be
    // written over its stored value.
    const QSignalBlocker b1(mirrorHorizontalSwitch), b2(mirrorVerticalSwitch);
    mirrorHorizontalSwitch->setChecked(UserSettings::shared().mirrorHorizontal());
    mirrorVerticalSwitch->setChecked(UserSettings::shared().mirrorVertical());
}

void PreferencesContent::mirrorChanged()
{
    UserSettings& settings = UserSettings::shared();
    // The shared slot does not know which switch moved, so each is compared and only a changed one
    // is written.
    if (settings.mirrorHorizontal() != mirrorHorizontalSwitch->isChecked())
        settings.setMirrorHorizontal(mirrorHorizontalSwitch->isChecked());
    if (settings.mirrorVertical() != mirrorVerticalSwitch->isChecked())
        settings.setMirrorVertical(mirrorVerticalSwitch->isChecked());
    if (onChange)
        onChange();
}
