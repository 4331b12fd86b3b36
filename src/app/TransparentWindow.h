#pragma once

#include <QRect>
#include <QWidget>
#include <functional>

class MirrorHost;
class QWindow;

// The borderless, translucent prompt window that floats above ordinary windows. Its content (the
// main view) fills it; presses on the background that no child takes move the window, presses
// within a few pixels of an edge resize it.
class TransparentWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QRect defaultContentRect{200, 200, 620, 408};
    static constexpr QSize minimumContentSize{160, 90};
    static constexpr QSize maximumContentSize{3000, 4000};
    static constexpr int resizeMarginPx = 6;

    explicit TransparentWindow(const QRect& contentRect = defaultContentRect);

    void setContentView(QWidget* view);
    QWidget* contentView() const { return m_content; }

    // Shows the content view flipped (beam-splitter glass); both false shows it as it is. The view stays
    // where it is, a child of this window; the mirror lies over it while one is on.
    void setMirrored(bool horizontal, bool vertical);
    MirrorHost* mirrorHost() const { return m_mirror; }

    // Always true: the window takes keys and is the main window of the program.
    bool canBecomeKey() const { return true; }
    bool canBecomeMain() const { return true; }

    // The edges within margin of pos in a window of the given size (none when pos is outside it).
    static Qt::Edges edgesAt(const QSize& size, const QPoint& pos, int margin = resizeMarginPx);
    static Qt::CursorShape cursorForEdges(Qt::Edges edges);

    std::function<void()> onClose;                          // the window is closing
    std::function<void(const QPoint& globalPos)> onContextMenu;   // a right-click no child took

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchNativeWindow();

    QWidget* m_content = nullptr;
    MirrorHost* m_mirror = nullptr;
    QWindow* m_watched = nullptr;
    bool m_edgeCursor = false;
};
