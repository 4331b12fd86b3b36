#include "windows/ScriptEditorTextView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>

namespace {

constexpr int caretWidth = 2;

} // namespace

ScriptEditorTextView::ScriptEditorTextView(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_caretColor(Qt::white)
{
    // The stock caret is hidden by a zero width; ours is painted over the text.
    setCursorWidth(0);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        viewport()->update(cursorRect().adjusted(-caretWidth, 0, caretWidth, 0));
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ScriptEditorTextView::restartBlink);
}

void ScriptEditorTextView::setCaretColor(const QColor& color)
{
    m_caretColor = color;
    viewport()->update();
}

void ScriptEditorTextView::restartBlink()
{
    if (!hasFocus())
        return;
    m_caretOn = true;
    const int flashMs = QGuiApplication::styleHints()->cursorFlashTime();
    if (flashMs > 0)
        m_blink.start(flashMs / 2);
    else
        m_blink.stop();
    viewport()->update();
}

void ScriptEditorTextView::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (!m_caretOn || !hasFocus() || isReadOnly())
        return;
    QPainter painter(viewport());
    const QRect caret = cursorRect();
    painter.fillRect(QRect(caret.left(), caret.top(), caretWidth, caret.height()), m_caretColor);
}

void ScriptEditorTextView::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    restartBlink();
}

void ScriptEditorTextView::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    m_blink.stop();
    m_caretOn = false;
    viewport()->update();
}
