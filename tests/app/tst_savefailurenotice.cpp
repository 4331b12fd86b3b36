// A script that cannot be written, as a user meets it: the scripts folder is a real, full tmpfs and the
// saves come from the commands, the editor's buttons and the import.
#include "app/AppLauncher.h"
#include "app/CommandSet.h"
#include "app/NoticeLine.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "support/LogTail.h"
#include "support/SmallDisk.h"
#include "windows/ScriptEditorContent.h"
#include "windows/ScriptEditorWindow.h"
#include "windows/ScriptImportDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Fills the disk under the scripts folder and checks that a failed save ends in one notice in the
// window, whichever way the save was asked for. One app is launched in initTestCase() and shared
// by the tests, so they first dismiss a notice left from before. The order inside a test matters:
// the small disk is mounted and filled before the save, and where log lines are counted the log
// starts just before the command. The last test frees the space and saves the same script again
// without a notice.
class TestSaveFailureNotice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        AppLauncher::configureApplication();
        QVERIFY(m_dir.isValid());
        UserSettings::shared().setHasSeenWelcome(true);
        UserSettings::shared().setCaptureNoticeShown(true);
        m_app = std::make_unique<VedudedApp>();
        // Set before launch, so that starting the app asks for no permission and opens nothing.
        m_app->requestMicrophonePermission = [](std::function<void(bool)> done) { done(true); };
        m_app->openUrl = [](const QUrl&) {};
        m_app->terminate = [] {};
        m_app->applicationDidFinishLaunching();
        QVERIFY(m_app->window() && m_app->contentView());
        // Takes the place of the import's message box and records its text, so the tests can check
        // that no alert came on top of the notice.
        ScriptImportDialog::alert() = [this](QWidget*, const QString&, const QString& text) { m_alerts << text; };
    }

    void cleanupTestCase() { m_app.reset(); }

    void failedSaveIsShownOnce_data();
    void failedSaveIsShownOnce();
    void savingAgainWorksOnceThereIsRoom();

private:
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // Without its input file a row would prove nothing, so a short or failed write ends the
        // run.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    std::unique_ptr<VedudedApp> m_app;
    QTemporaryDir m_dir;
    QStringList m_alerts;
};

void TestSaveFailureNotice::failedSaveIsShownOnce_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("storeFailures");   // the store's reports, gathered into one notice
    QTest::addColumn<int>("scripts");         // how many scripts the notice speaks of
    QTest::newRow("new script command, saved twice") << Language::zh << "newScript" << 2 << 1;
    QTest::newRow("editor Save") << Language::en << "editorSave" << 1 << 1;
    QTest::newRow("editor +") << Language::ja << "editorNew" << 1 << 1;
    QTest::newRow("import from the window") << Language::en << "import" << 2 << 1;
    // Three reports from the store but two scripts, so the notice has to count scripts and not
    // failures.
    QTest::newRow("import of two files") << Language::zh << "importTwo" << 3 << 2;
}

