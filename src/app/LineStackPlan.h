#pragma once

#include <QRect>
#include <functional>

// Where the main view puts its five line slots and which of its controls it keeps, for one window
// size. The line being read always stays whole: when the window is short, the past and next lines go
// first, then the hint, the top bar with the toolbar, the control bar (the keys still work), and only
// when the bare panel cannot hold the line its type shrinks.
struct LineStackPlan {
    // What surrounds the lines, from everything to nothing.
    enum class Chrome { full, noHint, noTopBar, bare };

    Chrome chrome = Chrome::full;
    double currentFontSize = 0;   // the size the current line is shown at (at most the wanted one)
    bool currentFits = true;      // false only when even the smallest size cannot hold the line
    int sideRows = 2;             // rows the past and next lines may take before they end in "…"
    QRect band;                   // the room for the lines between the controls kept
    QRect slotRects[5];
    bool shown[5] = {};
    int controlBarY = 0;

    bool hintShown() const { return chrome == Chrome::full; }
    bool topBarShown() const { return chrome == Chrome::full || chrome == Chrome::noHint; }
    bool controlBarShown() const { return chrome != Chrome::bare; }
};

struct LineStackInput {
    int width = 0;
    int height = 0;
    int controlBarHeight = 50;
    double fontSize = 28;       // the size the current line is wanted at
    double minFontSize = 10;    // below this the line is not shrunk further
    // The height of the current line at a font size; a negative value when it cannot be shown whole at
    // that size (a word wider than the slot in the word run).
    std::function<int(double size)> currentHeight;
    // The height of side slot 0, 1, 3 or 4 when it is cut to at most `rows` rows (1 or 2).
    std::function<int(int slot, int rows)> sideHeight;
};

// The slots' width for a view width.
int lineStackWidth(int viewWidth);

LineStackPlan planLineStack(const LineStackInput& input);
