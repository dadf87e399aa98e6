/*
 * Draws the decals' pictures, writes their text files and puts decals into a level in two ways.
 * Scorch marks and bullet holes are squares with fixed corners: emptyDecalGroup loads a set and
 * makes room in it, then the placing function fills in the corners and hands the group to the
 * plan. Projected decals and chains are objects that load a decal file and carry a pose or links
 * by name instead. Positions arrive in metres and pass through units on the way. buildDecals has
 * to run before placeBulletHoles, which loads the set written there.
 */
#include "tools/content/Decals.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "effects/DecalGroup.h"
#include "effects/ProjectionDecalObject.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Units.h"

namespace content {

namespace {

// The same folder the material texts name, so the pictures drawn here land where the materials
// look for them.
const std::string& decalsFolder = decalFolder;

// Soft-edged blotch of radius about 0.45 around the middle, ragged by noise.
float blotch(float u, float v, std::uint32_t seed) {
    // Doubled, so that r reaches 1 at the middle of each side of the picture.
    const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.0f;
    const float edge = 0.75f + 0.25f * fractalNoise(u, v, 4, 3, seed);
    // The alpha falls from 1 to 0 over the last 0.2 of r. With noise of 0.5 the edge is 0.875:
    // solid up to r = 0.675, gone from 0.875, which is about 0.44 from the middle.
    return clamp01((edge - r) * 5.0f);
}

void decalsWriteTextures() {
    std::string path = decalsFolder + "mud.tga";
    report(writeImage(path, 128, 128, true,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 8, 3, 301);
                          return Colour{0.22f + 0.1f * n, 0.15f + 0.07f * n, 0.08f + 0.04f * n, blotch(u, v, 302) * 0.9f};
                      }),
           path);
    path = decalsFolder + "stain.tga";
    report(writeImage(path, 128, 128, true,
                      [](float u, float v) {
                          // Darker towards the bottom, where the water ran.
                          const float n = fractalNoise(u, v, 6, 3, 311);
                          // Scaling v by 0.8 about the middle stretches the blotch to 1.25 times
                          // its height. As v points up, the second factor grows from 0.5 at the
                          // top to 0.8 at the bottom.
                          const float a = blotch(u, 0.5f + (v - 0.5f) * 0.8f, 312) * (0.5f + 0.3f * (1.0f - v));
                          return Colour{0.12f + 0.05f * n, 0.13f + 0.05f * n, 0.1f + 0.04f * n, a};
                      }),
           path);
    // The road runs along u: grey stone setts with two worn ruts, far enough
    // from water's colour that the road beside the ridge's pond does not
    // read as more water.
    path = decalsFolder + "road.tga";
    report(writeImage(path, 128, 128, true,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 8, 3, 321);
                          // Eight setts along u and six across v; the outer twentieth on each side
                          // of a sett is darkened to 0.75 as its joint. The whole number along u
                          // lets the pattern repeat down the road.
                          const float sett = std::fabs(std::fmod(u * 8.0f, 1.0f) - 0.5f) > 0.45f ||
                                                     std::fabs(std::fmod(v * 6.0f, 1.0f) - 0.5f) > 0.45f
                                                 ? 0.75f
                                                 : 1.0f;
                          // Two soft dips centred on v = 0.3 and 0.7, 15 percent darker at their
                          // middle and about 5.5 percent darker 0.07 to either side.
                          const float rut = 1.0f - 0.15f * (std::exp(-std::pow((v - 0.3f) * 14.0f, 2.0f)) +
                                                          std::exp(-std::pow((v - 0.7f) * 14.0f, 2.0f)));
                          const float k = sett * rut * (0.85f + 0.3f * n);
                          // Only the road's two sides fade, each over a twentieth of the width;
                          // the ends along u stay opaque so that lengths of road can join.
                          const float edge = clamp01(std::min(v, 1.0f - v) * 20.0f);
                          return Colour{0.42f * k, 0.4f * k, 0.37f * k, edge};
                      }),
           path);
    path = decalsFolder + "hole.tga";
    report(writeImage(path, 64, 64, true,
                      [](float u, float v) {
                          const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.0f;
                          const float ring = clamp01((1.0f - r) * 4.0f);
                          const float core = r < 0.45f ? 1.0f : 0.0f;
                          const float g = core ? 0.03f : 0.3f;
                          // The dark core is fully opaque up to r = 0.45. The lighter ring round
                          // it holds an alpha of 0.7 up to r = 0.75 and fades to nothing at 1,
                          // before the picture's sides.
                          return Colour{g, g, g * 0.9f, std::max(core, ring * 0.7f)};
                      }),
           path);
}

} // namespace

void buildDecals() {
    decalsWriteTextures();
    for (const auto& [path, text] : decalFileTexts())
        writeText(path, text);
    writeText(bulletHoleSet, bulletHoleSetText());
}

namespace {

// A decal group of the set's file with room for as many decals as the set
// holds; empty when the file does not load.
zv::Ref<zv::DecalGroup> emptyDecalGroup(const std::string& file) {
    zv::Ref<zv::DecalGroup> group(new zv::DecalGroup);
    if (!group->loadDecalSet(file)) {
        // A set that cannot be loaded counts among the failures as an unwritten file does, so the
        // builder fails rather than leaving the marks out silently.
        report(false, file);
        group.deleteObject();
        return {};
    }
    zv::PSystem& set = *group->getDecalSet();
    // Has to come before the corners and flags are filled, since the callers write them by index
    // up to set.Count.
    set.layout(set.Count, set.attributeFlags);
    return group;
}

} // namespace

