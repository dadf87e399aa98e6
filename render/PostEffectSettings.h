#pragma once
// The post-effect settings: the numbers of the full-screen colour grade that
// ends every frame (per-channel contrast, bias, saturation and brightness, a
// sharpening filter, the bloom gamma and tint). Every four-value field is
// (red, green, blue, master). The render options hold the active record.
//
// Named settings are small text files under base/post/ ("sunset" finds
// base/post/sunset): scripted moods load them by name, the player's queue
// blends the active record toward them, and the console loads and saves the
// active record ("load-post", "save-post"). The file is a list of words: a
// key followed by its numbers, keys in any order, the last repeat winning,
// absent keys keeping their defaults:
//
//     contrast   1	1	1	1
//     bloomGamma 2
//     sharpness 0.75
//
// Loaded records stay cached under the name asked for and under the path
// read, until the level is unloaded.

#include <string>

#include "core/Ref.h"

namespace zv {

struct PostEffectSettings {
    // The numbers that blending and copying treat as one block, in order.
    static constexpr int numberCount = 24;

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
    void reset();

    // Reads the file as named, else under base/post/. On success the numbers
    // are the defaults overwritten by the file's keys and the name is the
    // path that opened. A file that opens nowhere is logged and leaves the
    // record as it was.
    bool load(const std::string& fileName);
    // Writes the record to exactly that path.
    bool save(const std::string& path) const;
    // Moves every number toward other's by factor (clamped to 0..1).
    void blend(const PostEffectSettings& other, float factor);
    // Copies the numbers, not the name.
    void assign(const PostEffectSettings& other);
    // Becomes a copy (numbers and name) of the named settings, loading and
    // caching them when they are not cached; false leaves the record as it
    // was.
    bool loadByName(const std::string& fileName);

    // The text the record is saved as.
    std::string toText() const;
    // Resets the numbers and reads the keys of a settings text into them.
    void parse(const std::string& text);
};

// The named settings: with useCache and the name cached, the cached record;
// else a new record loaded from the name and cached under its path and the
// name. Null when it cannot be loaded (nothing is cached then).
Ref<PostEffectSettings> getPostEffectSettings(const std::string& fileName, bool useCache);
// Empties the cache of named settings (level unload).
void clearPostEffectSettings();

} // namespace zv
