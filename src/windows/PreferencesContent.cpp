/*
 * Builds the preferences page: four tabs of controls that write to the shared settings as the user
 * changes them, while recognizer credentials wait for an explicit save. Construction makes the
 * widgets first and then loads stored values into them with signals blocked, so loading never
 * looks like an edit. A handler stores its value, updates its own text and calls onChange. Widgets
 * with translated text add a closure to m_relabel, and a language change replays that list before
 * redrawing texts composed from cached values.
 */
#include "l10n/PrivacyWording.h"
#include "platform/CaptureExclusion.h"
#include "speech/RecognizerInUse.h"
#include "windows/CaptureTexts.h"
#include "windows/PreferencesContent.h"

#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "speech/RecognizerChoice.h"
#include "windows/PreferencesSlider.h"
#include "windows/PreferencesSwitch.h"

#include "windows/WindowFonts.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Shared by the rows and separators. With the 24 margin on both sides a page needs 24 + 400 + 24 =
// 448, which fits the initial width of 480.
constexpr int rowWidth = 400;
constexpr int rowTitleWidth = 120;
// 280 wide with a 120 title and 10 between would overrun the 400 row; the field takes what the row leaves.
constexpr int fieldWidth = 270;
constexpr int wrapWidth = 380;
// The capture hint shares its line with the switch.
constexpr int captureHintWidth = 300;
constexpr int tabBarHeight = 44;

QColor white(double level, double alpha = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}
QColor whiteAlpha(double alpha) { return white(1.0, alpha); }
QColor violet() { return QColor::fromRgbF(0.45f, 0.35f, 0.95f, 1.0f); }
QColor readyGreen() { return QColor::fromRgbF(0.3f, 0.85f, 0.5f, 1.0f); }
// The desktop's red for errors on a dark background.
QColor systemRed() { return QColor(255, 69, 58); }
// The secondary text colour of a dark interface.
QColor secondaryLabel() { return whiteAlpha(0.55); }

// Style sheets take colours as text, so a QColor has to be spelled out; whiteAlpha(0.9) becomes
// "rgba(255, 255, 255, 0.900)".
QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}


// QLabel draws with WindowText, input widgets with Text, so both are set. The two-argument
// setColor covers every colour group, so the disabled grey of the page palette no longer applies
// to this widget.
void setTextColor(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

// A wrapping label as wide as its text up to `width`, and at most `lines` lines high. A word-wrapped QLabel
// would otherwise settle on a narrow width of its own.
void fitWrapping(QLabel* label, int lines, int width)
{
    // Width and height are both pinned below, so a label whose text changes later has to be fitted
    // again or it keeps the size of the old text.
    label->setWordWrap(true);
    const QFontMetrics fm(label->font());
    // The 2 extra pixels leave slack so that a text measured as one line is not wrapped by
    // rounding.
    const int w = std::min(fm.horizontalAdvance(label->text()) + 2, width);
    label->setFixedWidth(std::max(w, 1));
    // The height depends on the width, so the width must be fixed first. With a line spacing of 14
    // and 3 lines the cap is 43; text that needs more is clipped there.
    label->setFixedHeight(std::min(label->heightForWidth(label->width()), fm.lineSpacing() * lines + 1));
}

// Values are shown as whole numbers, cut rather than rounded; the epsilon keeps 0.58 × 100 from showing 57.
QString wholeNumber(double value)
{
    // NaN and infinity have no whole part to cut, so they are printed as they are.
    if (!std::isfinite(value))
        return QString::number(value);
    // 0.58 × 100 is stored just below 58; adding 1e-9 lifts it over and trunc gives 58, while 57.9
    // still shows 57. The sign follows the value so that negative numbers are nudged away from
    // zero too.
    return QString::number(std::trunc(value + (value >= 0 ? 1e-9 : -1e-9)), 'f', 0);
}

QString fontSizeText(double points) { return wholeNumber(points) + QStringLiteral(" pt"); }
QString percentText(double fraction) { return wholeNumber(fraction * 100.0) + QStringLiteral("%"); }

// A small rounded push button in the dark surface's greys.
QString pushButtonStyle()
{
    // The arguments fill %1 to %6 in order: background, text, border, hover background, pressed
    // background, disabled text. A new colour has to keep that numbering.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 5px; "
                          "padding: 3px 10px; }"
                          "QPushButton:hover { background: %4; }"
                          "QPushButton:pressed { background: %5; }"
                          "QPushButton:disabled { color: %6; }")
        .arg(css(white(0.24)), css(whiteAlpha(0.9)), css(whiteAlpha(0.1)), css(white(0.28)), css(white(0.18)),
             css(whiteAlpha(0.35)));
}

QIcon swatch(const QColor& color)
{
    QPixmap pm(12, 12);
    // A new QPixmap has undefined contents, so it is cleared first; otherwise the corners around
    // the circle could show garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // A circle 10 wide in a 12 pixmap leaves 1 pixel on each side for the antialiased edge.
    p.drawEllipse(QRectF(1, 1, 10, 10));
    return QIcon(pm);
}

