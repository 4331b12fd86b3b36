#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>

class QGraphicsDropShadowEffect;

// The large pill-shaped stage button of the control bar.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(double viewAlpha READ viewAlpha WRITE setViewAlpha)
public:
    enum class Style { red, violet, processing };

    static constexpr int buttonHeight = 42;
    static constexpr int minWidth = 168;
    static constexpr double hoverAlpha = 0.85;

    explicit PrimaryButton(QWidget* parent = nullptr);

    // Title, symbol icon (none when the name is unknown) and fill colour.
    void configure(const QString& title, const QString& symbol, Style style);

    Style currentStyle() const { return m_style; }
    QString symbol() const { return m_symbol; }
    bool hasImage() const { return !m_image.isNull(); }
    static QColor fillColor(Style style);

    // Alpha of the whole button; the hover fades it.
    double viewAlpha() const { return m_viewAlpha; }
    void setViewAlpha(double alpha);
    double targetViewAlpha() const { return m_targetAlpha; }

    QSize sizeHint() const override;
    // Narrower than its title, the button shows its symbol alone and the title as its tooltip.
    QSize minimumSizeHint() const override { return {compactWidth, buttonHeight}; }
    static constexpr int compactWidth = 48;
    bool showsTitle() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animateAlpha(double to);
    int naturalWidth() const;

    Style m_style = Style::red;
    QString m_symbol;
    QPixmap m_image;
    double m_viewAlpha = 1.0;
    double m_targetAlpha = 1.0;
    QPropertyAnimation m_alphaAnimation;
    QGraphicsDropShadowEffect* m_shadow = nullptr;
};
