#include "app/LineStackPlan.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kSlotGap = 10;
constexpr int kSideMargin = 32;

// The room for the lines with a given set of controls around them.
QRect bandFor(LineStackPlan::Chrome chrome, int width, int height, int controlBarHeight)
{
    using Chrome = LineStackPlan::Chrome;
    int top = 16 + 22 + 20;   // below the top bar
    int bottom = height - 36 - controlBarHeight - 32;   // above the control bar, which sits above the hint
    switch (chrome) {
    case Chrome::full:
        break;
    case Chrome::noHint:
        bottom = height - 12 - controlBarHeight - 12;
        break;
    case Chrome::noTopBar:
        top = 12;
        bottom = height - 12 - controlBarHeight - 12;
        break;
    case Chrome::bare:
        top = 8;
        bottom = height - 8;
        break;
    }
    return QRect(kSideMargin, top, lineStackWidth(width), std::max(0, bottom - top));
}

} // namespace

int lineStackWidth(int viewWidth)
{
    return std::max(0, viewWidth - 2 * kSideMargin);
}

LineStackPlan planLineStack(const LineStackInput& in)
{
    using Chrome = LineStackPlan::Chrome;
    LineStackPlan plan;
    const int wanted = in.currentHeight(in.fontSize);
    auto fitsIn = [](int need, const QRect& band) { return need >= 0 && need <= band.height(); };

    // Keep as many controls as leave the line its rows at the wanted size.
    const std::array<Chrome, 4> levels{Chrome::full, Chrome::noHint, Chrome::noTopBar, Chrome::bare};
    plan.chrome = Chrome::bare;
    for (Chrome c : levels) {
        if (fitsIn(wanted, bandFor(c, in.width, in.height, in.controlBarHeight))) {
            plan.chrome = c;
            break;
        }
    }
    plan.band = bandFor(plan.chrome, in.width, in.height, in.controlBarHeight);
    plan.currentFontSize = in.fontSize;
    int currentHeight = wanted;
    if (!fitsIn(wanted, plan.band)) {
        // The bare panel cannot hold it: the largest size that fits, to a tenth of a point.
        double lo = in.minFontSize;
        double hi = in.fontSize;
        const int atFloor = in.currentHeight(lo);
        if (!fitsIn(atFloor, plan.band)) {
            plan.currentFits = false;
            plan.currentFontSize = lo;
            currentHeight = atFloor;
        } else {
            currentHeight = atFloor;
            while (hi - lo > 0.1) {
                const double mid = (lo + hi) / 2;
                const int need = in.currentHeight(mid);
                if (fitsIn(need, plan.band)) {
                    lo = mid;
                    currentHeight = need;
                } else {
                    hi = mid;
                }
            }
            plan.currentFontSize = lo;
        }
    }
    currentHeight = std::max(currentHeight, 0);

    // The lines around take what is left: both pairs, then the inner pair, each first with two rows,
    // then with one.
    static constexpr int kShownFrom[5] = {2, 1, 0, 1, 2};   // a slot is shown while `depth` >= this
    int heights[5] = {};
    heights[2] = currentHeight;
    int depth = 0;
    for (int d = 2; d >= 1 && depth == 0; --d) {
        for (int rows = 2; rows >= 1; --rows) {
            int total = currentHeight;
            int tried[5] = {};
            for (int i = 0; i < 5; ++i) {
                if (i == 2 || kShownFrom[i] > d)
                    continue;
                tried[i] = std::max(0, in.sideHeight(i, rows));
                total += tried[i] + kSlotGap;
            }
            if (total <= plan.band.height()) {
                depth = d;
                plan.sideRows = rows;
                for (int i = 0; i < 5; ++i) {
                    if (i != 2)
                        heights[i] = tried[i];
                }
                break;
            }
        }
    }

    int total = -kSlotGap;
    for (int i = 0; i < 5; ++i) {
        if (kShownFrom[i] <= depth)
            total += heights[i] + kSlotGap;
    }
    // Centred a little above the middle of the window, as the full layout was drawn, but inside the band.
    int y = (in.height / 2 - 6) - total / 2;
    y = std::min(y, plan.band.bottom() + 1 - total);
    y = std::max(y, plan.band.top());
    for (int i = 0; i < 5; ++i) {
        plan.shown[i] = kShownFrom[i] <= depth;
        if (!plan.shown[i])
            continue;
        plan.slotRects[i] = QRect(kSideMargin, y, plan.band.width(), heights[i]);
        y += heights[i] + kSlotGap;
    }
    plan.controlBarY = plan.hintShown() ? in.height - 36 - in.controlBarHeight : in.height - 12 - in.controlBarHeight;
    return plan;
}
