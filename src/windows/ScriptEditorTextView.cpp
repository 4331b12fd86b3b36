#include "windows/ScriptEditorTextView.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int caretWidth = 2;
constexpr int gutterPaddingPx = 6;

} // namespace

class LineNumberGutter : public QWidget {
public:
    explicit LineNumberGutter(ScriptEditorTextView* view) : QWidget(view), m_view(view)
    {
        setObjectName(QStringLiteral("lineNumberGutter"));
    }

protected:
    void paintEvent(QPaintEvent* event) override { m_view->paintGutter(event); }

private:
    ScriptEditorTextView* m_view;
};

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

    m_gutter = new LineNumberGutter(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &ScriptEditorTextView::updateGutterWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    updateGutterWidth();
}

void ScriptEditorTextView::setGutterColor(const QColor& color)
{
    m_gutterColor = color;
    m_gutter->update();
}

int ScriptEditorTextView::gutterWidth() const
{
    // Room for the widest number, never less than two digits so the text does not shift at line 10.
    const int digits = std::max(2, int(QString::number(std::max(1, blockCount())).size()));
    return gutterPaddingPx * 2 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void ScriptEditorTextView::updateGutterWidth()
{
    setViewportMargins(gutterWidth(), 0, 0, 0);
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
}

void ScriptEditorTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    updateGutterWidth();
}

void ScriptEditorTextView::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGutterWidth();
}

QRect ScriptEditorTextView::blockBounds(const QTextBlock& block) const
{
    return blockBoundingGeometry(block).translated(contentOffset()).toAlignedRect();
}

void ScriptEditorTextView::paintGutter(QPaintEvent* event)
{
    QPainter painter(m_gutter);
    painter.setFont(font());
    painter.setPen(m_gutterColor);
    const int lineHeight = fontMetrics().height();
    const int right = m_gutter->width() - gutterPaddingPx;
    QTextBlock block = firstVisibleBlock();
    int top = blockBounds(block).top();
    // An empty script has one empty block; a number beside the placeholder would read as part of it.
    const bool empty = document()->isEmpty();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top() && !empty) {
            // Only the block's first row is numbered; its wrapped rows stay blank.
            const QTextLayout* layout = block.layout();
            const int rowHeight = layout && layout->lineCount() > 0 ? qRound(layout->lineAt(0).height()) : lineHeight;
            painter.drawText(QRect(0, top, right, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(block.blockNumber() + 1));
        }
        block = block.next();
        top = bottom;
    }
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
