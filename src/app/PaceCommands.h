#pragma once

#include <functional>

class CommandSet;
class VedudedContentView;

// Playing at a pace and changing the speed of playback: playAtPace, speedUp, slowDown.
// view: the main view now, or null before it exists.
void bindPaceCommands(CommandSet& commands, std::function<VedudedContentView*()> view);
