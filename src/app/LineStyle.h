#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

// The look of one of the five line slots of the main view.
enum class LineStyle { past, current, next, nextNext };

// One run of uniformly styled text. A run without attributes is shown in the label's defaults.
struct StyledRun {
    QString text;
    QFont font;
    QColor color;
    bool hasAttributes = true;
};

// Attributed text for a line slot: the runs in order plus the paragraph's line spacing (points).
struct StyledText {
    QList<StyledRun> runs;
    double lineSpacing = 0;

    QString plainText() const;
    // Rich text for a QLabel: one centred paragraph, one span per run.
    QString toHtml() const;

    // A single space without attributes, so that an empty slot keeps its height.
    static StyledText blank();
};

// The system font at a size in points as the presentation counts them (logical pixels), and a weight.
QFont presentationFont(double points, QFont::Weight weight);
// The point size a font from presentationFont was made with.
double presentationFontSize(const QFont& font);

// Font and colour of a style at effective font size x, with the accent colour for the current line.
QFont lineStyleFont(LineStyle style, double effectiveSize);
QColor lineStyleColor(LineStyle style, const QColor& accent);

// Colour of a word of the current line by its distance d from the current word.
QColor wordColorForDistance(int distance, const QColor& accent);

// The effective font size: the setting scaled by the view height, scale clamped to 0.72..1.65, result to 14..92.
double effectiveFontSizeFor(double settingPoints, double viewHeight);

// The number of user-perceived characters (grapheme clusters) of text.
int graphemeCount(const QString& text);
// The first n user-perceived characters of text.
QString graphemePrefix(const QString& text, int n);
