// Script commands of the main view: new, edit, switch, delete, and the editor's save handling.
#include "app/VedudedContentView.h"

#include "l10n/L10n.h"
#include "model/ScriptStore.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

namespace {

// Abbreviated month and day in the locale's own order ("Apr 3", "4月3日", "3. Apr."): the locale's
// long date pattern without weekday and year, with the month name shortened.
QString shortMonthDay(const QLocale& locale, const QDate& date)
{
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    pattern.remove(QRegularExpression(QStringLiteral("d{3,4}[^dMy]*|[^dMy]*d{3,4}")));   // weekday
    pattern.remove(QRegularExpression(QStringLiteral("[^dM]*y+[^dM']*")));              // year
    pattern.replace(QRegularExpression(QStringLiteral("M{4}")), QStringLiteral("MMM"));
    pattern = pattern.trimmed();
    while (!pattern.isEmpty() && QStringLiteral(",/-").contains(pattern.back()))
        pattern.chop(1);
    if (!pattern.contains(QLatin1Char('M')) || !pattern.contains(QLatin1Char('d')))
        pattern = QStringLiteral("MMM d");
    return locale.toString(date, pattern).trimmed();
}

} // namespace

void VedudedContentView::makeCurrent(const Script& script)
{
    // The index goes back first, so the refresh that the assignment makes already shows the first line.
    m_currentIndex = 0;
    setCurrentScript(script);
    m_currentIndex = 0;
    updateStageLabel();
    updateBottomHint();
}

void VedudedContentView::handleEditorSave(const Script& script)
{
    makeCurrent(script);
}

void VedudedContentView::newScript()
{
    const QString title = L(L10nKey::untitledScript) + QLatin1Char(' ') + shortMonthDay(QLocale(), QDate::currentDate());
    const Script script(title);
    ScriptStore::shared().save(script);
    makeCurrent(script);
    editScript();
}

void VedudedContentView::editScript()
{
    QPointer<VedudedContentView> self(this);
    presentEditor(m_currentScript, [self](const Script& saved) {
        if (self)
            self->handleEditorSave(saved);
    });
}

void VedudedContentView::switchScript()
{
    editScript();
}

void VedudedContentView::deleteScript()
{
    const bool confirmed = confirmDelete(L(L10nKey::deleteScriptConfirm),
                                         L(L10nKey::deleteScriptInfo, {m_currentScript.title}));
    if (!confirmed)
        return;
    ScriptStore& store = ScriptStore::shared();
    store.remove(m_currentScript);
    // The fixed title is the placeholder the alignment recognises, so it stays the same in every language.
    const Script replacement = store.scripts().isEmpty() ? Script(QStringLiteral("未命名")) : store.scripts().first();
    makeCurrent(replacement);
}
