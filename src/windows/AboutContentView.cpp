/*
 * Builds the about window's labels and icon once and positions them by hand, without a Qt layout.
 * setupUI() creates the children, and the constructor then sizes the view from sizeHint() and
 * calls layoutLabels(), which needs all of them to exist. Later resize events run the same
 * layoutLabels() again. sizeHint() and layoutLabels() measure the text through the same helpers
 * and insets, so a change to the spacing in one has to be matched in the other.
 */
#include "windows/AboutContentView.h"

#include "l10n/L10n.h"
#include "l10n/PrivacyWording.h"
#include "speech/RecognizerInUse.h"
#include "windows/AboutIconView.h"
#include "windows/CaptureTexts.h"
#include "windows/WelcomeHeaderBand.h"
#include "windows/WelcomeStyle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

#ifndef VEDUDED_VERSION
#define VEDUDED_VERSION ""
#endif

namespace {

constexpr int iconTop = 18;            // inside the band
constexpr int sideInset = 16;          // lines wrap rather than run past the edges
constexpr int taglineGap = 4;
constexpr int versionGap = 14;
constexpr int privacyGap = 14;
constexpr int copyrightBottomInset = 16;
constexpr int minimumClearance = 12;   // least room kept below the band and above the copyright

QColor versionViolet() { return QColor::fromRgbF(0.45f, 0.35f, 0.95f, 1.0f); }

// The parent owns the returned label. Plain text format keeps Qt from reading markup into a
// translated string, and word wrap makes the height depend on the width, which heightOf() relies
// on.
QLabel* makeLabel(QWidget* parent, const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // Presses on the text fall through to the view behind, so the window can be dragged by its
    // labels too.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

int heightOf(const QLabel* label, int width) { return label->heightForWidth(width); }

} // namespace

AboutContentView::AboutContentView(QWidget* parent)
    : QWidget(parent)
{
    setupUI();
    // Laid out now, not at the first show: a hidden widget gets its resize event only when shown.
    resize(sizeHint());
    layoutLabels();
}

// simplified() trims the ends and collapses inner white space, so " 1.4\n" gives "1.4" and a
// string of blanks counts as missing.
QString AboutContentView::versionString(const QString& applicationVersion, const QString& buildVersion)
{
    for (const QString& candidate : {applicationVersion, buildVersion}) {
        const QString trimmed = candidate.simplified();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QStringLiteral("1.0.0");
}

QString AboutContentView::versionString()
{
    return versionString(QCoreApplication::applicationVersion(), QStringLiteral(VEDUDED_VERSION));
}

void AboutContentView::setupUI()
{
    headerBand = new WelcomeHeaderBand(this);
    // The icon is a child of the band, so its position in layoutLabels() is relative to the band
    // and not to this view.
    iconView = new AboutIconView(QGuiApplication::windowIcon(), headerBand);

    nameLabel = makeLabel(this, QStringLiteral("Lumora"), WelcomeStyle::systemFont(20, QFont::Bold), Qt::white);
    taglineLabel = makeLabel(this, captureAboutTagline(CaptureExclusion::shared().state()), WelcomeStyle::systemFont(12),
                             WelcomeStyle::white(1.0, 0.5));
    versionLabel = makeLabel(this, L(L10nKey::aboutVersion) + QLatin1Char(' ') + versionString(),
                             WelcomeStyle::monospacedFont(11, QFont::Medium), versionViolet());
    privacyLabel = makeLabel(this, privacyAboutText(recognizerPlaceInUse()), WelcomeStyle::systemFont(11),
                             WelcomeStyle::white(1.0, 0.3));
    copyrightLabel = makeLabel(this, L(L10nKey::aboutCopyright), WelcomeStyle::systemFont(10),
                               WelcomeStyle::white(1.0, 0.25));
}

QSize AboutContentView::sizeHint() const
{
    // Taller than usual only if some language's lines could not fit otherwise.
    const int w = contentWidth - 2 * sideInset;
    const int needed = bandHeight + minimumClearance + textBlockHeight(w) + minimumClearance
                       + heightOf(copyrightLabel, w) + copyrightBottomInset;
    return {contentWidth, std::max(contentHeight, needed)};
}

// Must add up the same labels and gaps that layoutLabels() places, or the block would sit off
// centre and sizeHint() would reserve the wrong height.
int AboutContentView::textBlockHeight(int width) const
{
    return heightOf(nameLabel, width) + taglineGap + heightOf(taglineLabel, width) + versionGap
           + heightOf(versionLabel, width) + privacyGap + heightOf(privacyLabel, width);
}

int AboutContentView::nameTop() const { return m_nameTop; }

void AboutContentView::layoutLabels()
{
    const int w = width();
    const int h = height();
    headerBand->setGeometry(0, 0, w, bandHeight);
    iconView->move((w - AboutIconView::side) / 2, iconTop);

    const int lineWidth = w - 2 * sideInset;
    const int copyrightHeight = heightOf(copyrightLabel, lineWidth);
    const int copyrightTop = h - copyrightBottomInset - copyrightHeight;
    copyrightLabel->setGeometry(sideInset, copyrightTop, lineWidth, copyrightHeight);

    // The block sits in the middle of the room between the band and the copyright line.
    const int room = copyrightTop - bandHeight;
    m_nameTop = bandHeight + std::max(minimumClearance, (room - textBlockHeight(lineWidth)) / 2);

    int top = m_nameTop;
    // Moves top down by each label's wrapped height plus the gap that follows, so the calls below
    // must run in reading order.
    const auto place = [&](QLabel* label, int gapAfter) {
        const int height = heightOf(label, lineWidth);
        label->setGeometry(sideInset, top, lineWidth, height);
        top += height + gapAfter;
    };
    place(nameLabel, taglineGap);
    place(taglineLabel, versionGap);
    place(versionLabel, privacyGap);
    place(privacyLabel, 0);
}

void AboutContentView::resizeEvent(QResizeEvent*) { layoutLabels(); }

void AboutContentView::mousePressEvent(QMouseEvent* event)
{
    // The window moves by dragging anywhere on its background.
    if (event->button() == Qt::LeftButton) {
        // The native handle is null until the window has been created, and startSystemMove()
        // returns false where the platform cannot do it. In both cases the press goes on to the
        // base class.
        if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove()) {
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void AboutContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), WelcomeStyle::white(0.08));
}
