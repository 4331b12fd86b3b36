#include "app/SaveFailureNotice.h"

#include "app/NoticeLine.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptStore.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The store has one listener; the newest notice holds it (tests make several views in one process).
SaveFailureNotice* g_listener = nullptr;

} // namespace

SaveFailureNotice::SaveFailureNotice(VedudedContentView* view) : QObject(view), m_view(view)
{
    g_listener = this;
    QPointer<SaveFailureNotice> self(this);
    ScriptStore::shared().onSaveFailed = [self](const Script& script, const QString&) {
        // The reason is already in the log, untranslated; the notice names the script.
        if (self)
            self->add(script);
    };
    connect(&L10n::shared(), &L10n::languageChanged, this, &SaveFailureNotice::relabel);
}

SaveFailureNotice::~SaveFailureNotice()
{
    if (g_listener != this)
        return;
    g_listener = nullptr;
    ScriptStore::shared().onSaveFailed = nullptr;
}

bool SaveFailureNotice::isShowing() const
{
    return m_view && !m_shownText.isEmpty() && m_view->noticeLine()->isShowing()
        && m_view->noticeLine()->text() == m_shownText;
}

void SaveFailureNotice::add(const Script& script)
{
    auto same = std::find_if(m_pending.begin(), m_pending.end(), [&script](const Failed& f) { return f.id == script.id; });
    if (same != m_pending.end())
        same->title = script.title;   // the latest title the user gave it
    else
        m_pending.append({script.id, script.title});
    if (m_flushQueued)
        return;
    // Queued, so every save of the command that is running now has reported before the notice goes up.
    m_flushQueued = true;
    QTimer::singleShot(0, this, &SaveFailureNotice::flush);
}

void SaveFailureNotice::flush()
{
    m_flushQueued = false;
    if (m_pending.isEmpty() || !m_view)
        return;
    m_shown = std::exchange(m_pending, {});
    logInfo(QStringLiteral("[window] told the user that %1 script(s) could not be saved").arg(m_shown.size()));
    show();
}

void SaveFailureNotice::show()
{
    m_shownText = text();
    m_view->showNotice(m_shownText);
}

void SaveFailureNotice::relabel()
{
    if (isShowing())
        show();
}

QString SaveFailureNotice::text() const
{
    if (m_shown.size() == 1)
        return L(L10nKey::scriptNotSaved, {m_shown.first().title});
    return L(L10nKey::scriptsNotSaved, {int(m_shown.size())});
}
