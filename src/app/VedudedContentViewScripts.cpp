// Script commands of the main view: new, edit, switch, delete, and the editor's save handling.
#include "app/VedudedContentView.h"

#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "windows/ScriptEditorText.h"

#include <QDate>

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
    // One title rule for the main view and the editor's "+".
    const Script script(ScriptEditorText::newScriptTitle(QDate::currentDate()));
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
