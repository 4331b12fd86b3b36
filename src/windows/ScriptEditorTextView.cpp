#include "windows/ScriptEditorTextView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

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

namespace {

// A paragraph separator cannot live inside a text block (the document breaks the block there), so it is
// kept as a line separator that carries this mark, and given back as U+2029 when the text is read.
constexpr int paragraphSeparatorMark = QTextFormat::UserProperty + 1;

} // namespace

void ScriptEditorTextView::setScriptText(const QString& text)
{
    QString shown = text;
    QList<qsizetype> marked;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i) == QChar::ParagraphSeparator) {
            shown[i] = QChar::LineSeparator;
            marked.append(i);
        }
    }
    setPlainText(shown);   // positions in the document are the string's: one per character and block break
    if (marked.isEmpty())
        return;
    QTextCharFormat mark;
    mark.setProperty(paragraphSeparatorMark, true);
    QTextCursor cursor(document());
    for (const qsizetype at : std::as_const(marked)) {
        cursor.setPosition(int(at));
        cursor.setPosition(int(at) + 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(mark);
    }
    document()->clearUndoRedoStacks();
    document()->setModified(false);
}

QString ScriptEditorTextView::scriptText() const
{
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QString piece = fragment.text();
            // Only the marked separator itself: text typed next to it inherits its format.
            if (fragment.charFormat().boolProperty(paragraphSeparatorMark))
                piece.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
            text += piece;
        }
    }
    return text;
}
