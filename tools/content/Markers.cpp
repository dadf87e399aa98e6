#include "tools/content/Markers.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "anim/Mesh.h"
#include "core/Stream.h"
#include "gui/CreditState.h"
#include "gui/InstantAction.h"
#include "tools/ChunkArrays.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/Lettering.h"
#include "tools/content/Units.h"
#include "world/LevelFile.h"

namespace content {

namespace {

using tools::copyOut;

// ---------------------------------------------------------------------------
// The held map: a sheet of paper on a board, the forearms holding its lower
// corners, over a skeleton of three bones: the root, the eye ("Camera_jt",
// half a metre behind the paper and a little above it) and the paper, which
// the raise animation lifts into view.

constexpr char mapFolder[] = "base/weapon/map/";

struct Bone {
    const char* name;
    float x, y, z;
    std::uint32_t parent;
};
constexpr std::uint32_t noParent = 0xffffffffu;
const Bone mapBones[] = {
    {"root", 0.0f, 0.0f, 0.0f, noParent},
    {"Camera_jt", 0.0f, 0.1f, 0.6f, 0},
    {"paper_jt", 0.0f, 0.0f, 0.0f, 0},
};
constexpr std::uint16_t mapBoneCount = 3;
constexpr std::int32_t paperBone = 2;

struct MarkerKey {
    float position[3];
    float rotation[4];
};

bool writeMapSkeleton(const std::string& path) {
    zv::FileWriteStream out(path);
    bool ok = out.isOpen() && zv::writeValue(out, std::uint32_t(0)) && zv::writeValue(out, mapBoneCount);
    for (const Bone& bone : mapBones) {
        const float position[3] = {units(bone.x), units(bone.y), units(bone.z)};
        const float rotation[4] = {1, 0, 0, 0};
        zv::writeString(out, bone.name);
        ok = ok && zv::writeValue(out, position) && zv::writeValue(out, rotation) &&
             zv::writeValue(out, bone.parent);
    }
    return out.close() == 0 && ok;
}

// The paper bone at a height and a tilt (degrees about x) over the bind
// pose of the other bones.
std::vector<MarkerKey> mapFrame(float lift, float tilt) {
    std::vector<MarkerKey> frame;
    for (const Bone& bone : mapBones)
        frame.push_back(MarkerKey{{bone.x, bone.y, bone.z}, {1, 0, 0, 0}});
    const float half = tilt * pi / 360.0f;
    frame[paperBone].position[1] += lift;
    frame[paperBone].rotation[0] = std::cos(half);
    frame[paperBone].rotation[1] = std::sin(half);
    return frame;
}

bool writeMapAnimation(const std::string& path, float length, const std::vector<float>& times,
                       const std::vector<std::vector<MarkerKey>>& frames) {
    zv::FileWriteStream out(path);
    bool ok = out.isOpen() && zv::writeValue(out, std::uint32_t(0)) && zv::writeValue(out, mapBoneCount) &&
              zv::writeValue(out, static_cast<std::uint16_t>(frames.size())) && zv::writeValue(out, length);
    for (std::size_t f = 0; ok && f < frames.size(); ++f) {
        ok = zv::writeValue(out, times[f]);
        for (const MarkerKey& key : frames[f]) {
            const float position[3] = {units(key.position[0]), units(key.position[1]), units(key.position[2])};
            ok = ok && zv::writeValue(out, position) && zv::writeValue(out, key.rotation) &&
                 zv::writeValue(out, std::uint32_t(0));
        }
    }
    return out.close() == 0 && ok;
}

// A chunk of the map model bound wholly to one bone.
void skinnedChunk(zv::MeshChunk& c, const char* name, const Geometry& g, std::int32_t bone) {
    c.name = name;
    fillChunkInUnits(c, g.vertices, g.indices);
    std::vector<std::int32_t> indices;
    std::vector<float> weights;
    for (std::size_t i = 0; i < g.vertices.size(); ++i) {
        indices.insert(indices.end(), {bone, -1, -1, -1});
        weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
    c.boneInfluences = 4;
    c.boneIndices = copyOut(indices);
    c.boneWeights = copyOut(weights);
}

bool writeMapModel() {
    // The paper faces the eye, its texture corners at its corners; the
    // overlay is drawn with x running right to left, so the paper takes it
    // mirrored to show the level the right way round.
    Geometry paper;
    const float o[3] = {-0.18f, -0.13f, 0.0f}, u[3] = {0.36f, 0.0f, 0.0f}, v[3] = {0.0f, 0.26f, 0.0f};
    paper.quad(o, u, v, 1.0f);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        paper.vertices[static_cast<std::size_t>(i)].uv[0] = 1.0f - corners[i][0];
        paper.vertices[static_cast<std::size_t>(i)].uv[1] = corners[i][1];
    }
    // Two forearms reaching up to the paper's lower corners.
    Geometry arms;
    arms.box(-0.22f, -0.45f, 0.0f, -0.15f, -0.11f, 0.07f, 1.0f);
    arms.box(0.15f, -0.45f, 0.0f, 0.22f, -0.11f, 0.07f, 1.0f);

    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    skinnedChunk(mesh->chunk(0), "map_paper", paper, paperBone);
    skinnedChunk(mesh->chunk(mesh->addChunk()), "player_arm", arms, 0);
    const std::string path = std::string(mapFolder) + "player_map.mesh";
    makeParent(path);
    zv::FileWriteStream out(path);
    if (!out.isOpen() || !mesh->write(out) || out.close() != 0)
        return false;
    std::ofstream rig(std::string(mapFolder) + "player_map.rig");
    rig << "MChunk map_paper base/weapon/map/map_paper.mat\n"
           "MChunk player_arm base/weapon/map/map_arm.mat\n";
    return static_cast<bool>(rig);
}

void buildMapModel() {
    const std::string paperImage = std::string(mapFolder) + "map_paper.tga";
    report(writeImage(paperImage, 64, 64, false,
                      [](float u, float v) {
                          const float g = 0.78f + 0.08f * fractalNoise(u, v, 4, 2, 61);
                          return Colour{g, g * 0.93f, g * 0.78f};
                      }),
           paperImage);
    // The paper's lit channels take the overlay in the game; the image is
    // what shows before a level gives it a map.
    // The paper shows its picture (the overlay, in the game) unlit, as a
    // printed map would under any light; the arms are lit.
    const std::string paperPath = std::string(mapFolder) + "map_paper.mat";
    std::ofstream paperMaterial(paperPath);
    paperMaterial << "// The held map's paper.\nVertexSkin\nNoShadows\nMadeOf Wood\nFlatEnvironment {\n    DiffuseMap "
                  << paperImage << "\n}\n";
    report(static_cast<bool>(paperMaterial), paperPath);
    const std::string armPath = std::string(mapFolder) + "map_arm.mat";
    std::ofstream armMaterial(armPath);
    armMaterial << "// The arms holding the map.\nVertexSkin\nMadeOf Wood\nPhongEnvironment {\n"
                   "    DiffuseMap base/texturelib/default.tga\n}\n";
    report(static_cast<bool>(armMaterial), armPath);
    report(writeMapModel(), std::string(mapFolder) + "player_map.mesh");

    const std::string animations = std::string(mapFolder) + "animation/";
    makeFolder(animations);
    report(writeMapSkeleton(animations + "player_map.skel"), animations + "player_map.skel");
    // The idle: the paper breathes a centimetre up and down in 2 s.
    std::vector<float> times;
    std::vector<std::vector<MarkerKey>> frames;
    for (int f = 0; f <= 20; ++f) {
        const float t = static_cast<float>(f) * 0.1f;
        times.push_back(t);
        frames.push_back(mapFrame(0.01f * std::sin(pi * t), -4.0f));
    }
    report(writeMapAnimation(animations + "map_idle.anim", 2.0f, times, frames),
           animations + "map_idle.anim");
    // The raise: from below the view, tipped away, up and square to the eye.
    times.clear();
    frames.clear();
    for (int f = 0; f <= 10; ++f) {
        const float t = static_cast<float>(f) * 0.1f;
        const float s = 1.0f - (1.0f - t) * (1.0f - t);
        times.push_back(t);
        frames.push_back(mapFrame(-0.4f * (1.0f - s), -4.0f - 50.0f * (1.0f - s)));
    }
    report(writeMapAnimation(animations + "map_draw.anim", 1.0f, times, frames),
           animations + "map_draw.anim");
}

// ---------------------------------------------------------------------------
// Interface pictures

float ring(float u, float v, float radius, float width) {
    const float d = std::hypot(u - 0.5f, v - 0.5f);
    return clamp01(1.0f - std::fabs(d - radius) / width);
}

void writePicture(const std::string& path, int w, int h, const std::function<Colour(float, float)>& pattern) {
    report(writeImage(path, w, h, true, pattern), path);
}

void buildMapIcons() {
    const std::string folder = "base/interface/map/";
    writePicture(folder + "objective.tga", 64, 64, [](float u, float v) {
        return Colour{1, 1, 1, ring(u, v, 0.36f, 0.08f)};
    });
    writePicture(folder + "objective_dot.tga", 32, 32, [](float u, float v) {
        return Colour{1, 1, 1, clamp01((0.3f - std::hypot(u - 0.5f, v - 0.5f)) * 12.0f)};
    });
    writePicture(folder + "smallobjective.tga", 32, 32, [](float u, float v) {
        const float d = std::fabs(u - 0.5f) + std::fabs(v - 0.5f);
        return Colour{1, 1, 1, clamp01((0.42f - d) * 10.0f)};
    });
    // The player's arrow points along the icon's up edge.
    writePicture(folder + "white_player.tga", 64, 64, [](float u, float v) {
        const bool inside = v > 0.15f && v < 0.85f && std::fabs(u - 0.5f) < (0.85f - v) * 0.45f + 0.02f;
        return Colour{1, 1, 1, inside ? 1.0f : 0.0f};
    });
    writePicture(folder + "whitewash.tga", 32, 32, [](float u, float v) {
        return Colour{1, 1, 1, clamp01((0.45f - std::hypot(u - 0.5f, v - 0.5f)) * 10.0f)};
    });
    // White in the middle, darkening towards the paper's edges.
    report(writeImage(folder + "occlusion.tga", 128, 128, false,
                      [](float u, float v) {
                          const float edge = std::fmin(std::fmin(u, 1 - u), std::fmin(v, 1 - v));
                          const float g = 0.35f + 0.65f * clamp01(edge * 5.0f);
                          return Colour{g, g, g};
                      }),
           folder + "occlusion.tga");
}

// The title card of the opening: the game's name lettered in the glowing
// title font over a band of warm light, a thin rule under it. The card is
// drawn the screen's full height and twice as wide, centred: the lettering
// keeps to the middle, which a 4:3 screen shows too.
void buildOpening() {
    const std::string title = "base/interface/intro_title.tga";
    Lettering name("base/interface/cvlfont.tga");
    name.addLine("CINDERVALE", 0.5f, 0.52f, 0.3f, 2.0f);
    writePicture(title, 1024, 512, [&name](float u, float v) {
        const float glow = std::exp(-std::pow((v - 0.5f) * 5.0f, 2.0f));
        const bool rule = std::fabs(v - 0.34f) < 0.006f && u > 0.2f && u < 0.8f;
        const float band = rule ? 0.9f : glow * 0.55f;
        const float ink = name.coverage(u, v);
        const float a = std::fmax(band, ink);
        const float warmth = 0.75f + 0.2f * glow;
        return Colour{1.0f, mix(warmth, 0.97f, ink), mix(0.45f, 0.88f, ink), a};
    });
    // The opening music: a slow rising chord under a soft pulse, 20 s.
    const std::string music = "base/sound/music/gameopencredits.wav";
    makeParent(music);
    report(writeSound(music, 20.0f,
                      [](float t) {
                          const float swell = std::fmin(t / 4.0f, 1.0f) * std::fmin((20.0f - t) / 3.0f, 1.0f);
                          const float beat = 0.75f + 0.25f * std::sin(2 * pi * 0.5f * t);
                          return swell * beat *
                                 (0.22f * std::sin(2 * pi * 98.0f * t) +
                                  0.14f * std::sin(2 * pi * 147.0f * t) +
                                  0.1f * std::sin(2 * pi * 196.0f * t + 0.3f * std::sin(2 * pi * 0.25f * t)));
                      }),
           music);
}

// The credits file with its headings, names, blank lines and one picture.
void buildCredits() {
    const std::string logo = "base/interface/credits/credits_logo.tga";
    writePicture(logo, 300, 150, [](float u, float v) {
        const float r = ring(u, v, 0.3f, 0.06f);
        return Colour{0.9f, 0.6f, 0.3f, std::fmax(r, 0.0f)};
    });
    const std::string text = zv::demoCreditsText();
    writeText(zv::creditsPath, text);
}

// The instant-action page's arrows, level pictures and weapon pictures.
void buildInstantActionPictures() {
    const std::string folder = "base/interface/action/";
    for (const bool focus : {false, true}) {
        const float glow = focus ? 1.0f : 0.6f;
        writePicture(folder + (focus ? "arrow_mouseover.tga" : "arrow_idle.tga"), 64, 64,
                     [glow](float u, float v) {
                         // Pointing left; the right arrow is drawn mirrored.
                         const bool inside = u > 0.2f && u < 0.8f && std::fabs(v - 0.5f) < (u - 0.2f) * 0.6f;
                         return Colour{glow, glow, glow * 0.9f, inside ? 1.0f : 0.0f};
                     });
    }
    std::uint32_t seed = 7;
    for (const zv::InstantActionEra& era : zv::instantActionEras) {
        for (const zv::InstantActionLevel& level : era.levels) {
            const std::uint32_t s = seed++;
            const std::string path = level.picture;
            makeParent(path);
            report(writeImage(path, 160, 96, false,
                              [s](float u, float v) {
                                  const float n = fractalNoise(u, v, 4, 3, s);
                                  const float horizon = v < 0.4f + 0.15f * n ? 1.0f : 0.0f;
                                  return Colour{0.25f + 0.3f * n, 0.3f + 0.25f * horizon,
                                                0.35f + 0.35f * (1 - horizon)};
                              }),
                   path);
        }
    }
    for (const zv::InstantActionWeapon& weapon : zv::instantActionWeapons) {
        if (weapon.weaponType == 0)
            continue;
        const float length = 0.5f + 0.05f * static_cast<float>(weapon.weaponType % 8);
        writePicture(zv::weaponPicturePath(weapon.weaponType), 128, 64, [length](float u, float v) {
            const bool barrel = std::fabs(v - 0.6f) < 0.06f && u > 0.5f - length / 2 && u < 0.5f + length / 2;
            const bool grip = u > 0.5f - length / 2 && u < 0.5f - length / 2 + 0.12f && v > 0.25f && v < 0.6f;
            return Colour{0.9f, 0.9f, 0.85f, barrel || grip ? 1.0f : 0.0f};
        });
    }
}

// The panel icon of the store's shotgun: a white silhouette the display
// tints, barrel and magazine tube over a pistol grip and stock.
void buildShotgunIcon() {
    writePicture("base/weapon/shotgun/icon.tga", 256, 64, [](float u, float v) {
        const bool barrel = u > 0.38f && u < 0.97f && v > 0.6f && v < 0.7f;
        const bool tube = u > 0.42f && u < 0.85f && v > 0.48f && v <= 0.6f;
        const bool receiver = u > 0.28f && u < 0.44f && v > 0.45f && v < 0.72f;
        const bool stock = u > 0.03f && u <= 0.28f && v > 0.32f + u * 0.6f && v < 0.7f;
        return Colour{1, 1, 1, barrel || tube || receiver || stock ? 1.0f : 0.0f};
    });
}

// The new game's level plays the opening captions: bit 2 of the level
// file's flag word, which follows its version.
void setCaptionFlag(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char head[8] = {};
    bool ok = static_cast<bool>(file.read(reinterpret_cast<char*>(head), sizeof head));
    const std::uint32_t version =
        head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    ok = ok && version == zv::levelFileVersion;
    if (ok) {
        head[4] = static_cast<unsigned char>(head[4] | zv::levelFlagCaptions);
        file.seekp(4);
        ok = static_cast<bool>(file.write(reinterpret_cast<const char*>(head + 4), 1));
    }
    report(ok, path);
}

} // namespace

void buildMarkers() {
    buildMapModel();
    buildMapIcons();
    buildOpening();
    buildCredits();
    buildInstantActionPictures();
    buildShotgunIcon();
    setCaptionFlag("base/level/zuv/bighorn.hab");
}

} // namespace content
