/*
 * Keeps the current scale and the shared distance table in step. setLodScale works out the
 * effective scale, raises the refresh flag if it changed, multiplies the table in place and passes
 * the ratio to the hook. The table has no unscaled copy, so currentScale alone tells how far it is
 * stretched, and the two must change together. The entry list is separate from all this: its
 * writer and reader share just the record layout.
 */
#include "render/LevelOfDetail.h"

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/RenderOptions.h"

namespace zv {

LevelOfDetail levelOfDetail;
bool lodRefreshRequested = false;

namespace {

float currentScale = 1.0f;
LodRescaleHook rescaleHook = nullptr;

void bindLodVariables() {
    LevelOfDetail& lod = levelOfDetail;
    bindConsoleVariable("lod.global", &lod.global);
    bindConsoleVariable("lod.meshdetailfactor", &lod.meshDetailFactor);
    bindConsoleVariable("lod.meshcullfactor", &lod.meshCullFactor);
    bindConsoleVariable("lod.physicscull", &lod.physicsCull);
    bindConsoleVariable("lod.trunk.physcull", &lod.trunkPhysicsCull);
    bindConsoleVariable("lod.trunk.raycull", &lod.trunkRayCull);
    bindConsoleVariable("lod.characterimpostorsquared", &lod.characterImpostorSquared);
    bindConsoleVariable("lod.characterdetailsquared", &lod.characterDetailSquared);
    bindConsoleVariable("lod.ragdollcullsquared", &lod.ragdollCullSquared);
    bindConsoleVariable("lod.particlecullfactor", &lod.particleCullFactor);
    bindConsoleVariable("lod.lightcullfactor", &lod.lightCullFactor);
}

// Bytes an entry takes at the least: an empty name's zero and three flags.
constexpr int smallestEntry = 4;

bool shortList(FileReadStream& stream, const char* fault) {
    errorLog.write("Level: ", stream.name(), ": ", fault, " in the named-entry list\n");
    return false;
}

} // namespace

void setLodRescaleHook(LodRescaleHook hook) { rescaleHook = hook; }

float getLodScale() { return currentScale; }

void setLodScale(float x) {
    float s = x > 0.0f ? x : 1.0f;
    // With quality above 0, global = 0.8 and x = 1.5 give 1.2; otherwise the result is 1.5.
    if (renderOptions.getQuality() > 0)
        s = levelOfDetail.global * s;
    const float old = currentScale;
    currentScale = s;
    if (s != old)
        lodRefreshRequested = true;

    // The static's initialiser runs the binding on the first call only, and ahead of the
    // multiplications, so bindLodVariables meets values this function has not yet scaled.
    static const bool bound = (bindLodVariables(), true);
    (void)bound;

    // Going from 1 to 2 gives r = 2 and r2 = 4: characterImpostorSquared grows from 19600 to
    // 78400, which is 140 doubled to 280, squared.
    const float r = s / old;
    const float r2 = r * r;
    LevelOfDetail& lod = levelOfDetail;
    lod.meshDetailFactor *= r;
    lod.meshCullFactor *= r;
    lod.meshNearDistanceSquared *= r2;
    lod.characterImpostorSquared *= r2;
    lod.characterDetailSquared *= r2;
    lod.ragdollCullSquared *= r2;
    lod.groupDistanceSquared *= r2;
    lod.particleCullFactor *= r;
    lod.lightCullFactor *= r;
    lod.farRoomDistanceSquared *= r2;
    if (rescaleHook)
        rescaleHook(r);
}

bool writeLevelEntryList(FileWriteStream& stream, const Ref<LevelEntryList>& list) {
    if (list.isNull()) {
        writeValue(stream, std::uint32_t(0));
        return true;
    }
    writeValue(stream, static_cast<std::uint32_t>(list->entries.size()));
    for (const LevelEntry& entry : list->entries) {
        writeString(stream, entry.name);
        writeValue(stream, entry.flagA);
        writeValue(stream, std::uint8_t(entry.flagB != 0 ? 1 : 0));
        writeValue(stream, std::uint8_t(entry.flagC != 0 ? 1 : 0));
    }
    return true;
}

bool readLevelEntryList(FileReadStream& stream, const Ref<LevelEntryList>& list, bool keep) {
    // Emptied before anything is read, so without keep a failed read leaves the list empty too.
    if (list.isValid() && !keep)
        list->entries.clear();
    // With 10 bytes left after the count, at most 10 / 4 = 2 entries can fit, so a count of 3 is
    // refused before any entry is read.
    std::uint32_t count = 0;
    if (!readValue(stream, count))
        return shortList(stream, "file ends inside the count");
    // A damaged count must not start a loop of billions of reads.
    if (count > static_cast<std::uint32_t>(stream.bytesLeft() / smallestEntry))
        return shortList(stream, "entry count larger than the file");
    std::string name;
    std::uint8_t flags[3];
    for (std::uint32_t i = 0; i < count; ++i)
        if (!readStringInto(stream, name) || stream.read(flags, 3) != 3)
            return shortList(stream, "file ends inside an entry");
    return true;
}

} // namespace zv
