/*
 * Builds the welcome's widgets once and refills them for each step. The constructor ends in
 * renderStep(), which reads currentStep, sets the texts, dot colours and Skip's visibility, and
 * then has layoutContent() place everything by hand. nextStep() advances the index and renders
 * again, or calls onDismiss on the last step; skip() calls it from whichever step is shown. A
 * change of the capture state also runs renderStep(), so the wording on show follows it.
 */
#include "windows/WelcomeContent.h"

#include "l10n/L10n.h"
#include "l10n/PrivacyWording.h"
#include "platform/CaptureExclusion.h"
#include "speech/RecognizerInUse.h"
#include "windows/CaptureTexts.h"
#include "windows/WelcomeDot.h"
#include "windows/WelcomeHeaderBand.h"
#include "windows/WelcomeStyle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int logoTop = 10;          // inside the band
constexpr int logoHeight = 130;
constexpr int underlineTop = 144;    // inside the band
constexpr int underlineWidth = 60;
constexpr int titleTop = 220;
constexpr int titleInset = 40;
constexpr int bodyInset = 60;
constexpr int primaryBottomInset = 32;
constexpr int primaryMinWidth = 120;
constexpr int primaryHeight = 30;
constexpr int skipBottomInset = 12;
constexpr int dotSpacing = 6;
constexpr int dotsAbovePrimary = 22;

const QString productName = QStringLiteral("Lumora");

// Copies the label's palette and changes one role, so its other colours stay as they were.
void paintText(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel* makeLabel(QWidget* parent, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    paintText(label, color);
    return label;
}

// Formats a colour for a Qt style sheet with alpha as 0 to 255: an opaque white(0.5) becomes
// rgba(128, 128, 128, 255).
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The capture and privacy steps say what holds on this desktop and for the recognizer in use.
QString stepTitle(const WelcomeContent::Step& step)
{
    // The key decides, not the step's position, so reordering the steps needs no change here or in
    // stepBody().
    if (step.title == L10nKey::welcomeFeature1Title)
        return captureWelcomeTitle(CaptureExclusion::shared().state());
    if (step.title == L10nKey::welcomeFeature3Title)
        return privacyWelcomeTitle();
    return L(step.title);
}

QString stepBody(const WelcomeContent::Step& step)
{
    if (step.body == L10nKey::welcomeFeature1Desc)
        return captureWelcomeText(CaptureExclusion::shared().state());
    if (step.body == L10nKey::welcomeFeature3Desc)
        return privacyWelcomeText(recognizerPlaceInUse());
    return L(step.body);
}

} // namespace

