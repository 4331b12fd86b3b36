/*
 * Replaces the text of certain rows, in each language of the catalog, with the text of another row
 * of the same language. The wording picks one of two pair lists. Source rows are kept and none is
 * itself a shown row, so the order of pairs does not matter and a second run with the same wording
 * changes nothing.
 */
#include "l10n/L10nPlatformWords.h"

#include <utility>

void applyPlatformWords(L10nCatalog::Map& catalog, PlatformWording wording)
{
    // {row shown, row whose text it takes}
    static const std::pair<L10nKey, L10nKey> plain[] = {
        {L10nKey::menuShowDataFolder, L10nKey::menuShowDataFolderPlain},
        {L10nKey::prefsOpenDataFolder, L10nKey::prefsOpenDataFolderPlain},
        {L10nKey::welcomeFeature1Desc, L10nKey::welcomeCaptureHiddenDesc},
        // No per-application record permission to grant or request outside macOS
        {L10nKey::micStatusDenied, L10nKey::micStatusDeniedPlain},
        {L10nKey::micStatusNotAsked, L10nKey::micStatusNotAskedPlain},
        {L10nKey::micStatusRequestPerm, L10nKey::micStatusRequestPermPlain},
        {L10nKey::micStatusOpenSettings, L10nKey::micOpenSoundSettings},
    };
    static const std::pair<L10nKey, L10nKey> mac[] = {
        {L10nKey::placeThisComputer, L10nKey::placeThisMac},
    };
    auto copy = [&catalog](const auto& pairs) {
        for (L10nCatalog::Texts& texts : catalog) {
            for (const auto& [shown, source] : pairs) {
                const auto it = texts.constFind(source);
                // A language without the source row keeps its present text instead of getting an
                // empty one.
                if (it != texts.cend())
                    texts.insert(shown, *it);
            }
        }
    };
    if (wording == PlatformWording::mac)
        copy(mac);
    else
        copy(plain);
}
