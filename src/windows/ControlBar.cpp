/*
 * Builds the bar's buttons, shows those that fit the stage and positions them by hand around a
 * primary button set right of the middle. The host calls update with each new stage; that sets
 * titles, visibility and enabled state, then placeChildren works out the geometry, as it does
 * again on each resize. Presses travel the other way, through the on… callbacks, which are looked
 * up at the moment of the click, so the host may assign them after construction.
 */
#include "windows/ControlBar.h"

#include "l10n/L10n.h"
#include "windows/MiniButton.h"
#include "windows/PrimaryButton.h"

#include <QHBoxLayout>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

ControlBar::ControlBar(QWidget* parent)
    : QWidget(parent)
{
    m_primaryBtn = new PrimaryButton;
    m_prevBtn = new MiniButton(QStringLiteral("chevron.up"), L(L10nKey::tooltipPrevLine));
    m_nextBtn = new MiniButton(QStringLiteral("chevron.down"), L(L10nKey::tooltipNextLine));

    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFixedHeight(barHeight);

    connect(m_primaryBtn, &QAbstractButton::clicked, this, [this] { primaryTapped(); });

    m_navStack = new QWidget;
    auto* navLayout = new QHBoxLayout(m_navStack);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(navSpacing);
    navLayout->addWidget(m_prevBtn);
    navLayout->addWidget(m_nextBtn);
    // No layout of the bar manages this stack, so it gets its size here; sizeHint and
    // placeChildren both read it back.
    m_navStack->setFixedSize(navLayout->sizeHint());
    connect(m_prevBtn, &QAbstractButton::clicked, this, [this] { prevTapped(); });
    connect(m_nextBtn, &QAbstractButton::clicked, this, [this] { nextTapped(); });

    // Right of the primary button: playing at a pace in ready, slower/faster while playing.
    m_paceBtn = new MiniButton(QStringLiteral("metronome"), L(L10nKey::tooltipPlayAtPace));
    m_slowerBtn = new MiniButton(QStringLiteral("minus"), L(L10nKey::tooltipSlower));
    m_fasterBtn = new MiniButton(QStringLiteral("plus"), L(L10nKey::tooltipFaster));
    m_speedStack = new QWidget;
    auto* speedLayout = new QHBoxLayout(m_speedStack);
    speedLayout->setContentsMargins(0, 0, 0, 0);
    speedLayout->setSpacing(navSpacing);
    speedLayout->addWidget(m_paceBtn);
    speedLayout->addWidget(m_slowerBtn);
    speedLayout->addWidget(m_fasterBtn);
    connect(m_paceBtn, &QAbstractButton::clicked, this, [this] {
        if (onPlayAtPace)
            onPlayAtPace();
    });
    connect(m_slowerBtn, &QAbstractButton::clicked, this, [this] {
        if (onSlower)
            onSlower();
    });
    connect(m_fasterBtn, &QAbstractButton::clicked, this, [this] {
        if (onFaster)
            onFaster();
    });
    for (MiniButton* b : {m_paceBtn, m_slowerBtn, m_fasterBtn})
        b->setFocusPolicy(Qt::NoFocus);   // the view keeps the keys
    m_speedStack->setParent(this);

    // The primary button is added last so that it lies on top.
    m_navStack->setParent(this);
    m_primaryBtn->setParent(this);
    // Before the first update m_speedWanted is false, so this placement also hides the speed
    // stack.
    placeChildren();
}

// Truncated, not rounded: 0.999 shows 99, and 1.5 is held at 100. Infinity counts as not finite
// and gives 0, not 100.
int ControlBar::alignPercent(double progress)
{
    // Progress is a finite fraction in practice; anything else is kept inside 0..100 rather than shown raw.
    if (!std::isfinite(progress))
        return 0;
    return int(std::trunc(std::clamp(progress, 0.0, 1.0) * 100));
}

void ControlBar::update(const AppStage& stage, bool hasRhythm, bool paused)
{
    using Kind = AppStage::Kind;
    using Style = PrimaryButton::Style;
    // The offer made through setPaceOffered takes effect here, so the host sets it before calling
    // update.
    const bool pace = stage.is(Kind::ready) && m_paceOffered;
    const bool speed = stage.is(Kind::playing);
    m_paceBtn->setVisible(pace);
    m_slowerBtn->setVisible(speed);
    m_fasterBtn->setVisible(speed);
    // Kept apart from the stack's visibility, which placeChildren may turn off on a narrow bar; a
    // later resize needs the wish to bring the buttons back.
    m_speedWanted = pace || speed;
    m_speedStack->setVisible(m_speedWanted);
    // Each case sets the primary button's enabled state itself, because aligning turns it off and
    // the widget would otherwise stay disabled in the next stage.
    switch (stage.kind) {
    case Kind::ready:
        if (hasRhythm)
            m_primaryBtn->configure(L(L10nKey::btnPlayRhythm), QStringLiteral("play.fill"), Style::violet);
        else
            m_primaryBtn->configure(L(L10nKey::btnStartRecording), QStringLiteral("record.circle.fill"), Style::red);
        // In ready the line buttons depend on a rhythm map; while playing they are shown
        // regardless of hasRhythm.
        m_navStack->setVisible(hasRhythm);
        m_prevBtn->setEnabled(hasRhythm);
        m_nextBtn->setEnabled(hasRhythm);
        m_primaryBtn->setEnabled(true);
        break;
    case Kind::playing:
        if (paused)
            m_primaryBtn->configure(L(L10nKey::btnResume), QStringLiteral("play.fill"), Style::violet);
        else
            m_primaryBtn->configure(L(L10nKey::btnPause), QStringLiteral("pause.fill"), Style::violet);
        m_navStack->setVisible(true);
        m_prevBtn->setEnabled(true);
        m_nextBtn->setEnabled(true);
        m_primaryBtn->setEnabled(true);
        break;
    case Kind::recording:
        m_primaryBtn->configure(L(L10nKey::btnStopRecording), QStringLiteral("stop.fill"), Style::red);
        m_navStack->setVisible(false);
        m_primaryBtn->setEnabled(true);
        break;
    case Kind::error:
        m_primaryBtn->configure(L(L10nKey::btnStartRecording), QStringLiteral("record.circle.fill"), Style::red);
        m_navStack->setVisible(false);
        m_primaryBtn->setEnabled(true);
        break;
    case Kind::aligning:
        m_primaryBtn->configure(L(L10nKey::btnAligning, {alignPercent(stage.progress)}), QStringLiteral("waveform"),
                                Style::processing);
        m_primaryBtn->setEnabled(false);
        m_navStack->setVisible(false);
        break;
    }
    // A new title or a hidden group changes the widths without resizing the bar, so no resizeEvent
    // would do this.
    placeChildren();
}