// The order of this list is the order shown, so the second feature comes first. The last entry
// differs in its button text, since its button dismisses instead of advancing.
WelcomeContent::WelcomeContent(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , onDismiss(std::move(dismiss))
    , steps{
          {L10nKey::welcomeFeature2Title, L10nKey::welcomeSubtitle, L10nKey::welcomeFeature2Desc,
           L10nKey::dialogConfirm},
          {L10nKey::welcomeFeature1Title, L10nKey::welcomeSubtitle, L10nKey::welcomeFeature1Desc,
           L10nKey::dialogConfirm},
          {L10nKey::welcomeFeature3Title, L10nKey::welcomeSubtitle, L10nKey::welcomeFeature3Desc,
           L10nKey::welcomeStart},
      }
{
    // The widget is still hidden, so Qt holds the resize event back until it is shown. That
    // matters because the event runs layoutContent(), which uses children created below.
    resize(contentWidth, contentHeight);

    headerBand = new WelcomeHeaderBand(this);

    logoLabel = makeLabel(headerBand, logoFont(), Qt::white);
    // Replaces the top alignment from makeLabel(), so the initial sits in the middle of its box.
    logoLabel->setAlignment(Qt::AlignCenter);
    logoLabel->setText(productName.left(1));

    underline = new QWidget(headerBand);
    underline->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A plain QWidget draws nothing of its own here; the automatic fill with the Window colour is
    // what makes the line visible.
    underline->setAutoFillBackground(true);
    QPalette linePalette = underline->palette();
    linePalette.setColor(QPalette::Window, WelcomeStyle::white(1.0, 0.6));
    underline->setPalette(linePalette);

    titleLabel = makeLabel(this, WelcomeStyle::systemFont(26, QFont::Bold), WelcomeStyle::white(0.1));
    subtitleLabel = makeLabel(this, WelcomeStyle::monospacedFont(11, QFont::DemiBold), WelcomeStyle::highlightOrange());
    bodyLabel = makeLabel(this, WelcomeStyle::systemFont(13.5), WelcomeStyle::white(0.35));
    // Wrapping only matters where a language's title or subtitle runs wider than the window.
    titleLabel->setWordWrap(true);
    subtitleLabel->setWordWrap(true);
    bodyLabel->setWordWrap(true);

    primaryBtn = new QPushButton(this);
    primaryBtn->setObjectName(QStringLiteral("welcomePrimary"));
    primaryBtn->setFont(WelcomeStyle::systemFont(13, QFont::Medium));
    primaryBtn->setCursor(Qt::PointingHandCursor);
    // The one action of each step, drawn as the window's default button in the header's blue.
    const QColor accent = WelcomeStyle::headerStart();
    // The selectors depend on the object name set above; changing one without the other leaves the
    // button without this style.
    primaryBtn->setStyleSheet(QStringLiteral(
        "QPushButton#welcomePrimary { color: white; background: %1; border: none; border-radius: 7px;"
        " padding: 0 22px; }"
        "QPushButton#welcomePrimary:hover { background: %2; }"
        "QPushButton#welcomePrimary:pressed { background: %3; }"
        "QPushButton#welcomePrimary:focus { border: 2px solid %4; }")
                                  .arg(rgba(accent), rgba(accent.darker(110)), rgba(accent.darker(125)),
                                       rgba(WelcomeStyle::headerEnd().lighter(130))));
    connect(primaryBtn, &QPushButton::clicked, this, &WelcomeContent::nextStep);

    // Not translated: the same short word in every language.
    skipBtn = new QPushButton(QStringLiteral("Skip"), this);
    skipBtn->setObjectName(QStringLiteral("welcomeSkip"));
    skipBtn->setFlat(true);
    skipBtn->setFont(WelcomeStyle::systemFont(11));
    skipBtn->setCursor(Qt::PointingHandCursor);
    skipBtn->setStyleSheet(QStringLiteral(
        "QPushButton#welcomeSkip { color: %1; background: transparent; border: none; padding: 1px 8px; }"
        "QPushButton#welcomeSkip:hover { color: %2; }")
                               .arg(rgba(WelcomeStyle::white(0.5)), rgba(WelcomeStyle::white(0.3))));
    connect(skipBtn, &QPushButton::clicked, this, &WelcomeContent::skip);

    dotStack = new QWidget(this);
    dotStack->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* dotLayout = new QHBoxLayout(dotStack);
    dotLayout->setContentsMargins(0, 0, 0, 0);
    dotLayout->setSpacing(dotSpacing);
    // One dot is made per step, so renderStep() can use the step's index for the dots as well.
    for (size_t i = 0; i < steps.size(); ++i) {
        auto* dot = new WelcomeDot(dotStack);
        dotLayout->addWidget(dot);
        dots.append(dot);
    }

    setFocusProxy(primaryBtn);
    // With this widget as the receiver, Qt drops the connection when the widget is destroyed.
    connect(&CaptureExclusion::shared(), &CaptureExclusion::stateChanged, this, &WelcomeContent::renderStep);
    // Has to come after all the children exist, because it fills and places them.
    renderStep();
}

QString WelcomeContent::logoFamily() { return QStringLiteral("Georgia"); }

QFont WelcomeContent::logoFont()
{
    QFont serif(logoFamily());
    // Takes the point size from the 96-pixel system font, so the serif and its fallback are asked
    // for at the same size.
    serif.setPointSizeF(WelcomeStyle::systemFont(96).pointSizeF());
    serif.setBold(true);
    serif.setItalic(true);
    // Font matching always answers with some family; only the serif itself is wanted here.
    const QFontInfo info(serif);
    // A match without an italic face is refused too and gets the bold system font.
    if (info.family().compare(logoFamily(), Qt::CaseInsensitive) == 0 && info.italic())
        return serif;
    return WelcomeStyle::systemFont(96, QFont::Bold);
}

void WelcomeContent::renderStep()
{
    // currentStep is public, so it is brought into range before it is used as an index: with three
    // steps, 7 becomes 2 and -1 becomes 0.
    currentStep = std::clamp(currentStep, 0, int(steps.size()) - 1);
    const Step& step = steps[size_t(currentStep)];
    titleLabel->setText(stepTitle(step));
    subtitleLabel->setText((step.subtitle == L10nKey::welcomeSubtitle ? captureWelcomeSubtitle(CaptureExclusion::shared().state())
                                                                      : L(step.subtitle))
                               .toUpper());
    bodyLabel->setText(stepBody(step));
    primaryBtn->setText(L(step.primary));
    // On the last step the primary button already dismisses, so Skip is hidden.
    skipBtn->setVisible(currentStep != int(steps.size()) - 1);
    for (int i = 0; i < dots.size(); ++i)
        dots[i]->setColor(i == currentStep ? WelcomeStyle::highlightOrange() : WelcomeStyle::white(0.85));
    // Runs after the texts are set, because the label heights and button widths are computed from
    // them.
    layoutContent();
}

void WelcomeContent::nextStep()
{
    if (currentStep < int(steps.size()) - 1) {
        ++currentStep;
        renderStep();
    } else if (onDismiss) {
        onDismiss();
    }
}

// The check is needed because calling an empty std::function throws.
void WelcomeContent::skip()
{
    if (onDismiss)
        onDismiss();
}

// Title, subtitle and body are stacked downwards, while the buttons and dots are placed from the
// bottom edge, so the length of the text does not move them.
void WelcomeContent::layoutContent()
{
    const int w = width();
    const int h = height();

    headerBand->setGeometry(0, 0, w, bandHeight);
    logoLabel->setGeometry(0, logoTop, w, logoHeight);
    underline->setGeometry((w - underlineWidth) / 2, underlineTop, underlineWidth, 1);

    const int titleWidth = w - 2 * titleInset;
    titleLabel->setGeometry(titleInset, titleTop, titleWidth, titleLabel->heightForWidth(titleWidth));
    // QRect::bottom() is the last row inside, hence the + 1: a title 32 high at 220 ends on row
    // 251, and the subtitle starts at 258, after a gap of 6.
    const int subtitleTop = titleLabel->geometry().bottom() + 1 + 6;
    subtitleLabel->setGeometry(0, subtitleTop, w, subtitleLabel->heightForWidth(w));
    // The body is narrowed to the least width that needs no extra line, so wrapped lines come out even
    // and no lone word or character is left on the last one.
    const int widestBody = w - 2 * bodyInset;
    const int bodyHeight = bodyLabel->heightForWidth(widestBody);
    int narrow = 1;
    int wide = widestBody;
    // A binary search in which wide stays a width that fits, starting from the one bodyHeight was
    // measured at. From 440 the first try is 220; if that needs another line, narrow becomes 221
    // and the next try is 330.
    while (narrow < wide) {
        const int middle = (narrow + wide) / 2;
        if (bodyLabel->heightForWidth(middle) <= bodyHeight)
            wide = middle;
        else
            narrow = middle + 1;
    }
    const int bodyTop = subtitleLabel->geometry().bottom() + 1 + 18;
    bodyLabel->setGeometry((w - wide) / 2, bodyTop, wide, bodyHeight);

    const int primaryWidth = std::max(primaryMinWidth, primaryBtn->sizeHint().width());
    // At a height of 480 this is 480 - 32 - 30 = 418.
    const int primaryTop = h - primaryBottomInset - primaryHeight;
    primaryBtn->setGeometry((w - primaryWidth) / 2, primaryTop, primaryWidth, primaryHeight);

    const QSize skipSize = skipBtn->sizeHint();
    skipBtn->setGeometry((w - skipSize.width()) / 2, h - skipBottomInset - skipSize.height(), skipSize.width(),
                         skipSize.height());

    // Three dots of 6 with two gaps of 6 make 30 x 6, so at the default size they sit at x = 265
    // and y = 418 - 22 - 6 = 390.
    const QSize dotsSize = dotStack->sizeHint();
    dotStack->setGeometry((w - dotsSize.width()) / 2, primaryTop - dotsAbovePrimary - dotsSize.height(),
                          dotsSize.width(), dotsSize.height());
}

void WelcomeContent::resizeEvent(QResizeEvent*) { layoutContent(); }

void WelcomeContent::keyPressEvent(QKeyEvent* event)
{
    // Return always means the primary button, whichever button has the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through the button's clicked signal, so the keyboard and the mouse reach nextStep()
        // by the same path.
        primaryBtn->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WelcomeContent::mousePressEvent(QMouseEvent* event)
{
    // The window moves by dragging anywhere on its background.
    if (event->button() == Qt::LeftButton) {
        // The handle is null until the native window exists, and startSystemMove() returns false
        // where the platform cannot do it; the press then gets the base class's handling.
        if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove()) {
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void WelcomeContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), WelcomeStyle::white(0.99));
}
