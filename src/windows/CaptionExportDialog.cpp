/*
 * Asks where to save a script's captions and writes them as SRT, VTT or plain text. run() goes
 * from loading the timing map through the path prompt and the choice of format to the write, and
 * returns the path written or an empty string. Cancelling the prompt is silent, while a missing
 * map or a failed write raises an alert. The prompt and the alert are called through replaceable
 * functions, so run() can work without real dialogs.
 */
#include "windows/CaptionExportDialog.h"

#include "l10n/L10n.h"
#include "log/LumoraLogger.h"
#include "model/ScriptStore.h"
#include "model/UserSettings.h"
#include "model/WholeFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace {

QString defaultAskPath(QWidget* parent, const QString& caption, const QString& proposedPath, const QString& filters,
                       QString* selectedFilter)
{
    return QFileDialog::getSaveFileName(parent, caption, proposedPath, filters, selectedFilter);
}

void defaultAlert(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(L(L10nKey::dialogOK));
    box.exec();
}

} // namespace

// Returns a reference to the stored function, so assigning to the result replaces the prompt for
// all later calls. alert() works the same way.
CaptionExportDialog::AskPath& CaptionExportDialog::askPath()
{
    static AskPath ask = defaultAskPath;
    return ask;
}

CaptionExportDialog::Alert& CaptionExportDialog::alert()
{
    static Alert show = defaultAlert;
    return show;
}

QString CaptionExportDialog::fileNameFor(const QString& title)
{
    // The title is a proposal inside the chosen folder, never a path of its own.
    QString name;
    // Replacing the separators makes "a/b" into "a_b", so the title cannot add a folder to the
    // proposed path.
    for (const QChar c : title) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            name.append(u'_');
        else
            name.append(c);
    }
    name = name.trimmed();
    // Leading dots would make a hidden file on Unix. A title of "..." ends up empty here and gets
    // the untitled name.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = L(L10nKey::untitledScript);
    return name.left(200);
}

// The remembered folder may have been deleted or unmounted since, so it is used only while it
// still exists; then come the videos folder and finally home.
QString CaptionExportDialog::startFolder()
{
    const QString last = UserSettings::shared().captionsExportFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QFileInfo(videos).isDir())
        return videos;
    return QDir::homePath();
}

QString CaptionExportDialog::run(QWidget* parent, const Script& listed)
{
    // A script from the store's list may have its map only in its file.
    Script script = listed;
    if (!ScriptStore::loadRhythm(script) || !script.hasRhythm()) {
        alert()(parent, L(L10nKey::errorRhythmMissing));
        return {};
    }
    const QString srt = L(L10nKey::exportFilterSrt);
    const QString vtt = L(L10nKey::exportFilterVtt);
    const QString txt = L(L10nKey::exportFilterTxt);
    // Serves as input and output: it preselects SRT, and the dialog overwrites it with the filter
    // the user picks.
    QString selected = srt;
    const QString proposed = QDir(startFolder()).filePath(fileNameFor(script.title) + QStringLiteral(".srt"));
    QString path = askPath()(parent, L(L10nKey::exportDialogTitle), proposed,
                             QStringList{srt, vtt, txt}.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty())
        return {};

    // The filter chooses the format; a name typed with one of the three suffixes says it outright.
    CaptionWriter::Format format = selected == vtt ? CaptionWriter::Format::vtt
        : selected == txt                          ? CaptionWriter::Format::txt
                                                   : CaptionWriter::Format::srt;
    const QString typed = QFileInfo(path).suffix().toLower();
    // The dereference relies on formatFromName() knowing each of the three names tested here.
    if (typed == QLatin1String("srt") || typed == QLatin1String("vtt") || typed == QLatin1String("txt"))
        format = *CaptionWriter::formatFromName(typed);
    const QString suffix = CaptionWriter::suffix(format);
    // Comparing in lower case leaves "Talk.SRT" as it is. An unknown ending stays part of the
    // name, so "talk.v2" with the VTT filter becomes "talk.v2.vtt".
    if (typed != suffix)
        path += u'.' + suffix;

    // Remembered before the write, so the next export starts in this folder even if this one
    // fails.
    UserSettings::shared().setCaptionsExportFolder(QFileInfo(path).absolutePath());
    if (!writeFileWhole(path, CaptionWriter::write(*script.rhythm, format))) {
        logError(QStringLiteral("[captions] export failed: ") + path);
        alert()(parent, L(L10nKey::exportFailed, {QFileInfo(path).fileName()}));
        return {};
    }
    logInfo(QStringLiteral("[captions] exported ") + suffix + QStringLiteral(": ") + path);
    return path;
}
