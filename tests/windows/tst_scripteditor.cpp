/*
 * Runs the script editor's window, content widget, text view and sidebar cells against the shared
 * ScriptStore and its files on disk. Before each test the store is emptied and refilled with three
 * fixture scripts, so sidebar rows 0, 1 and 2 have known contents; afterwards an open editor
 * window is dismissed and its deferred deletion carried out. Tests of the editor's contents mostly
 * build a ScriptEditorContent directly, while tests of window lifetime go through
 * ScriptEditorWindow::present and current(). Save reports to a callback and leaves the store
 * alone, whereas switching, creating and deleting scripts change the store at once, so the tests
 * watch both sides.
 */
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "windows/ScriptEditorColors.h"
#include "windows/ScriptEditorContent.h"
#include "windows/ScriptEditorTextView.h"
#include "windows/ScriptEditorWindow.h"
#include "windows/ScriptListCell.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace {

// One segment is the least that counts as a rhythm: a map without segments gives the "No rhythm
// yet" badge. The creation time is the current time, so compare against the map held by a script
// rather than against a second call's result.
RhythmMap oneSegmentMap()
{
    RhythmMap map;
    map.segments.append(Segment{0, 0.0, 1.5, QStringLiteral("first line"), 0.9, std::nullopt});
    map.audioFilename = QStringLiteral("take.wav");
    map.totalDuration = 1.5;
    map.createdAt = QDateTime::currentDateTimeUtc();
    return map;
}

// Empties the shared store (memory and files), then stores the given scripts so that they stand in this order.
void resetStore(const QList<Script>& scripts)
{
    ScriptStore& store = ScriptStore::shared();
    // Removes from the front until nothing is left, which relies on every remove() shortening the
    // list.
    while (!store.scripts().isEmpty())
        store.remove(store.scripts().first());
    // Saving an unknown script puts it at the front, so the list is walked backwards: for {a, b,
    // c} the saves run c, b, a and leave a in row 0.
    for (auto it = scripts.crbegin(); it != scripts.crend(); ++it)
        store.save(*it);
}

// Finds a script by id in the store's list and gives null when it is not there, which is how the
// deletion tests check that a script is gone. Look it up again after anything that changes the
// store instead of keeping the pointer.
const Script* stored(const QUuid& id)
{
    for (const Script& s : ScriptStore::shared().scripts())
        if (s.id == id)
            return &s;
    return nullptr;
}

// Builds the path from the id alone, so a renamed script keeps its file, and tests can look at the
// disk rather than at the store's memory.
QString scriptFile(const QUuid& id)
{
    return ScriptStore::shared().scriptsDir() + QLatin1Char('/') + uuidUpperText(id) + QStringLiteral(".json");
}

// A deleteLater() is carried out by the event loop, and a test that runs straight through does not
// return to it. Sending the DeferredDelete events by hand, with nullptr standing for all
// receivers, destroys the waiting objects now, so a QPointer can show that they are gone.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The cast is unchecked: row must exist and its item must carry a ScriptListCell as its widget.
ScriptListCell* cellAt(ScriptEditorContent& content, int row)
{
    return static_cast<ScriptListCell*>(content.scriptList()->itemWidget(content.scriptList()->item(row)));
}

// The rows whose cell draws the highlight.
QList<int> highlightedRows(ScriptEditorContent& content)
{
    QList<int> rows;
    // Any alpha above zero counts, since the highlight is faint: white at 0.08 is an alpha of
    // about 20 out of 255.
    for (int row = 0; row < content.scriptList()->count(); ++row)
        if (cellAt(content, row)->highlightColor().alpha() > 0)
            rows.append(row);
    return rows;
}

// Sends a real mouse click through the list's viewport, so the list's own signal path is tested
// along with the editor's handler. The callers show the content first.
void clickRow(ScriptEditorContent& content, int row)
{
    QListWidget* list = content.scriptList();
    // visualItemRect() answers in viewport coordinates, which is why the click goes to the
    // viewport and not to the list itself.
    const QRect rect = list->visualItemRect(list->item(row));
    // A failed QVERIFY returns from this helper only; the test is marked as failed, but the
    // calling function carries on.
    QVERIFY(rect.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// The pixel rows of image that hold ink (pixels unlike the row's left edge, which is background), grouped into
// runs: one run per row of text.
QList<QPair<int, int>> inkBands(const QImage& image, int threshold = 40)
{
    QList<QPair<int, int>> bands;
    int start = -1;
    // The loop takes one step past the last pixel row, where ink stays false, so that a run
    // touching the bottom edge is closed too. With height 10 and ink in rows 7 to 9, the step at y
    // = 10 appends {7, 9}.
    for (int y = 0; y <= image.height(); ++y) {
        bool ink = false;
        if (y < image.height()) {
            // Each row is measured against its own first pixel, so a background that changes from
            // row to row is not taken for ink. Column 0 must therefore be free of text. The
            // comparison is in grey levels from 0 to 255.
            const int background = qGray(image.pixel(0, y));
            for (int x = 1; x < image.width() && !ink; ++x)
                ink = std::abs(qGray(image.pixel(x, y)) - background) > threshold;
        }
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            // Both ends are inclusive: y is the first row without ink, so the run ended one row
            // above it.
            bands.append({start, y - 1});
            start = -1;
        }
    }
    return bands;
}

} // namespace

// Qt Test calls the private slots by itself, and a slot named with the suffix _data fills the
// table of rows for the test of the same name. The three scripts are members so that each test can
// compare the editor's results with what init() put into the store.
class TestScriptEditor : public QObject {
    Q_OBJECT

