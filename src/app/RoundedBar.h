#pragma once

#include "app/FadeWidget.h"

#include <QColor>

// A filled rounded rectangle: the recording dot, the two top bars and their fills.
class RoundedBar : public FadeWidget {
    Q_OBJECT
    Q_PROPERTY(double layerOpacity READ layerOpacity WRITE setLayerOpacity)
public:
    RoundedBar(const QColor& color, double cornerRadius, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // A second opacity kept apart from alpha, for the breathing animation.
    double layerOpacity() const { return m_layerOpacity; }
    void setLayerOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    double m_radius;
    double m_layerOpacity = 1.0;
};