// The switch has no default, so a compiler can warn when an enumerator is added. The bundled case
// leaves it for the final return, which also answers for a value outside the enum.
QString sourceText(ASRCredentials::Source source)
{
    switch (source) {
    case ASRCredentials::Source::custom:
        return L(L10nKey::prefsAsrSourceCustom);
    case ASRCredentials::Source::kestrelnote:
        return L(L10nKey::prefsAsrSourceKestrel);
    case ASRCredentials::Source::bundled:
        break;
    }
    return L(L10nKey::prefsAsrSourceBundled);
}

// Index after the code point that starts at i.
qsizetype nextBoundary(const QString& s, qsizetype i)
{
    // A surrogate pair is one code point in two UTF-16 units, so stepping by one would cut it in
    // half. For an emoji at 0 the result is 2; a lone surrogate counts as one unit. The index i
    // must lie inside the string.
    if (i + 1 < s.size() && s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate())
        return i + 2;
    return i + 1;
}

} // namespace

// The order matters: setupUI creates the widgets that loadValues fills, and relabel is connected
// last, when everything it touches exists. In the body the name onChange means the moved-from
// parameter, not the member.
PreferencesContent::PreferencesContent(std::function<void()> onChange, QWidget* parent)
    : QWidget(parent)
    , openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , onChange(std::move(onChange))
{
    resize(480, 520);
    setupUI();
    loadValues();
    connect(&L10n::shared(), &L10n::languageChanged, this, &PreferencesContent::relabel);
}

// Counts code points, not UTF-16 units, so the result never ends in half a character. For an "a",
// an emoji and a "b" with count 2, end goes 0, 1, 3 and three units are returned. A shorter text
// comes back whole; a count of 0 or less gives an empty string.
QString PreferencesContent::leadingCharacters(const QString& text, int count)
{
    qsizetype end = 0;
    for (int n = 0; n < count && end < text.size(); ++n)
        end = nextBoundary(text, end);
    return text.left(end);
}

// Gives one line if the path fits and otherwise two, joined by a line break. If 10 characters of a
// fixed-width font fit, a path of 26 gives a first line of 10, and the remaining 16 are elided in
// the middle to fit the width. The result is for display and can no longer serve as a path.
QString PreferencesContent::fitPath(const QString& path, const QFont& font, int width)
{
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(path) <= width)
        return path;
    // First line: the longest run of whole code points that fits; the rest is cut in its middle if needed.
    qsizetype cut = 0;
    // The whole prefix is measured again at each step instead of adding up single widths, because
    // kerning and shaping can make a string's width differ from the sum of its characters.
    while (cut < path.size()) {
        const qsizetype next = nextBoundary(path, cut);
        if (fm.horizontalAdvance(path.left(next)) > width)
            break;
        cut = next;
    }
    // Even the first character may be wider than the limit; it is taken anyway so the first line
    // is not empty.
    if (cut == 0)
        cut = nextBoundary(path, 0);
    QString rest = path.mid(cut);
    if (fm.horizontalAdvance(rest) > width)
        rest = fm.elidedText(rest, Qt::ElideMiddle, width);
    return path.left(cut) + QLatin1Char('\n') + rest;
}

QLabel* PreferencesContent::makeLabel(int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(windowSystemFont(pixelSize, weight));
    setTextColor(label, color);
    return label;
}

// Besides creating the label, this registers a closure that sets the text again after a language
// change. QPointer turns null when the label is deleted, so an outdated entry does nothing. The
// label has no parent yet; the layout it is added to gives it one.
QLabel* PreferencesContent::keyedLabel(L10nKey key, int pixelSize, QFont::Weight weight, const QColor& color)
{
    QLabel* label = makeLabel(pixelSize, weight, color);
    label->setText(L(key));
    m_relabel.push_back([label = QPointer<QLabel>(label), key] {
        if (label)
            label->setText(L(key));
    });
    return label;
}

// A null action makes a button without a connection. The text is registered for relabelling just
// as in keyedLabel.
QPushButton* PreferencesContent::keyedButton(L10nKey key, void (PreferencesContent::*action)())
{
    auto* button = new QPushButton(L(key));
    button->setFont(windowSystemFont(12, QFont::Normal));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // In a dialog an auto-default button can be pressed by Return from another widget; here Return
    // in a text field must not trigger one.
    button->setAutoDefault(false);
    button->setStyleSheet(pushButtonStyle());
    if (action)
        connect(button, &QPushButton::clicked, this, action);
    m_relabel.push_back([button = QPointer<QPushButton>(button), key] {
        if (button)
            button->setText(L(key));
    });
    return button;
}

QWidget* PreferencesContent::makeSeparator()
{
    auto* line = new QWidget;
    line->setFixedSize(rowWidth, 1);
    // A plain QWidget paints nothing of its own; the line is visible because its background is
    // filled with the Window colour set below.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, whiteAlpha(0.08));
    line->setPalette(p);
    return line;
}

