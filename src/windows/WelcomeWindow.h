#pragma once

#include <QWidget>
#include <functional>

// First-run welcome; calls its completion once when dismissed.
class WelcomeWindow : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void()>;

    static void present(Completion completion);
    static WelcomeWindow* current();

private:
    explicit WelcomeWindow(Completion completion);
    Completion m_completion;
};
