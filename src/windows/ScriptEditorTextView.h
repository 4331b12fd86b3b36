#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QTimer>

// The editor's plain-text view with a caret of its own colour (the stock caret takes the colour of the last
// text drawn).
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void restartBlink();

    QColor m_caretColor;
    QTimer m_blink;
    bool m_caretOn = false;
};