// The stretch between title and control pushes the control to the right edge. The control is
// reparented to the row, which then owns it.
QWidget* PreferencesContent::makeRow(L10nKey title, QWidget* control)
{
    auto* row = new QWidget;
    row->setFixedWidth(rowWidth);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* label = keyedLabel(title, 13, QFont::Medium, whiteAlpha(0.85));
    label->setFixedWidth(rowTitleWidth);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// The slider and value label are created by the caller, which keeps pointers to them, while the
// row becomes their parent. The slider gets what the fixed parts leave: 400 - 120 - 44 - 2 × 10 =
// 216.
QWidget* PreferencesContent::makeSliderRow(L10nKey title, PreferencesSlider* slider, QLabel* valueLabel, double min,
                                           double max, void (PreferencesContent::*action)())
{
    auto* row = new QWidget;
    row->setFixedWidth(rowWidth);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* label = keyedLabel(title, 13, QFont::Medium, whiteAlpha(0.85));
    label->setFixedWidth(rowTitleWidth);
    // Set before the connection below, so a value change caused by the new range cannot reach the
    // handler and be stored as the user's choice.
    slider->setDoubleRange(min, max);
    connect(slider, &PreferencesSlider::doubleValueChanged, this, action);
    valueLabel->setFont(windowMonospacedFont(12, QFont::DemiBold));
    setTextColor(valueLabel, secondaryLabel());
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the slider from changing length as the number gains or loses a digit,
    // for example from 99% to 100%.
    valueLabel->setFixedWidth(44);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(slider, 1, Qt::AlignVCenter);
    layout->addWidget(valueLabel, 0, Qt::AlignVCenter);
    return row;
}

// Takes the title as plain text rather than a key, so it is not registered in m_relabel and stays
// the same in every language.
QWidget* PreferencesContent::makeFieldRow(const QString& title, QLineEdit* field, const QString& placeholder)
{
    auto* row = new QWidget;
    row->setFixedWidth(rowWidth);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* label = makeLabel(12, QFont::Medium, whiteAlpha(0.65));
    label->setText(title);
    label->setFixedWidth(rowTitleWidth);
    field->setFont(windowMonospacedFont(12, QFont::Normal));
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(fieldWidth);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Same border with and without focus: the field draws no focus ring.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                        "border-radius: 3px; padding: 3px 5px; }")
                             .arg(css(white(0.14)), css(whiteAlpha(0.9)), css(whiteAlpha(0.16))));
    // The placeholder colour goes through the palette because the style sheet above sets just the
    // normal text colour.
    QPalette p = field->palette();
    p.setColor(QPalette::PlaceholderText, whiteAlpha(0.3));
    field->setPalette(p);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(field, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

void PreferencesContent::setupUI()
{
    // A dark surface whatever the desktop theme: the controls take their colours from this palette.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, white(0.08));
    pal.setColor(QPalette::WindowText, whiteAlpha(0.85));
    pal.setColor(QPalette::Base, white(0.14));
    pal.setColor(QPalette::AlternateBase, white(0.18));
    pal.setColor(QPalette::Text, whiteAlpha(0.9));
    pal.setColor(QPalette::Button, white(0.22));
    pal.setColor(QPalette::ButtonText, whiteAlpha(0.9));
    pal.setColor(QPalette::Highlight, violet());
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::PlaceholderText, whiteAlpha(0.3));
    pal.setColor(QPalette::ToolTipBase, white(0.2));
    pal.setColor(QPalette::ToolTipText, whiteAlpha(0.9));
    pal.setColor(QPalette::Light, white(0.3));
    pal.setColor(QPalette::Midlight, white(0.25));
    pal.setColor(QPalette::Mid, white(0.16));
    pal.setColor(QPalette::Dark, white(0.05));
    pal.setColor(QPalette::Shadow, white(0.0));
    // The disabled colours have to come after the general ones: setColor without a group writes to
    // all groups and would overwrite them.
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, whiteAlpha(0.35));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, whiteAlpha(0.35));
    pal.setColor(QPalette::Disabled, QPalette::Text, whiteAlpha(0.35));
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* tabBar = new QWidget;
    tabBar->setFixedHeight(tabBarHeight);
    tabBar->setAutoFillBackground(true);
    // Setting one role marks just that role as the bar's own; the others are still inherited from
    // the page palette once the bar has a parent.
    QPalette barPal = tabBar->palette();
    barPal.setColor(QPalette::Window, white(0.06));
    tabBar->setPalette(barPal);
    auto* tabLayout = new QHBoxLayout(tabBar);
    tabLayout->setContentsMargins(20, 0, 0, 0);
    tabLayout->setSpacing(24);
    // The position here is the tab's identity: it is stored as the button's tag and used as an
    // index into tabViews, so both lists must keep the same order.
    const L10nKey tabKeys[] = {L10nKey::prefsTabVisual, L10nKey::prefsTabASR, L10nKey::prefsTabData,
                               L10nKey::prefsTabControl};
    for (int i = 0; i < int(std::size(tabKeys)); ++i) {
        auto* button = new QPushButton(L(tabKeys[i]));
        button->setProperty("tag", i);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The lambda hands over the button itself, since clicked carries no sender and tabClicked
        // reads the tag from it.
        connect(button, &QPushButton::clicked, this, [this, button] { tabClicked(button); });
        m_relabel.push_back([button = QPointer<QPushButton>(button), key = tabKeys[i]] {
            if (button)
                button->setText(L(key));
        });
        tabButtons.append(button);
        tabLayout->addWidget(button, 0, Qt::AlignVCenter);
    }
    tabLayout->addStretch(1);
    outer->addWidget(tabBar);

    auto* container = new QWidget;
    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    // The pages must be built in this order, and not just because of the tags: fillPopups, called
    // while building the appearance page and again for the recognizer page, needs the language and
    // colour popups to exist both times.
    tabViews = {buildAppearanceTab(), buildASRTab(), buildDataTab(), buildControlTab()};
    for (QWidget* page : tabViews)
        containerLayout->addWidget(page, 1);
    outer->addWidget(container, 1);

    // Page 0 is left visible, which has to agree with currentTab when the buttons are styled
    // below. A layout skips hidden widgets, so the visible page gets the whole container even
    // though all four have the same stretch.
    for (int i = 1; i < tabViews.size(); ++i)
        tabViews[i]->hide();
    styleTabButtons();
}