    Script a, b, c;

private slots:
    void initTestCase();
    // Runs before every test function and, where there is a data table, before every row of it, so
    // no row sees the store as an earlier one left it.
    void init();
    void cleanup();

    void showsScriptAndStatistics();
    void statisticsFollowTyping_data();
    void statisticsFollowTyping();
    void saveRules_data();
    void saveRules();
    void cancelSavesNothing();
    void switchSavesTheScriptBeingLeft_data();
    void switchSavesTheScriptBeingLeft();
    void switchBackShowsWhatWasSaved();
    void untouchedTextStaysAsStored_data();
    void untouchedTextStaysAsStored();
    void ignoredRowClicks_data();
    void ignoredRowClicks();
    void sidebarCells();
    void newScriptGoesFirstAndDiscardsEdits();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deleteLastScriptLeavesAFreshOne();
    void presentWhileOpenOnlyReplacesOnSave();
    void presentWhileOpenAndUntouchedShowsTheScript();
    void saveAndCancelGiveAFreshWindow_data();
    void saveAndCancelGiveAFreshWindow();
    void closeButtonKeepsTheWindowAndItsEdits();
    void keys();
    void languageChangeRelabels();
    void gutterNumbersLinesNotRows();
    void emptyTextShowsWhatToType();
    void focusGoesWhereTypingBelongs_data();
    void focusGoesWhereTypingBelongs();
};

void TestScriptEditor::initTestCase()
{
    // Qt derives an application's data paths from these names, so they are set before the first
    // use of the store below.
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
    QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
    // The tests compare labels with their English text, so the language must not depend on the
    // machine's locale.
    L10n::shared().setLanguage(Language::en);
    QVERIFY(ScriptStore::shared().baseDir().startsWith(QDir::homePath())
            || ScriptStore::shared().baseDir().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

void TestScriptEditor::init()
{
    // The three differ on purpose: a has two lines and a rhythm map, b has one line and no map,
    // and c has no lines and a title beyond ASCII.
    a = Script(QStringLiteral("Alpha"), {QStringLiteral("a one"), QStringLiteral("a two")});
    a.rhythm = oneSegmentMap();
    b = Script(QStringLiteral("Beta"), {QStringLiteral("b one")});
    c = Script(QStringLiteral("Gamma 日本語"), {});
    resetStore({a, b, c});
    // Set again for each test because languageChangeRelabels() leaves the application in Chinese.
    L10n::shared().setLanguage(Language::en);
}

// Runs after failed tests as well. An editor left open with edits would make the next present()
// keep showing the old script, so the window is dismissed here.
void TestScriptEditor::cleanup()
{
    if (ScriptEditorWindow::current())
        ScriptEditorWindow::dismissCurrent();
    // Destroys the dismissed window before init() rebuilds the store for the next test.
    flushDeletes();
}

void TestScriptEditor::showsScriptAndStatistics()
{
    ScriptEditorContent content(a, {});
    QCOMPARE(content.titleField()->text(), QStringLiteral("Alpha"));
    QCOMPARE(content.textView()->toPlainText(), QStringLiteral("a one\na two"));
    // The line feed between the lines counts as a character: 5 + 1 + 5 = 11.
    QCOMPARE(content.statsLabel()->text(), QStringLiteral("2 lines · 11 chars · ~0:02"));
    QCOMPARE(content.rhythmBadge()->text(), QStringLiteral("● Has rhythm"));
    QCOMPARE(content.rhythmBadge()->palette().color(QPalette::WindowText), ScriptEditorColors::rhythmGreen());
    QCOMPARE(content.scripts().size(), 3);
    QCOMPARE(content.scriptList()->count(), 3);
    QCOMPARE(content.size(), QSize(680, 520));

    // A map with no segments is no rhythm.
    Script empty = b;
    // The optional holds a value here, so a badge that checked just has_value() would wrongly turn
    // green.
    empty.rhythm = RhythmMap{};
    // Loads into the same widget that has just shown a, so both the badge's text and its colour
    // have to change back from green.
    content.loadScript(empty);
    QCOMPARE(content.rhythmBadge()->text(), QStringLiteral("No rhythm yet"));
    QCOMPARE(content.rhythmBadge()->palette().color(QPalette::WindowText), ScriptEditorColors::white(1.0, 0.3));
}

void TestScriptEditor::statisticsFollowTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("label");
    QTest::newRow("nothing") << QString() << "0 lines · 0 chars · ~0:00";
    // The blank line is left out of the line count, but its line feed still counts as a character:
    // a, feed, feed, b, feed make 5.
    QTest::newRow("a, blank, b, feed") << "a\n\nb\n" << "2 lines · 5 chars · ~0:01";
    // A CRLF pair counts as one break and one character: 3 + 1 + 3 + 1 = 8.
    QTest::newRow("pasted CRLF") << "one\r\ntwo\r\n" << "2 lines · 8 chars · ~0:02";
    // A lone CR breaks the line too, giving 3 + 1 + 3 = 7. The letters are the same as in the row
    // above and just the last break is missing, yet the time drops from 0:02 to 0:01, so breaks
    // count towards the time.
    QTest::newRow("pasted CR") << "one\rtwo" << "2 lines · 7 chars · ~0:01";
    // The emoji is two code points joined by a zero-width joiner, five UTF-16 units in all, and
    // counts as one character. With the space, h and i that makes 4, so the count goes by what a
    // reader sees and not by QString::size().
    QTest::newRow("emoji") << "👩‍💻 hi" << "1 lines · 4 chars · ~0:01";
}

void TestScriptEditor::statisticsFollowTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, label);
    // This script has no lines, so the inserted text is the whole text.
    ScriptEditorContent content(c, {});
    content.textView()->insertPlainText(typed);   // the way a paste arrives
    QCOMPARE(content.statsLabel()->text(), label);
}

