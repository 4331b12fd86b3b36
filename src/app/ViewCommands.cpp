/*
 * Connects command identifiers to the methods of one main view. Each handler keeps a weak pointer
 * to the view, so a command that runs after the view is destroyed does nothing. Most handlers are
 * made from a bare method pointer; those that need an argument or a further check are written out,
 * and the pace commands are bound elsewhere through a getter.
 */
#include "app/ViewCommands.h"

#include "app/CommandSet.h"
#include "app/PaceCommands.h"
#include "app/VedudedContentView.h"

#include <QPointer>

void bindViewCommands(CommandSet& commands, VedudedContentView& view)
{
    QPointer<VedudedContentView> weak(&view);
    // Turns a no-argument view method into a handler that tests the pointer at call time, not at
    // binding time.
    auto on = [weak](void (VedudedContentView::*method)()) {
        return [weak, method] {
            if (weak)
                (weak.data()->*method)();
        };
    };
    commands.add(Command::primaryAction, on(&VedudedContentView::primaryAction));
    // The extra function answers whether the command applies now; with the view gone it answers
    // false.
    commands.add(Command::playPause, on(&VedudedContentView::playPause), [weak] { return weak && weak->canPlayPause(); });
    commands.add(Command::cancel, on(&VedudedContentView::cancel));
    commands.add(Command::previousLine, on(&VedudedContentView::previousLine));
    commands.add(Command::nextLine, on(&VedudedContentView::nextLine));
    commands.add(Command::startPractice, on(&VedudedContentView::startPractice));
    commands.add(Command::playRhythm, on(&VedudedContentView::playRhythm));
    commands.add(Command::newScript, on(&VedudedContentView::newScript));
    commands.add(Command::editScript, on(&VedudedContentView::editScript));
    commands.add(Command::switchScript, on(&VedudedContentView::switchScript));
    commands.add(Command::deleteScript, on(&VedudedContentView::deleteScript));
    commands.add(Command::toggleCapture, on(&VedudedContentView::toolCaptureTapped));
    // presentPreferences is a callable member that may be unset, so it is tested before the call.
    commands.add(Command::showPreferences, [weak] {
        if (weak && weak->presentPreferences)
            weak->presentPreferences();
    });
    commands.add(Command::fontIncrease, [weak] {
        if (weak)
            weak->stepFontFromKeys(2);
    });
    commands.add(Command::fontDecrease, [weak] {
        if (weak)
            weak->stepFontFromKeys(-2);
    });
    // The getter returns null once the view is gone.
    bindPaceCommands(commands, [weak]() -> VedudedContentView* { return weak.data(); });
}