// A page whose rows stack from the top, 24 in from the edges; it does not grow its rows to the bottom.
static QVBoxLayout* pageStack(QWidget* page)
{
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(24, 24, 24, 0);
    stack->setSpacing(18);
    stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return stack;
}

QWidget* PreferencesContent::buildAppearanceTab()
{
    auto* page = new QWidget;
    QVBoxLayout* stack = pageStack(page);

    languagePopup = new QComboBox;
    languagePopup->setFont(windowSystemFont(13, QFont::Normal));
    colorPopup = new QComboBox;
    colorPopup->setFont(windowSystemFont(13, QFont::Normal));
    // At this point the engine popup is not there yet; fillPopups skips it and fills it on the
    // second call, from buildASRTab.
    fillPopups();
    // activated: user picks only, also of the entry already chosen.
    connect(languagePopup, &QComboBox::activated, this, &PreferencesContent::languageChanged);
    connect(colorPopup, &QComboBox::activated, this, &PreferencesContent::colorChanged);

    fontSlider = new PreferencesSlider;
    fontValueLabel = new QLabel;
    opacitySlider = new PreferencesSlider;
    opacityValueLabel = new QLabel;

    stack->addWidget(makeRow(L10nKey::prefsLanguage, languagePopup), 0, Qt::AlignLeft);
    // The range is in points, 18 to 56, and the opacity slider's is in percent, 50 to 100;
    // opacityChanged turns the latter into a fraction of 0.5 to 1.0 before storing it.
    stack->addWidget(makeSliderRow(L10nKey::prefsFontSize, fontSlider, fontValueLabel, 18, 56,
                                   &PreferencesContent::fontChanged), 0, Qt::AlignLeft);
    stack->addWidget(makeSliderRow(L10nKey::prefsOpacity, opacitySlider, opacityValueLabel, 50, 100,
                                   &PreferencesContent::opacityChanged), 0, Qt::AlignLeft);
    stack->addWidget(makeRow(L10nKey::prefsAccentColor, colorPopup), 0, Qt::AlignLeft);
    stack->addWidget(buildCountdownRow(), 0, Qt::AlignLeft);
    stack->addWidget(buildMirrorRow(), 0, Qt::AlignLeft);

    // Title and hint beside the switch; the state and its reason below on a row of their own, as wide as
    // the page, so a long reason never runs into the hint.
    auto* captureRow = new QWidget;
    captureRow->setFixedWidth(rowWidth);
    auto* captureRows = new QVBoxLayout(captureRow);
    captureRows->setContentsMargins(0, 0, 0, 0);
    captureRows->setSpacing(6);
    auto* captureLayout = new QHBoxLayout;
    captureLayout->setSpacing(12);
    auto* textStack = new QVBoxLayout;
    textStack->setSpacing(2);
    textStack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QLabel* captureTitle = keyedLabel(L10nKey::prefsAllowCapture, 13, QFont::Medium, whiteAlpha(0.85));
    // The hint and the state follow what the window system made of the request, not only the switch.
    captureHintLabel = makeLabel(11, QFont::Normal, whiteAlpha(0.35));
    captureStatusLabel = makeLabel(11, QFont::Normal, whiteAlpha(0.55));
    captureStatusLabel->setObjectName(QStringLiteral("captureStatus"));
    // One closure serves the first display, language changes, state changes and the switch
    // handler, so the hint and status cannot follow different rules. It reads the state and the
    // setting anew at each call and fits both labels again, since the texts differ in length.
    showCaptureState = [hint = QPointer<QLabel>(captureHintLabel), status = QPointer<QLabel>(captureStatusLabel)] {
        const CaptureProtectionState state = CaptureExclusion::shared().state();
        if (hint) {
            hint->setText(capturePreferencesHint(state));
            fitWrapping(hint, 3, captureHintWidth);
        }
        if (status) {
            status->setText(capturePreferencesStatus(state, UserSettings::shared().allowScreenCapture()));
            fitWrapping(status, 4, rowWidth);
        }
    };
    showCaptureState();
    m_relabel.push_back(showCaptureState);
    // The list and the connection each hold a copy of the closure, so assigning showCaptureState
    // again later would not change what they run. With this as context the connection ends when
    // the page is destroyed.
    connect(&CaptureExclusion::shared(), &CaptureExclusion::stateChanged, this, showCaptureState);
    textStack->addWidget(captureTitle, 0, Qt::AlignLeft);
    textStack->addWidget(captureHintLabel, 0, Qt::AlignLeft);
    screenCaptureSwitch = new PreferencesSwitch;
    connect(screenCaptureSwitch, &PreferencesSwitch::toggled, this, &PreferencesContent::screenCaptureChanged);
    captureLayout->addLayout(textStack);
    captureLayout->addStretch(1);
    captureLayout->addWidget(screenCaptureSwitch, 0, Qt::AlignVCenter);
    captureRows->addLayout(captureLayout);
    captureRows->addWidget(captureStatusLabel, 0, Qt::AlignLeft);
    stack->addWidget(captureRow, 0, Qt::AlignLeft);
    return page;
}