// Each row starts from script a, whose lines are "a one" and "a two". The map survives Save when
// the non-blank lines are the same strings in the same order as before, since its segments belong
// to those lines; the title has no say in it.
void TestScriptEditor::saveRules_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("savedTitle");
    QTest::addColumn<QStringList>("savedLines");
    QTest::addColumn<bool>("rhythmKept");

    const QStringList same{QStringLiteral("a one"), QStringLiteral("a two")};
    QTest::newRow("nothing changed") << "Alpha" << "a one\na two" << "Alpha" << same << true;
    QTest::newRow("title only") << "  Renamed  " << "a one\na two" << "  Renamed  " << same << true;
    // Dropping the blank lines leaves "a one" and "a two" again, so this is no change.
    QTest::newRow("blank lines added only") << "Alpha" << "\na one\n\n\na two\n" << "Alpha" << same << true;
    QTest::newRow("CRLF breaks, same lines") << "Alpha" << "a one\r\na two\r\n" << "Alpha" << same << true;
    QTest::newRow("a line edited") << "Alpha" << "a one\na 2" << "Alpha"
                                   << QStringList{"a one", "a 2"} << false;
    // Lines are stored and compared untrimmed, so a single added space is enough to drop the map.
    QTest::newRow("trailing space is a change") << "Alpha" << "a one \na two" << "Alpha"
                                                << QStringList{"a one ", "a two"} << false;
    QTest::newRow("order changed") << "Alpha" << "a two\na one" << "Alpha" << QStringList{"a two", "a one"} << false;
    QTest::newRow("line removed") << "Alpha" << "a one" << "Alpha" << QStringList{"a one"} << false;
    QTest::newRow("all text removed") << "Alpha" << "" << "Alpha" << QStringList() << false;
    // The default title stands in for an empty title alone; the next row shows that a single space
    // is neither trimmed nor replaced.
    QTest::newRow("empty title") << "" << "a one\na two" << "Untitled" << same << true;
    QTest::newRow("space title is kept") << " " << "a one\na two" << " " << same << true;
}

// Presents the script, types the row's title and text, clicks Save and checks what the callback
// receives.
void TestScriptEditor::saveRules()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, savedTitle);
    QFETCH(QStringList, savedLines);
    QFETCH(bool, rhythmKept);

    QList<Script> received;
    ScriptEditorWindow::present(a, [&received](const Script& s) { received.append(s); });
    ScriptEditorContent* content = ScriptEditorWindow::current()->content();
    // A copy, not a reference, so that the comparison at the end is with the state before the
    // click.
    const QList<Script> storeBefore = ScriptStore::shared().scripts();

    content->titleField()->setText(title);
    content->textView()->setPlainText(text);
    QTest::mouseClick(content->saveBtn(), Qt::LeftButton);

    QCOMPARE(received.size(), 1);
    const Script& saved = received.first();
    QCOMPARE(saved.id, a.id);
    QCOMPARE(saved.title, savedTitle);
    QCOMPARE(saved.lines, savedLines);
    QCOMPARE(saved.rhythm.has_value(), rhythmKept);
    // The map may be dereferenced just when it is there; the rows that drop it stop at the check
    // above.
    if (rhythmKept)
        QCOMPARE(*saved.rhythm, *a.rhythm);
    // The editor hands both dates back as it got them.
    QCOMPARE(saved.createdAt, a.createdAt);
    QCOMPARE(saved.updatedAt, a.updatedAt);
    // Storing is the caller's business.
    QCOMPARE(ScriptStore::shared().scripts(), storeBefore);
    // Save has given up the window by now, and its deletion follows once deferred deletes are
    // handled, so content must not be used after that.
    QCOMPARE(ScriptEditorWindow::current(), nullptr);
}

// Cancel must neither call back nor touch the store, and it must let go of the window just as Save
// does.
void TestScriptEditor::cancelSavesNothing()
{
    int calls = 0;
    ScriptEditorWindow::present(a, [&calls](const Script&) { ++calls; });
    // A QPointer turns null when its object is destroyed, which the last check relies on.
    QPointer<ScriptEditorWindow> window = ScriptEditorWindow::current();
    window->content()->textView()->setPlainText(QStringLiteral("changed"));
    const QList<Script> storeBefore = ScriptStore::shared().scripts();
    QTest::mouseClick(window->content()->cancelBtn(), Qt::LeftButton);
    QCOMPARE(calls, 0);
    QCOMPARE(ScriptStore::shared().scripts(), storeBefore);
    QCOMPARE(ScriptEditorWindow::current(), nullptr);
    // The window is no longer the current one, but the object lives until the deferred delete
    // runs, so it can still be asked whether it is hidden.
    QVERIFY(!window->isVisible());
    flushDeletes();
    QVERIFY(window.isNull());
}

// Leaving a script through the sidebar follows other rules than Save: the map stays even when the
// lines change, and an empty title is stored as it is instead of becoming "Untitled".
void TestScriptEditor::switchSavesTheScriptBeingLeft_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("storedLines");

    QTest::newRow("lines changed, rhythm still kept") << "Alpha edited" << "new\r\nlines"
                                                      << QStringList{"new", "lines"};
    QTest::newRow("empty title stays empty") << "" << "a one\na two" << QStringList{"a one", "a two"};
    // Nothing but line feeds gives an empty list of lines, and the test still expects the rhythm
    // to be there.
    QTest::newRow("all text removed") << "Alpha" << "\n\n" << QStringList();
    QTest::newRow("non-ASCII title") << "アルファ 🎬" << "a one\na two" << QStringList{"a one", "a two"};
}

