#include "windows/WelcomeWindow.h"

#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "windows/WelcomeContent.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>
#include <utility>

// The welcome while it is shown; cleared by the dismissal, so the next present() starts again at step 0.
static QPointer<WelcomeWindow> s_current;

WelcomeWindow::WelcomeWindow(Completion completion)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // Whatever happens to this window, the program goes on to its main window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(L(L10nKey::welcomeTitle));
    setFixedSize(WelcomeContent::contentWidth, WelcomeContent::contentHeight);

    // The completion belongs to the dismissal, not to the window, and runs at most once.
    auto pending = std::make_shared<Completion>(std::move(completion));
    QPointer<WelcomeWindow> self(this);
    m_content = new WelcomeContent([self, pending] {
        UserSettings::shared().setHasSeenWelcome(true);
        if (self) {
            self->hide();
            self->deleteLater();
        }
        if (self && s_current == self)
            s_current = nullptr;
        if (Completion done = std::exchange(*pending, nullptr))
            done();
    }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

WelcomeWindow* WelcomeWindow::current() { return s_current.data(); }

void WelcomeWindow::present(Completion completion)
{
    if (!s_current)
        s_current = new WelcomeWindow(std::move(completion));
    s_current->show();
    s_current->raise();
    s_current->activateWindow();
    s_current->m_content->setFocus();
}

void WelcomeWindow::closeEvent(QCloseEvent* event)
{
    // At first launch nothing else is on screen; a close that left the program running without any window
    // would strand the user, so it ends the welcome like Skip.
    event->accept();
    m_content->skip();
}