void ControlBar::refreshLocalization(const AppStage& stage, bool hasRhythm, bool paused)
{
    m_prevBtn->setToolTip(L(L10nKey::tooltipPrevLine));
    m_nextBtn->setToolTip(L(L10nKey::tooltipNextLine));
    m_paceBtn->setToolTip(L(L10nKey::tooltipPlayAtPace));
    m_slowerBtn->setToolTip(L(L10nKey::tooltipSlower));
    m_fasterBtn->setToolTip(L(L10nKey::tooltipFaster));
    // The primary button's title depends on the stage, so update has to set it again rather than a
    // fixed text here.
    update(stage, hasRhythm, paused);
}

void ControlBar::primaryTapped()
{
    if (onPrimary)
        onPrimary();
}

void ControlBar::prevTapped()
{
    if (onPrev)
        onPrev();
}

void ControlBar::nextTapped()
{
    if (onNext)
        onNext();
}

QSize ControlBar::sizeHint() const
{
    // Wide enough for the offset primary button and the navigation pair on its left.
    const QSize primary = m_primaryBtn->sizeHint();
    // Reaches are measured from the bar's middle, with the primary button's centre primaryOffsetX
    // to the right of it. Both groups count at full width even when hidden, so showing or hiding
    // them leaves the hint alone. With a primary 160 wide, a pair 54 wide and a speed group of 84,
    // the left reach is 80 - 18 + 12 + 54 = 128 and the right 80 + 18 + 12 + 84 = 194, which makes
    // the hint 388 wide.
    const int leftReach = primary.width() / 2 - primaryOffsetX + navGap + m_navStack->width();
    const int speedWidth = 3 * MiniButton::side + 2 * navSpacing;
    const int rightReach = primary.width() / 2 + primaryOffsetX + navGap + speedWidth;
    return {2 * std::max(leftReach, rightReach), barHeight};
}

void ControlBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void ControlBar::placeChildren()
{
    const QSize primary = m_primaryBtn->sizeHint();
    const QSize nav = m_navStack->size();
    const int centreY = height() / 2;
    // isHidden asks for the widget's own flag; isVisible would be false for as long as the bar
    // itself is not on screen, and the groups would get no room.
    const int navReach = m_navStack->isHidden() ? 0 : navGap + nav.width();
    // The speed buttons give way first where the bar cannot hold them beside the pair and the button's
    // symbol; the keys still change the speed.
    const QSize speed = m_speedStack->layout()->sizeHint();
    const bool speedFits = width() >= navReach + m_primaryBtn->minimumSizeHint().width() + navGap + speed.width();
    m_speedStack->setVisible(m_speedWanted && speedFits);
    const int speedReach = m_speedStack->isHidden() ? 0 : navGap + speed.width();
    // Twice the longer reach, as the offset layout is anchored to the bar's middle. With a primary
    // 160 wide and 54 on either side, the reaches are 62 + 66 = 128 and 98 + 66 = 164, so 328 is
    // needed.
    const int needed = 2 * std::max(primary.width() / 2 - primaryOffsetX + navReach,
                                    primary.width() / 2 + primaryOffsetX + speedReach);
    int primaryWidth = primary.width();
    int primaryLeft = width() / 2 + primaryOffsetX - primary.width() / 2;
    // With the same numbers a bar of 300 leaves 300 - 66 - 66 = 168, so the button keeps its 160
    // and starts at 66 + 8 / 2 = 70. A bar of 250 leaves 118, and the button shrinks to that if
    // its minimum allows.
    if (needed > width()) {
        // Too narrow for the offset layout: the groups side by side in the middle, the button as wide as
        // what is left (down to its symbol alone) rather than cut at the bar's edge.
        primaryWidth = std::clamp(width() - navReach - speedReach, m_primaryBtn->minimumSizeHint().width(),
                                  primary.width());
        primaryLeft = navReach + (width() - navReach - primaryWidth - speedReach) / 2;
    }
    m_primaryBtn->setGeometry(primaryLeft, centreY - primary.height() / 2, primaryWidth, primary.height());
    // Both groups hang on the primary button's final edges, so its geometry has to be settled
    // first.
    m_navStack->move(primaryLeft - navGap - nav.width(), centreY - nav.height() / 2);
    // QRect::right() is the last column inside the rectangle, hence the 1 before the gap.
    m_speedStack->setGeometry(m_primaryBtn->geometry().right() + 1 + navGap, centreY - speed.height() / 2,
                              speed.width(), speed.height());
}

