#include "windows/PreferencesWindow.h"

#include <QCloseEvent>
#include <QPointer>

// Placeholder until the full preferences land.
static QPointer<PreferencesWindow> s_current;

PreferencesWindow::PreferencesWindow() { resize(480, 520); }

PreferencesWindow* PreferencesWindow::current() { return s_current.data(); }

void PreferencesWindow::present(ChangeHandler onChange)
{
    if (!s_current)
        s_current = new PreferencesWindow();
    s_current->onChange = std::move(onChange);
    s_current->show();
    s_current->raise();
    s_current->activateWindow();
}

void PreferencesWindow::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }
void PreferencesWindow::relabel() {}