// Edits a, clicks the row of b, then checks three places: the store and file hold the edited a,
// the editor shows b, and the sidebar has the new title with the highlight moved.
void TestScriptEditor::switchSavesTheScriptBeingLeft()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QStringList, storedLines);

    int saves = 0;
    ScriptEditorContent content(a, [&saves](const Script&) { ++saves; });
    content.show();
    content.titleField()->setText(title);
    content.textView()->setPlainText(text);
    clickRow(content, 1);   // Beta

    const Script* left = stored(a.id);
    QVERIFY(left);
    QCOMPARE(left->title, title);
    QCOMPARE(left->lines, storedLines);
    QVERIFY(left->hasRhythm());
    // Works on a copy, so loading the map does not change the store's own entry.
    Script loaded = *left;   // the list leaves the map in the file
    QVERIFY(ScriptStore::loadRhythm(loaded));
    // Passing a through its JSON form gives the expected map the same conversions as the one read
    // from disk; the map in memory need not match it exactly.
    QCOMPARE(*loaded.rhythm, *Script::fromJson(a.toJson())->rhythm);   // as the file form has it
    QCOMPARE(ScriptStore::shared().scripts().indexOf(*left), 0);   // saved in place
    QVERIFY(QFile::exists(scriptFile(a.id)));
    QCOMPARE(saves, 0);   // switching never reports to the caller

    QCOMPARE(content.script().id, b.id);
    QCOMPARE(content.titleField()->text(), QStringLiteral("Beta"));
    QCOMPARE(content.textView()->toPlainText(), QStringLiteral("b one"));
    QCOMPARE(content.rhythmBadge()->text(), QStringLiteral("No rhythm yet"));
    // The editor keeps its own list for the sidebar, which has to follow the store after the save.
    QCOMPARE(content.scripts(), ScriptStore::shared().scripts());
    QCOMPARE(cellAt(content, 0)->title(), title);
    QCOMPARE(highlightedRows(content), QList<int>{1});
}

// QTextDocument::toPlainText() turns a no-break space into a plain space, and U+2028 and U+2029
// into line feeds. Text read back that way would differ from the stored lines, which would split
// lines and cost the script its rhythm map.
void TestScriptEditor::untouchedTextStaysAsStored_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("no-break space") << QStringList{QStringLiteral("100\u00a0km"), QStringLiteral("b")};
    QTest::newRow("line separator") << QStringList{QStringLiteral("one\u2028two")};
    // The second line is nothing but a paragraph separator. It has to survive, so it must not be
    // treated as a blank line.
    QTest::newRow("paragraph separator") << QStringList{QStringLiteral("one\u2029two"), QStringLiteral("\u2029")};
    QTest::newRow("all of them, twice") << QStringList{QStringLiteral("\u00a0\u2028\u2029\u2029\u2028\u00a0"),
                                                       QStringLiteral("x\u2028\u2029y\u00a0")};
}

// Only line feeds break lines: Save without a change keeps every character and the rhythm map, and
// leaving the script through the sidebar writes nothing.
void TestScriptEditor::untouchedTextStaysAsStored()
{
    QFETCH(QStringList, lines);
    Script special(QStringLiteral("Special"), lines);
    special.rhythm = oneSegmentMap();
    resetStore({special, b});
    // Takes the file's bytes before any editor exists. A file that cannot be opened gives an empty
    // array, which the check below turns into a failure.
    const QByteArray file = [&] {
        QFile f(scriptFile(special.id));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!file.isEmpty());

    Script saved;
    {
        // Starts from the store's entry, as the application's list would supply it, and not from
        // the local script that still has its map in memory. The inner block destroys this editor
        // before the second one is built.
        ScriptEditorContent content(*stored(special.id), [&saved](const Script& s) { saved = s; });
        content.show();
        content.saveClicked();
    }
    QCOMPARE(saved.lines, lines);
    QVERIFY(saved.hasRhythm());

    ScriptEditorContent content(*stored(special.id), [](const Script&) {});
    content.show();
    // The label starts with the line count, so the part before the first space is the number: "2"
    // for two lines. A separator inside a line must not raise it.
    QCOMPARE(content.statsLabel()->text().section(QLatin1Char(' '), 0, 0), QString::number(lines.size()));
    clickRow(content, 1);   // Beta
    QFile f(scriptFile(special.id));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Comparing whole files byte for byte catches any change to the contents, including to fields
    // that the editor does not show.
    QCOMPARE(f.readAll(), file);
    QCOMPARE(stored(special.id)->lines, lines);
}

// Goes from a to b and back with edits in both. The second visit to a must show the store's
// version and not the script that the editor was built with.
void TestScriptEditor::switchBackShowsWhatWasSaved()
{
    Script saved;
    ScriptEditorContent content(a, [&saved](const Script& s) { saved = s; });
    content.show();
    content.textView()->setPlainText(QStringLiteral("edited a"));
    clickRow(content, 1);
    content.textView()->setPlainText(QStringLiteral("edited b"));
    // This click stores the edit to b and loads a again.
    clickRow(content, 0);

    QCOMPARE(content.script().id, a.id);
    QCOMPARE(content.textView()->toPlainText(), QStringLiteral("edited a"));
    QCOMPARE(content.rhythmBadge()->text(), QStringLiteral("● Has rhythm"));
    QCOMPARE(stored(b.id)->lines, QStringList{"edited b"});

    // Save now acts on A as stored, whose lines are unchanged since the switch: its map stays.
    content.saveClicked();
    QCOMPARE(saved.id, a.id);
    QCOMPARE(saved.lines, QStringList{"edited a"});
    QVERIFY(saved.hasRhythm());
}