QWidget* PreferencesContent::buildASRTab()
{
    auto* page = new QWidget;
    QVBoxLayout* stack = pageStack(page);

    asrEnginePopup = new QComboBox;
    asrEnginePopup->setFont(windowSystemFont(13, QFont::Normal));
    // The second call: it adds the engine entries to the new popup and just sets the texts of the
    // other two again.
    fillPopups();
    connect(asrEnginePopup, &QComboBox::activated, this, &PreferencesContent::asrEngineChanged);
    stack->addWidget(makeRow(L10nKey::prefsAsrEngineTitle, asrEnginePopup), 0, Qt::AlignLeft);
    // Only a recognizer this build and computer really have is offered as the fallback.
    QLabel* engineHint = keyedLabel(RecognizerChoice::localAvailable() ? L10nKey::prefsAsrEngineHint
                                                                       : L10nKey::prefsAsrEngineHintNoLocal,
                                    11, QFont::Normal, whiteAlpha(0.35));
    fitWrapping(engineHint, 2, wrapWidth);
    // Registered after keyedLabel's own closure for the same label, and the list runs in order, so
    // the new text is in place before it is measured. The other way round the label would keep the
    // size of the old language.
    m_relabel.push_back([engineHint = QPointer<QLabel>(engineHint)] {
        if (engineHint)
            fitWrapping(engineHint, 2, wrapWidth);
    });
    stack->addWidget(engineHint, 0, Qt::AlignLeft);
    stack->addWidget(makeSeparator(), 0, Qt::AlignLeft);

    stack->addWidget(keyedLabel(L10nKey::prefsAsrSectionTitle, 13, QFont::DemiBold, whiteAlpha(0.85)), 0,
                     Qt::AlignLeft);
    // This label and the two below stay empty until loadValues reaches showASRDisplay, which
    // composes their texts.
    asrSourceLabel = makeLabel(12, QFont::Normal, whiteAlpha(0.5));
    stack->addWidget(asrSourceLabel, 0, Qt::AlignLeft);
    asrStatusIcon = makeLabel(12, QFont::Medium, systemRed());
    stack->addWidget(asrStatusIcon, 0, Qt::AlignLeft);
    asrDestinationLabel = makeLabel(11, QFont::Normal, whiteAlpha(0.5));
    stack->addWidget(asrDestinationLabel, 0, Qt::AlignLeft);
    stack->addWidget(makeSeparator(), 0, Qt::AlignLeft);
    stack->addWidget(keyedLabel(L10nKey::prefsAsrCustomTitle, 12, QFont::DemiBold, whiteAlpha(0.65)), 0,
                     Qt::AlignLeft);
    QLabel* hint = keyedLabel(L10nKey::prefsAsrCustomHint, 11, QFont::Normal, whiteAlpha(0.35));
    fitWrapping(hint, 3, wrapWidth);
    m_relabel.push_back([hint = QPointer<QLabel>(hint)] {
        if (hint)
            fitWrapping(hint, 3, wrapWidth);
    });
    stack->addWidget(hint, 0, Qt::AlignLeft);

    asrAppIdField = new QLineEdit;
    asrTokenField = new QLineEdit;
    // Never shown, and Qt refuses to copy or drag out of a password field.
    asrTokenField->setEchoMode(QLineEdit::Password);
    asrTokenField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    connect(asrAppIdField, &QLineEdit::returnPressed, this, &PreferencesContent::asrFieldChanged);
    connect(asrTokenField, &QLineEdit::returnPressed, this, &PreferencesContent::asrFieldChanged);
    stack->addWidget(makeFieldRow(QStringLiteral("App ID"), asrAppIdField, QStringLiteral("volc_engine_app_id")), 0,
                     Qt::AlignLeft);
    stack->addWidget(makeFieldRow(QStringLiteral("Access Token"), asrTokenField,
                                  QStringLiteral("volc_engine_access_token")), 0, Qt::AlignLeft);

    auto* saveRow = new QWidget;
    saveRow->setFixedWidth(rowWidth);
    auto* saveLayout = new QHBoxLayout(saveRow);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    saveLayout->setSpacing(10);
    asrSaveButton = keyedButton(L10nKey::prefsAsrSave, &PreferencesContent::saveASRClicked);
    asrErrorLabel = makeLabel(11, QFont::Normal, systemRed());
    asrErrorLabel->setWordWrap(true);
    asrErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until a save fails, so it takes no space in the row.
    asrErrorLabel->hide();
    saveLayout->addWidget(asrSaveButton, 0, Qt::AlignVCenter);
    saveLayout->addWidget(asrErrorLabel, 1, Qt::AlignVCenter);
    saveLayout->addStretch(0);
    stack->addWidget(saveRow, 0, Qt::AlignLeft);
    return page;
}

