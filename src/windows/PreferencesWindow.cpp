#include "windows/PreferencesWindow.h"

#include "l10n/L10n.h"
#include "windows/PreferencesContent.h"

#include "windows/WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

// Built on first use and never released: later presents show the same window as it was left.
static QPointer<PreferencesWindow> s_current;

PreferencesWindow::PreferencesWindow()
    : QWidget(nullptr, WindowPlacement::flags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                              | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint))
{
    // Closing this window must never end the program; only the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(440, 460);
    resize(480, 520);
    QPointer<PreferencesWindow> self(this);
    m_content = new PreferencesContent([self] {
        if (self && self->onChange)
            self->onChange();
    }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_content);
    setPalette(m_content->palette());
    relabel();
    connect(&L10n::shared(), &L10n::languageChanged, this, &PreferencesWindow::relabel);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

PreferencesWindow* PreferencesWindow::current() { return s_current.data(); }

void PreferencesWindow::present(ChangeHandler onChange)
{
    if (!s_current) {
        s_current = new PreferencesWindow();
    } else {
        // Takes and recordings may have been added since the window was last shown.
        s_current->m_content->refreshCounts();
    }
    s_current->onChange = std::move(onChange);
    s_current->show();
    s_current->raise();
    s_current->activateWindow();
}

void PreferencesWindow::closeEvent(QCloseEvent* event)
{
    // Only hidden: current() stays, with its tab and controls as the user left them.
    hide();
    event->accept();
}

void PreferencesWindow::relabel() { setWindowTitle(L(L10nKey::prefsTitle)); }
