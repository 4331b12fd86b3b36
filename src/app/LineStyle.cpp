/*
 * Works out how a line slot's text looks and turns it into rich text. Sizes are computed in
 * logical pixels, and presentationFont converts them to the typographic points that toHtml writes
 * into each span. No state is kept between calls, but sizes depend on the primary screen's DPI at
 * the moment of the call. The grapheme helpers count and cut text by whole clusters.
 */
#include "app/LineStyle.h"

#include <QApplication>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

QColor white(double alpha)
{
    QColor c(255, 255, 255);
    c.setAlphaF(float(alpha));
    return c;
}

// Replaces the colour's own alpha rather than scaling it.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Sizes are given as logical pixels; QFont wants typographic points at the screen's logical DPI.
double logicalDpi()
{
    if (auto* screen = QGuiApplication::primaryScreen()) {
        const double dpi = screen->logicalDotsPerInchY();
        if (dpi > 0)
            return dpi;
    }
    // Without a usable screen DPI this keeps the divisor in presentationFont above zero.
    return 96.0;
}

QString cssColor(const QColor& c)
{
    // Alpha goes out on the 0 to 255 scale, so white at 0.45 ends in 115.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

QString StyledText::plainText() const
{
    QString out;
    for (const StyledRun& r : runs)
        out += r.text;
    return out;
}

QString StyledText::toHtml() const
{
    // pre-wrap: a line's runs of spaces, ideographic spaces, tabs and edge spaces stay as typed.
    QString html = QStringLiteral("<p align=\"center\" style=\"margin:0; white-space:pre-wrap; line-height:%1px; "
                                  "-qt-line-height-type:line-distance;\">")
                       .arg(qRound(lineSpacing));
    for (const StyledRun& r : runs) {
        const QString text = r.text.toHtmlEscaped();
        if (!r.hasAttributes) {
            // A lone space becomes a non-breaking one, so the paragraph of a blank() slot still
            // has a row with height.
            html += text == QLatin1String(" ") ? QStringLiteral("&nbsp;") : text;
            continue;
        }
        // Text is filled in by the last arg call, so a "%1" typed in a script stays literal.
        html += QStringLiteral("<span style=\"font-family:'%1'; font-size:%2pt; font-weight:%3; color:%4;\">%5</span>")
                    .arg(r.font.family().toHtmlEscaped())
                    .arg(r.font.pointSizeF(), 0, 'f', 2)
                    .arg(int(r.font.weight()))
                    .arg(cssColor(r.color), text);
    }
    html += QStringLiteral("</p>");
    return html;
}

StyledText StyledText::blank()
{
    StyledText t;
    StyledRun r;
    r.text = QStringLiteral(" ");
    r.hasAttributes = false;
    t.runs.append(r);
    return t;
}

QFont presentationFont(double points, QFont::Weight weight)
{
    QFont f = QApplication::font();
    // At 96 DPI a size of 28 becomes 21 pt; presentationFontSize reverses this only while the DPI
    // is unchanged.
    f.setPointSizeF(points * 72.0 / logicalDpi());
    f.setWeight(weight);
    return f;
}

double presentationFontSize(const QFont& font)
{
    return font.pointSizeF() * logicalDpi() / 72.0;
}

QFont lineStyleFont(LineStyle style, double x)
{
    switch (style) {
    case LineStyle::current:
        return presentationFont(x, QFont::DemiBold);
    case LineStyle::next:
        return presentationFont(std::max(x * 0.6, 13.0), QFont::Medium);
    case LineStyle::past:
    case LineStyle::nextNext:
        break;
    }
    // At x = 20 the factor gives 10.4, so the floor of 11 applies.
    return presentationFont(std::max(x * 0.52, 11.0), QFont::Normal);
}

QColor lineStyleColor(LineStyle style, const QColor& accent)
{
    switch (style) {
    case LineStyle::current:
        return accent;
    case LineStyle::next:
        return white(0.45);
    case LineStyle::past:
    case LineStyle::nextNext:
        break;
    }
    return white(0.22);
}

QColor wordColorForDistance(int d, const QColor& accent)
{
    if (d == 0)
        return accent;
    if (d == 1 || d == -1)
        return withAlpha(accent, 0.82);
    if (d == 2 || d == -2)
        return withAlpha(accent, 0.6);
    // Up to two words away both sides match; beyond that the sign decides: 3 keeps a faint accent,
    // -3 turns white.
    if (d >= 3)
        return withAlpha(accent, 0.42);
    return white(0.28);
}

double effectiveFontSizeFor(double settingPoints, double viewHeight)
{
    double s = std::max(viewHeight, 320.0) / 720.0;
    if (s > 1.65)
        s = 1.65;
    if (s <= 0.72)
        s = 0.72;
    // A setting of 28 at height 900 gives 28 * 1.25 = 35.
    return std::max(std::min(settingPoints * s, 92.0), 14.0);
}

int graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder returns -1 past the end, which stops the loop.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, int n)
{
    if (n <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype pos = 0;
    while (count < n) {
        const qsizetype next = finder.toNextBoundary();
        // Fewer than n clusters: the whole text is the prefix.
        if (next < 0)
            return text;
        pos = next;
        ++count;
    }
    return text.left(pos);
}
