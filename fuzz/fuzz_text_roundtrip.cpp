// The text files the game reads and we write: gun files (the description's
// text), the habit blocks of particle system files, particle effect files,
// AI profiles, grass files, water settings and the tree kit's wind and tree
// files (the content builder's writers, given what the game read). Each is
// read, written, read again and written again; whenever the first read
// succeeds, the second write must give the first one's text. The first
// input byte picks the kind of file, the rest is its text.
//
// The text is also read the three ways the game opens a file: from the
// disk, from a package and from memory; all three must give the same text
// when written. A package holds each file once, as a recording of one load
// does, so a text that opens its own file again (an include, a child
// system) is compared between the disk and memory only.
#include <filesystem>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "ai/AiConfig.h"
#include "core/Archiver.h"
#include "effects/PEffect.h"
#include "effects/PEffectFileWriter.h"
#include "effects/PHabit.h"
#include "effects/PSystem.h"
#include "effects/PartFileWriter.h"
#include "nature/Grass.h"
#include "nature/Nature_local.h"
#include "nature/TreeKit.h"
#include "nature/WaterSurface.h"
#include "render/Texture.h"
#include "tools/content/NatureFiles.h"
#include "tools/content/Trees.h"
#include "weapon/WeaponDesc.h"

namespace {

fuzz::MemoryFiles* memoryFiles = nullptr;

// What a read of the file at that path gave, written back; false when the
// file did not read.
using ReadAndWrite = bool (*)(const std::string& path, std::string& written);

bool gunFile(const std::string& path, std::string& written) {
    zv::WeaponDesc desc;
    if (!desc.load(path))
        return false;
    written = desc.toText();
    return true;
}

// Only the habits have a writer; the system's own keys are read past.
bool particleHabits(const std::string& path, std::string& written) {
    const zv::Ref<zv::PSystem> system = zv::PSystem::load(path, false);
    zv::clearParticleCache();
    if (system.isNull())
        return false;
    zv::PartFileWriter writer;
    for (const zv::Ref<zv::PHabit>& habit : system->habits)
        writer.habit(*habit);
    written = writer.text();
    return true;
}

// The entries' systems are looked for and, when found, pooled; only the
// names are written.
bool effectFile(const std::string& path, std::string& written) {
    const zv::Ref<zv::PEffect> effect = zv::PEffect::get(path, false);
    zv::clearParticleCache();
    if (effect.isNull())
        return false;
    zv::PEffectFileWriter writer;
    writer.effect(*effect);
    written = writer.text();
    return true;
}

bool aiProfile(const std::string& path, std::string& written) {
    const zv::Ref<zv::AiConfig> profile = zv::openAiConfigFile(path, false);
    written = zv::writeAiConfigText(*profile, "", nullptr);
    return true;
}

// The field's settings as the content builder keeps them. Files named
// that did not load are left out, as they would be by a field written
// from what the game holds.
bool grassFile(const std::string& path, std::string& written) {
    zv::clearGrassCaches();
    const zv::Ref<zv::Grass> grass = zv::Grass::load(path);
    zv::clearGrassCaches();
    if (grass.isNull())
        return false;
    content::GrassSettings g;
    if (grass->texture.isValid())
        g.texture = grass->texture->getName();
    g.textureImages = grass->textureImages;
    g.maxDensity = grass->maxDensity;
    g.visibleDistance = grass->visibleDistance;
    g.bladeWidth = grass->bladeWidth;
    g.bladeWidthDelta = grass->bladeWidthDelta;
    g.bladeHeight = grass->bladeHeight;
    g.minBladeHeight = grass->minBladeHeight;
    g.bladeHeightDelta = grass->bladeHeightDelta;
    g.bladeStiffness = grass->bladeStiffness;
    g.densityMask = grass->densityMaskName;
    if (grass->colorMask.isValid())
        g.colorMask = grass->colorMask->getName();
    written = content::grassFileText(g);
    return true;
}

bool waterSettings(const std::string& path, std::string& written) {
    zv::clearWaterCache();
    const zv::Ref<zv::WaterSurface> surface = zv::loadWaterSettings(path);
    zv::clearWaterCache();
    if (surface.isNull())
        return false;
    content::WaterSettings w;
    std::copy(std::begin(surface->murkColor), std::end(surface->murkColor), w.murkColor);
    w.murkFalloff = surface->murkFalloff;
    w.tannin = surface->hasTannin();
    std::copy(std::begin(surface->tannin), std::end(surface->tannin), w.tanninValues);
    w.reflectionDisturbance = surface->reflectionMag[0];
    w.refractionDisturbance = surface->refractionMag[0];
    std::copy(std::begin(surface->tint), std::end(surface->tint), w.tint);
    w.surfaceAnimation = surface->surfaceAnimationName;
    w.surfaceFrames = surface->surfaceAnimationFrames;
    w.surfaceSeconds = surface->surfaceAnimationSeconds;
    if (surface->rippleTexture.isValid())
        w.rippleTexture = surface->rippleTexture->getName();
    w.simple = surface->isSimple();
    written = content::waterSettingsText(w);
    return true;
}

bool windFile(const std::string& path, std::string& written) {
    std::string text;
    CSpeedWind wind;
    if (!zv::readWholeText(path, text) || !wind.Load(text.data(), static_cast<std::uint32_t>(text.size())))
        return false;
    const CSpeedWind::Settings& s = wind.GetSettings();
    content::WindSettings w;
    w.strength = s.strength;
    w.gustStrength = s.gustStrength;
    w.gustFrequency = s.gustFrequency;
    w.response = s.response;
    w.swayAngle = s.swayAngle;
    w.leafRockAngle = s.leafRockAngle;
    w.leafRockSpeed = s.leafRockSpeed;
    w.matrices = static_cast<int>(s.matrices);
    written = content::windFileText(w);
    return true;
}

bool treeFile(const std::string& path, std::string& written) {
    std::string text;
    CSpeedTreeRT tree;
    if (!zv::readWholeText(path, text) ||
        !tree.LoadTree(reinterpret_cast<const unsigned char*>(text.data()), static_cast<std::uint32_t>(text.size())))
        return false;
    content::TreeFile file;
    file.settings = tree.GetSettings();
    tree.GetMapBank(file.maps);
    for (std::uint32_t i = 0; i < tree.GetCollisionObjectCount(); ++i) {
        content::TreeFile::Collision c;
        float angles[3];
        tree.GetCollisionObject(i, c.type, c.position, c.dimensions, angles);
        file.collisions.push_back(c);
    }
    written = content::treeFileText(file);
    return true;
}

struct Kind {
    const char* what;
    const char* path;
    ReadAndWrite read;
};
constexpr Kind kinds[] = {{"gun file", "base/weapon/fuzz.gun", gunFile},
                          {"particle file", "base/particle/fuzz.part", particleHabits},
                          {"AI profile", "base/ai/fuzz.aiconf", aiProfile},
                          {"grass file", "base/grass/fuzz.grass", grassFile},
                          {"water settings", "base/water/fuzz.water", waterSettings},
                          {"wind file", "base/wind/fuzz.ini", windFile},
                          {"effect file", "base/particle/fuzz.pfx", effectFile},
                          {"tree file", "base/tree/fuzz.spt", treeFile}};

// The text served from memory under the kind's path, read and written.
bool fromMemory(const Kind& kind, const std::string& text, std::string& written) {
    memoryFiles->files.clear();
    memoryFiles->files[kind.path] = text;
    zv::setStreamReadArchive(memoryFiles);
    return kind.read(kind.path, written);
}

// The kind's path in this process's own folder, which is the game's folder
// meanwhile (libFuzzer's own paths stay relative to where it started). The
// file goes again after the read, so that no later text finds it there
// (an effect naming the particle file of an earlier input).
bool fromDisk(const Kind& kind, const std::string& text, std::string& written) {
    zv::setStreamReadArchive(nullptr);
    fuzz::writeInput(kind.path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(fuzz::scratchFolder());
    const bool ok = kind.read(kind.path, written);
    std::filesystem::current_path(started);
    std::filesystem::remove(fuzz::scratchFolder() / kind.path);
    return ok;
}

// A package holding the one file, read by name as weapon appendices are.
bool fromPackage(const Kind& kind, const std::string& text, std::string& written) {
    zv::ByteArray package;
    {
        zv::MemWriteStream out(&package);
        zv::Archiver writer(&out);
        const zv::ByteArray content(text.begin(), text.end());
        zv::MemReadStream in(&content);
        in.setName(kind.path);
        writer.addFile(in);
    }
    zv::MemReadStream in(&package);
    in.setName("fuzz.cage");
    zv::Archiver reader(&in);
    const bool randomAccess = zv::archiveRandomAccess;
    zv::archiveRandomAccess = true;
    zv::setStreamReadArchive(&reader);
    const bool ok = kind.read(kind.path, written);
    zv::setStreamReadArchive(nullptr);
    zv::archiveRandomAccess = randomAccess;
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memoryFiles = &fuzz::setUpWithoutWindow();
    // Nothing a particle file names may reach the card.
    zv::Texture::suspendUploads();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const Kind& kind = kinds[data[0] % std::size(kinds)];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::requireStableRoundTrip(kind.what, zv::ByteArray(text.begin(), text.end()),
                                 [&kind](const zv::ByteArray& bytes, bool, zv::ByteArray& out) {
                                     std::string written;
                                     if (!fromMemory(kind, std::string(bytes.begin(), bytes.end()), written))
                                         return false;
                                     out.assign(written.begin(), written.end());
                                     return true;
                                 });
    std::string memory, disk, packaged;
    const bool read = fromMemory(kind, text, memory);
    if (fromDisk(kind, text, disk) != read || (read && disk != memory)) {
        std::cerr << "round trip: the " << kind.what << " reads otherwise from the disk\n";
        std::abort();
    }
    const bool opensAgain =
        text.find("#include") != std::string::npos || text.find(kind.path) != std::string::npos;
    if (!opensAgain && (fromPackage(kind, text, packaged) != read || (read && packaged != memory))) {
        std::cerr << "round trip: the " << kind.what << " reads otherwise from a package\n";
        std::abort();
    }
    zv::setStreamReadArchive(memoryFiles);
    return 0;
}
