#pragma once

#include "l10n/L10nKey.h"
#include "l10n/Language.h"

#include <QMap>
#include <QString>

// The compiled-in texts of the three interface languages.
class L10nCatalog {
public:
    using Texts = QMap<L10nKey, QString>;
    using Map = QMap<Language, Texts>;

    // Built once, on first use, and never changed: zh, en and ja, each with every key; no entry for Auto.
    static const Map& shared();

    // The text of key in language, else its English text, else "[" + raw key + "]".
    // Takes the catalog as an argument so that a catalog with missing rows can be checked.
    static QString lookup(const Map& catalog, Language language, L10nKey key);
};
