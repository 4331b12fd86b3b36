#pragma once

#include "l10n/L10nKey.h"
#include "l10n/Language.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>

// Looks texts up in the three-language catalog and announces language changes.
class L10n : public QObject {
    Q_OBJECT
public:
    static L10n& shared();

    // Name kept for observers that match the announcement by name.
    static constexpr const char* languageChangedNotification = "L10nLanguageChanged";

    Language language() const;             // the stored choice
    void setLanguage(Language language);   // stores, then emits languageChanged() (on every write)

    Language resolvedLanguage() const;     // never Language::Auto
    QString t(L10nKey key) const;

    // The locale for dates and names shown with our texts: the system's when it speaks the interface's
    // language (so an English interface keeps a British or American date order), else that language's
    // own, so a Chinese interface on an English system never shows "Dec".
    QLocale locale() const;
    static QLocale localeFor(Language interfaceLanguage, const QLocale& system);

    // Resolution rule over an explicit list of system UI languages (most preferred first).
    static Language resolve(Language stored, const QStringList& systemLanguages);
    // The system's preferred UI languages, most preferred first.
    static QStringList systemLanguages();

    // printf-like "%@", "%d", "%%" formatting, independent of the locale.
    static QString format(const QString& pattern, std::initializer_list<QVariant> args);

signals:
    void languageChanged();

private:
    L10n() = default;
};

QString L(L10nKey key);
QString L(L10nKey key, std::initializer_list<QVariant> args);