QWidget* PreferencesContent::buildDataTab()
{
    auto* page = new QWidget;
    QVBoxLayout* stack = pageStack(page);

    stack->addWidget(keyedLabel(L10nKey::prefsDataPath, 13, QFont::DemiBold, whiteAlpha(0.85)), 0, Qt::AlignLeft);
    dataPathLabel = new QLabel;
    dataPathLabel->setFont(windowMonospacedFont(11, QFont::Normal));
    setTextColor(dataPathLabel, whiteAlpha(0.45));
    // The same width is passed to fitPath in loadValues; the two must agree or the computed line
    // break would not match the space available.
    dataPathLabel->setMaximumWidth(wrapWidth);
    dataPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(dataPathLabel, 0, Qt::AlignLeft);
    openDataFolderButton = keyedButton(L10nKey::prefsOpenDataFolder, &PreferencesContent::openDataFolder);
    stack->addWidget(openDataFolderButton, 0, Qt::AlignLeft);
    stack->addWidget(makeSeparator(), 0, Qt::AlignLeft);

    stack->addWidget(keyedLabel(L10nKey::prefsScriptStats, 13, QFont::DemiBold, whiteAlpha(0.85)), 0, Qt::AlignLeft);
    // Created without text; refreshCounts supplies the numbers and showCounts writes the line.
    scriptCountLabel = makeLabel(12, QFont::Normal, whiteAlpha(0.5));
    stack->addWidget(scriptCountLabel, 0, Qt::AlignLeft);

    stack->addWidget(keyedLabel(L10nKey::prefsRecordings, 13, QFont::DemiBold, whiteAlpha(0.85)), 0, Qt::AlignLeft);
    recordingsCountLabel = makeLabel(12, QFont::Normal, whiteAlpha(0.5));
    stack->addWidget(recordingsCountLabel, 0, Qt::AlignLeft);
    openRecordingsButton = keyedButton(L10nKey::prefsOpenRecordings, &PreferencesContent::openRecordingsFolder);
    stack->addWidget(openRecordingsButton, 0, Qt::AlignLeft);
    stack->addWidget(makeSeparator(), 0, Qt::AlignLeft);

    openLogButton = keyedButton(L10nKey::prefsOpenLog, &PreferencesContent::openLogClicked);
    stack->addWidget(openLogButton, 0, Qt::AlignLeft);
    return page;
}

// Works both as first fill and as relabelling: an index below count() gets a new text, a missing
// one is appended. Changing the text in place keeps the entry's data, icon and the current
// selection, which clearing and refilling would lose. Entries sit in the order of their lists, and
// the handlers depend on that when they turn an index back into a value.
void PreferencesContent::fillPopups()
{
    const QList<Language> languages = allLanguages();
    for (int i = 0; i < languages.size(); ++i) {
        const QString text = languages[i] == Language::Auto ? L(L10nKey::prefsLanguageAuto)
                                                            : languageDisplayName(languages[i]);
        if (i < languagePopup->count())
            languagePopup->setItemText(i, text);
        else
            languagePopup->addItem(text, languageRawValue(languages[i]));
    }
    // Engines in the order of UserSettings::AsrEngine.
    const L10nKey engineKeys[] = {L10nKey::prefsAsrEngineAuto, L10nKey::prefsAsrEngineCloud,
                                  L10nKey::prefsAsrEngineLocal};
    // The null check covers the first call, made before the engine popup is created.
    for (int i = 0; asrEnginePopup && i < 3; ++i) {
        if (i < asrEnginePopup->count())
            asrEnginePopup->setItemText(i, L(engineKeys[i]));
        else
            asrEnginePopup->addItem(L(engineKeys[i]));
    }
    // Names by position: the first colour takes the first key, and so on.
    const L10nKey colorKeys[] = {L10nKey::prefsAccentAmber, L10nKey::prefsAccentBlue, L10nKey::prefsAccentGreen};
    const QList<AccentColor> colors = allAccentColors();
    for (int i = 0; i < colors.size(); ++i) {
        // A colour beyond the three named ones is shown by its raw value instead of reading past
        // the end of colorKeys.
        const QString text = i < 3 ? L(colorKeys[i]) : accentColorRawValue(colors[i]);
        if (i < colorPopup->count())
            colorPopup->setItemText(i, text);
        else
            colorPopup->addItem(swatch(accentColorColor(colors[i])), text, accentColorRawValue(colors[i]));
    }
}

// Fills the widgets from the stored settings. The controls' own signals are blocked for that, so
// their value labels have to be set here by hand.
void PreferencesContent::loadValues()
{
    UserSettings& settings = UserSettings::shared();
    {
        // Without the blockers, setting a slider or the switch would run its handler, which writes
        // the setting back and calls onChange while the page is still loading.
        const QSignalBlocker b1(languagePopup), b2(fontSlider), b3(opacitySlider), b4(colorPopup),
            b5(screenCaptureSwitch);
        // indexOf gives -1 for a value missing from the list, which leaves the popup without a
        // selection; the handlers reject that index.
        languagePopup->setCurrentIndex(int(allLanguages().indexOf(settings.language())));
        const double points = settings.currentFontSize();
        fontSlider->setDoubleValue(points);
        fontValueLabel->setText(fontSizeText(points));
        const double opacity = settings.opacity();
        opacitySlider->setDoubleValue(opacity * 100.0);
        opacityValueLabel->setText(percentText(opacity));
        colorPopup->setCurrentIndex(int(allAccentColors().indexOf(settings.accentColor())));
        screenCaptureSwitch->setChecked(settings.allowScreenCapture());
        const QSignalBlocker b6(asrEnginePopup);
        // The stored enum value is used directly as the index, so the popup order and the enum
        // must stay in step.
        asrEnginePopup->setCurrentIndex(int(settings.asrEngine()));
    }
    loadMirrorValues();

    const ASRCredentials::Resolved resolved = ASRCredentials::resolve();
    m_asrSource = resolved.source;
    m_asrAppIdPrefix = leadingCharacters(resolved.credentials.appID, 8);
    m_asrReady = !resolved.credentials.isEmpty();
    showASRDisplay();
    // For any other source the fields are left alone, and credentials that the user did not enter
    // are not placed in them as if they were custom.
    if (resolved.source == ASRCredentials::Source::custom) {
        asrAppIdField->setText(resolved.credentials.appID);
        asrTokenField->setText(resolved.credentials.accessToken);
    }

    const QString path = ScriptStore::dataDirectoryPath();
    // The label holds the shortened form; the tooltip keeps the full path for reading.
    dataPathLabel->setText(fitPath(path, dataPathLabel->font(), wrapWidth));
    dataPathLabel->setToolTip(path);
    refreshCounts();
}

