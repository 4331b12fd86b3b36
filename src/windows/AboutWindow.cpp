/*
 * Keeps one about window, which present() creates when needed and brings to the front. Closing
 * only hides it, so s_current stays set and the next present() shows the same object with its
 * position and texts. current() returns null until the first present().
 */
#include "windows/AboutWindow.h"

#include "l10n/L10n.h"
#include "windows/AboutContentView.h"

#include "windows/WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

// Built on first use and kept for the whole run.
static QPointer<AboutWindow> s_current;

AboutWindow::AboutWindow()
    : QWidget(nullptr, WindowPlacement::flags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint))
{
    // Closing this window must never end the program; only the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(L(L10nKey::aboutTitle));
    m_content = new AboutContentView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    // The size has to be fixed before the centring below, which reads size().
    setFixedSize(m_content->sizeHint());

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

AboutWindow* AboutWindow::current() { return s_current.data(); }

void AboutWindow::present()
{
    if (!s_current)
        s_current = new AboutWindow();
    s_current->show();
    s_current->raise();
    s_current->activateWindow();
}

void AboutWindow::closeEvent(QCloseEvent* event)
{
    // The constructor does not set WA_DeleteOnClose, so accepting the close leaves the object
    // alive for the next present().
    hide();
    event->accept();
}
