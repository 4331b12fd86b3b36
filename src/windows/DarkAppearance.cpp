/*
 * Gives the whole application one dark look in two layers: a palette for controls the style draws,
 * and a style sheet for menus, pop-up lists and tool tips. Both take their colours from the same
 * small helpers, so a shade changed there moves in both. apply puts them in force together with
 * the Fusion style.
 */
#include "windows/DarkAppearance.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace {

QColor grey(double level, double alpha = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

QColor violet() { return QColor::fromRgbF(0.45f, 0.35f, 0.95f, 1.0f); }

// Writes a colour as style sheets read it, channels from 0 to 255 and alpha as a fraction:
// grey(1.0, 0.9) becomes rgba(255, 255, 255, 0.900). QString::arg formats with a decimal point
// whatever the locale, as the syntax requires.
QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

} // namespace

namespace DarkAppearance {

QPalette palette()
{
    // setColor without a group writes the active, inactive and disabled groups alike, so the
    // disabled colours have to come last or they would be overwritten.
    QPalette pal;
    pal.setColor(QPalette::Window, grey(0.12));
    pal.setColor(QPalette::WindowText, grey(1.0, 0.9));
    pal.setColor(QPalette::Base, grey(0.08));
    pal.setColor(QPalette::AlternateBase, grey(0.14));
    pal.setColor(QPalette::Text, grey(1.0, 0.9));
    pal.setColor(QPalette::PlaceholderText, grey(1.0, 0.3));
    pal.setColor(QPalette::Button, grey(0.2));
    pal.setColor(QPalette::ButtonText, grey(1.0, 0.9));
    pal.setColor(QPalette::BrightText, Qt::white);
    pal.setColor(QPalette::Highlight, violet());
    pal.setColor(QPalette::HighlightedText, Qt::white);
    // The violet is already near full brightness; what lighter() cannot add there it takes from
    // the saturation, so links come out paler.
    pal.setColor(QPalette::Link, violet().lighter(130));
    pal.setColor(QPalette::LinkVisited, violet().lighter(115));
    pal.setColor(QPalette::ToolTipBase, grey(0.18));
    pal.setColor(QPalette::ToolTipText, grey(1.0, 0.9));
    // Fusion draws bevels and frames from these.
    pal.setColor(QPalette::Light, grey(0.3));
    pal.setColor(QPalette::Midlight, grey(0.24));
    pal.setColor(QPalette::Mid, grey(0.16));
    pal.setColor(QPalette::Dark, grey(0.05));
    pal.setColor(QPalette::Shadow, grey(0.0));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, grey(1.0, 0.35));
    pal.setColor(QPalette::Disabled, QPalette::Highlight, grey(0.3));
    return pal;
}

QString styleSheet()
{
    // The names stand for %1 to %5 in the order they are passed to arg below, not in the order the
    // sheet uses them. Passing all five in one call replaces them in a single pass.
    const QString surface = css(grey(0.14)), text = css(grey(1.0, 0.9)), edge = css(grey(1.0, 0.12));
    const QString dim = css(grey(1.0, 0.35)), accent = css(violet());
    return QStringLiteral(
               "QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
               "QMenu::item { padding: 5px 24px 5px 14px; background: transparent; }"
               "QMenu::item:selected { background: %5; color: white; }"
               "QMenu::item:disabled { color: %4; }"
               "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }"
               "QMenuBar { background: %1; color: %2; }"
               "QMenuBar::item:selected { background: %5; color: white; }"
               "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
               " selection-background-color: %5; selection-color: white; outline: none; }"
               "QToolTip { background: %1; color: %2; border: 1px solid %3; padding: 3px 6px; }")
        .arg(surface, text, edge, dim, accent);
}

// If the factory has no Fusion, the current style stays and the palette and style sheet are still
// set. QApplication takes ownership of the new style, so nothing is deleted here.
void apply(QApplication& app)
{
    // Fusion draws every control from the palette on every platform; the Windows and macOS styles keep some
    // of their own light colours.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(palette());
    app.setStyleSheet(styleSheet());
    // Dialogs drawn by Qt are ordinary widgets, which the palette and the style sheet can reach.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
}

} // namespace DarkAppearance