// Lays one square on the ground for each mark, in metres, with size as the average half side.
// Marks beyond the set's Count are dropped, so the set file must allow for the longest list.
void placeScorchMarks(LevelPlan& plan, const std::string& name, const std::string& file,
                      const std::vector<zv::Vector4>& marks, float size) {
    zv::Ref<zv::DecalGroup> group = emptyDecalGroup(file);
    if (group.isNull())
        return;
    zv::PSystem& set = *group->getDecalSet();
    // Flat on the ground, turned at random: the corners run counter-clockwise
    // seen from above, so the faces turn up.
    const std::size_t count = std::min<std::size_t>(marks.size(), set.Count);
    for (std::size_t i = 0; i < count; ++i) {
        // Turn and size come from the lattice by the mark's index, not from a running generator,
        // so every build gives the same marks. The separate rows and seeds keep the two from
        // following each other.
        const float a = 6.2831853f * latticeValue(static_cast<int>(i), 3, 1 << 20, 403);
        const zv::Vector4 side(std::cos(a), 0.0f, std::sin(a), 0.0f), ahead(std::sin(a), 0.0f, -std::cos(a), 0.0f);
        const float s = units(size * (0.7f + 0.6f * latticeValue(static_cast<int>(i), 4, 1 << 20, 404)));
        // Raised 3 cm, added while still in metres, so that the mark does not lie in the same
        // plane as level ground and flicker against it.
        const zv::Vector4 middle = units(marks[i] + zv::Vector4(0.0f, 0.03f, 0.0f, 0.0f));
        const zv::Vector4 corners[4] = {middle - side * s - ahead * s, middle + side * s - ahead * s,
                                        middle + side * s + ahead * s, middle - side * s + ahead * s};
        for (int k = 0; k < 4; ++k)
            set.corners[i].corner[k] = zv::Vector3(corners[k].x, corners[k].y, corners[k].z);
        set.flags[i] = 0;
    }
    group->setName(name);
    addObject(plan, group);
}

// Expects facing to be a level vector of length 1 pointing out of the wall into the room: side
// takes its length from it, and the lift its distance.
void placeBulletHoles(LevelPlan& plan, const zv::Vector4& centre, const zv::Vector4& facing) {
    zv::Ref<zv::DecalGroup> group = emptyDecalGroup(bulletHoleSet);
    if (group.isNull())
        return;
    zv::PSystem& set = *group->getDecalSet();
    // Along the wall to the right as seen from the room, and up: the corners
    // then run counter-clockwise seen from the room, so the faces turn to
    // it.
    const zv::Vector4 side(facing.z, 0.0f, -facing.x, 0.0f), up(0.0f, 1.0f, 0.0f, 0.0f);
    const zv::Vector4 lift = facing * 0.01f;
    for (std::uint32_t i = 0; i < set.Count; ++i) {
        // The holes wind outwards in a loose spiral. The first lies 0.15 m from the centre and the
        // ninth 1.11 m, a little over one full turn later, so the wall needs to be clear about
        // that far round.
        const float a = 0.8f * static_cast<float>(i) + 0.3f * latticeValue(static_cast<int>(i), 1, 1 << 20, 401);
        const float r = 0.15f + 0.12f * static_cast<float>(i);
        const float s = units(0.09f + 0.05f * latticeValue(static_cast<int>(i), 2, 1 << 20, 402));
        const zv::Vector4 middle = units(centre + side * (r * std::cos(a)) + up * (r * std::sin(a)) + lift);
        const zv::Vector4 corners[4] = {middle - side * s - up * s, middle + side * s - up * s,
                                        middle + side * s + up * s, middle - side * s + up * s};
        for (int k = 0; k < 4; ++k)
            set.corners[i].corner[k] = zv::Vector3(corners[k].x, corners[k].y, corners[k].z);
        set.flags[i] = 0;
    }
    group->setName("hall_bullet_holes");
    addObject(plan, group);
}

void placeProjectedDecal(LevelPlan& plan, const DecalPlacement& placement) {
    zv::Ref<zv::ProjectionDecalObject> decal(new zv::ProjectionDecalObject);
    decal->load(placement.decal);
    // Across, up and their cross product make a right-handed frame, provided the first two are
    // perpendicular and of length 1; swapping them would turn the third axis round.
    const zv::Vector4 z = zv::Vector4::cross(placement.across, placement.up);
    zv::Matrix4 pose;
    // Only the position is converted to world units; the axes are directions and keep their
    // length.
    const zv::Vector4 at = units(placement.at);
    pose.setAxes(placement.across, placement.up, z, zv::Vector3(at.x, at.y, at.z));
    decal->setTransform(pose);
    decal->mOnObjects = placement.onObjects;
    decal->mAlignToGround = placement.alignToGround;
    decal->mAspectCorrect = placement.aspectCorrect;
    addObject(plan, decal);
}

// Links the nodes by name in the order of the points. Three points under "road" give road_0,
// road_1 and road_2, where road_1 names both others and each end names only its one neighbour. A
// single point gets no links, and an empty list adds nothing.
void placeDecalChain(LevelPlan& plan, const std::string& name, const std::string& decal,
                     const std::vector<zv::Vector4>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        zv::Ref<zv::ProjectionDecalObject> node(new zv::ProjectionDecalObject);
        node->load(decal);
        node->setName(name + "_" + std::to_string(i));
        node->mChain = true;
        if (i + 1 < points.size())
            node->setNext(name + "_" + std::to_string(i + 1));
        if (i > 0)
            node->setPrev(name + "_" + std::to_string(i - 1));
        node->setPosition(units(points[i]));
        addObject(plan, node);
    }
}

} // namespace content
