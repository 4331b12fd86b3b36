#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// Values are stored as text; add new accent colours at the end.
enum class AccentColor { violet, cyan, rose };

QString accentColorRawValue(AccentColor accent);
std::optional<AccentColor> accentColorFromRawValue(const QString& raw);
QColor accentColorColor(AccentColor accent);
QList<AccentColor> allAccentColors();
