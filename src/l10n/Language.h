#pragma once

#include <QList>
#include <QString>
#include <optional>

// Raw values are stored under the "language" setting; keep them stable.
enum class Language { Auto, zh, en, ja };

QString languageRawValue(Language language);           // "auto", "zh", "en", "ja"
std::optional<Language> languageFromRawValue(const QString& raw);
QString languageDisplayName(Language language);        // the name in its own language
QList<Language> allLanguages();                        // declaration order
