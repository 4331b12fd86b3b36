#pragma once

class CommandSet;
class QWidget;
class VedudedApp;

// The captions area's commands: export captions of the current script, import scripts, bring the main
// window forward (a second start sends this one). Handlers look the window and view up when they run.
void bindCaptionCommands(CommandSet& commands, VedudedApp& app);

// Files dropped on the main window become new scripts; the last one becomes current when the view is idle.
void installScriptDrops(QWidget* window, VedudedApp& app);