// With three scripts the valid rows are 0 to 2, so -1 and 3 sit just outside on either side. Row 0
// is valid but already shown; loading it again would wipe the unsaved text.
void TestScriptEditor::ignoredRowClicks_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("negative") << -1;
    QTest::newRow("one past the end") << 3;
    QTest::newRow("far past the end") << 1000000;
    QTest::newRow("the script shown") << 0;
}

void TestScriptEditor::ignoredRowClicks()
{
    QFETCH(int, row);
    ScriptEditorContent content(a, {});
    content.textView()->setPlainText(QStringLiteral("unsaved"));
    const QList<Script> storeBefore = ScriptStore::shared().scripts();
    // Calls the handler directly, because no mouse click can land on a row that does not exist.
    content.scriptListClicked(row);
    QCOMPARE(ScriptStore::shared().scripts(), storeBefore);
    QCOMPARE(content.script().id, a.id);
    QCOMPARE(content.textView()->toPlainText(), QStringLiteral("unsaved"));
}

// Checks the cells' state first, then the pixels of a single cell drawn on its own. Script b is
// shown, so row 1 has the highlight and the violet title, while the green dot belongs to row 0,
// whose script has the map.
void TestScriptEditor::sidebarCells()
{
    ScriptEditorContent content(b, {});
    content.show();
    QCOMPARE(highlightedRows(content), QList<int>{1});
    // The list itself draws no selection: the script shown stays highlighted with the selection gone.
    content.scriptList()->clearSelection();
    QCOMPARE(highlightedRows(content), QList<int>{1});

    const QStringList titles{"Alpha", "Beta", "Gamma 日本語"};
    for (int row = 0; row < 3; ++row) {
        ScriptListCell* cell = cellAt(content, row);
        QCOMPARE(cell->identifier(), QStringLiteral("ScriptCell"));
        QCOMPARE(cell->title(), titles.at(row));
        QCOMPARE(cell->height(), ScriptListCell::rowHeight);
        // The list's row must be as tall as the cell within it, or cells would overlap or leave
        // gaps.
        QCOMPARE(content.scriptList()->visualItemRect(content.scriptList()->item(row)).height(), 36);
        QCOMPARE(cell->dotColor(), row == 0 ? ScriptEditorColors::rhythmGreen() : ScriptEditorColors::white(1, 0.15));
        QCOMPARE(cell->titleColor(), row == 1 ? ScriptEditorColors::violet() : ScriptEditorColors::white(1, 0.85));
    }
    QCOMPARE(cellAt(content, 1)->highlightColor(), ScriptEditorColors::white(1, 0.08));

    // What the cell paints: the highlight behind the row and the green dot at its trailing edge.
    ScriptListCell cell(QStringLiteral("ScriptCell"));
    cell.resize(180, 36);
    cell.configure(QStringLiteral("T"), true, true);
    const QImage image = cell.grab().toImage();
    // Samples the pixel at x = 180 - 14 - 3 = 163, halfway down the 36-pixel cell. rgb() leaves
    // out the alpha, so just the colour is compared.
    QCOMPARE(image.pixelColor(180 - 14 - 3, 18).rgb(), ScriptEditorColors::rhythmGreen().rgb());
    QCOMPARE(image.pixelColor(2, 18).alpha(), 0);            // outside the 4-point inset
    QVERIFY(image.pixelColor(100, 18).alpha() > 0);          // the highlight
    // Configures the same cell a second time: the highlight from the first call must not remain.
    cell.configure(QStringLiteral("T"), false, false);
    QCOMPARE(cell.grab().toImage().pixelColor(100, 18).alpha(), 0);
}

// Creating a script does not store the edits of the one being left, unlike a click on another
// sidebar row.
void TestScriptEditor::newScriptGoesFirstAndDiscardsEdits()
{
    ScriptEditorContent content(b, {});
    content.show();
    content.titleField()->setText(QStringLiteral("never stored"));
    content.textView()->setPlainText(QStringLiteral("never stored"));
    QTest::mouseClick(content.newScriptBtn(), Qt::LeftButton);

    // Refers to the store's list as it stands after the click; nothing below changes the store.
    const QList<Script>& scripts = ScriptStore::shared().scripts();
    QCOMPARE(scripts.size(), 4);
    const Script& fresh = scripts.first();
    QVERIFY(fresh.id != a.id && fresh.id != b.id && fresh.id != c.id);
    QVERIFY(fresh.title.startsWith(QStringLiteral("Untitled ")));
    // The title has something after the prefix, so it is more than the bare default.
    QVERIFY(fresh.title.size() > QStringLiteral("Untitled ").size());
    QVERIFY(fresh.lines.isEmpty());
    QVERIFY(!fresh.rhythm);
    QVERIFY(QFile::exists(scriptFile(fresh.id)));
    // Script b was in row 1 and moves to row 2, because the new script goes in at the front: new,
    // a, b, c.
    QCOMPARE(*stored(b.id), ScriptStore::shared().scripts().at(2));
    QCOMPARE(stored(b.id)->title, QStringLiteral("Beta"));
    QCOMPARE(stored(b.id)->lines, QStringList{"b one"});

    QCOMPARE(content.script().id, fresh.id);
    QCOMPARE(content.titleField()->text(), fresh.title);
    QCOMPARE(content.textView()->toPlainText(), QString());
    QCOMPARE(content.statsLabel()->text(), QStringLiteral("0 lines · 0 chars · ~0:00"));
    QCOMPARE(content.scriptList()->count(), 4);
    QCOMPARE(content.scriptList()->currentRow(), 0);
    QCOMPARE(highlightedRows(content), QList<int>{0});
}

