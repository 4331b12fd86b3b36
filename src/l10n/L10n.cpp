#include "l10n/L10n.h"

#include "l10n/L10nCatalog.h"
#include "model/UserSettings.h"

#include <QLocale>
#include <cmath>

using namespace Qt::StringLiterals;

L10n& L10n::shared()
{
    // Never destroyed: observers may still disconnect from it while the program shuts down.
    static L10n* const instance = new L10n;
    return *instance;
}

Language L10n::language() const
{
    return UserSettings::shared().language();
}

void L10n::setLanguage(Language language)
{
    UserSettings::shared().setLanguage(language);
    // Also when unchanged: a view that re-labels itself on this is cheap, and a missed change is not.
    emit languageChanged();
}

Language L10n::resolvedLanguage() const
{
    // Read afresh each time: the stored choice and the system languages can change under us.
    return resolve(language(), systemLanguages());
}

QString L10n::t(L10nKey key) const
{
    return L10nCatalog::lookup(L10nCatalog::shared(), resolvedLanguage(), key);
}

QLocale L10n::locale() const
{
    return localeFor(resolvedLanguage(), QLocale());
}

QLocale L10n::localeFor(Language interfaceLanguage, const QLocale& system)
{
    QLocale::Language wanted = QLocale::Chinese;
    QLocale::Territory territory = QLocale::China;
    switch (interfaceLanguage) {
    case Language::en:
        wanted = QLocale::English;
        territory = QLocale::UnitedStates;
        break;
    case Language::ja:
        wanted = QLocale::Japanese;
        territory = QLocale::Japan;
        break;
    case Language::zh:
    case Language::Auto:
        break;
    }
    if (system.language() == wanted)
        return system;
    return QLocale(wanted, territory);
}

Language L10n::resolve(Language stored, const QStringList& systemLanguages)
{
    switch (stored) {
    case Language::zh:
    case Language::en:
    case Language::ja:
        return stored;
    case Language::Auto:
        break;
    }
    if (systemLanguages.isEmpty())
        return Language::zh;
    // Only the most preferred language counts: French then Chinese gives English.
    const QString first = systemLanguages.first().toLower();
    if (first.startsWith("ja"_L1))
        return Language::ja;
    if (first.startsWith("en"_L1))
        return Language::en;
    if (first.startsWith("zh"_L1))
        return Language::zh;
    return Language::en;
}

QStringList L10n::systemLanguages()
{
    // On Linux this follows LANGUAGE, then LC_ALL, LC_MESSAGES and LANG.
    return QLocale::system().uiLanguages();
}

namespace {

// The integer of a "%d" argument; a fractional number is cut toward zero, as a C cast would.
QString integerText(const QVariant& arg)
{
    switch (arg.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double value = arg.toDouble();
        if (!std::isfinite(value) || std::abs(value) >= 9.2e18)   // outside qint64
            return arg.toString();
        return QString::number(static_cast<qint64>(std::trunc(value)));
    }
    case QMetaType::ULongLong:
        return QString::number(arg.toULongLong());
    case QMetaType::QString:
        return arg.toString();   // a text passed for a number is shown as it is, not turned into 0
    default:
        break;
    }
    bool ok = false;
    const qlonglong value = arg.toLongLong(&ok);
    return ok ? QString::number(value) : arg.toString();
}

} // namespace

QString L10n::format(const QString& pattern, std::initializer_list<QVariant> args)
{
    // QString::number and QVariant::toString use the C locale, so no digit grouping and an ASCII minus sign.
    QString result;
    result.reserve(pattern.size() + 16);
    auto next = args.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != u'%' || i + 1 == pattern.size()) {
            result += c;
            continue;
        }
        const QChar directive = pattern.at(i + 1);
        if (directive == u'%') {
            result += u'%';
            ++i;
        } else if (directive == u'@' || directive == u'd') {
            if (next == args.end()) {
                // A missing argument leaves the directive visible instead of guessing a value.
                result += c;
                result += directive;
            } else {
                result += directive == u'd' ? integerText(*next) : next->toString();
                ++next;
            }
            ++i;
        } else {
            result += c;   // not one of ours: kept as written
        }
    }
    return result;
}

QString L(L10nKey key)
{
    return L10n::shared().t(key);
}

QString L(L10nKey key, std::initializer_list<QVariant> args)
{
    return L10n::format(L10n::shared().t(key), args);
}
