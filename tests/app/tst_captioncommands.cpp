/*
 * Drives caption export and script import through a launched app and checks the files written, the
 * store and the alerts. One app serves every test, and the dialogs' static hooks are replaced by
 * lambdas that answer at once, so a command has finished by the time its trigger or click returns.
 * Hooks, settings and store entries carry over from one test to the next; each test therefore sets
 * the answers it needs and clears m_alerts before it compares them.
 */
#include "app/AppLauncher.h"
#include "app/CommandSet.h"
#include "app/MainMenu.h"
#include "app/TransparentWindow.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "windows/CaptionExportDialog.h"
#include "windows/ScriptEditorContent.h"
#include "windows/ScriptEditorWindow.h"
#include "windows/ScriptImportDialog.h"

#include <QAction>
#include <QMimeData>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The captions area's commands as a user reaches them: menu items, the editor's buttons, files dropped on
// the prompt window. The dialogs are replaced; the files and the store are real.
class TestCaptionCommands : public QObject {
    Q_OBJECT
private slots:
    // The app's own hooks are replaced between its construction and
    // applicationDidFinishLaunching(), so that the launch already meets them: the microphone is
    // granted at once, and opening a link or terminating does nothing. The language is fixed first
    // because menu items are later found by their text.
    void initTestCase()
    {
        AppLauncher::configureApplication();
        QVERIFY(m_dir.isValid());
        L10n::shared().setLanguage(Language::en);
        UserSettings::shared().setHasSeenWelcome(true);
        m_app = std::make_unique<VedudedApp>();
        m_app->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
        m_app->openUrl = [](const QUrl&) {};
        m_app->terminate = [] {};
        m_app->applicationDidFinishLaunching();
        QVERIFY(m_app->window() && m_app->contentView());
        // Both alert hooks append to the same list, and the import one drops its title argument,
        // so a check sees only the message texts in the order they came.
        CaptionExportDialog::alert() = [this](QWidget*, const QString& text) { m_alerts << text; };
        ScriptImportDialog::alert() = [this](QWidget*, const QString&, const QString& text) { m_alerts << text; };
    }

    // Ends the app while m_dir and m_alerts still exist. Left to the destructor, m_app would go
    // last, after both, as members are destroyed in reverse order of declaration.
    void cleanupTestCase() { m_app.reset(); }

