#pragma once

#include "app/LineStyle.h"

#include <QLabel>
#include <memory>

class QTextDocument;

// One line slot of the main view. It shows the rich text of a StyledText exactly as a word-wrapped,
// centred rich-text QLabel would, but keeps the laid-out documents in a small cache shared by every
// slot: when the lines move up by one, a slot that gets a text another slot already showed at the
// same width reuses that layout, and asking for the height, resizing and painting never lay the
// text out again. text() holds the plain text shown, for accessibility.
class LineSlotLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineSlotLabel(QWidget* parent = nullptr);
    ~LineSlotLabel() override;

    void setStyledText(const StyledText& text);
    QString html() const { return m_html; }
    // The document as shown at the current width (laid out on demand).
    const QTextDocument* document() const;

    // The height a text takes as a slot of this width shows it (wrapped at word boundaries, and inside a
    // word only where the word alone is wider than the slot, so no character is ever pushed out).
    static int heightFor(const StyledText& text, int width, const QFont& font);
    // The number of rows the text wraps into at this width.
    static int rowCount(const StyledText& text, int width, const QFont& font);
    // The text cut so that it takes at most maxRows rows, ending in "…" where anything was cut. Texts of
    // one styled run only (the past and next lines); others come back unchanged.
    static StyledText elidedToRows(const StyledText& text, int width, int maxRows, const QFont& font);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QTextDocument* documentForWidth(int width) const;

    QString m_html;
    bool m_invisible = false;   // every run is fully transparent: the slot only reserves space
    mutable std::shared_ptr<const QTextDocument> m_doc;
    mutable int m_docWidth = -1;
};
