#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The font families the interface draws its text from, first to last, for an interface language
// ("zh", "en" or "ja") over the platform's default font. Empty where that font already draws Chinese,
// Japanese and Latin letters at one weight.
//
// Where the default family has no CJK letters (Linux under an English locale), CJK text falls back to
// another family whose regular weight is much heavier than the default's, and mixed lines look half
// bold; one CJK family with Latin letters of its own draws the whole line instead.
QStringList interfaceFontFamilies(const QFont& platformDefault, const QString& languageTag);
