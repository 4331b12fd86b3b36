#pragma once

#include "model/Script.h"

#include <QWidget>
#include <functional>

// The script editor; one window at a time (current()).
class ScriptEditorWindow : public QWidget {
    Q_OBJECT
public:
    using SaveHandler = std::function<void(const Script&)>;

    // Opens the editor for script, or brings the open one forward (then script is not loaded).
    static void present(const Script& script, SaveHandler onSave);
    static ScriptEditorWindow* current();

    SaveHandler onSave;

private:
    explicit ScriptEditorWindow(const Script& script);
};
