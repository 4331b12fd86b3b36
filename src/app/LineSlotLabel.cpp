#include "app/LineSlotLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <list>

namespace {

// The alignment a centred, word-wrapped QLabel hands to its document.
constexpr int kAlignment = int(Qt::AlignCenter) | int(Qt::TextWordWrap);

struct CachedDocument {
    QString html;
    int width;
    QFont font;
    std::shared_ptr<const QTextDocument> doc;
};

// Five slots, each line passing through up to four looks: a few dozen layouts cover any window of lines
// around the current one, including a resize back and forth.
constexpr size_t kCacheCapacity = 40;

std::list<CachedDocument>& cache()
{
    static std::list<CachedDocument> entries;   // most recently used first; GUI thread only
    return entries;
}

std::shared_ptr<const QTextDocument> buildDocument(const QString& html, int width, const QFont& font)
{
    auto doc = std::make_shared<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(font);
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(QFlag(kAlignment));
    // A word wider than the slot (a long URL, a run of CJK without breaks) is broken rather than cut off;
    // a slot with no width at all has no room for any character, so it is left to overflow as a label does.
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
    doc->setDefaultTextOption(option);
    doc->setDocumentMargin(0);
    doc->setTextWidth(width);
    doc->setHtml(html);
    // Keep the shaped glyphs: without this every paint shapes the text again (font fallback included),
    // which costs as much as the layout itself.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    doc->documentLayout();   // the first use lays the text out, with the cache on
    return doc;
}

std::shared_ptr<const QTextDocument> cachedDocument(const QString& html, int width, const QFont& font)
{
    std::list<CachedDocument>& entries = cache();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->width == width && it->html == html && it->font == font) {
            entries.splice(entries.begin(), entries, it);
            return it->doc;
        }
    }
    entries.push_front({html, width, font, buildDocument(html, width, font)});
    if (entries.size() > kCacheCapacity)
        entries.pop_back();
    return entries.front().doc;
}

int lineCountOf(const QTextDocument& doc)
{
    int lines = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        lines += block.layout() ? block.layout()->lineCount() : 0;
    return lines;
}

} // namespace

int LineSlotLabel::heightFor(const StyledText& text, int width, const QFont& font)
{
    // Through the cache: the slot then paints the very layout its height was measured on.
    const std::shared_ptr<const QTextDocument> doc = cachedDocument(text.toHtml(), std::max(width, 0), font);
    return int(std::ceil(doc->documentLayout()->documentSize().height()));
}

int LineSlotLabel::rowCount(const StyledText& text, int width, const QFont& font)
{
    return lineCountOf(*cachedDocument(text.toHtml(), std::max(width, 0), font));
}

StyledText LineSlotLabel::elidedToRows(const StyledText& text, int width, int maxRows, const QFont& font)
{
    if (text.runs.size() != 1 || !text.runs.first().hasAttributes || maxRows < 1)
        return text;
    width = std::max(width, 0);
    const std::shared_ptr<const QTextDocument> doc = cachedDocument(text.toHtml(), width, font);
    const QTextBlock block = doc->begin();
    if (lineCountOf(*doc) <= maxRows || !block.isValid() || block.layout()->lineCount() < maxRows)
        return text;
    const QTextLine last = block.layout()->lineAt(maxRows - 1);
    QString kept = block.text().left(last.textStart() + last.textLength());
    StyledText out = text;
    // Drop one character at a time until the kept text and the ellipsis share the rows: usually one or
    // two steps, a word's length at most.
    for (int guard = 0; guard < 400 && !kept.isEmpty(); ++guard) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, kept);
        finder.toEnd();
        const qsizetype cut = finder.toPreviousBoundary();
        kept.truncate(std::max<qsizetype>(cut, 0));
        QString trimmed = kept;
        while (!trimmed.isEmpty() && trimmed.back().isSpace())
            trimmed.chop(1);
        out.runs.first().text = trimmed + QChar(0x2026);
        if (lineCountOf(*buildDocument(out.toHtml(), width, font)) <= maxRows)
            return out;
    }
    out.runs.first().text = QString(QChar(0x2026));
    return out;
}

LineSlotLabel::LineSlotLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

LineSlotLabel::~LineSlotLabel() = default;

void LineSlotLabel::setStyledText(const StyledText& text)
{
    QString html = text.toHtml();
    if (html == m_html)
        return;
    m_html = std::move(html);
    m_doc.reset();
    m_docWidth = -1;
    m_invisible = !text.runs.isEmpty() && std::all_of(text.runs.cbegin(), text.runs.cend(), [](const StyledRun& r) {
        return r.hasAttributes && r.color.alpha() == 0;
    });
    // The plain text only names the slot (accessibility); the document does the showing.
    setText(text.plainText());
    updateGeometry();
    update();
}

const QTextDocument* LineSlotLabel::documentForWidth(int width) const
{
    width = std::max(width, 0);
    if (!m_doc || m_docWidth != width) {
        m_doc = cachedDocument(m_html, width, font());
        m_docWidth = width;
    }
    return m_doc.get();
}

const QTextDocument* LineSlotLabel::document() const
{
    return documentForWidth(contentsRect().width());
}

int LineSlotLabel::heightForWidth(int width) const
{
    if (m_html.isEmpty())
        return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    const QTextDocument* doc = documentForWidth(width - m.left() - m.right());
    return int(std::ceil(doc->documentLayout()->documentSize().height())) + m.top() + m.bottom();
}

QSize LineSlotLabel::sizeHint() const
{
    if (m_html.isEmpty())
        return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    const int ideal = int(std::ceil(documentForWidth(QWIDGETSIZE_MAX)->idealWidth())) + m.left() + m.right();
    return {ideal, heightForWidth(ideal)};
}

QSize LineSlotLabel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void LineSlotLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        m_doc.reset();
        m_docWidth = -1;
    }
    QLabel::changeEvent(event);
}

void LineSlotLabel::paintEvent(QPaintEvent*)
{
    if (m_invisible || m_html.isEmpty())
        return;
    const QRect cr = contentsRect();
    const QTextDocument* doc = documentForWidth(cr.width());
    // Placed and clipped as a label places its document: centred vertically, top-aligned when taller.
    const double docHeight = doc->documentLayout()->documentSize().height();
    const double yo = std::max((cr.height() - docHeight) / 2, 0.0);
    const QRect lr = QRectF(cr.x(), yo + cr.y(), cr.width(), cr.height()).toAlignedRect();

    QStyleOption opt;
    opt.initFrom(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = opt.palette;
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));

    QPainter painter(this);
    painter.translate(lr.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), lr.size()));
    doc->documentLayout()->draw(&painter, context);
}
