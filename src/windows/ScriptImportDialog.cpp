/*
 * Lets the user pick script files, saves a script from each one that yields any, and returns those
 * scripts in the order of their paths. run() builds the filter, asks for paths and hands them to
 * importPaths(), which also works alone when the paths are already known. The file question and
 * the warning go through function objects shared process-wide, so a replacement assigned through
 * askPaths() or alert() stays in force until the next assignment.
 */
#include "windows/ScriptImportDialog.h"

#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptImporter.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

QStringList defaultAskPaths(QWidget* parent, const QString& caption, const QString& folder, const QString& filters)
{
    return QFileDialog::getOpenFileNames(parent, caption, folder, filters);
}

void defaultAlert(QWidget* parent, const QString& title, const QString& text)
{
    // The title goes into the box's main text; the window title stays empty.
    QMessageBox box(QMessageBox::Warning, QString(), title, QMessageBox::Ok, parent);
    box.setInformativeText(text);
    box.button(QMessageBox::Ok)->setText(L(L10nKey::dialogOK));
    box.exec();
}

} // namespace

ScriptImportDialog::AskPaths& ScriptImportDialog::askPaths()
{
    static AskPaths ask = defaultAskPaths;
    return ask;
}

ScriptImportDialog::Alert& ScriptImportDialog::alert()
{
    static Alert show = defaultAlert;
    return show;
}

QList<Script> ScriptImportDialog::run(QWidget* parent)
{
    QString folder = UserSettings::shared().captionsImportFolder();
    // The remembered folder may be gone since the last import; the home folder then stands in.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QStringList patterns;
    for (const QString& suffix : ScriptImporter::knownSuffixes())
        patterns.append(QStringLiteral("*.") + suffix);
    const QString filters = L(L10nKey::importFilterScripts, {patterns.join(u' ')}) + QStringLiteral(";;")
        + L(L10nKey::importFilterAll);
    const QStringList paths = askPaths()(parent, L(L10nKey::importDialogTitle), folder, filters);
    if (paths.isEmpty())
        return {};
    // Stored before importing, so the folder is kept even if every file fails; a cancelled dialog
    // leaves it unchanged.
    UserSettings::shared().setCaptionsImportFolder(QFileInfo(paths.first()).absolutePath());
    return importPaths(parent, paths);
}

QList<Script> ScriptImportDialog::importPaths(QWidget* parent, const QStringList& paths)
{
    QList<Script> imported;
    QStringList problems;
    for (const QString& path : paths) {
        const ScriptImporter::Result result = ScriptImporter::importFile(path);
        const QString name = QFileInfo(path).fileName();
        // Problem and script are checked separately: a result with both is reported and still
        // saved.
        if (result.problem != ScriptImporter::Problem::none)
            problems.append(ScriptImporter::problemText(result.problem, name));
        if (!result.script)
            continue;
        ScriptStore::shared().save(*result.script);
        imported.append(*result.script);
        logInfo(QStringLiteral("[import] %1 → %2 lines%3")
                    .arg(name)
                    .arg(result.script->lines.size())
                    .arg(result.script->hasRhythm() ? QStringLiteral(", rhythm") : QString()));
    }
    // One box for the whole batch, after the loop: if one of three files gives no script, the
    // other two are already saved.
    if (!problems.isEmpty()) {
        logWarn(QStringLiteral("[import] ") + problems.join(QStringLiteral(" | ")));
        alert()(parent, L(L10nKey::importFailedTitle), problems.join(u'\n'));
    }
    return imported;
}
