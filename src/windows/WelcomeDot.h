/*
 * Holds one colour and shows it as a small fixed-size dot; setColor() changes it and color() reads
 * it back.
 */
#pragma once

#include <QColor>
#include <QWidget>

// One 6 x 6 step marker of the welcome.
class WelcomeDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 6;

    explicit WelcomeDot(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
