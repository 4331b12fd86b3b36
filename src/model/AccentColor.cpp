/*
 * Maps accent colours to their stored text and their RGB value, and reads text back by trying the
 * forward mapping on each listed colour.
 */
#include "model/AccentColor.h"

QString accentColorRawValue(AccentColor accent)
{
    switch (accent) {
    case AccentColor::violet: return QStringLiteral("violet");
    case AccentColor::cyan: return QStringLiteral("cyan");
    case AccentColor::rose: return QStringLiteral("rose");
    }
    // Reached only by a value outside the enum; violet stands in, as in accentColorColor().
    return QStringLiteral("violet");
}

std::optional<AccentColor> accentColorFromRawValue(const QString& raw)
{
    // The match is case-sensitive, and a colour absent from allAccentColors() could not be read
    // back.
    for (AccentColor accent : allAccentColors()) {
        if (accentColorRawValue(accent) == raw)
            return accent;
    }
    return std::nullopt;
}

QColor accentColorColor(AccentColor accent)
{
    switch (accent) {
    case AccentColor::violet: return QColor::fromRgbF(0.45f, 0.35f, 0.95f, 1.0f);
    case AccentColor::cyan: return QColor::fromRgbF(0.3f, 0.7f, 0.95f, 1.0f);
    case AccentColor::rose: return QColor::fromRgbF(0.9f, 0.4f, 0.6f, 1.0f);
    }
    return QColor::fromRgbF(0.45f, 0.35f, 0.95f, 1.0f);
}

QList<AccentColor> allAccentColors()
{
    return {AccentColor::violet, AccentColor::cyan, AccentColor::rose};
}
