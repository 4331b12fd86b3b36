#pragma once

#include <QWidget>
#include <functional>

class QTimer;

// The seconds before a take or a playback starts, drawn large over the prompt panel. It only counts: the
// host decides what starts when it ends. Hidden while idle.
class CountdownOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CountdownOverlay(QWidget* parent = nullptr);
    ~CountdownOverlay() override;

    // Shows `seconds` and counts down once a second; a countdown already running is replaced (its
    // completion never runs). seconds <= 0 finishes at once.
    void start(int seconds, std::function<void()> onFinished);
    // Stops and hides without running the completion.
    void cancel();
    // One second passes: the timer calls it; tests call it directly.
    void advance();

    bool isRunning() const { return m_remaining > 0; }
    int remaining() const { return m_remaining; }
    int total() const { return m_total; }

    // Corner radius of the panel it covers, so the veil follows its rounded edge.
    void setCornerRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void finish();

    QTimer* m_timer = nullptr;
    int m_remaining = 0;
    int m_total = 0;
    double m_cornerRadius = 16;
    std::function<void()> m_onFinished;
};
