#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class QWindow;

// Shows the window's panel flipped left-right and/or upside down, for beam-splitter glass. The panel stays
// an ordinary child of its window, painted by the window as always; this widget lies over it, is painted
// last, and turns the freshly painted pixels around in the window's own store. The pointer is turned the
// same way before the widgets see it, so Qt's own routing (buttons, hover, cursors, tooltips, grabs) works
// on the picture as it is seen, and a small repaint in the panel stays a small repaint on the screen.
class MirrorHost : public QWidget {
    Q_OBJECT
public:
    // Lies over panel, a child of window (which must be panel's parent).
    MirrorHost(QWidget* window, QWidget* panel);
    ~MirrorHost() override;

    // Follows another panel of the same window (the window's content view was replaced).
    void setPanel(QWidget* panel);
    QWidget* panel() const { return m_panel; }

    void setMirrored(bool horizontal, bool vertical);
    bool mirroredHorizontally() const { return m_horizontal; }
    bool mirroredVertically() const { return m_vertical; }

    // Called by the window for each event of its native window, after its own handling: a pointer event
    // over the panel is handed on flipped, and true is returned (the original is used up). The flipped copy
    // comes back through the window's filter while delivering() is true and must go on untouched.
    bool deliverFlipped(QWindow* window, QEvent* event);
    bool delivering() const { return m_delivering; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointF flippedPoint(const QPointF& local) const;
    void followPanel();
    void flushPending();
    // Writes into target's box (device pixels) the pieces given, each pixel from its counterpart in source
    // (the unflipped picture, the box's size).
    void writeFlipped(QImage& target, const QRect& box, const QRegion& pieces, const QImage& source) const;
    // The panel drawn once more, unflipped, pixels wide in the given format.
    QImage drawnAgain(const QSize& pixels, QImage::Format format) const;

    QPointer<QWidget> m_panel;
    bool m_horizontal = false;
    bool m_vertical = false;
    bool m_delivering = false;
    QImage m_picture;           // the panel's whole picture as the window painted it, unflipped, in device pixels
    bool m_whole = false;       // m_picture holds all of it
    QRegion m_pendingFlush;     // flipped pieces outside the repainted ones, still to go to the screen
    bool m_flushQueued = false;
};
