#pragma once
// Our tree kit: the wind half of the small layer that stands where a
// third-party tree kit would. Trees share one kit-wide clock
// (CSpeedTreeRT::SetTime); a wind object (CSpeedWind) turns that clock and
// its settings into a strength and a set of sway and leaf-rock matrices,
// which the game copies into the renderer's tables every frame:
//
//     CSpeedWind wind;
//     wind.Load(bytes, count);              // the whole wind file
//     CSpeedTreeRT::SetTime(t);
//     wind.Advance(t, true, true, 1.0f, 0.0f, 0.0f);
//     for (unsigned i = 0; i < wind.GetNumWindMatrices(); ++i)
//         use(wind.GetWindMatrix(i));    // 16 floats, row order
//
// The wind file is text: one "Key value..." per line, ';' or '#' starts a
// comment. Keys (defaults in brackets):
//
//     Strength f          steady strength, 0 ... 1 (0.3)
//     GustStrength f      strength a gust adds at its peak (0.3)
//     GustFrequency f     gusts per second (0.15)
//     Response f          seconds the strength takes to follow (0.6)
//     SwayAngle f         degrees trunks bend at strength 1 (6)
//     LeafRockAngle f     degrees leaves rock at strength 1 (20)
//     LeafRockSpeed f     leaf rocking in radians per second (3)
//     Matrices n          sway and leaf matrices made, 1 ... 64 (6)
//
// The wind blows along the direction given to Advance, kept horizontal.
// Main thread only.

#include <cstdint>
#include <vector>

class CSpeedTreeRT {
public:
    // The clock every tree of the kit shares, in seconds.
    static void SetTime(float seconds);
    static float GetTime();
};

class CSpeedWind {
public:
    CSpeedWind();

    // Reads the settings from the whole text of a wind file; false (and the
    // settings unchanged) when a known key has no usable value or the text
    // has no known key at all.
    bool Load(const char* bytes, std::uint32_t count);

    // Moves the wind to the time: the strength follows its target by the
    // response, and the matrices are made for the strength and the time
    // when their flags are set. (x, y, z) is the direction the wind blows.
    void Advance(float time, bool updateMatrices, bool updateLeafMatrices, float x, float y, float z);

    std::uint32_t GetNumWindMatrices() const { return static_cast<std::uint32_t>(mWind.size()); }
    // Row order, 16 floats; null for an index outside the matrices.
    const float* GetWindMatrix(std::uint32_t index) const;
    const float* GetLeafAngleMatrix(std::uint32_t index) const;
    float GetFinalStrength() const { return mStrength; }

    struct Settings {
        float strength = 0.3f;
        float gustStrength = 0.3f;
        float gustFrequency = 0.15f;
        float response = 0.6f;
        float swayAngle = 6.0f;
        float leafRockAngle = 20.0f;
        float leafRockSpeed = 3.0f;
        std::uint32_t matrices = 6;
    };
    const Settings& GetSettings() const { return mSettings; }

private:
    struct Matrix {
        float m[16];
    };
    Settings mSettings;
    std::vector<Matrix> mWind;
    std::vector<Matrix> mLeaf;
    float mStrength = 0.0f;
    float mLastTime = 0.0f;
    bool mStarted = false;
};
