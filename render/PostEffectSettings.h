#pragma once
// The post-effect settings: the numbers of the full-screen colour grade that
// ends every frame (per-channel contrast, bias, saturation and brightness, a
// sharpening filter, the bloom gamma and tint). Every four-value field is
// (red, green, blue, master). The render options hold the active record.
//
// So far only the record and its defaults exist: loading, saving, blending
// and the cache of named settings come with the post-effect passes.

#include <string>

namespace zv {

struct PostEffectSettings {
    float contrast[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float bias[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    float saturation[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float brightness[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float sharpness = 0.75f;
    float sharpnessClamp = 0.23f;
    float sharpnessKernel = 1.0f;
    float bloomGamma = 2.0f;
    float bloomColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The path the record was last loaded from.
    std::string name;

    // The numbers back to their defaults; the name stays.
    void reset() {
        std::string kept = std::move(name);
        *this = PostEffectSettings();
        name = std::move(kept);
    }
};

} // namespace zv
