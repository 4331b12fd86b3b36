/*
 * Declares a small button that keeps its symbol, pixmap, colours, alpha and hover flag as private
 * state and exposes them through read-only accessors, while three overrides take its events, state
 * changes and painting.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// The small round previous/next buttons of the control bar. Disabled, the whole button fades to 0.3.
class MiniButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 30;

    MiniButton(const QString& systemSymbol, const QString& tooltip, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    // False for as long as the pixmap is null, which is how a default-constructed QPixmap starts.
    bool hasImage() const { return !m_image.isNull(); }
    QColor backgroundColor() const { return m_background; }
    QColor contentTint() const { return m_tint; }
    double viewAlpha() const { return m_viewAlpha; }   // 1.0 enabled, 0.3 disabled
    bool isHovered() const { return m_hovered; }

    // Equal sides give a 30 by 30 square for the round shape.
    QSize sizeHint() const override { return {side, side}; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QPixmap m_image;
    QColor m_background;
    QColor m_tint;
    double m_viewAlpha = 1.0;
    bool m_hovered = false;
};
