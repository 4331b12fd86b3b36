/*
 * Maps each language to its stored code and to its name for display, and reads a code back by
 * trying the entries of allLanguages() in turn. Since that search reuses languageRawValue(), the
 * codes are spelled in one place.
 */
#include "l10n/Language.h"

using namespace Qt::StringLiterals;

QString languageRawValue(Language language)
{
    switch (language) {
    case Language::Auto:
        return u"auto"_s;
    case Language::zh:
        return u"zh"_s;
    case Language::en:
        return u"en"_s;
    case Language::ja:
        return u"ja"_s;
    }
    return {};
}

std::optional<Language> languageFromRawValue(const QString& raw)
{
    // Exact match only: a stored "ZH" or " en" is not one of ours.
    for (Language language : allLanguages()) {
        if (languageRawValue(language) == raw)
            return language;
    }
    return std::nullopt;
}

QString languageDisplayName(Language language)
{
    switch (language) {
    case Language::Auto:
        return u"Auto / 自动 / 自動"_s;
    case Language::zh:
        return u"简体中文"_s;
    case Language::en:
        return u"English"_s;
    case Language::ja:
        return u"日本語"_s;
    }
    return {};
}

// A language left out here could not be read back by languageFromRawValue(), even with a code of
// its own.
QList<Language> allLanguages()
{
    return {Language::Auto, Language::zh, Language::en, Language::ja};
}