void TestScriptEditor::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("cancelled") << false;
    QTest::newRow("confirmed") << true;
}

// Runs once for each answer. A refusal leaves the store, the file and the typed text alone; a
// confirmation removes the script with its file and shows another one.
void TestScriptEditor::deleteAsksFirst()
{
    QFETCH(bool, confirmed);
    Script saved;
    ScriptEditorContent content(b, [&saved](const Script& s) { saved = s; });
    QStringList asked;
    // Replaces the question to the user with a recorder that answers at once, so no dialog waits
    // for input, and the exact wording can be checked.
    content.confirmDelete = [&](const QString& message, const QString& info) {
        asked << message << info;
        return confirmed;
    };
    content.textView()->setPlainText(QStringLiteral("typed before delete"));
    QTest::mouseClick(content.deleteBtn(), Qt::LeftButton);

    // The extra parentheses keep the preprocessor from reading the comma inside the braces as a
    // separator between macro arguments.
    QCOMPARE(asked, (QStringList{"Delete this script?", "「Beta」will be permanently deleted."}));
    if (!confirmed) {
        QCOMPARE(ScriptStore::shared().scripts().size(), 3);
        QVERIFY(QFile::exists(scriptFile(b.id)));
        QCOMPARE(content.script().id, b.id);
        QCOMPARE(content.textView()->toPlainText(), QStringLiteral("typed before delete"));
        return;
    }
    QCOMPARE(stored(b.id), nullptr);
    QVERIFY(!QFile::exists(scriptFile(b.id)));
    QCOMPARE(content.scripts().size(), 2);
    QCOMPARE(content.scriptList()->count(), 2);
    // Script b was in row 1; the editor moves to a in row 0.
    QCOMPARE(content.script().id, a.id);
    QCOMPARE(content.titleField()->text(), QStringLiteral("Alpha"));
    QCOMPARE(highlightedRows(content), QList<int>{0});

    // Save after the deletion must act on the script now shown, with its map included.
    content.saveClicked();
    QCOMPARE(saved.id, a.id);
    QVERIFY(saved.hasRhythm());
}

// The editor needs a script to show, so deleting the last one creates and stores a new untitled
// one in its place.
void TestScriptEditor::deleteLastScriptLeavesAFreshOne()
{
    resetStore({c});
    Script saved;
    ScriptEditorContent content(c, [&saved](const Script& s) { saved = s; });
    content.confirmDelete = [](const QString&, const QString&) { return true; };
    content.deleteClicked();

    const QList<Script>& scripts = ScriptStore::shared().scripts();
    QCOMPARE(scripts.size(), 1);
    QVERIFY(scripts.first().id != c.id);
    QVERIFY(!QFile::exists(scriptFile(c.id)));
    QVERIFY(QFile::exists(scriptFile(scripts.first().id)));
    QCOMPARE(content.script().id, scripts.first().id);
    QVERIFY(content.titleField()->text().startsWith(QStringLiteral("Untitled ")));
    QCOMPARE(content.scriptList()->count(), 1);
    QCOMPARE(highlightedRows(content), QList<int>{0});

    // Save hands over the script that exists, never the deleted one.
    content.saveClicked();
    QCOMPARE(saved.id, scripts.first().id);
    QCOMPARE(stored(c.id), nullptr);
}

// There is one editor window at a time. A second present() while edits are unsaved keeps the
// window, the script and the text, but its callback takes the place of the first.
void TestScriptEditor::presentWhileOpenOnlyReplacesOnSave()
{
    QStringList calls;
    ScriptEditorWindow::present(a, [&calls](const Script& s) { calls << "first " + s.title; });
    ScriptEditorWindow* window = ScriptEditorWindow::current();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Edit Script"));
    QCOMPARE(window->minimumSize(), QSize(520, 400));
    window->content()->textView()->setPlainText(QStringLiteral("unsaved"));

    ScriptEditorWindow::present(b, [&calls](const Script& s) { calls << "second " + s.title; });
    QCOMPARE(ScriptEditorWindow::current(), window);
    QCOMPARE(window->content()->script().id, a.id);
    QCOMPARE(window->content()->titleField()->text(), QStringLiteral("Alpha"));
    QCOMPARE(window->content()->textView()->toPlainText(), QStringLiteral("unsaved"));

    window->content()->saveClicked();
    // The second callback receives the first script, and the first callback is not called at all.
    QCOMPARE(calls, QStringList{"second Alpha"});
}

void TestScriptEditor::presentWhileOpenAndUntouchedShowsTheScript()
{
    // Ctrl+N with the editor open (or closed by its close button) and nothing typed: the new script shows.
    ScriptEditorWindow::present(a, {});
    ScriptEditorWindow* window = ScriptEditorWindow::current();
    // Closing hides the window but keeps it as the current one, so the next present() brings the
    // same object back.
    QVERIFY(window->close());
    ScriptEditorWindow::present(c, {});
    QCOMPARE(ScriptEditorWindow::current(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->content()->script().id, c.id);
    QCOMPARE(window->content()->titleField()->text(), c.title);
    // Nothing was typed, so moving on from a leaves its stored lines as they were.
    QCOMPARE(stored(a.id)->lines, a.lines);
}

void TestScriptEditor::saveAndCancelGiveAFreshWindow_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("save") << true;
    QTest::newRow("cancel") << false;
}

