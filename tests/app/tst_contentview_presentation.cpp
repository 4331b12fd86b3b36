#include "app/LineSlotLabel.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "speech/PlaybackClock.h"
#include "speech/RhythmPlayback.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <QtTest>

Q_DECLARE_METATYPE(StyledText)

// What the line slots of the main view show: the lines as typed, drawn exactly as a word-wrapped,
// centred rich-text label draws the same text, and still so after the lines have moved.
class TestContentViewPresentation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void slotsShowLinesAsTyped_data();
    void slotsShowLinesAsTyped();
    void slotDrawsLikeRichTextLabel_data();
    void slotDrawsLikeRichTextLabel();
    void slotsMatchTheirTextsAfterMoves();
    void lineChangeLeavesNoStalePixels();
};

namespace {

class ManualClock : public PlaybackClock {
public:
    double now = 1000;
    double nowSeconds() const override { return now; }
};

// The text a slot shows, as the document it paints holds it.
QString shownText(const QLabel* label)
{
    return static_cast<const LineSlotLabel*>(label)->document()->toPlainText();
}

// The label the slots used to be: the reference for every pixel and every height.
QLabel* richTextLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QImage rendered(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

StyledText run(const QString& text, LineStyle style, double size)
{
    StyledText t;
    t.lineSpacing = 4;
    t.runs.append({text, lineStyleFont(style, size), lineStyleColor(style, QColor(255, 149, 0)), true});
    return t;
}

// A 12-word line per segment, a quarter second per word, as a player would tick through it.
Script wordScript(int lines)
{
    static const QString words[] = {QStringLiteral("Hello"), QStringLiteral("everyone,"), QStringLiteral("welcome"),
                                    QStringLiteral("to"), QStringLiteral("this"), QStringLiteral("video.")};
    Script script(QStringLiteral("Words"));
    RhythmMap map;
    for (int s = 0; s < lines; ++s) {
        Segment segment{s, s * 3.5, s * 3.5 + 3.0, QString(), 0.95, QList<Word>{}};
        for (int w = 0; w < 12; ++w) {
            const QString& text = words[(s + w) % 6];
            segment.words->append(Word{text, segment.startTime + w * 0.25, segment.startTime + (w + 1) * 0.25});
            segment.text += (w ? QStringLiteral(" ") : QString()) + text;
        }
        script.lines.append(segment.text);
        map.segments.append(segment);
    }
    map.totalDuration = lines * 3.5;
    script.rhythm = map;
    return script;
}

} // namespace

void TestContentViewPresentation::initTestCase()
{
    QCoreApplication::setOrganizationName("Lumora");
    QCoreApplication::setOrganizationDomain("lumora.ai");
    QCoreApplication::setApplicationName("Veduded");
    L10n::shared().setLanguage(Language::en);
    UserSettings::shared().setCurrentFontSize(28);
}

void TestContentViewPresentation::slotsShowLinesAsTyped_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << QStringLiteral("Hello everyone");
    QTest::newRow("run of spaces") << QStringLiteral("pause    here");
    QTest::newRow("leading and trailing spaces") << QStringLiteral("  indented  ");
    QTest::newRow("ideographic spaces") << QStringLiteral("\u3000\u3000大家好\u3000\u3000欢迎");
    QTest::newRow("tab") << QStringLiteral("a\tb");
    QTest::newRow("markup characters") << QStringLiteral("<b>bold</b> & &amp; \"quoted\" 'single'");
    QTest::newRow("only spaces") << QStringLiteral("   ");
    QTest::newRow("emoji and combining marks") << QStringLiteral("👋🏽 café e\u0301");
    QTest::newRow("huge") << QStringLiteral("word  ").repeated(3000);
}

// A line is shown with its own characters: nothing collapsed, nothing read as markup.
void TestContentViewPresentation::slotsShowLinesAsTyped()
{
    QFETCH(QString, line);
    Script script(QStringLiteral("Typed"));
    script.lines = {QStringLiteral("first"), line, QStringLiteral("third")};
    VedudedContentView view;
    view.resize(620, 408);
    view.setCurrentScript(script);

    // A side line may end early in "…" when it has more rows than its slot keeps; what it shows is its own.
    auto sideShows = [&](int slot) {
        const QString shown = shownText(view.lineLabel(slot));
        return shown == line || (shown.endsWith(QChar(0x2026)) && line.startsWith(shown.chopped(1)));
    };
    QCOMPARE(shownText(view.lineLabel(2)), QStringLiteral("first"));
    QVERIFY(sideShows(3));   // next line
    view.nextLine();
    QCOMPARE(shownText(view.lineLabel(2)), line);   // current line, accent style
    QCOMPARE(shownText(view.lineLabel(1)), QStringLiteral("first"));
    view.nextLine();
    QVERIFY(sideShows(1));   // past line
    // An empty slot still holds one space, so it keeps its height.
    QCOMPARE(shownText(view.lineLabel(3)), QStringLiteral(" "));
    // The slot names its line for accessibility as plain text, not as markup.
    QCOMPARE(view.lineLabel(1)->text(), shownText(view.lineLabel(1)));
}