void TestSaveFailureNotice::failedSaveIsShownOnce()
{
    QFETCH(Language, language);
    QFETCH(QString, how);
    QFETCH(int, storeFailures);
    QFETCH(int, scripts);
    L10n::shared().setLanguage(language);
    VedudedContentView* view = m_app->contentView();
    view->dismissNotice();
    m_alerts.clear();
    // Written outside the scripts folder, so the import can read its files while the disk there is
    // full.
    const QString one = writeFile(QStringLiteral("Opening.txt"), "First line.\nSecond line.\n");
    const QString two = writeFile(QStringLiteral("Closing.txt"), "Last line.\n");
    // Answers in place of the file chooser. It captures this row's variables by reference, so it
    // is set afresh in each row.
    ScriptImportDialog::askPaths() = [&](QWidget*, const QString&, const QString&, const QString&) {
        return how == "importTwo" ? QStringList{one, two} : QStringList{one};
    };

    ScriptStore& store = ScriptStore::shared();
    SmallDisk disk(store.scriptsDir());
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    QVERIFY(disk.fillLeaving(0));

    LogTail log;
    QString title;
    if (how == "newScript") {
        QVERIFY(m_app->commands().trigger(Command::newScript, CommandSource::test));
        // Read after the command, which has made the new script the current one.
        title = view->currentScript().title;
    } else if (how == "editorSave" || how == "editorNew") {
        QVERIFY(m_app->commands().trigger(Command::editScript, CommandSource::test));
        QVERIFY(ScriptEditorWindow::current());
        ScriptEditorContent* content = ScriptEditorWindow::current()->content();
        if (how == "editorSave") {
            title = QStringLiteral("开场白 v2");
            content->titleField()->setText(title);
            QTest::mouseClick(content->saveBtn(), Qt::LeftButton);
        } else {
            QTest::mouseClick(content->newScriptBtn(), Qt::LeftButton);
            // The field shows the new script's title after the click, so it cannot be read
            // earlier.
            title = content->titleField()->text();
        }
    } else {
        QVERIFY(m_app->commands().trigger(Command::importScript, CommandSource::test));
        title = QStringLiteral("Opening");
    }
    if (ScriptEditorWindow::current())
        ScriptEditorWindow::dismissCurrent();

    // One script is named by its title, several are given as a number.
    const QString expected = scripts == 1 ? L(L10nKey::scriptNotSaved, {title}) : L(L10nKey::scriptsNotSaved, {scripts});
    // Polled because the store's reports are gathered first and the notice follows.
    QTRY_COMPARE(view->noticeLine()->text(), expected);
    QVERIFY(view->noticeLine()->isShowing());
    QVERIFY(m_alerts.isEmpty());
    // Anything still queued has run: still one notice for the whole command.
    QCoreApplication::processEvents();
    // Both layers are counted: for the first row the store logs two failures, while the line for
    // the notice appears once.
    QCOMPARE(log.text().count(QStringLiteral("script not saved, its file is unchanged")), storeFailures);
    QCOMPARE(log.text().count(QStringLiteral("could not be saved")), 1);

    // It follows a language change while it is up.
    L10n::shared().setLanguage(language == Language::ja ? Language::en : Language::ja);
    // L() uses the language set at the time of the call, so the text is built again after the
    // switch.
    const QString relabelled = scripts == 1 ? L(L10nKey::scriptNotSaved, {title}) : L(L10nKey::scriptsNotSaved, {scripts});
    QVERIFY(relabelled != expected);
    QCOMPARE(view->noticeLine()->text(), relabelled);
    view->dismissNotice();
}

// Space freed, the next save goes through and says nothing.
void TestSaveFailureNotice::savingAgainWorksOnceThereIsRoom()
{
    L10n::shared().setLanguage(Language::en);
    VedudedContentView* view = m_app->contentView();
    view->dismissNotice();
    ScriptStore& store = ScriptStore::shared();
    SmallDisk disk(store.scriptsDir());
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    QVERIFY(disk.fillLeaving(0));
    Script script(QStringLiteral("Kept"), {QStringLiteral("a line")});
    view->makeCurrent(script);
    QTRY_COMPARE(view->noticeLine()->text(), L(L10nKey::scriptNotSaved, {script.title}));
    view->dismissNotice();

    disk.drain();
    script.lines << QStringLiteral("another line");
    // The same script object keeps its id, so this retries the save that failed, now with room for
    // it.
    view->makeCurrent(script);
    // Lets a queued notice appear, or the check below could pass too early.
    QCoreApplication::processEvents();
    QVERIFY(!view->noticeLine()->isShowing());
    // The file is named after the id in upper case without braces, and its presence shows that the
    // silence meant success.
    QVERIFY(QFile::exists(QDir(store.scriptsDir()).filePath(script.id.toString(QUuid::WithoutBraces).toUpper() + ".json")));
}

QTEST_MAIN(TestSaveFailureNotice)
#include "tst_savefailurenotice.moc"
