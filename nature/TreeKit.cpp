/*
 * Holds the tree kit's shared clock and simulates its wind. Load turns a wind file into settings
 * and sizes two lists of matrices; Advance then moves the strength towards its target and rebuilds
 * the lists from that strength and the time it is given, not from the clock. The getters return
 * pointers into the lists, so the values change with the next Advance and the pointers may not
 * outlast the next Load.
 */
#include "nature/TreeKit.h"
#include "nature/TreeKit_local.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>

namespace {

float kitTime = 0.0f;

constexpr float degrees = 3.14159265f / 180.0f;

// A rotation of angle radians about the unit axis, in row order.
void rotation(float* m, float ax, float ay, float az, float angle) {
    // At angle 0 this gives the identity, which serves as the rest pose before the first Advance.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float r[16] = {t * ax * ax + c,      t * ax * ay - s * az, t * ax * az + s * ay, 0.0f,
                         t * ax * ay + s * az, t * ay * ay + c,      t * ay * az - s * ax, 0.0f,
                         t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c,      0.0f,
                         0.0f,                 0.0f,                 0.0f,                 1.0f};
    std::copy(r, r + 16, m);
}

// Gusts: smooth pulses at the gust frequency, every third one stronger.
float gustAt(float time, float frequency) {
    if (!(frequency > 0.0f))
        return 0.0f;
    const float phase = time * frequency;
    const float pulse = std::max(0.0f, std::sin(phase * 2.0f * 3.14159265f));
    // The swell repeats every three gusts: the peaks at phases 0.25, 1.25 and 2.25 are scaled by
    // 0.8, 0.8 and 0.2.
    const float swell = 0.6f + 0.4f * std::sin(phase * 0.6667f * 3.14159265f);
    return pulse * pulse * swell;
}

} // namespace

void CSpeedTreeRT::SetTime(float seconds) {
    kitTime = seconds;
}

float CSpeedTreeRT::GetTime() {
    return kitTime;
}

// The lists take their size from mSettings, which must stay declared before them in the class.
CSpeedWind::CSpeedWind() : mWind(mSettings.matrices), mLeaf(mSettings.matrices) {
    for (std::vector<Matrix>* list : {&mWind, &mLeaf})
        for (Matrix& matrix : *list)
            rotation(matrix.m, 0.0f, 1.0f, 0.0f, 0.0f);
}

bool CSpeedWind::Load(const char* bytes, std::uint32_t count) {
    if (!bytes)
        return false;
    // Filled as a copy and stored only after the whole text has parsed. Keys absent from the file
    // keep their present values, not the defaults.
    Settings next = mSettings;
    const std::map<std::string, float Settings::*> floats = {
        {"Strength", &Settings::strength},         {"GustStrength", &Settings::gustStrength},
        {"GustFrequency", &Settings::gustFrequency}, {"Response", &Settings::response},
        {"SwayAngle", &Settings::swayAngle},       {"LeafRockAngle", &Settings::leafRockAngle},
        {"LeafRockSpeed", &Settings::leafRockSpeed}};
    bool known = false;
    const bool read = treekit::forEachSetting(bytes, count, [&](const std::string& key, std::istringstream& words) {
        if (key == "Matrices") {
            long n = 0;
            if (!(words >> n) || n < 1 || n > 64)
                return false;
            next.matrices = static_cast<std::uint32_t>(n);
            known = true;
            return true;
        }
        const auto entry = floats.find(key);
        if (entry == floats.end())
            return true;
        float value = 0.0f;
        if (!(words >> value) || !std::isfinite(value))
            return false;
        next.*(entry->second) = value;
        known = true;
        return true;
    });
    if (!read || !known)
        return false;
    mSettings = next;
    mWind.assign(mSettings.matrices, Matrix{});
    mLeaf.assign(mSettings.matrices, Matrix{});
    for (std::vector<Matrix>* list : {&mWind, &mLeaf})
        for (Matrix& matrix : *list)
            rotation(matrix.m, 0.0f, 1.0f, 0.0f, 0.0f);
    return true;
}

void CSpeedWind::Advance(float time, bool updateMatrices, bool updateLeafMatrices, float x, float y, float z) {
    (void)y;
    const Settings& s = mSettings;
    const float target = s.strength + s.gustStrength * gustAt(time, s.gustFrequency);
    const float dt = mStarted ? std::max(0.0f, time - mLastTime) : 0.0f;
    // The first call or a response of 0 jumps straight to the target. Otherwise the gap closes
    // exponentially: with response 0.6, a step of 0.6 seconds covers about 63 percent of it, and
    // time running backwards covers none.
    if (!mStarted || !(s.response > 0.0f))
        mStrength = target;
    else
        mStrength += (target - mStrength) * (1.0f - std::exp(-dt / s.response));
    mStarted = true;
    mLastTime = time;

    // Trunks bend about the horizontal axis across the wind; leaves rock
    // about the wind's own direction.
    float length = std::sqrt(x * x + z * z);
    // Without a horizontal direction the wind blows along x, which avoids dividing by zero.
    const float dx = length > 0.0f ? x / length : 1.0f, dz = length > 0.0f ? z / length : 0.0f;
    const auto count = static_cast<std::uint32_t>(mWind.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        const float k = static_cast<float>(i);
        if (updateMatrices) {
            // Sway stays between 0.2 and 1, so trunks keep leaning to one side, whereas the rock
            // below runs from -1 to 1. The index shifts speed and phase so the matrices do not
            // move together.
            const float sway = 0.6f + 0.4f * std::sin(time * (1.3f + 0.37f * k) + k);
            rotation(mWind[i].m, dz, 0.0f, -dx, s.swayAngle * degrees * mStrength * sway);
        }
        if (updateLeafMatrices) {
            const float rock = std::sin(time * s.leafRockSpeed * (1.0f + 0.21f * k) + 1.7f * k);
            rotation(mLeaf[i].m, dx, 0.0f, dz, s.leafRockAngle * degrees * mStrength * rock);
        }
    }
}

const float* CSpeedWind::GetWindMatrix(std::uint32_t index) const {
    return index < mWind.size() ? mWind[index].m : nullptr;
}

const float* CSpeedWind::GetLeafAngleMatrix(std::uint32_t index) const {
    return index < mLeaf.size() ? mLeaf[index].m : nullptr;
}
