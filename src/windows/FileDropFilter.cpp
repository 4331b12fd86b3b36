/*
 * Watches a widget's drag and drop events and takes those that carry local files, handing their
 * paths to a handler. localFiles decides at each step whether a drag qualifies; the rest goes on
 * to the widget's own handling.
 */
#include "windows/FileDropFilter.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

FileDropFilter::FileDropFilter(QWidget* target, Handler handler) : QObject(target), m_handler(std::move(handler))
{
}

FileDropFilter* FileDropFilter::install(QWidget* target, Handler handler)
{
    auto* filter = new FileDropFilter(target, std::move(handler));
    target->setAcceptDrops(true);
    target->installEventFilter(filter);
    return filter;
}

// Entries that are not local files are skipped without spoiling the rest: two files and a web link
// give two paths, in the order of the drag.
QStringList FileDropFilter::localFiles(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (localFiles(drag->mimeData()).isEmpty())
            break;
        // Copy tells the source that its files stay; after a move it might remove them.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = localFiles(drop->mimeData());
        if (paths.isEmpty())
            break;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (m_handler)
            m_handler(paths);
        // True keeps the event from the widget, so a text area does not also insert the dropped
        // addresses.
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
