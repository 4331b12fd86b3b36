#pragma once

#include "app/AppStage.h"

#include <QWidget>
#include <functional>

class PrimaryButton;
class MiniButton;

// The strip at the bottom of the main view: the stage button and the previous/next line buttons.
// It decides nothing; the host tells it the stage and receives the presses.
class ControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 50;
    static constexpr int primaryOffsetX = 18;
    static constexpr int navGap = 12;
    static constexpr int navSpacing = 6;

    explicit ControlBar(QWidget* parent = nullptr);

    std::function<void()> onPrimary = [] {};
    std::function<void()> onPrev = [] {};
    std::function<void()> onNext = [] {};
    std::function<void()> onPlayAtPace = [] {};
    std::function<void()> onSlower = [] {};
    std::function<void()> onFaster = [] {};

    // Whether ready offers playing at a pace (the script has lines but no rhythm map); read at the next update.
    void setPaceOffered(bool offered) { m_paceOffered = offered; }

    using QWidget::update;   // keep the repaint overloads next to the stage update
    // paused: playing, but stopped by Space; the button then resumes.
    void update(const AppStage& stage, bool hasRhythm, bool paused = false);
    // Re-reads the tooltips and the primary title in the language now in force.
    void refreshLocalization(const AppStage& stage, bool hasRhythm, bool paused = false);

    PrimaryButton* primaryBtn() const { return m_primaryBtn; }
    MiniButton* prevBtn() const { return m_prevBtn; }
    MiniButton* nextBtn() const { return m_nextBtn; }
    QWidget* navStack() const { return m_navStack; }
    MiniButton* paceBtn() const { return m_paceBtn; }
    MiniButton* slowerBtn() const { return m_slowerBtn; }
    MiniButton* fasterBtn() const { return m_fasterBtn; }
    QWidget* speedStack() const { return m_speedStack; }   // right of the primary button

    // Text shown while aligning: the progress as a whole percentage, truncated.
    static int alignPercent(double progress);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void primaryTapped();
    void prevTapped();
    void nextTapped();
    void placeChildren();

    PrimaryButton* m_primaryBtn = nullptr;
    MiniButton* m_prevBtn = nullptr;
    MiniButton* m_nextBtn = nullptr;
    QWidget* m_navStack = nullptr;
    MiniButton* m_paceBtn = nullptr;
    MiniButton* m_slowerBtn = nullptr;
    MiniButton* m_fasterBtn = nullptr;
    QWidget* m_speedStack = nullptr;
    bool m_paceOffered = false;
    bool m_speedWanted = false;   // the stage has speed buttons (shown where the bar has room)
};
