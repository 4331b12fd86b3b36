/*
 * Paints a list row by hand: a rounded highlight when selected, a dot near the right edge and the
 * elided title to its left. configure() turns the row's state into stored colours and schedules a
 * repaint, and paintEvent() only reads those fields. The constructor calls configure() once with
 * an empty title, so the colours are set before the first paint.
 */
#include "windows/ScriptListCell.h"

#include "windows/ScriptEditorColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int cornerRadius = 6;
constexpr int highlightInsetX = 4;
constexpr int highlightInsetY = 2;
constexpr int textLeading = 14;
constexpr int dotSize = 6;
constexpr int dotTrailing = 14;
constexpr int dotGap = 6;

QFont titleFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

ScriptListCell::ScriptListCell(const QString& identifier, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(identifier);
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks go to the list underneath, which owns selection and the row action.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(titleFont());
    configure(QString(), false, false);
}

void ScriptListCell::configure(const QString& title, bool hasRhythm, bool isSelected)
{
    m_title = title;
    m_dotColor = hasRhythm ? ScriptEditorColors::rhythmGreen() : ScriptEditorColors::white(1.0, 0.15);
    m_highlightColor = isSelected ? ScriptEditorColors::white(1.0, 0.08) : QColor(Qt::transparent);
    m_titleColor = isSelected ? ScriptEditorColors::violet() : ScriptEditorColors::white(1.0, 0.85);
    update();
}

QSize ScriptListCell::sizeHint() const
{
    return {160, rowHeight};
}

void ScriptListCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // An unselected row holds a fully transparent colour, so its alpha of 0 skips the fill.
    if (m_highlightColor.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(highlightInsetX, highlightInsetY, -highlightInsetX,
                                                    -highlightInsetY),
                            cornerRadius, cornerRadius);
        painter.fillPath(path, m_highlightColor);
    }

    // At the hinted size of 160 x 36 the dot's left edge is 160 - 14 - 6 = 140 and its top is (36
    // - 6) / 2 = 15.
    const QRectF dot(width() - dotTrailing - dotSize, (height() - dotSize) / 2.0, dotSize, dotSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_dotColor);
    painter.drawEllipse(dot);

    // With the dot at 140 the text ends at 134 and gets 120 pixels; qMax stops the width from
    // going negative in a very narrow row.
    const int textRight = int(dot.left()) - dotGap;
    const QRect textRect(textLeading, 0, qMax(0, textRight - textLeading), height());
    painter.setPen(m_titleColor);
    painter.setFont(font());
    const QString shown = QFontMetrics(font()).elidedText(m_title, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}
