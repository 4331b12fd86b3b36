#pragma once

#include "app/FadeWidget.h"

#include <QColor>
#include <QFont>
#include <QString>

// One line of painted text in a colour with alpha, truncated at the tail when it does not fit.
class TintedLabel : public FadeWidget {
    Q_OBJECT
public:
    explicit TintedLabel(const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
