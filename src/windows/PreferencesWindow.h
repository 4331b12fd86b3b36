#pragma once

#include <QWidget>
#include <functional>

// The preferences window; created once and kept (current()).
class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void()>;

    static void present(ChangeHandler onChange);
    static PreferencesWindow* current();

    ChangeHandler onChange = [] {};

private:
    PreferencesWindow();
};