// Reads the script list and the recordings folder again and caches three numbers. Showing them is
// separate, so a language change can rewrite the text without going back to the disk.
void PreferencesContent::refreshCounts()
{
    const QList<Script>& scripts = ScriptStore::shared().scripts();
    m_scriptCount = scripts.size();
    m_rhythmCount = std::count_if(scripts.begin(), scripts.end(), [](const Script& s) { return s.hasRhythm(); });
    m_recordingCount = QDir(ScriptStore::shared().recordingsDir()).entryList(QDir::Files).size();
    showCounts();
}

void PreferencesContent::showCounts()
{
    scriptCountLabel->setText(QStringLiteral("%1 %2 · %3 %4")
                                  .arg(m_scriptCount)
                                  .arg(L(L10nKey::prefsScriptsTotal))
                                  .arg(m_rhythmCount)
                                  .arg(L(L10nKey::prefsScriptsRhythm)));
    // The catalog has no word for takes; the format name reads the same in every language.
    recordingsCountLabel->setText(QStringLiteral("%1 WAV").arg(m_recordingCount));
}

// Resolves the credentials again and caches what the display needs: the source, the first 8 code
// points of the app ID and whether the pair is usable. Needed after a save, when the cached values
// may be outdated.
void PreferencesContent::updateASRDisplay()
{
    const ASRCredentials::Resolved resolved = ASRCredentials::resolve();
    m_asrSource = resolved.source;
    m_asrAppIdPrefix = leadingCharacters(resolved.credentials.appID, 8);
    m_asrReady = !resolved.credentials.isEmpty();
    showASRDisplay();
}

// Draws from the cached fields, so relabel and asrEngineChanged can call it without resolving
// credentials again. The destination line is different: the place and host in use are asked for at
// each call.
void PreferencesContent::showASRDisplay()
{
    asrSourceLabel->setText(L(L10nKey::prefsAsrCurrentSource) + QStringLiteral(": ") + sourceText(m_asrSource)
                            + QStringLiteral(" (app_id: ") + m_asrAppIdPrefix + QStringLiteral("…)"));
    asrStatusIcon->setText(QStringLiteral("● ") + L(m_asrReady ? L10nKey::prefsAsrReady : L10nKey::prefsAsrNotConfigured));
    setTextColor(asrStatusIcon, m_asrReady ? readyGreen() : systemRed());
    asrDestinationLabel->setText(audioDestinationText(recognizerPlaceInUse(), recognitionHostInUse()));
    // The destination text varies with engine and language, so its size is computed again each
    // time.
    fitWrapping(asrDestinationLabel, 2, wrapWidth);
}

// Restyles all buttons rather than two, so the previous tab needs no tracking. Must run after each
// change of currentTab.
void PreferencesContent::styleTabButtons()
{
    for (int i = 0; i < tabButtons.size(); ++i) {
        QPushButton* button = tabButtons[i];
        const bool selected = i == currentTab;
        button->setFont(windowSystemFont(13, selected ? QFont::DemiBold : QFont::Normal));
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; "
                                             "color: %1; }")
                                  .arg(css(selected ? violet() : whiteAlpha(0.5))));
    }
}

void PreferencesContent::tabClicked(QAbstractButton* button)
{
    if (!button)
        return;
    bool ok = false;
    // A button without the property gives ok = false and is ignored, as is a tag with no matching
    // page; currentTab therefore stays a valid index into tabViews.
    const int tag = button->property("tag").toInt(&ok);
    if (!ok || tag < 0 || tag >= tabViews.size())
        return;
    currentTab = tag;
    styleTabButtons();
    for (int i = 0; i < tabViews.size(); ++i)
        tabViews[i]->setVisible(i == currentTab);
    // The addresses offered for the remote are this computer's now, not when the window opened.
    if (remoteStatusLabel && tabViews[currentTab]->isAncestorOf(remoteStatusLabel))
        showRemoteState();
}

// Handles the user's pick in the popup; the signal of the same name on L10n is what leads to
// relabel. The index matches allLanguages() because fillPopups adds entries in that order, and -1
// means nothing is selected.
void PreferencesContent::languageChanged()
{
    const QList<Language> languages = allLanguages();
    const int index = languagePopup->currentIndex();
    if (index < 0 || index >= languages.size())
        return;
    L10n::shared().setLanguage(languages[index]);
    if (onChange)
        onChange();
}