void TestContentViewPresentation::slotDrawsLikeRichTextLabel_data()
{
    QTest::addColumn<StyledText>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("heightDelta");   // slot height minus the height the text asks for

    const QString longLine = QStringLiteral("This line is long enough to wrap onto a second and then a third row "
                                            "at the width of a narrow window, so its slot is clipped");
    QTest::newRow("current") << run(QStringLiteral("Hello everyone"), LineStyle::current, 28) << 556 << 0;
    QTest::newRow("next") << run(QStringLiteral("Welcome to the show"), LineStyle::next, 28) << 556 << 0;
    QTest::newRow("past, taller slot") << run(QStringLiteral("Earlier"), LineStyle::past, 28) << 556 << 17;
    QTest::newRow("wrapped and clipped") << run(longLine, LineStyle::current, 40) << 300 << -30;
    QTest::newRow("CJK with ideographic spaces")
        << run(QStringLiteral("\u3000大家好，\u3000欢迎来到本期视频。"), LineStyle::next, 28) << 556 << 0;
    QTest::newRow("runs of spaces and tab") << run(QStringLiteral("  a    b\tc  "), LineStyle::current, 28) << 556 << 0;
    QTest::newRow("markup characters") << run(QStringLiteral("<i>x</i> & &lt;"), LineStyle::past, 14) << 556 << 0;
    QTest::newRow("blank") << StyledText::blank() << 556 << 0;
    QTest::newRow("zero width") << run(QStringLiteral("squeezed"), LineStyle::current, 28) << 0 << 0;

    StyledText words;
    words.lineSpacing = 4;
    const QColor accent(10, 132, 255);
    for (int i = 0; i < 6; ++i)
        words.runs.append({QStringLiteral("w%1 ").arg(i), presentationFont(30, QFont::DemiBold),
                           wordColorForDistance(i - 2, accent), true});
    QTest::newRow("coloured words") << words << 556 << 0;
}

// Heights and pixels equal those of a rich-text label given the same text, slot size and font.
void TestContentViewPresentation::slotDrawsLikeRichTextLabel()
{
    QFETCH(StyledText, text);
    QFETCH(int, width);
    QFETCH(int, heightDelta);
    QWidget parent;
    parent.setAttribute(Qt::WA_TranslucentBackground);
    auto* slot = new LineSlotLabel(&parent);
    QLabel* reference = richTextLabel(&parent);
    slot->setStyledText(text);
    reference->setText(text.toHtml());

    QCOMPARE(slot->heightForWidth(width), reference->heightForWidth(width));
    const int height = std::max(1, reference->heightForWidth(width) + heightDelta);
    slot->resize(std::max(width, 1), height);
    reference->resize(std::max(width, 1), height);
    const QImage drawn = rendered(slot);
    QCOMPARE(drawn, rendered(reference));
    if (width > 0 && text.plainText().trimmed().size() > 0) {
        QImage empty(drawn.size(), drawn.format());
        empty.fill(Qt::transparent);
        QVERIFY2(drawn != empty, "nothing was drawn");
    }
}

// After moving back and forth, resizing and a new accent, every slot still draws its own text at its
// own size: a layout kept from an earlier line or width would show up here.
void TestContentViewPresentation::slotsMatchTheirTextsAfterMoves()
{
    Script script(QStringLiteral("Moves"));
    script.lines = {QStringLiteral("zero"), QStringLiteral("one one"), QStringLiteral("two two two"),
                    QStringLiteral("大家好，欢迎"), QStringLiteral("  four  "), QStringLiteral("five")};
    VedudedContentView view;
    view.resize(620, 408);
    view.show();
    view.setCurrentScript(script);
    QWidget referenceParent;
    QLabel* reference = richTextLabel(&referenceParent);
    referenceParent.setFont(view.font());

    auto check = [&](const char* step) {
        for (int slot = 0; slot < 5; ++slot) {
            QLabel* label = view.lineLabel(slot);
            reference->setText(view.lineText(slot).toHtml());
            reference->resize(label->size());
            QVERIFY2(rendered(label) == rendered(reference), qPrintable(QStringLiteral("%1, slot %2").arg(step).arg(slot)));
            QCOMPARE(label->heightForWidth(label->width()), reference->heightForWidth(label->width()));
        }
    };
    const AccentColor oldAccent = UserSettings::shared().accentColor();
    const std::function<void()> steps[] = {
        [] {},
        [&] { view.nextLine(), view.nextLine(); },
        [&] { view.resize(420, 408); },
        [&] { view.previousLine(); },
        [&] {
            UserSettings::shared().setAccentColor(oldAccent == AccentColor::rose ? AccentColor::cyan : AccentColor::rose);
            view.applySettings();
        },
        [&] { view.nextLine(), view.nextLine(), view.nextLine(); },
    };
    const char* names[] = {"start", "two down", "narrower", "one up", "new accent", "to the end"};
    for (size_t i = 0; i < std::size(steps) && !QTest::currentTestFailed(); ++i) {
        steps[i]();
        check(names[i]);
    }
    UserSettings::shared().setAccentColor(oldAccent);
}

// A tick onto the next line repaints only what changed; the window's pixels must still be those of a
// full repaint.
void TestContentViewPresentation::lineChangeLeavesNoStalePixels()
{
    // Nothing else may move between the two pictures: no breathing dot, bars settled.
    UserSettings::shared().setBreathingDot(false);
    auto clock = std::make_shared<ManualClock>();
    VedudedContentView view(nullptr, clock);
    view.resize(620, 408);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setCurrentScript(wordScript(8));
    const double start = clock->now;
    view.primaryAction();
    QCOMPARE(view.stage().kind, AppStage::Kind::playing);
    QTRY_COMPARE(view.progressBarAlpha(), 1.0);

    for (int line : {1, 2, 3, 5}) {
        clock->now = start + line * 3.5 + 0.1;
        view.playback().tick();
        QCoreApplication::processEvents();
        QCOMPARE(view.currentIndex(), line);
        auto screen = [&] { return view.screen()->grabWindow(view.winId()).toImage(); };
        const QImage partial = screen();
        QVERIFY(!partial.isNull());
        view.repaint();
        QCOMPARE(partial, screen());
    }
}

QTEST_MAIN(TestContentViewPresentation)
#include "tst_contentview_presentation.moc"
