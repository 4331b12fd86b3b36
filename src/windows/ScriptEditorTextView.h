#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

// The editor's plain-text view with a caret of its own colour (the stock caret takes the colour of the last
// text drawn) and a gutter that numbers the script's lines: a wrapped row has no number, so it is told apart
// from a new line at a glance (the numbers are the prompt's own line numbers).
class ScriptEditorTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ScriptEditorTextView(QWidget* parent = nullptr);

    // The script's text exactly as given and read back: only line feeds are line breaks. (toPlainText()
    // turns U+00A0 into a space and U+2028/U+2029 into line feeds, which would change lines nobody touched.)
    void setScriptText(const QString& text);
    QString scriptText() const;

    void setCaretColor(const QColor& color);
    QColor caretColor() const { return m_caretColor; }

    // The line-number gutter left of the text.
    QWidget* gutter() const { return m_gutter; }
    void setGutterColor(const QColor& color);
    // Where a line (a block) lies in the viewport's and the gutter's coordinates.
    QRect blockBounds(const QTextBlock& block) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class LineNumberGutter;
    void restartBlink();
    int gutterWidth() const;
    void updateGutterWidth();
    void paintGutter(QPaintEvent* event);

    QColor m_caretColor;
    QTimer m_blink;
    bool m_caretOn = false;
    QWidget* m_gutter = nullptr;
    QColor m_gutterColor = QColor(255, 255, 255, 90);
};
