#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// The small square icon buttons of the main view's top toolbar.
class ToolbarMiniButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 26;
    static constexpr int compactSide = 20;   // a narrow window's toolbar
    static QColor restingTint() { return QColor::fromRgbF(1, 1, 1, 0.55f); }

    ToolbarMiniButton(const QString& systemSymbol, const QString& tooltip, QWidget* parent = nullptr);

    // The capture toggle changes its icon and tint after construction. The tint given here is the
    // button's own: hover lights the icon for a while, leaving brings this tint back.
    void setSymbol(const QString& systemSymbol);
    QString symbol() const { return m_symbol; }
    bool hasImage() const { return !m_image.isNull(); }
    void setContentTint(const QColor& tint);
    QColor contentTint() const { return m_tint; }   // as drawn now (the hover tint while hovered)
    QColor ownTint() const { return m_ownTint; }
    QColor backgroundColor() const { return m_background; }
    bool isHovered() const { return m_hovered; }

    // Smaller, with the same symbol, where the window is too narrow for the toolbar and the title.
    void setCompact(bool compact);
    bool isCompact() const { return width() < side; }

    QSize sizeHint() const override { return size(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void renderImage();

    QString m_symbol;
    QPixmap m_image;
    QColor m_background;
    QColor m_tint;
    QColor m_ownTint;
    bool m_hovered = false;
};
