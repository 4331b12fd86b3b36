/*
 * Puts up a notice on construction, then on a language change either rebuilds it or deletes
 * itself.
 */
#include "app/ScreenGoneNotice.h"

#include "app/NoticeLine.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"

ScreenGoneNotice::ScreenGoneNotice(VedudedContentView* view, const QString& screen)
    : QObject(view), m_view(view), m_screen(screen)
{
    connect(&L10n::shared(), &L10n::languageChanged, this, &ScreenGoneNotice::relabel);
    show();
}

bool ScreenGoneNotice::isShowing() const
{
    // The view pointer is tested first because it clears itself when the view is destroyed.
    return m_view && !m_shownText.isEmpty() && m_view->noticeLine()->isShowing()
        && m_view->noticeLine()->text() == m_shownText;
}

void ScreenGoneNotice::show()
{
    m_shownText = L(L10nKey::noticePresentScreenGone, {m_screen});
    m_view->showNotice(m_shownText);
}

void ScreenGoneNotice::relabel()
{
    // Tested before show(), which overwrites the text the test compares.
    if (isShowing())
        show();
    else
        deleteLater();   // dismissed or replaced: nothing left to relabel
}