// Both ways out discard the window, so the next present() must build one from its own script, with
// no trace of the unsaved text.
void TestScriptEditor::saveAndCancelGiveAFreshWindow()
{
    QFETCH(bool, save);
    ScriptEditorWindow::present(a, {});   // no callback: Save must still close quietly
    QPointer<ScriptEditorWindow> first = ScriptEditorWindow::current();
    first->content()->textView()->setPlainText(QStringLiteral("unsaved"));
    if (save)
        first->content()->saveClicked();
    else
        first->content()->cancelClicked();
    QCOMPARE(ScriptEditorWindow::current(), nullptr);
    flushDeletes();
    QVERIFY(first.isNull());

    ScriptEditorWindow::present(b, {});
    ScriptEditorWindow* second = ScriptEditorWindow::current();
    QVERIFY(second);
    QCOMPARE(second->content()->script().id, b.id);
    QCOMPARE(second->content()->textView()->toPlainText(), QStringLiteral("b one"));
}

// The window's close button just hides it, unlike Save and Cancel: the draft, the script and the
// window object all outlast it.
void TestScriptEditor::closeButtonKeepsTheWindowAndItsEdits()
{
    QStringList calls;
    ScriptEditorWindow::present(a, [&calls](const Script&) { calls << "first"; });
    QPointer<ScriptEditorWindow> window = ScriptEditorWindow::current();
    window->content()->titleField()->setText(QStringLiteral("half typed"));
    window->content()->textView()->setPlainText(QStringLiteral("draft"));
    QVERIFY(window->close());
    // If closing had scheduled a deletion, it would happen here and the pointer below would be
    // null.
    flushDeletes();
    QVERIFY(!window.isNull());
    QVERIFY(!window->isVisible());
    QCOMPARE(ScriptEditorWindow::current(), window.data());

    // The half-typed edits win over the requested script c, but the new callback is still taken
    // over.
    ScriptEditorWindow::present(c, [&calls](const Script&) { calls << "second"; });
    QCOMPARE(ScriptEditorWindow::current(), window.data());
    QVERIFY(window->isVisible());
    QCOMPARE(window->content()->script().id, a.id);
    QCOMPARE(window->content()->titleField()->text(), QStringLiteral("half typed"));
    QCOMPARE(window->content()->textView()->toPlainText(), QStringLiteral("draft"));
    window->content()->saveClicked();
    QCOMPARE(calls, QStringList{"second"});
}

// Return means different things in the two fields, and Escape cancels even with the focus in the
// text. Joining the lines with a bar shows in one string what was saved.
void TestScriptEditor::keys()
{
    QStringList calls;
    ScriptEditorWindow::present(a, [&calls](const Script& s) { calls << s.lines.join('|'); });
    ScriptEditorWindow* window = ScriptEditorWindow::current();
    // A widget gets the keyboard focus only in the active window, so the window is made active
    // before setFocus().
    QApplication::setActiveWindow(window);
    ScriptEditorContent* content = window->content();

    // Return in the text makes a new line; it does not save.
    content->textView()->setFocus();
    // From the end of "a two", Return starts a third line; elsewhere it would split the text at
    // the cursor.
    content->textView()->moveCursor(QTextCursor::End);
    QTest::keyClick(content->textView(), Qt::Key_Return);
    QTest::keyClicks(content->textView(), QStringLiteral("a three"));
    QVERIFY(calls.isEmpty());
    QCOMPARE(ScriptEditorWindow::current(), window);

    // Return in the title field saves.
    content->titleField()->setFocus();
    QTest::keyClick(content->titleField(), Qt::Key_Return);
    QCOMPARE(calls, QStringList{"a one|a two|a three"});
    QCOMPARE(ScriptEditorWindow::current(), nullptr);
    flushDeletes();

    // Escape cancels.
    ScriptEditorWindow::present(b, [&calls](const Script&) { calls << "saved"; });
    // Save discarded the first window and flushDeletes() destroyed it, so the pointer has to be
    // fetched again.
    window = ScriptEditorWindow::current();
    QApplication::setActiveWindow(window);
    window->content()->textView()->setFocus();
    QTest::keyClick(window->content()->textView(), Qt::Key_Escape);
    QCOMPARE(ScriptEditorWindow::current(), nullptr);
    // The one call is still the earlier Save, so Escape reported nothing.
    QCOMPARE(calls.size(), 1);
}

// Covers both cases: a window opened after the language was set, and an open window that has to
// relabel itself when the language changes.
void TestScriptEditor::languageChangeRelabels()
{
    L10n::shared().setLanguage(Language::ja);
    ScriptEditorWindow::present(a, {});
    ScriptEditorWindow* window = ScriptEditorWindow::current();
    ScriptEditorContent* content = window->content();
    QCOMPARE(window->windowTitle(), QStringLiteral("原稿を編集"));
    QCOMPARE(content->saveBtn()->text(), QStringLiteral("保存"));
    QCOMPARE(content->rhythmBadge()->text(), QStringLiteral("● リズムあり"));

    L10n::shared().setLanguage(Language::zh);
    QCOMPARE(window->windowTitle(), QStringLiteral("编辑稿件"));
    QCOMPARE(content->sidebarHeader()->text(), QStringLiteral("全部稿件"));
    QCOMPARE(content->titleField()->placeholderText(), QStringLiteral("稿件标题"));
    QCOMPARE(content->textView()->placeholderText(), QStringLiteral("在这里输入稿件，每行一句"));
    QCOMPARE(content->cancelBtn()->text(), QStringLiteral("取消"));
    QCOMPARE(content->deleteBtn()->text(), QStringLiteral("删除"));
    QCOMPARE(content->statsLabel()->text(), QStringLiteral("2 行 · 11 字 · ~0:02"));
    QCOMPARE(content->rhythmBadge()->text(), QStringLiteral("● 有节奏"));

    // The empty-title default follows the language of the moment of saving.
    Script saved;
    // Swaps the callback on the open window, so it has to be looked up when Save runs and not
    // captured earlier.
    window->onSave = [&saved](const Script& s) { saved = s; };
    content->titleField()->clear();
    content->saveClicked();
    QCOMPARE(saved.title, QStringLiteral("未命名"));
}

