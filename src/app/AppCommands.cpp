/*
 * Fills the command set with one handler per named command, routed either to the app object or to
 * its main view. Handlers hold a guarded pointer and look the view up on each call, so they
 * outlive neither object dangerously and do nothing while the view is absent. Caption, pace and
 * mirror screen commands are bound by their own functions, called from here.
 */
#include "app/AppCommands.h"

#include "app/CaptionCommands.h"
#include "app/CommandSet.h"
#include "app/PaceCommands.h"
#include "app/MirrorScreenCommands.h"
#include "app/VedudedApp.h"
#include "app/VedudedContentView.h"

#include <QPointer>

void bindAppCommands(CommandSet& commands, VedudedApp& app)
{
    // Handlers stay in the command set after this function returns; the guarded pointer turns null
    // when the app object is destroyed, and each handler tests it before use.
    QPointer<VedudedApp> weak(&app);
    // A command that goes to the main view; nothing happens before the view exists.
    auto onView = [weak](void (VedudedContentView::*method)()) {
        // Captures the guarded pointer and the member pointer by value, because the locals of this
        // function are gone when the command runs.
        return [weak, method] {
            if (weak && weak->contentView())
                (weak->contentView()->*method)();
        };
    };
    auto onApp = [weak](void (VedudedApp::*method)()) {
        return [weak, method] {
            if (weak)
                (weak.data()->*method)();
        };
    };

    commands.add(Command::primaryAction, onView(&VedudedContentView::primaryAction));
    commands.add(Command::startPractice, onApp(&VedudedApp::startPractice));
    commands.add(Command::playRhythm, onApp(&VedudedApp::playRhythm));
    commands.add(Command::previousLine, onView(&VedudedContentView::previousLine));
    commands.add(Command::nextLine, onView(&VedudedContentView::nextLine));
    commands.add(Command::fontIncrease, onApp(&VedudedApp::increaseFontMenu));
    commands.add(Command::fontDecrease, onApp(&VedudedApp::decreaseFontMenu));
    commands.add(Command::newScript, onApp(&VedudedApp::newScript));
    commands.add(Command::editScript, onApp(&VedudedApp::editScript));
    commands.add(Command::switchScript, onApp(&VedudedApp::switchScript));
    commands.add(Command::deleteScript, onApp(&VedudedApp::deleteScript));
    commands.add(Command::showPreferences, onApp(&VedudedApp::showPreferences));
    commands.add(Command::showAbout, onApp(&VedudedApp::showAbout));
    commands.add(Command::toggleCapture, onView(&VedudedContentView::toolCaptureTapped));
    // Quitting goes through a replaceable callable rather than a member function, so it is tested
    // as well as the app: calling an empty std::function would throw.
    commands.add(Command::quit, [weak] {
        if (weak && weak->terminate)
            weak->terminate();
    });

    // New bindings go in their area's section.
    // >>> robustness
    // <<< robustness
    // >>> asrfaults
    commands.add(Command::cancel, onView(&VedudedContentView::cancel));
    // The extra predicate is computed from the view's state on each call and answers false while
    // there is no view.
    commands.add(Command::retryLastTake, onView(&VedudedContentView::retryLastTake),
                 [weak] { return weak && weak->contentView() && weak->contentView()->canRetryLastTake(); });
    // <<< asrfaults
    // >>> capture
    // <<< capture
    // >>> captions
    bindCaptionCommands(commands, app);
    // <<< captions
    // >>> control
    commands.add(Command::playPause, onView(&VedudedContentView::playPause), [weak] {
        return weak && weak->contentView() && weak->contentView()->canPlayPause();
    });
    // Escape's meaning, unless a richer binding (cancelling an alignment too) came first.
    if (!commands.contains(Command::cancel))
        commands.add(Command::cancel, onView(&VedudedContentView::cancel));
    commands.add(Command::openDataFolder, onApp(&VedudedApp::openDataFolder));
    // <<< control
    // >>> presentation
    // <<< presentation
    // >>> rig
    bindPaceCommands(commands, [weak] { return weak ? weak->contentView() : nullptr; });
    bindMirrorScreenCommands(commands, app);
    // <<< rig
}
