#pragma once

#include <QWidget>
#include <functional>

class PreferencesContent;

// The preferences window; created once and kept (current()). Closing it only hides it, so the visible tab
// and the controls survive until the next present().
class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void()>;

    // Shows the window, building it on first use; a later call only replaces onChange and brings it forward.
    static void present(ChangeHandler onChange);
    static PreferencesWindow* current();

    PreferencesContent* content() const { return m_content; }

    ChangeHandler onChange = [] {};

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PreferencesWindow();
    void relabel();

    PreferencesContent* m_content = nullptr;
};
