/*
 * Runs platformKeyText() over a table of texts and compares the result with the exact string, so
 * spacing, punctuation, CJK text and other symbols are checked along with the replaced glyph.
 */
#include "platform/KeyGlyphs.h"

#include <QtTest>

// On this platform the command key is Ctrl: every ⌘ becomes "Ctrl+", nothing else changes.
class TestKeyGlyphs : public QObject {
    Q_OBJECT

private slots:
    void commandGlyphReadsCtrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("no glyph") << QStringLiteral("Space ▶ Play") << QStringLiteral("Space ▶ Play");
        QTest::newRow("key after glyph") << QStringLiteral("⌘E") << QStringLiteral("Ctrl+E");
        QTest::newRow("comma key") << QStringLiteral("Preferences  ⌘,") << QStringLiteral("Preferences  Ctrl+,");
        QTest::newRow("several, CJK around") << QStringLiteral("⌘E 编辑稿件    ⌘O 切换稿件")
                                             << QStringLiteral("Ctrl+E 编辑稿件    Ctrl+O 切换稿件");
        // The replacement does not look at what follows, so a glyph with no key after it still
        // leaves a trailing plus sign.
        QTest::newRow("glyph alone at the end") << QStringLiteral("press ⌘") << QStringLiteral("press Ctrl+");
        QTest::newRow("other key glyphs stay") << QStringLiteral("↑↓ prev/next ●") << QStringLiteral("↑↓ prev/next ●");
    }
    void commandGlyphReadsCtrl()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(platformKeyText(text), shown);
    }
};

// No application object is created, so platformKeyText() has to work without one.
QTEST_APPLESS_MAIN(TestKeyGlyphs)
#include "tst_keyglyphs.moc"
