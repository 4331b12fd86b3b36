#include "windows/WelcomeWindow.h"

#include "model/UserSettings.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Placeholder until the full welcome lands: one button that dismisses it.
static QPointer<WelcomeWindow> s_current;

WelcomeWindow::WelcomeWindow(Completion completion) : m_completion(std::move(completion))
{
    auto* layout = new QVBoxLayout(this);
    auto* start = new QPushButton(QStringLiteral("Start"), this);
    layout->addWidget(start);
    connect(start, &QPushButton::clicked, this, [this] {
        UserSettings::shared().setHasSeenWelcome(true);
        auto done = std::move(m_completion);
        close();
        s_current = nullptr;
        deleteLater();
        if (done)
            done();
    });
    resize(560, 420);
}

WelcomeWindow* WelcomeWindow::current() { return s_current.data(); }

void WelcomeWindow::present(Completion completion)
{
    if (!s_current)
        s_current = new WelcomeWindow(std::move(completion));
    s_current->show();
    s_current->raise();
    s_current->activateWindow();
}
