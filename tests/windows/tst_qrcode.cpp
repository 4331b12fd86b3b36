#include "platform/LazyModule.h"
#include "windows/QrCode.h"

#include <QImage>
#include <QStandardPaths>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// The remote's QR code comes from a module opened on first use; zbarimg, not our code, reads it back.
class TestQrCode : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (QStandardPaths::findExecutable(u"zbarimg"_s).isEmpty())
            QSKIP("zbarimg is not installed (scripts/setup installs zbar-tools)");
    }

    void readsBackAsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scale");
        QTest::newRow("remote link") << u"http://192.168.1.20:47113/?t=8f3a9c0d2b7e4f61a5c8d9e0f1a2b3c4"_s << 4;
        QTest::newRow("non-Latin text, scale 1") << u"提词器 プロンプター"_s << 1;
        QTest::newRow("long link") << (u"https://example.invalid/"_s + QString(600, u'a')) << 2;
    }

    void readsBackAsTheText()
    {
        QFETCH(QString, text);
        QFETCH(int, scale);
        const QImage image = qrCodeImage(text, scale);
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), image.height());
        // Four quiet modules on every side: the corner module is white, the first dark one is 4 modules in.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(image.pixelColor(4 * scale, 4 * scale), QColor(Qt::black));
        QCOMPARE(image.pixelColor(4 * scale - 1, 4 * scale - 1), QColor(Qt::white));

        const QString path = m_dir.filePath(u"code.png"_s);
        // zbarimg wants a few pixels a module; scale the image up without smoothing.
        QVERIFY(image.scaled(image.width() * (8 / scale), image.height() * (8 / scale)).save(path));
        QProcess zbar;
        zbar.start(u"zbarimg"_s, {u"--quiet"_s, u"--raw"_s, u"-Sbinary"_s, path});
        QVERIFY(zbar.waitForFinished(30000));
        QCOMPARE(zbar.exitCode(), 0);
        QByteArray read = zbar.readAllStandardOutput();
        if (read.endsWith('\n'))
            read.chop(1);   // zbarimg ends its output with a newline
        QCOMPARE(QString::fromUtf8(read), text);
    }

    void textTooLongForACodeGivesNone()
    {
        // Version 40 at level M holds 2331 bytes.
        QVERIFY(qrCodeImage(QString(3000, u'x'), 4).isNull());
    }

    void moduleOrEntryThatIsMissingIsAnError()
    {
        QCOMPARE(LazyModule::find(u"veduded-qrcode"_s), QCoreApplication::applicationDirPath() + u"/libveduded-qrcode.so"_s);
        QVERIFY(LazyModule::find(u"veduded-no-such-module"_s).isEmpty());
        QString error;
        QCOMPARE(LazyModule::resolve(u"veduded-no-such-module"_s, "anything", &error), nullptr);
        QVERIFY2(error.contains(u"veduded-no-such-module is not in "_s + QCoreApplication::applicationDirPath()), qPrintable(error));
        error.clear();
        QCOMPARE(LazyModule::resolve(u"veduded-qrcode"_s, "no_such_symbol", &error), nullptr);
        QVERIFY2(error.contains(u"no_such_symbol"_s), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestQrCode)
#include "tst_qrcode.moc"
