/*
 * Draws a pill-shaped line with a dot, a text, an optional action button and a close button.
 * showNotice() fills it and dismiss() empties it; m_active records that a notice is up
 * independently of whether the widget is visible. sizeHint(), textRect() and layoutParts() share
 * the same paddings and must change together, or the text is cut although the hinted width was
 * given. They ask the action button isHidden() rather than isVisible(), so the result is right
 * while a parent is still hidden.
 */
#include "app/NoticeLine.h"

#include "app/LineStyle.h"
#include "l10n/L10n.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

constexpr int kPadding = 10;
constexpr int kGap = 8;
constexpr int kCloseSide = 18;

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

// A small amber dot marks the line as a notice rather than one of the view's own hints.
QColor noticeDot() { return QColor(255, 179, 64); }

QFont noticeFont() { return presentationFont(11, QFont::Medium); }

} // namespace

NoticeLine::NoticeLine(QWidget* parent) : QWidget(parent)
{
    // Nothing is filled behind the pill, so what lies below shows at its rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(noticeFont());

    m_action = new QPushButton(this);
    m_action->setFlat(true);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, [this] {
        // Taken first: the action may show the next notice.
        std::function<void()> action = std::move(m_onAction);
        // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
        m_onAction = nullptr;
        dismiss();
        if (action)
            action();
    });

    m_close = new QPushButton(QStringLiteral("\u00D7"), this);
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFixedSize(kCloseSide, kCloseSide);
    connect(m_close, &QPushButton::clicked, this, &NoticeLine::dismiss);

    // The view keeps the keyboard: its keys must work while a notice is up.
    for (QPushButton* b : {m_action, m_close})
        b->setFocusPolicy(Qt::NoFocus);

    restyle();
    hide();
}

void NoticeLine::showNotice(const QString& text, const QString& actionTitle, std::function<void()> action)
{
    m_text = text;
    m_active = true;
    // A title without an action, or an action without a title, counts as no action.
    const bool hasAction = !actionTitle.isEmpty() && action;
    m_onAction = hasAction ? std::move(action) : nullptr;
    m_action->setText(hasAction ? actionTitle : QString());
    m_action->setVisible(hasAction);
    // Set on each showing, so the tooltip follows a language change.
    m_close->setToolTip(L(L10nKey::noticeDismiss));
    setToolTip(text);
    // Must come after setVisible above, because the layout depends on whether the action is
    // hidden.
    layoutParts();
    show();
    raise();
    update();
}

void NoticeLine::dismiss()
{
    // Remembered first so that a second dismiss() emits nothing.
    const bool wasShowing = m_active;
    m_active = false;
    m_onAction = nullptr;
    hide();
    if (wasShowing)
        emit dismissed();
}

QString NoticeLine::actionTitle() const
{
    return m_action->isHidden() ? QString() : m_action->text();
}

QSize NoticeLine::sizeHint() const
{
    const QFontMetrics fm(font());
    // The 6 is the dot's width and the 4 the margin right of the close button. A text 100 wide
    // needs 10 + 6 + 8 + 100 + 8 + 18 + 4 = 154.
    int w = kPadding + 6 + kGap + fm.horizontalAdvance(m_text) + kGap + kCloseSide + 4;
    if (!m_action->isHidden())
        w += m_action->sizeHint().width() + kGap;
    return {w, lineHeight};
}

QRect NoticeLine::textRect() const
{
    const int left = kPadding + 6 + kGap;
    const int right = (!m_action->isHidden() ? m_action->x() : m_close->x()) - kGap;
    // At width 154 without an action the close button sits at 132, so the text runs from 24 to
    // 124, its full 100. A very narrow line gives width 0, not a negative one.
    return QRect(left, 0, std::max(0, right - left), height());
}

void NoticeLine::layoutParts()
{
    if (!m_close)
        return;   // a font change while the constructor runs
    // Places the parts from the right edge inwards: close button first, then the action to its
    // left.
    const int closeX = width() - 4 - kCloseSide;
    m_close->move(closeX, (height() - kCloseSide) / 2);
    if (!m_action->isHidden()) {
        const QSize s = m_action->sizeHint();
        // Leaves a pixel above and below, so a tall button style does not cover the pill's
        // outline.
        const int h = std::min(s.height(), height() - 2);
        m_action->setGeometry(closeX - kGap / 2 - s.width(), (height() - h) / 2, s.width(), h);
    }
}

void NoticeLine::restyle()
{
    const QString accent = QStringLiteral("rgb(120, 170, 255)");
    m_action->setFont(presentationFont(11, QFont::DemiBold));
    m_action->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0 4px; }"
                                           "QPushButton:hover { text-decoration: underline; }")
                                .arg(accent));
    m_close->setFont(presentationFont(14, QFont::Normal));
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255, 255, 255, 140); background: transparent; border: none; padding: 0; }"
                                          "QPushButton:hover { color: rgba(255, 255, 255, 230); background: rgba(255, 255, 255, 30);"
                                          " border-radius: 4px; }"));
}

void NoticeLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void NoticeLine::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layoutParts();
}

void NoticeLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    // The half-pixel inset centres the 1-wide outline on whole pixels, which keeps it sharp and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // A shade lighter than the panel, so the line reads as laid over it.
    p.fillPath(pill, QColor::fromRgbF(0.16f, 0.16f, 0.18f, 0.97f));
    p.setPen(QPen(white(0.14), 1));
    p.drawPath(pill);

    p.setPen(Qt::NoPen);
    p.setBrush(noticeDot());
    p.drawEllipse(QRectF(kPadding, height() / 2.0 - 3, 6, 6));

    p.setPen(white(0.88));
    p.setFont(font());
    const QRect tr = textRect();
    p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(m_text, Qt::ElideRight, tr.width()));
}