void TestScriptEditor::gutterNumbersLinesNotRows()
{
    // Three lines, the middle one long enough to wrap: three numbers, each beside its line's first row.
    const QString longLine = QStringLiteral("this line is far too long to fit the narrow editor on one row so it wraps"
                                            " onto several rows of the text area");
    Script wrapped(QStringLiteral("Wrapped"), {QStringLiteral("one"), longLine, QStringLiteral("three")});
    ScriptEditorContent content(wrapped, {});
    // Narrow enough that the long line wraps; the sidebar takes its share of the width as well.
    content.resize(560, 520);
    content.show();
    QVERIFY(QTest::qWaitForWindowExposed(&content));
    ScriptEditorTextView* view = content.textView();
    QTextBlock middle = view->document()->findBlockByNumber(1);
    // Guards the fixture: if the line did not wrap, numbering rows and numbering lines would look
    // the same and the test would prove nothing.
    QVERIFY2(middle.layout()->lineCount() >= 3, "the fixture's long line must wrap");

    // The gutter's geometry is in its parent's coordinates, so the grab is made from the view; row
    // 0 of the picture is the gutter's top edge.
    const QImage gutter = view->grab(view->gutter()->geometry()).toImage();
    // With this variable set, pictures are saved for a person to look at. The checks do not depend
    // on them.
    if (qEnvironmentVariableIsSet("VEDUDED_SHOTS_DIR")) {
        gutter.save(qEnvironmentVariable("VEDUDED_SHOTS_DIR") + QStringLiteral("/gutter.png"));
        content.grab().save(qEnvironmentVariable("VEDUDED_SHOTS_DIR") + QStringLiteral("/editor-wrapped.png"));
    }
    const QList<QPair<int, int>> bands = inkBands(gutter);
    // Numbering rows instead of lines would give at least five bands: one, three or more for the
    // wrapped line, and one.
    QCOMPARE(bands.size(), 3);
    // Each number sits within the first row of its line.
    for (int line = 0; line < 3; ++line) {
        const QTextBlock block = view->document()->findBlockByNumber(line);
        const QRect rect = view->blockBounds(block);
        // The block's rectangle covers all rows of a wrapped line, so the bottom of the first row
        // comes from the height of the layout's first line.
        const int firstRowBottom = rect.top() + qRound(block.layout()->lineAt(0).height());
        QVERIFY2(bands.at(line).first >= rect.top() && bands.at(line).second <= firstRowBottom,
                 qPrintable(QStringLiteral("line %1: ink %2-%3, row %4-%5")
                                .arg(line + 1)
                                .arg(bands.at(line).first)
                                .arg(bands.at(line).second)
                                .arg(rect.top())
                                .arg(firstRowBottom)));
    }
    // The text starts right of the gutter, not under it.
    QVERIFY(view->viewport()->geometry().left() >= view->gutter()->geometry().right());
}

// Uses the script without lines, since the hint about what to type appears just while the text is
// empty.
void TestScriptEditor::emptyTextShowsWhatToType()
{
    ScriptEditorContent content(c, {});
    content.show();
    QVERIFY(QTest::qWaitForWindowExposed(&content));
    ScriptEditorTextView* view = content.textView();
    QVERIFY(view->document()->isEmpty());
    QVERIFY(!view->placeholderText().isEmpty());
    // Drawn in the text area, and no line number beside it.
    QVERIFY(!inkBands(view->viewport()->grab().toImage()).isEmpty());
    QVERIFY(inkBands(view->grab(view->gutter()->geometry()).toImage()).isEmpty());

    // Gone once there is text.
    view->setScriptText(QStringLiteral("x"));
    // Takes one picture with text and one after emptying it again. The bands hold rows and not
    // shapes, so the two are told apart by where the ink sits and how tall it is.
    const QImage typed = view->viewport()->grab().toImage();
    view->setScriptText(QString());
    const QImage empty = view->viewport()->grab().toImage();
    QVERIFY(inkBands(typed) != inkBands(empty));
}

void TestScriptEditor::focusGoesWhereTypingBelongs_data()
{
    QTest::addColumn<bool>("withText");
    QTest::newRow("script with text: the text") << true;
    QTest::newRow("new script: its title") << false;
}

void TestScriptEditor::focusGoesWhereTypingBelongs()
{
    QFETCH(bool, withText);
    // Script a has text and c has none, which is what decides where the focus goes.
    ScriptEditorWindow::present(withText ? a : c, {});
    ScriptEditorWindow* window = ScriptEditorWindow::current();
    QVERIFY(QTest::qWaitForWindowActive(window));
    ScriptEditorContent* content = window->content();
    // The two branches have unrelated pointer types, so one is cast to the common base for the
    // conditional to compile.
    QWidget* expected = withText ? static_cast<QWidget*>(content->textView()) : content->titleField();
    // The focus may arrive a little after the window becomes active, so the comparison is repeated
    // until it holds or times out.
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    // Typing replaces the suggested title, or goes into the text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Typed"));
    // Typed text ends up at the very start, so the cursor begins there. In the other branch the
    // title equals the typed word exactly, so the old title must have been selected as a whole.
    if (withText)
        QVERIFY(content->textView()->scriptText().startsWith(QStringLiteral("Typed")));
    else
        QCOMPARE(content->titleField()->text(), QStringLiteral("Typed"));
}

// Creates the QApplication that widgets need, then runs the slots. The include below brings in
// moc's output, which is needed because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_MAIN(TestScriptEditor)
#include "tst_scripteditor.moc"
