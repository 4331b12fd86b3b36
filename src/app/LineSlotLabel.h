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
