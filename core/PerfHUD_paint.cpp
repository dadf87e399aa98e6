// The performance display's overlay layout; the game draws it through GL
// (states/PerfHUDDraw.cpp).

#include "core/PerfHUD.h"

#include <cinttypes>
#include <cstdio>

namespace zv {

namespace {

// Overlay measures, in units of the screen height.
constexpr float left = 0.0306f, top = 0.0306f;
constexpr float rowHeight = 0.0126437f;
constexpr float rowPitch = 0.02125f;
constexpr float sectionGap = 0.010625f;
constexpr float wideBox = 0.153f;
constexpr float subIndent = 0.0765f;
constexpr float subBox = 0.0765f;
constexpr float rateColumn = 0.0612f;
constexpr float barColumn = 0.16065f;
// A bar is 13.6 units per second: a 20 ms region fills 0.272.
constexpr float barUnitsPerSecond = 13.6f;
constexpr double frameBarFullScale = 0.06;
constexpr double rowBarFullScale = 0.02;
// Shorter regions show no rate and no bar.
constexpr double visibleTime = 0.0001;

constexpr float boxColour[4] = {0.2f, 0.2f, 0.2f, 0.65f};
constexpr float rateColour[4] = {0.6f, 0.75f, 1.0f, 1.0f};
constexpr float labelColour[4] = {0.9f, 0.9f, 0.3f, 1.0f};

constexpr const char* levelNames[4] = {
    "Off Mode",
    "Basic Mode - measures CPU times ",
    "Detailed Mode - measures CPU times ",
    "GPU Fence Mode - measures GPU times ",
};

double clamp01(double x) {
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// Green for short times, yellow to red towards the full scale, blue mixed in
// beyond it.
void bar(PerfOverlayPainter& painter, float x, float y, double seconds, double fullScale) {
    const double r = clamp01(seconds / fullScale);
    const double b = clamp01((seconds - fullScale) / fullScale);
    const float colour[4] = {static_cast<float>(r), static_cast<float>(1.0 - r * r), static_cast<float>(b),
                             0.7f};
    painter.fillRect(x, y, static_cast<float>(seconds) * barUnitsPerSecond, rowHeight, colour);
}

// Rates and counts print as a text stream would: six significant digits.
void rateText(char (&buffer)[96], double rate) {
    std::snprintf(buffer, sizeof buffer, "%g fps", rate);
}

} // namespace

void PerfHUD::paint(PerfOverlayPainter& painter) {
    if (level < 1 || level > 3)
        return;
    char buffer[96];
    float y = top;

    painter.fillRect(left, y, wideBox, rowHeight, boxColour);
    const double rate = fps();
    rateText(buffer, rate);
    painter.text(left, y, rateColour, buffer);
    // No bar before the first full window has given a rate.
    if (rate > 0.0)
        bar(painter, left + barColumn, y, 1.0 / rate, frameBarFullScale);

    for (int i = 0; i < timerCount; ++i) {
        if (!isShown(i, level))
            continue;
        const Timer& t = timer(i);
        y += rowPitch;
        if (!t.sub)
            y += sectionGap;
        const float x = t.sub ? left + subIndent : left;
        painter.fillRect(x, y, t.sub ? subBox : wideBox, rowHeight, boxColour);
        // A pass the CPU clock measured where a timer query should have.
        if (level >= 2 && isQueryTimed(i) && t.shownOnCpu) {
            std::snprintf(buffer, sizeof buffer, "%s*", t.name);
            painter.text(x, y, labelColour, buffer);
        } else {
            painter.text(x, y, labelColour, t.name);
        }
        const double value = showPeaks ? t.peak : t.shown;
        if (value > visibleTime) {
            if (!t.sub) {
                rateText(buffer, 1.0 / value);
                painter.text(left + rateColumn, y, labelColour, buffer);
            }
            bar(painter, left + barColumn, y, value, rowBarFullScale);
        }
    }

    y += rowPitch;
    std::snprintf(buffer, sizeof buffer, "%s%d/3%s", levelNames[level], level,
                  showPeaks ? "\nDisplaying Peaks" : "");
    painter.text(left, y, labelColour, buffer);
    y += rowPitch;
    std::snprintf(buffer, sizeof buffer, "Triangles: %" PRIu64 "\nDraw Calls: %" PRIu64 "\n",
                  count(countTriangles), count(countDrawCalls));
    painter.text(left, y, labelColour, buffer);
}

} // namespace zv