// Runs for each value the slider reports, so the setting and the text follow while the user drags.
// The value is stored before onChange, so a listener that reads the settings finds the new one.
void PreferencesContent::fontChanged()
{
    const double points = fontSlider->doubleValue();
    UserSettings::shared().setCurrentFontSize(points);
    fontValueLabel->setText(fontSizeText(points));
    if (onChange)
        onChange();
}

void PreferencesContent::opacityChanged()
{
    // A slider value of 58 is stored as 0.58, and percentText turns it back into "58%".
    const double fraction = opacitySlider->doubleValue() / 100.0;
    UserSettings::shared().setOpacity(fraction);
    opacityValueLabel->setText(percentText(fraction));
    if (onChange)
        onChange();
}

void PreferencesContent::colorChanged()
{
    const QList<AccentColor> colors = allAccentColors();
    const int index = colorPopup->currentIndex();
    // Rejects the -1 of an empty selection before it is used as a list index.
    if (index < 0 || index >= colors.size())
        return;
    UserSettings::shared().setAccentColor(colors[index]);
    if (onChange)
        onChange();
}

void PreferencesContent::screenCaptureChanged()
{
    UserSettings::shared().setAllowScreenCapture(screenCaptureSwitch->isChecked());
    if (onChange)
        onChange();
    // Comes after onChange so that the text shows any state the callback has brought about. It is
    // called directly because the status also depends on the setting, which can change while the
    // protection state stays the same and emits nothing.
    showCaptureState();
}

void PreferencesContent::asrEngineChanged()
{
    const int index = asrEnginePopup->currentIndex();
    // local is the highest enumerator the popup offers, so this check keeps the cast below within
    // the enum.
    if (index < 0 || index > int(UserSettings::AsrEngine::local))
        return;
    UserSettings::shared().setAsrEngine(UserSettings::AsrEngine(index));
    if (onChange)
        onChange();
    showASRDisplay();   // where the audio goes follows the choice
}

void PreferencesContent::asrFieldChanged()
{
    // Editing or Return stores nothing: credentials are kept only on Save.
}

// Stores the pair when both fields hold text after trimming; if either is blank, the custom pair
// is cleared instead. Both ways report through the same callback, and the result is shown in
// saveFinished.
void PreferencesContent::saveASRClicked()
{
    const QString appID = asrAppIdField->text().trimmed();
    const QString token = asrTokenField->text().trimmed();
    // Stays disabled until saveFinished, so a second click cannot start another save while one is
    // running. Every path of the operation therefore has to end in the callback.
    asrSaveButton->setEnabled(false);
    asrErrorLabel->clear();
    asrErrorLabel->hide();
    // The page may be destroyed before the answer arrives; the QPointer is then null and the
    // callback does nothing, where a captured this would dangle.
    QPointer<PreferencesContent> self(this);
    auto done = [self](bool ok, const QString& error) {
        if (self)
            self->saveFinished(ok, error);
    };
    if (!appID.isEmpty() && !token.isEmpty())
        ASRCredentials::storeCustom(appID, token, done);
    else
        ASRCredentials::clearCustom(done);
}

// Ends what saveASRClicked began, on success and failure alike: the button is enabled again and
// the credentials in effect are shown. The fields keep what was typed, so a failed save can be
// repeated.
void PreferencesContent::saveFinished(bool ok, const QString& error)
{
    asrSaveButton->setEnabled(true);
    if (!ok) {
        asrErrorLabel->setText(error);
        asrErrorLabel->setToolTip(error);
        asrErrorLabel->show();
        // The page is full at the window's first size, and the reason says what to install, which takes a
        // few lines: grow the window so it is read whole, never cut.
        if (QWidget* top = window()) {
            // The error label has just been shown and its layouts are not yet recomputed;
            // activating them first lets sizeHint include it.
            if (top->layout())
                top->layout()->activate();
            const int wanted = top->sizeHint().height();
            // The window can grow but never shrinks here: with a hint of 560 a height of 520
            // becomes 560, while 600 stays.
            if (top->height() < wanted)
                top->resize(top->width(), wanted);
        }
    }
    updateASRDisplay();
}

// Like the two handlers below, this goes through the openUrl member instead of calling the desktop
// directly, so replacing that one function redirects all three.
void PreferencesContent::openDataFolder() { openUrl(ScriptStore::dataDirectoryURL()); }

void PreferencesContent::openRecordingsFolder() { openUrl(ScriptStore::recordingsDirectoryURL()); }

void PreferencesContent::openLogClicked()
{
    // The helper returns a file path, which has to become a file URL before openUrl can take it.
    openUrl(QUrl::fromLocalFile(LumoraLogger::ensureLogFileForOpening()));
}

// Runs when L10n reports a new language. The closures come first, in the order they were
// registered, which lets a refit follow the text it measures. The calls after them cover texts
// that are not tied to a single key: popup entries, the credential lines, the counts and the
// shortcut states.
void PreferencesContent::relabel()
{
    for (const auto& apply : m_relabel)
        apply();
    fillPopups();
    showASRDisplay();
    showCounts();
    showShortcutStates();
}
