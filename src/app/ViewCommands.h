#pragma once

class CommandSet;
class VedudedContentView;

// Binds the commands a main view can answer on its own (no app object around it: tests, a view
// shown alone) to that view. The app object binds the same names through bindAppCommands instead.
void bindViewCommands(CommandSet& commands, VedudedContentView& view);
