#pragma once

#include <QWidget>

// The coloured band at the top of the welcome and about windows: a diagonal gradient from the top-left
// corner to the bottom-right one.
class WelcomeHeaderBand : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeHeaderBand(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
