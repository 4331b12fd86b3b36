/*
 * Binds the three pace commands to methods of the main view. The view is asked for anew at each
 * call, so a replaced or not yet created view is handled.
 */
#include "app/PaceCommands.h"

#include "app/CommandSet.h"
#include "app/VedudedContentView.h"

void bindPaceCommands(CommandSet& commands, std::function<VedudedContentView*()> view)
{
    // Turns a view method into a handler that does nothing while there is no view.
    auto on = [view](void (VedudedContentView::*method)()) {
        return [view, method] {
            if (VedudedContentView* v = view())
                (v->*method)();
        };
    };
    commands.add(Command::playAtPace, on(&VedudedContentView::playAtPace), [view] {
        VedudedContentView* v = view();
        return v && v->canPlayAtPace();
    });
    // Disabled outside playback, so the arrow keys go on to whatever else wants them there.
    const CommandSet::Enabled playing = [view] {
        VedudedContentView* v = view();
        return v && v->canChangeSpeed();
    };
    commands.add(Command::speedUp, on(&VedudedContentView::speedUp), playing);
    commands.add(Command::slowDown, on(&VedudedContentView::slowDown), playing);
}
