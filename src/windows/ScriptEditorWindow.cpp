#include "windows/ScriptEditorWindow.h"

#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "windows/ScriptEditorContent.h"
#include "windows/WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QPointer<ScriptEditorWindow> s_current;

} // namespace

ScriptEditorWindow::ScriptEditorWindow(const Script& script)
    : QWidget(nullptr, WindowPlacement::flags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                              | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint))
{
    setWindowTitle(L(L10nKey::editorWindowTitle));
    setMinimumSize(520, 400);

    // The content calls whatever onSave the latest present() left here.
    QPointer<ScriptEditorWindow> self(this);
    m_content = new ScriptEditorContent(script, [self](const Script& saved) {
        if (self && self->onSave)
            self->onSave(saved);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    resize(680, 520);

    connect(&L10n::shared(), &L10n::languageChanged, this,
            [this] { setWindowTitle(L(L10nKey::editorWindowTitle)); });
}

ScriptEditorWindow* ScriptEditorWindow::current() { return s_current.data(); }

void ScriptEditorWindow::present(const Script& script, SaveHandler onSave)
{
    if (s_current) {
        s_current->onSave = std::move(onSave);
        // A script made or chosen in the main window since (Ctrl+N) is shown, unless the editor holds edits
        // not yet saved: those are never dropped or saved behind the user's back.
        s_current->m_content->showUntouchedSwitch(script);
    } else {
        s_current = new ScriptEditorWindow(script);
        s_current->onSave = std::move(onSave);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = s_current->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            s_current->move(frame.topLeft());
        }
        logInfo(QStringLiteral("[window] script editor opened"));
    }
    s_current->m_content->focusForTyping();
    s_current->show();
    s_current->raise();
    s_current->activateWindow();
}

void ScriptEditorWindow::dismissCurrent()
{
    if (!s_current)
        return;
    ScriptEditorWindow* window = s_current.data();
    s_current = nullptr;
    window->hide();
    // Deferred: this runs from a click inside the window.
    window->deleteLater();
}

void ScriptEditorWindow::closeEvent(QCloseEvent* event)
{
    // Hidden, not destroyed: the next present() brings it back as the user left it.
    hide();
    event->accept();
}
