#pragma once

#include <QWidget>

class QTimer;

// A small pill over the prompt panel that shows the playback speed for a moment after it changes.
class SpeedBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownMs = 1600;

    explicit SpeedBadge(QWidget* parent = nullptr);

    // Shows the text (replacing what is shown) and hides it shownMs later.
    void showValue(const QString& text);
    QString text() const { return m_text; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QTimer* m_hide = nullptr;
};
