#include "app/InterfaceFont.h"
#include "l10n/L10n.h"
#include "platform/InterfaceFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

Q_DECLARE_METATYPE(Language)

// Mixed Chinese, Japanese and Latin text in the interface font: every letter from one family, so that
// no part of a line looks bolder than the rest (the runner's locale is English: C.UTF-8).
class TestInterfaceFont : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mixedTextComesFromOneFamily_data();
    void mixedTextComesFromOneFamily();
    void aDefaultThatDrawsCjkIsKept();
};

void TestInterfaceFont::initTestCase()
{
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        QSKIP("no CJK font installed (scripts/setup installs fonts-noto-cjk)");
    followInterfaceFont();
}

void TestInterfaceFont::mixedTextComesFromOneFamily_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("familyMark");
    for (int weight : {int(QFont::Normal), int(QFont::Medium), int(QFont::DemiBold)}) {
        const QByteArray w = QByteArray::number(weight);
        QTest::newRow("en " + w) << Language::en << weight << "SC";
        QTest::newRow("zh " + w) << Language::zh << weight << "SC";
        QTest::newRow("ja " + w) << Language::ja << weight << "JP";
    }
}

void TestInterfaceFont::mixedTextComesFromOneFamily()
{
    QFETCH(Language, language);
    QFETCH(int, weight);
    QFETCH(QString, familyMark);
    L10n::shared().setLanguage(language);   // the font follows at once

    // As the windows make their fonts: the application font with a size and a weight.
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::Weight(weight));
    QTextLayout layout(QStringLiteral("Hello 大家好 welcome 日本語 OK 2026"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    families.removeDuplicates();
    QCOMPARE(families.size(), 1);
    QVERIFY2(families.first().contains(familyMark), qPrintable(families.first()));
}

void TestInterfaceFont::aDefaultThatDrawsCjkIsKept()
{
    // A Chinese desktop's own font already draws every letter: nothing is put in front of it.
    const QString cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese).first();
    QCOMPARE(interfaceFontFamilies(QFont(cjk), QStringLiteral("zh")), QStringList());
}

QTEST_MAIN(TestInterfaceFont)
#include "tst_interfacefont.moc"
