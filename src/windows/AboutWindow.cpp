#include "windows/AboutWindow.h"

#include <QPointer>

// Placeholder until the full about window lands.
static QPointer<AboutWindow> s_current;

AboutWindow::AboutWindow() { resize(360, 420); }

AboutWindow* AboutWindow::current() { return s_current.data(); }

void AboutWindow::present()
{
    if (!s_current)
        s_current = new AboutWindow();
    s_current->show();
    s_current->raise();
    s_current->activateWindow();
}
