#include "windows/ScriptEditorWindow.h"

#include <QPointer>

// Placeholder until the full editor lands: shows a plain window behind the real interface.
static QPointer<ScriptEditorWindow> s_current;

ScriptEditorWindow::ScriptEditorWindow(const Script& script)
{
    setWindowTitle(script.title);
    resize(720, 520);
}

ScriptEditorWindow* ScriptEditorWindow::current() { return s_current.data(); }

void ScriptEditorWindow::present(const Script& script, SaveHandler onSave)
{
    if (!s_current)
        s_current = new ScriptEditorWindow(script);
    s_current->onSave = std::move(onSave);
    s_current->show();
    s_current->raise();
    s_current->activateWindow();
}
