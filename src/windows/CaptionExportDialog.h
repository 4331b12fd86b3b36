#pragma once

#include "model/CaptionWriter.h"
#include "model/Script.h"

#include <QString>
#include <functional>

class QWidget;

// "Export Captions…": a save dialog in the folder used last, the format chosen by its filter, the file
// written whole or not at all. Used by the main menu's command and by the editor's button.
class CaptionExportDialog {
public:
    // The dialog (tests replace it): returns the chosen path, or empty when cancelled; selectedFilter in/out.
    using AskPath = std::function<QString(QWidget* parent, const QString& caption, const QString& proposedPath,
                                          const QString& filters, QString* selectedFilter)>;
    using Alert = std::function<void(QWidget* parent, const QString& text)>;
    static AskPath& askPath();
    static Alert& alert();

    // Returns the path written, or empty (cancelled, no rhythm map, or the write failed and was reported).
    static QString run(QWidget* parent, const Script& script);

    // The title as a file name: no folder separators or control characters, never hidden, never empty.
    static QString fileNameFor(const QString& title);
    // The folder used last, else the user's Videos folder, else home.
    static QString startFolder();
};
