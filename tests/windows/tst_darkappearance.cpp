// test-needs: xvfb
#include "windows/DarkAppearance.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <algorithm>

// The parts Qt draws by itself must share the prompt's dark look. Judged from the rendered pixels: a dark
// surface with light text on it.

namespace {

// Both values run from 0 to 1 and stay 0 for an image without pixels.
struct Shade {
    double surface = 0;   // the median lightness: the background, whatever a highlighted row adds
    double lightShare = 0;   // pixels light enough to be text
};

Shade shadeOf(const QImage& image)
{
    Shade s;
    QList<double> all;
    qint64 light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double l = image.pixelColor(x, y).lightnessF();
            all.append(l);
            light += l > 0.7 ? 1 : 0;
        }
    if (!all.isEmpty()) {
        // nth_element puts just the middle value in its place, which is all the median needs and
        // cheaper than a full sort.
        std::nth_element(all.begin(), all.begin() + all.size() / 2, all.end());
        s.surface = all.at(all.size() / 2);
        s.lightShare = double(light) / double(all.size());
    }
    return s;
}

// Finds a window by class name, because QTipLabel is private to Qt and cannot be named as a type.
// Returns nullptr while none is visible, which lets the caller poll.
QWidget* visibleTopLevel(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            return w;
    return nullptr;
}

} // namespace

class TestDarkAppearance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void qtDrawnPartsAreDark_data();
    void qtDrawnPartsAreDark();
    void fileDialogsAreQtsOwn();
};

void TestDarkAppearance::initTestCase()
{
    // Applied to the whole application before any test creates a widget.
    DarkAppearance::apply(*qApp);
}

void TestDarkAppearance::qtDrawnPartsAreDark_data()
{
    QTest::addColumn<QString>("part");
    for (const char* part : {"menu", "pop-up list", "alert", "file dialog", "tool tip"})
        QTest::newRow(part) << QString::fromLatin1(part);
}

// Each branch shows one part, waits until it is exposed and copies its pixels into shot, which
// outlives the widget on the branch's stack.
void TestDarkAppearance::qtDrawnPartsAreDark()
{
    QFETCH(QString, part);
    QImage shot;

    if (part == QLatin1String("menu")) {
        QMenu menu;
        menu.addAction(QStringLiteral("Preferences…"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Open Recordings Folder"))->setEnabled(false);
        menu.popup(QPoint(200, 200));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        shot = menu.grab().toImage();
    } else if (part == QLatin1String("pop-up list")) {
        QComboBox combo;
        combo.addItems({QStringLiteral("中文"), QStringLiteral("English"), QStringLiteral("日本語")});
        combo.move(200, 200);
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        combo.showPopup();
        // The list lives in a top-level window of its own, so grabbing the combo box would miss
        // it.
        QWidget* popup = combo.view()->window();
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        shot = popup->grab().toImage();
        combo.hidePopup();
    } else if (part == QLatin1String("alert")) {
        QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("The recording could not be saved."),
                        QMessageBox::Ok);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        shot = box.grab().toImage();
    } else if (part == QLatin1String("file dialog")) {
        QFileDialog dialog(nullptr, QStringLiteral("Import"), QDir::homePath());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        shot = dialog.grab().toImage();
    } else if (part == QLatin1String("tool tip")) {
        QWidget anchor;
        anchor.resize(100, 40);
        anchor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&anchor));
        QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), QStringLiteral("Edit script  Ctrl+E"), &anchor);
        // The tip may appear a little later, so the test polls for it.
        QTRY_VERIFY(visibleTopLevel("QTipLabel"));
        shot = visibleTopLevel("QTipLabel")->grab().toImage();
        QToolTip::hideText();
    }

    // Also catches a part name that no branch handles.
    QVERIFY(!shot.isNull());
    if (qEnvironmentVariableIsSet("VEDUDED_SHOTS_DIR"))
        shot.save(QStringLiteral("%1/dark-%2.png").arg(qEnvironmentVariable("VEDUDED_SHOTS_DIR"), part));
    const Shade shade = shadeOf(shot);
    QVERIFY2(shade.surface < 0.3, qPrintable(QStringLiteral("surface lightness %1").arg(shade.surface)));
    // Asks for more than one light pixel in 500: an all-dark picture would pass the surface check
    // but has no readable text.
    QVERIFY2(shade.lightShare > 0.002, qPrintable(QStringLiteral("light pixels %1").arg(shade.lightShare)));
}

void TestDarkAppearance::fileDialogsAreQtsOwn()
{
    // The static helpers the import and export use: the dialog must be Qt's widget, not the desktop's.
    bool seen = false;
    // Has to be queued before the call below, which blocks in its own event loop; the timer fires
    // inside that loop. A failed check in here returns from the lambda alone, leaving seen false
    // for the final check. Rejecting the dialog is what lets the blocking call return.
    QTimer::singleShot(0, this, [&seen] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        seen = shadeOf(dialog->grab().toImage()).surface < 0.3;
        dialog->reject();
    });
    QFileDialog::getOpenFileNames(nullptr, QStringLiteral("Import"), QDir::homePath());
    QVERIFY(seen);
}

QTEST_MAIN(TestDarkAppearance)
#include "tst_darkappearance.moc"
