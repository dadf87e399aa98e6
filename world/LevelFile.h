#pragma once
// The level body: the binary stream of a level file (".hab") or of the level
// part of a saved game. Level::write and Level::load (declared in
// world/Level.h) produce and read it; this header holds what the body shares
// with the rest of the program.
//
// Main thread only.

#include <cstdint>

namespace zv {

// The body layout this program writes; older bodies are read by version.
constexpr std::uint32_t levelFileVersion = 105;
// Ends the object records of a body.
constexpr std::uint32_t levelEndMarker = 0x0B00B1E5;

// Level flag word bits.
enum LevelFlag : std::uint32_t {
    levelFlagSavedGame = 0x01,
    levelFlagOne = 0x02,
    levelFlagCaptions = 0x04,
    levelFlagAsh = 0x08,
    levelFlagFour = 0x10,
};

// Process-wide values a level body carries: reading a level sets them for
// the whole program. The body also carries the level's level-of-detail
// factor, which it reads into and writes from "lod.global"
// (render/LevelOfDetail.h).
struct LevelGlobals {
    // Tree-leaf light and shadow scales and their mix weight.
    float treeLeaf[3] = {1.2f, 0.5f, 0.55f};
};
LevelGlobals& levelGlobals();

// Called while a body is read with the stream's position and size.
struct LevelLoadProgress {
    void (*callback)(void* context, float position, float size) = nullptr;
    void* context = nullptr;
};

// Whether a kind is one the level writer stores as an object record.
bool isStoredObjectKind(std::int32_t kind);

} // namespace zv
