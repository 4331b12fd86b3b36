#pragma once

class CommandSet;
class QMenu;
class TransparentWindow;
class VedudedApp;
class VedudedContentView;

// The mirror and the full-screen presentation: their commands, their menu items and their settings.
// Handlers look the window up when they run, so they do nothing before it exists.
void bindMirrorScreenCommands(CommandSet& commands, VedudedApp& app);

// Reads mirrorHorizontal / mirrorVertical and shows the window's panel accordingly (start, change).
void applyMirrorSettings(TransparentWindow* window);

// At start, once the window is shown: the mirror settings, the remembered screen (a notice in the view
// when it is missing) and Escape leaving the full screen when the view has nothing else to cancel.
void setUpMirrorAndScreen(TransparentWindow* window, VedudedContentView* view);

// The view menu's items: the two mirror switches and "Present on" with one entry per screen.
void addMirrorScreenItems(QMenu* viewMenu, VedudedApp* app);
