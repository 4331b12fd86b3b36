#pragma once

#include "model/Script.h"

#include <QList>
#include <QStringList>
#include <functional>

class QWidget;

// "Import Script…" and dropped files: each readable file becomes a new script in the store; nothing that
// exists changes. Problems are reported in one message naming each file.
class ScriptImportDialog {
public:
    // The open dialog (tests replace it): the chosen paths, or none when cancelled.
    using AskPaths = std::function<QStringList(QWidget* parent, const QString& caption, const QString& folder,
                                               const QString& filters)>;
    using Alert = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
    static AskPaths& askPaths();
    static Alert& alert();

    // Asks for files, then imports them. Returns the new scripts, in the order given.
    static QList<Script> run(QWidget* parent);
    static QList<Script> importPaths(QWidget* parent, const QStringList& paths);
};
