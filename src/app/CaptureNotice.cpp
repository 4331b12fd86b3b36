/*
 * Puts a single line in the main view once capture exclusion is reported unavailable, with check()
 * run at construction and on each state change, and the settings remembering that the user was
 * told.
 */
#include "app/CaptureNotice.h"

#include "app/NoticeLine.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/UserSettings.h"
#include "platform/CaptureExclusion.h"
#include "windows/CaptureTexts.h"

CaptureNotice::CaptureNotice(VedudedContentView* view) : QObject(view), m_view(view)
{
    connect(&CaptureExclusion::shared(), &CaptureExclusion::stateChanged, this, &CaptureNotice::check);
    connect(&L10n::shared(), &L10n::languageChanged, this, &CaptureNotice::relabel);
    check();
}

bool CaptureNotice::isShowing() const
{
    return m_view && !m_shownText.isEmpty() && m_view->noticeLine()->isShowing()
        && m_view->noticeLine()->text() == m_shownText;
}

void CaptureNotice::check()
{
    if (!m_view || !captureUnavailableHere(CaptureExclusion::shared().state()))
        return;
    if (UserSettings::shared().captureNoticeShown())
        return;
    UserSettings::shared().setCaptureNoticeShown(true);
    logInfo(QStringLiteral("[capture] told the user once that this desktop cannot withhold windows from capture"));
    show();
}

void CaptureNotice::show()
{
    m_shownText = L(L10nKey::noticeCaptureUnavailable);
    m_view->showNotice(m_shownText);
}

void CaptureNotice::relabel()
{
    // isShowing() also proves that m_view is alive, which show() relies on. Without this test a
    // language change would bring back a line the user had dismissed.
    if (isShowing())
        show();
}
