#pragma once

#include <QWidget>
#include <functional>

class WelcomeContent;

// First-run welcome; runs its completion once, when the welcome is finished, skipped or closed.
class WelcomeWindow : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void()>;

    // Shows the welcome at its first step; while one is shown, only brings it forward (the completion given
    // then is dropped: the window keeps the one it was created with).
    static void present(Completion completion);
    static WelcomeWindow* current();

    WelcomeContent* content() const { return m_content; }

protected:
    // The close button counts as Skip, so a first launch never ends up without any window.
    void closeEvent(QCloseEvent* event) override;

private:
    explicit WelcomeWindow(Completion completion);

    Completion m_completion;
    WelcomeContent* m_content = nullptr;
};
