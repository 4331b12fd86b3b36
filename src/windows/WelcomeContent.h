#pragma once

#include "l10n/L10nKey.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class WelcomeDot;
class WelcomeHeaderBand;

// The welcome's content: a header band with the product's initial, three feature steps, step dots, a
// primary button that advances and Skip. Fixed at 560 x 480.
class WelcomeContent : public QWidget {
    Q_OBJECT
public:
    struct Step {
        L10nKey title;
        L10nKey subtitle;
        L10nKey body;
        L10nKey primary;
    };

    static constexpr int contentWidth = 560;
    static constexpr int contentHeight = 480;
    static constexpr int bandHeight = 200;

    explicit WelcomeContent(std::function<void()> onDismiss, QWidget* parent = nullptr);

    // The initial's font: the bold italic serif where installed, else the bold system font, both 96.
    static QFont logoFont();
    static QString logoFamily();      // the serif's family name

    std::function<void()> onDismiss;
    int currentStep = 0;
    WelcomeHeaderBand* headerBand = nullptr;
    QLabel* logoLabel = nullptr;
    QWidget* underline = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* subtitleLabel = nullptr;
    QLabel* bodyLabel = nullptr;
    QPushButton* primaryBtn = nullptr;
    QPushButton* skipBtn = nullptr;
    QWidget* dotStack = nullptr;
    QList<WelcomeDot*> dots;
    const std::vector<Step> steps;

public slots:
    void renderStep();
    void nextStep();
    void skip();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutContent();
};
