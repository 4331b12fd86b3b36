#pragma once

#include "model/Script.h"

#include <QWidget>
#include <functional>

class ScriptEditorContent;

// The script editor; one window at a time (current()).
class ScriptEditorWindow : public QWidget {
    Q_OBJECT
public:
    using SaveHandler = std::function<void(const Script&)>;

    // Opens the editor for script, or brings the open one forward with onSave replaced; the open one switches
    // to script only when it holds no unsaved edits. The keyboard focus goes where typing belongs.
    static void present(const Script& script, SaveHandler onSave);
    static ScriptEditorWindow* current();
    // Hides the current window and forgets it, so the next present() builds a fresh one (Save, Cancel).
    static void dismissCurrent();

    ScriptEditorContent* content() const { return m_content; }

    SaveHandler onSave;

protected:
    // The close button only hides: current() stays, with the user's unsaved edits.
    void closeEvent(QCloseEvent* event) override;

private:
    explicit ScriptEditorWindow(const Script& script);

    ScriptEditorContent* m_content = nullptr;
};