    void menuItemsSendTheirCommands()
    {
        QSignalSpy spy(&m_app->commands(), &CommandSet::triggered);
        // An empty list stands for a cancelled dialog: the import command is sent, but no script
        // is added.
        ScriptImportDialog::askPaths() = [](QWidget*, const QString&, const QString&, const QString&) {
            return QStringList();
        };
        m_alerts.clear();
        int found = 0;
        for (QAction* action : m_app->menu()->itemActions()) {
            if (action->text() == L(L10nKey::menuImportScript) || action->text() == L(L10nKey::menuExportCaptions)) {
                action->trigger();
                ++found;
            }
        }
        // Guards the lookup by text: a missing or renamed item would otherwise go unnoticed until
        // the spy is read. The checks below also rely on import coming before export in the menu.
        QCOMPARE(found, 2);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), Command::importScript);
        QCOMPARE(spy.at(1).at(0).toString(), Command::exportCaptions);
        QCOMPARE(spy.at(1).at(1).value<CommandSource>(), CommandSource::menu);
        // The current script has no rhythm map yet: export says so and asks for no file.
        QCOMPARE(m_alerts, QStringList{L(L10nKey::errorRhythmMissing)});
    }

    // The save dialog opens in the Videos folder, else home, then where the user saved last; it proposes the
    // title (made safe as a file name) and the filter picks the format.
    void exportWritesTheChosenFormat()
    {
        // The title holds a parent path and slashes on purpose. As a file name it must become
        // _Talk_one: each slash turns into an underscore and the leading dots go, so it cannot
        // lead out of the chosen folder.
        Script script(QStringLiteral("../Talk/one"), {QStringLiteral("Hello there."), QStringLiteral("Second line.")});
        RhythmMap map;
        // The two decimals are start and end in seconds: 0.5 and 2.0 come out as 00:00:00.500 -->
        // 00:00:02.000.
        map.segments = {Segment{0, 0.5, 2.0, QStringLiteral("Hello there."), 1, std::nullopt},
                        Segment{1, 2.5, 4.0, QStringLiteral("Second line."), 1, std::nullopt}};
        map.totalDuration = 4;
        script.rhythm = map;
        m_app->contentView()->makeCurrent(script);

        QString proposed;
        QString answer = m_dir.filePath(QStringLiteral("out"));
        QString filter;
        // The locals are captured by reference, so that the assignments to filter and answer
        // further down steer later exports without setting the hook again.
        CaptionExportDialog::askPath() = [&](QWidget*, const QString&, const QString& path, const QString& filters,
                                             QString* selected) -> QString {
            proposed = path;
            // A filter the dialog did not offer counts as a cancel: no file is written and the
            // open that follows fails the test.
            if (!filters.split(QStringLiteral(";;")).contains(filter))
                return {};
            *selected = filter;
            return answer;
        };
        // With no remembered folder and no Videos folder on disk, the proposal has to fall back to
        // home. The folder is deleted with all it holds, so the test needs a home of its own.
        UserSettings::shared().setCaptionsExportFolder(QString());
        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QDir(videos).removeRecursively();

        filter = L(L10nKey::exportFilterVtt);
        QVERIFY(m_app->commands().trigger(Command::exportCaptions, CommandSource::test));
        // The proposal ends in .srt even though WebVTT is picked, because it is made before the
        // user chooses a filter. The answer "out" has no suffix, so the filter supplies it and the
        // file is out.vtt.
        QCOMPARE(proposed, QDir(QDir::homePath()).filePath(QStringLiteral("_Talk_one.srt")));
        QFile vtt(answer + QStringLiteral(".vtt"));
        QVERIFY(vtt.open(QIODevice::ReadOnly));
        QVERIFY(vtt.readAll().startsWith("WEBVTT\n\n00:00:00.500 --> 00:00:02.000\nHello there.\n"));

        QVERIFY(QDir().mkpath(videos));
        // The export above remembered its own folder, which would win over Videos; it is cleared
        // again to reach the middle choice.
        UserSettings::shared().setCaptionsExportFolder(QString());
        filter = L(L10nKey::exportFilterTxt);
        QVERIFY(m_app->commands().trigger(Command::exportCaptions, CommandSource::test));
        QCOMPARE(QFileInfo(proposed).absolutePath(), QFileInfo(videos).absoluteFilePath());
        QFile txt(answer + QStringLiteral(".txt"));
        QVERIFY(txt.open(QIODevice::ReadOnly));
        QCOMPARE(txt.readAll(), QByteArray("Hello there.\nSecond line.\n"));

        // A typed suffix names the format outright; the folder is remembered.
        answer = m_dir.filePath(QStringLiteral("typed.srt"));
        // Filter and suffix disagree here: WebVTT is selected but the name says .srt. The cue
        // number and the comma before the milliseconds show that the suffix won.
        filter = L(L10nKey::exportFilterVtt);
        QVERIFY(m_app->commands().trigger(Command::exportCaptions, CommandSource::test));
        QFile srt(answer);
        QVERIFY(srt.open(QIODevice::ReadOnly));
        QVERIFY(srt.readAll().startsWith("1\n00:00:00,500 --> 00:00:02,000\n"));
        QCOMPARE(UserSettings::shared().captionsExportFolder(), m_dir.path());

        // A folder that cannot be written: the user hears of it.
        m_alerts.clear();
        answer = m_dir.filePath(QStringLiteral("missing/folder/x.srt"));
        // trigger() returns true although nothing could be written: it reports that the command
        // was handled, not that the export worked. The failure reaches the user only through the
        // alert, which names the file without its folder.
        QVERIFY(m_app->commands().trigger(Command::exportCaptions, CommandSource::test));
        QCOMPARE(m_alerts, QStringList{L(L10nKey::exportFailed, {QStringLiteral("x.srt")})});
    }

    void dropOnPromptWindowImportsAndShows()
    {
        const QString path = m_dir.filePath(QStringLiteral("Dropped talk.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The heading, emphasis and list marks must vanish and the blank lines add nothing, which
        // leaves three lines. The title comes from the file name, not from the heading.
        file.write("# Dropped\n\nFirst *line*.\n\n- second\n");
        file.close();
        // Other tests save scripts to the same store, so only the growth by one can be checked.
        const qsizetype before = ScriptStore::shared().scripts().size();

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QWidget* window = m_app->window();
        const QPoint at(window->width() / 2, window->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        QVERIFY(drop.isAccepted());

        QCOMPARE(ScriptStore::shared().scripts().size(), before + 1);
        const Script& shown = m_app->contentView()->currentScript();
        QCOMPARE(shown.title, QStringLiteral("Dropped talk"));
        QCOMPARE(shown.lines, (QStringList{QStringLiteral("Dropped"), QStringLiteral("First line."),
                                           QStringLiteral("second")}));
        QCOMPARE(m_app->contentView()->currentIndex(), 0);

        // Text dragged from elsewhere is no file: the window leaves it alone.
        QMimeData text;
        text.setText(QStringLiteral("just words"));
        QDragEnterEvent other(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        // Starts from the ignored state, so that only the window itself could make the event
        // accepted.
        other.ignore();
        QApplication::sendEvent(window, &other);
        QVERIFY(!other.isAccepted());
    }

    void editorButtonsExportAndImport()
    {
        Script withRhythm(QStringLiteral("Editor take"), {QStringLiteral("One.")});
        RhythmMap map;
        map.segments = {Segment{0, 0, 1.5, QStringLiteral("One."), 1, std::nullopt}};
        withRhythm.rhythm = map;
        ScriptStore::shared().save(withRhythm);
        // Closes an editor that may still be open, so that current() below is the one presented
        // here.
        ScriptEditorWindow::dismissCurrent();
        ScriptEditorWindow::present(withRhythm, [](const Script&) {});
        ScriptEditorContent* editor = ScriptEditorWindow::current()->content();
        QVERIFY(editor->exportCaptionsBtn()->isEnabled());

        const QString answer = m_dir.filePath(QStringLiteral("editor.srt"));
        CaptionExportDialog::askPath() = [&](QWidget*, const QString&, const QString&, const QString&, QString*) {
            return answer;
        };
        editor->exportCaptionsBtn()->click();
        QVERIFY(QFile::exists(answer));

        // Despite its name, docx holds the path of a plain text file, whose base name becomes the
        // title.
        const QString docx = m_dir.filePath(QStringLiteral("plain.txt"));
        QFile file(docx);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Imported one\nImported two\n");
        file.close();
        ScriptImportDialog::askPaths() = [&](QWidget*, const QString&, const QString&, const QString&) {
            return QStringList{docx};
        };
        // The import replaces title and lines of the script being edited. The old rhythm belonged
        // to the old text and goes with it, so the export button turns off again.
        editor->importBtn()->click();
        QCOMPARE(editor->script().title, QStringLiteral("plain"));
        QCOMPARE(editor->script().lines, (QStringList{QStringLiteral("Imported one"), QStringLiteral("Imported two")}));
        QVERIFY(!editor->exportCaptionsBtn()->isEnabled());   // no rhythm map
        ScriptEditorWindow::dismissCurrent();
    }

private:
    std::unique_ptr<VedudedApp> m_app;
    QTemporaryDir m_dir;
    QStringList m_alerts;
};

QTEST_MAIN(TestCaptionCommands)
#include "tst_captioncommands.moc"
