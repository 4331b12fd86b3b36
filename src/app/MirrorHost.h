#pragma once

#include <QGraphicsView>
#include <QRegion>

class QGraphicsProxyWidget;
class QGraphicsScene;

// Shows one widget (the prompt panel) flipped left-right and/or upside down, for beam-splitter glass.
// The panel keeps working as it is: it is embedded in a graphics scene, so every part of it — lines, the
// word run, bars, buttons — is drawn through the flip, clicks and hovers are mapped back through it, and
// a small repaint in the panel stays a small repaint on the screen.
class MirrorHost : public QGraphicsView {
    Q_OBJECT
public:
    explicit MirrorHost(QWidget* parent = nullptr);
    ~MirrorHost() override;

    // Embeds panel (it becomes the scene's only item and follows this view's size).
    void setPanel(QWidget* panel);
    // Takes the panel out again; the caller owns it (parentless, hidden). Null when there is none.
    QWidget* takePanel();
    QWidget* panel() const;

    void setMirrored(bool horizontal, bool vertical);
    bool mirroredHorizontally() const { return m_horizontal; }
    bool mirroredVertically() const { return m_vertical; }

    // The window a widget is really shown in: its own window(), or for a widget inside a mirrored panel
    // (whose window() is the hidden embedded panel) the window that shows the mirror.
    static QWidget* shownWindow(const QWidget* widget);

    // While the view paints: the viewport's region being repainted (empty otherwise).
    const QRegion& paintingRegion() const { return m_paintingRegion; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void fitPanel();

    QGraphicsScene* m_scene = nullptr;
    QGraphicsProxyWidget* m_proxy = nullptr;
    bool m_horizontal = false;
    bool m_vertical = false;
    QRegion m_paintingRegion;
};
