#pragma once

class CommandSet;
class VedudedApp;

// Binds every named command to the app object and its main view. Handlers look the view up when they
// run, so the set can be bound before the main window exists (a command sent then does nothing).
void bindAppCommands(CommandSet& commands, VedudedApp& app);
