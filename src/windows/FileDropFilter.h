#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QWidget;

// Takes drops of local files on a widget (and, once installed on them, its text areas) and hands over their
// paths; any other drag goes on as before, so text can still be dragged into the editor.
class FileDropFilter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QStringList& paths)>;

    // Installs on target (owned by it) and turns its drops on.
    static FileDropFilter* install(QWidget* target, Handler handler);

    // The local file paths a drag carries; empty for anything else.
    static QStringList localFiles(const class QMimeData* mime);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FileDropFilter(QWidget* target, Handler handler);
    Handler m_handler;
};
