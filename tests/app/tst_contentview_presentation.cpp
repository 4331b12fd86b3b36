#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"

#include <QLabel>
#include <QTextDocument>
#include <QtTest>

// What the line slots of the main view show, read back through the rich-text engine the labels use.
class TestContentViewPresentation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void slotsShowLinesAsTyped_data();
    void slotsShowLinesAsTyped();
};

namespace {

// The text a label shows, as its rich-text document holds it.
QString shownText(const QLabel* label)
{
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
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

    QCOMPARE(shownText(view.lineLabel(2)), QStringLiteral("first"));
    QCOMPARE(shownText(view.lineLabel(3)), line);   // next line
    view.nextLine();
    QCOMPARE(shownText(view.lineLabel(2)), line);   // current line, accent style
    QCOMPARE(shownText(view.lineLabel(1)), QStringLiteral("first"));
    view.nextLine();
    QCOMPARE(shownText(view.lineLabel(1)), line);   // past line
    // An empty slot still holds one space, so it keeps its height.
    QCOMPARE(shownText(view.lineLabel(3)), QStringLiteral(" "));
}

QTEST_MAIN(TestContentViewPresentation)
#include "tst_contentview_presentation.moc"
