#pragma once
// The level-of-detail scale.
//
// Every distance-based decision of the world (when a mesh switches to its
// low mesh or stops being drawn, when characters become impostors, when
// lights, particles and ragdolls stop, which objects of far rooms are
// gathered) reads the values of zv::levelOfDetail. One global scale
// stretches them all at once: the player sets it every frame to its normal
// field of view over its current one, so that zooming in keeps distant
// things detailed, and level unload sets it back to 1.
//
// A change of scale rescales each value by the ratio of the new scale to the
// old, not from its default: a value changed on the console keeps its new
// level under later changes. Factors go with the ratio, squared distances
// with its square; the cull distances of physics objects and trunks are not
// scaled at all.
//
// The named values are console variables ("lod.global",
// "lod.meshcullfactor", ...), bound on the first zv::setLodScale with the
// defaults they hold then.
//
// What lies above the renderer hears of a change in two ways: the refresh
// flag zv::lodRefreshRequested, which the world reads (and clears) to run
// every object's level-of-detail update in its next frame, and the rescale
// hook, through which the tree kit rescales its own distances.
//
// The level file also carries a list of named entries with three flag bytes
// each. The game keeps none of them: the reader skips them, and the writer
// writes what a level holds, which is nothing unless something filled the
// list in memory.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"

namespace zv {

class FileReadStream;
class FileWriteStream;

struct LevelOfDetail {
    // "lod.global": the level's own multiplier of the scale (from the level
    // file), applied above the lowest quality level.
    float global = 1.0f;
    // "lod.meshdetailfactor": high to low mesh switch distance factor.
    float meshDetailFactor = 1.0f;
    // "lod.meshcullfactor": mesh cull distance factor (also the motion blur).
    float meshCullFactor = 1.0f;
    // Meshes nearer than this are always drawn (125 squared).
    float meshNearDistanceSquared = 15625.0f;
    // "lod.physicscull"
    float physicsCull = 300.0f;
    // "lod.trunk.physcull"
    float trunkPhysicsCull = 300.0f;
    // "lod.trunk.raycull"
    float trunkRayCull = 150.0f;
    // "lod.characterimpostorsquared" (140 squared)
    float characterImpostorSquared = 19600.0f;
    // "lod.characterdetailsquared" (55 squared)
    float characterDetailSquared = 3025.0f;
    // Animated characters stop updating beyond this; not scaled.
    float characterUpdateSquared = 19600.0f;
    // "lod.ragdollcullsquared" (500 squared)
    float ragdollCullSquared = 250000.0f;
    // Group objects' visibility update distance (500 squared).
    float groupDistanceSquared = 250000.0f;
    // "lod.particlecullfactor"
    float particleCullFactor = 150.0f;
    // "lod.lightcullfactor"
    float lightCullFactor = 11.0f;
    // Rooms farther than this get their reduced object lists (800 squared).
    float farRoomDistanceSquared = 640000.0f;
};

extern LevelOfDetail levelOfDetail;

// Raised by every change of the scale; the world clears it once it has run
// every object's level-of-detail update.
extern bool lodRefreshRequested;

// Called with the ratio new scale / old scale on every zv::setLodScale; null
// for none.
using LodRescaleHook = void (*)(float ratio);
void setLodRescaleHook(LodRescaleHook hook);

float getLodScale();
// x <= 0 counts as 1.
void setLodScale(float x);

// One named entry of the level file.
struct LevelEntry {
    std::string name;
    std::uint8_t flagA = 0;
    std::uint8_t flagB = 0;
    std::uint8_t flagC = 0;
};

struct LevelEntryList {
    std::vector<LevelEntry> entries;
};

// The count, then each entry's zero-terminated name and its three flag
// bytes (b and c as 0 or 1); a count of 0 without a list.
bool writeLevelEntryList(FileWriteStream& stream, const Ref<LevelEntryList>& list);
// Empties the list unless keep, then reads the records and discards them.
// False, with a line on the error log naming the file and the fault, when
// the records are cut short or the count promises more than the file holds.
bool readLevelEntryList(FileReadStream& stream, const Ref<LevelEntryList>& list, bool keep);

} // namespace zv
