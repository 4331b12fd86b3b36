/*
 * Binds the caption export, script import and bring-forward commands, and accepts scripts dropped
 * on a window. Menu imports and drops both end in the same helper, which decides whether the view
 * switches to a new script.
 */
#include "app/CaptionCommands.h"

#include "app/CommandSet.h"
#include "app/TransparentWindow.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"
#include "windows/CaptionExportDialog.h"
#include "windows/FileDropFilter.h"
#include "windows/ScriptImportDialog.h"

#include <QPointer>

namespace {

void showImported(VedudedApp* app, const QList<Script>& imported)
{
    // An empty list, as when nothing was imported, leaves the current script alone; it also keeps
    // last() below valid.
    if (imported.isEmpty() || !app || !app->contentView())
        return;
    // A take or playback in progress keeps its script; the new ones wait in the list.
    if (app->contentView()->stage().is(AppStage::Kind::ready))
        app->contentView()->makeCurrent(imported.last());
}

} // namespace

void bindCaptionCommands(CommandSet& commands, VedudedApp& app)
{
    QPointer<VedudedApp> weak(&app);
    commands.add(Command::exportCaptions, [weak] {
        if (weak && weak->contentView())
            CaptionExportDialog::run(weak->window(), weak->contentView()->currentScript());
    });
    commands.add(Command::importScript, [weak] {
        if (weak)
            showImported(weak, ScriptImportDialog::run(weak->window()));
    });
    commands.add(Command::bringForward, [weak] {
        QWidget* window = weak ? weak->window() : nullptr;
        if (!window)
            return;
        // A minimized window stays minimized through show() alone, so its normal state is restored
        // first.
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
    });
}

void installScriptDrops(QWidget* window, VedudedApp& app)
{
    QPointer<VedudedApp> weak(&app);
    FileDropFilter::install(window, [weak, window](const QStringList& paths) {
        if (weak)
            showImported(weak, ScriptImportDialog::importPaths(window, paths));
    });
}
