#include "platform/InterfaceFonts.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace {

// A sans-serif proportional family for the writing system; families named for the language first.
QString sansFamilyFor(QFontDatabase::WritingSystem system, const QString& regionMark)
{
    QString fallback;
    for (const QString& family : QFontDatabase::families(system)) {
        if (family.contains(QLatin1String("Mono")) || family.contains(QLatin1String("Serif"))
            || QFontDatabase::isFixedPitch(family) || !QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin))
            continue;
        if (family.contains(regionMark))
            return family;
        if (fallback.isEmpty() && family.contains(QLatin1String("Sans")))
            fallback = family;
    }
    return fallback;
}

} // namespace

QStringList interfaceFontFamilies(const QFont& platformDefault, const QString& languageTag)
{
    const QString base = QFontInfo(platformDefault).family();
    const bool japanese = languageTag == QLatin1String("ja");
    const QFontDatabase::WritingSystem system = japanese ? QFontDatabase::Japanese : QFontDatabase::SimplifiedChinese;
    // The locale's own font draws CJK already (a Chinese or Japanese desktop): keep it.
    if (QFontDatabase::writingSystems(base).contains(system))
        return {};
    const QString cjk = sansFamilyFor(system, japanese ? QStringLiteral("JP") : QStringLiteral("SC"));
    if (cjk.isEmpty())
        return {};
    return {cjk, base};
}
