#pragma once

#include "model/Script.h"

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QResizeEvent;
class ScriptEditorTextView;

// The editor's content: sidebar of all scripts, title field, text, statistics, rhythm badge and buttons.
// Works on its own copies of the script and of the store's list, taken when built or when it last read the store.
class ScriptEditorContent : public QWidget {
    Q_OBJECT
public:
    using SaveHandler = std::function<void(const Script&)>;
    // Asks before a delete: message and informative text; true when the user chose Delete.
    using DeleteConfirmation = std::function<bool(const QString& message, const QString& informativeText)>;

    ScriptEditorContent(const Script& script, SaveHandler onSave, QWidget* parent = nullptr);

    // Shows a script in the fields; callers assign script() first.
    void loadScript(const Script& script);
    // Switches to another stored script as a click on its row would, unless the shown one has edits not yet
    // saved (those stay on screen). Returns whether script is now shown.
    bool showUntouchedSwitch(const Script& script);
    // Puts the keyboard focus where typing belongs: the title of a script without text, else the text.
    void focusForTyping();
    void updateStats();

    void saveClicked();
    void cancelClicked();
    void deleteClicked();
    void newScriptClicked();
    void scriptListClicked(int row);
    // Captions of the stored script (its rhythm map); a new script from files, shown at once.
    void exportCaptionsClicked();
    void importClicked();
    void importFiles(const QStringList& paths);

    const Script& script() const { return m_script; }
    const QList<Script>& scripts() const { return m_scripts; }

    QLineEdit* titleField() const { return m_titleField; }
    ScriptEditorTextView* textView() const { return m_textView; }
    QLabel* statsLabel() const { return m_statsLabel; }
    QLabel* rhythmBadge() const { return m_rhythmBadge; }
    QLabel* sidebarHeader() const { return m_sidebarHeader; }
    QPushButton* saveBtn() const { return m_saveBtn; }
    QPushButton* cancelBtn() const { return m_cancelBtn; }
    QPushButton* deleteBtn() const { return m_deleteBtn; }
    QPushButton* newScriptBtn() const { return m_newScriptBtn; }
    QListWidget* scriptList() const { return m_scriptList; }
    QPushButton* exportCaptionsBtn() const { return m_exportCaptionsBtn; }
    QPushButton* importBtn() const { return m_importBtn; }

    // Replaceable for tests; the default asks with a modal warning box.
    DeleteConfirmation confirmDelete;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupUI();
    void retranslate();
    void reloadList();
    void refreshScriptsFromStore();
    // Stores a fresh empty script and shows it (the "+" button, and after the last script was deleted).
    void startNewScript();
    void showImported(const QList<Script>& imported);

    Script m_script;
    SaveHandler m_onSave;
    QLineEdit* m_titleField = nullptr;
    ScriptEditorTextView* m_textView = nullptr;
    QLabel* m_statsLabel = nullptr;
    QLabel* m_rhythmBadge = nullptr;
    QPushButton* m_saveBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QListWidget* m_scriptList = nullptr;
    QList<Script> m_scripts;

    QLabel* m_sidebarHeader = nullptr;
    QPushButton* m_newScriptBtn = nullptr;
    QPushButton* m_deleteBtn = nullptr;
    QPushButton* m_exportCaptionsBtn = nullptr;
    QPushButton* m_importBtn = nullptr;
    bool m_shownHasRhythm = false;   // what the badge says, for a language change
};
