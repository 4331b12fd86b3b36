/*
 * Picks font families for the interface language and makes them the application font, once at the
 * call and again on each language change.
 */
#include "app/InterfaceFont.h"

#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "platform/InterfaceFonts.h"

#include <QApplication>

namespace {

QString tagOf(Language language)
{
    switch (language) {
    case Language::en: return QStringLiteral("en");
    case Language::ja: return QStringLiteral("ja");
    default: return QStringLiteral("zh");
    }
}

void apply(const QFont& platformDefault)
{
    const QStringList families = interfaceFontFamilies(platformDefault, tagOf(L10n::shared().resolvedLanguage()));
    // Starting from the platform font each time keeps its size and weight, and carries no families
    // over from the previous language.
    QFont font = platformDefault;
    if (!families.isEmpty())
        font.setFamilies(families);
    // Setting the font makes Qt notify the widgets, so an equal font is not set again.
    if (font == QApplication::font())
        return;
    QApplication::setFont(font);
    if (!families.isEmpty())
        logInfo(QStringLiteral("[fonts] interface text drawn from ") + families.join(QStringLiteral(", ")));
}

} // namespace

void followInterfaceFont()
{
    // The platform's own choice, kept before the first change replaces the application font.
    static const QFont platformDefault = QApplication::font();
    apply(platformDefault);
    QObject::connect(&L10n::shared(), &L10n::languageChanged, qApp, [] { apply(platformDefault); });
}
