#include "tools/content/Forest.h"

#include <cmath>
#include <string>
#include <vector>

#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Trees.h"
#include "world/Event.h"
#include "world/SoundObject.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The forest: two 32 m squares west to east, three south to north

constexpr float forestCell = 32.0f;
constexpr int forestColumns = 2, forestRows = 3;
constexpr int forestSteps = 16;

const std::string needlesMaterial = "base/texturelib/forest/needles.mat";
const std::string forestTimberMaterial = "base/texturelib/trestle/timber.mat";
const std::string bellFile = "base/sound/forest/alarm_bell.wav";

constexpr const char* alarmName = "forest_alarm";
constexpr const char* farEdgeName = "forest_far_edge";

// The logging track up the forest's eastern side: its middle line.
float trackX(float z) {
    return 50.0f - 0.06f * z;
}

// The ground: a gentle rise to the north under low swells, the track worn a
// little into it.
float forestHeight(float x, float z) {
    const float rise = 0.025f * z;
    const float swell = 0.8f * (fractalNoise(x / (2 * forestCell), z / (3 * forestCell), 3, 3, 503) - 0.5f);
    const float rut = 0.25f * std::exp(-(x - trackX(z)) * (x - trackX(z)) / 6.0f);
    return rise + swell - rut;
}

zv::Vector4 forestGround(float x, float z) {
    return zv::Vector4(x, forestHeight(x, z), z, 1.0f);
}

// The sentries: where each stands and where he looks. The first watches the
// track down to the forest's southern edge, the second looks west across the
// trees from beside the track, the third watches the track's upper reach.
// Each sees 25 m: the western side of the forest stays out of their sight.
struct Sentry {
    const char* name;
    float x, z, lookX, lookZ;
};
const Sentry sentries[] = {
    {"forest_sentry_1", 48.5f, 30.0f, 49.0f, 2.0f},
    {"forest_sentry_2", 46.0f, 62.0f, 22.0f, 66.0f},
    {"forest_sentry_3", 52.0f, 80.0f, 44.0f, 56.0f},
};

// Where the player starts.
constexpr float startX = 30.0f, startZ = 7.0f;

// The alarm bell hangs in a frame beside the first sentry.
constexpr float bellX = 53.0f, bellZ = 31.0f;

// The pines: rows across the forest with gaps, none on the track or on the
// road beyond the northern edge.
const std::vector<TreePlanting>& forestTrees() {
    static const std::vector<TreePlanting> trees = [] {
        std::vector<TreePlanting> list;
        int i = 0;
        for (float z = 14.0f; z < 88.0f; z += 7.0f) {
            for (float x = 4.0f; x < 60.0f; x += 8.0f) {
                ++i;
                // Jitter each tree off the grid by a fixed pattern.
                const float jx = 2.5f * std::sin(static_cast<float>(i) * 2.3f);
                const float jz = 2.0f * std::cos(static_cast<float>(i) * 1.7f);
                const float tx = x + jx + ((static_cast<int>(z) / 7) % 2 == 0 ? 0.0f : 3.0f);
                const float tz = z + jz;
                if (std::fabs(tx - trackX(tz)) < 5.0f || tx > 60.0f)
                    continue;
                // The western way through the trees and the sentries' posts
                // are left open.
                if (std::fabs(tx - 10.0f) < 2.5f)
                    continue;
                bool nearPost = false;
                for (const Sentry& s : sentries)
                    nearPost = nearPost || std::hypot(tx - s.x, tz - s.z) < 4.0f;
                if (nearPost || std::hypot(tx - bellX, tz - bellZ) < 3.0f)
                    continue;
                list.push_back({tx, tz, static_cast<float>((i * 47) % 360), i % 7 == 0 ? 2 : 1});
            }
        }
        return list;
    }();
    return trees;
}

// The forest floor: brown needles, cones and patches of moss.
void writeForestTextures() {
    const std::string path = "base/texturelib/forest/needles.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 16, 4, 509);
                          const float needle = fractalNoise(u * 0.25f, v, 64, 1, 521);
                          const float moss = clamp01((fractalNoise(u, v, 4, 2, 523) - 0.5f) * 3.0f);
                          return Colour{0.34f + 0.12f * needle - 0.14f * moss,
                                        0.22f + 0.06f * n + 0.12f * moss, 0.12f + 0.04f * n};
                      }),
           path);
}

// The bell's alarm: a hand bell rung twice a second, each stroke a few
// inharmonic partials dying away; it loops while it rings.
void writeBellSound() {
    const float stroke = 0.5f;
    report(writeSound(bellFile, 2.0f * stroke,
                      [stroke](float t) {
                          const float since = std::fmod(t, stroke);
                          const float decay = std::exp(-since * 7.0f);
                          float sum = 0.0f;
                          const float partials[][2] = {{880.0f, 0.5f}, {2093.0f, 0.25f}, {3400.0f, 0.12f}};
                          for (const auto& p : partials)
                              sum += p[1] * std::sin(2.0f * pi * p[0] * since);
                          return 0.8f * decay * sum;
                      }),
           bellFile);
}

std::vector<Part> forestRoom(int column, int row) {
    std::vector<Part> parts = hillRoom(column, row, forestCell, forestSteps, forestHeight, needlesMaterial,
                                       rockMaterial, forestColumns, forestRows);
    if (column != 1 || row != 0)
        return parts;
    // The bell's frame: two posts, a beam and the bell under it.
    Part timber{"timber", forestTimberMaterial, {}};
    const float y = forestHeight(bellX, bellZ);
    Geometry& g = timber.geometry;
    g.box(bellX - 0.9f, y - 0.3f, bellZ - 0.1f, bellX - 0.7f, y + 2.4f, bellZ + 0.1f, 1.0f);
    g.box(bellX + 0.7f, y - 0.3f, bellZ - 0.1f, bellX + 0.9f, y + 2.4f, bellZ + 0.1f, 1.0f);
    g.box(bellX - 1.0f, y + 2.4f, bellZ - 0.12f, bellX + 1.0f, y + 2.6f, bellZ + 0.12f, 1.0f);
    Part bell{"bell", rockMaterial, {}};
    bell.geometry.box(bellX - 0.2f, y + 1.9f, bellZ - 0.2f, bellX + 0.2f, y + 2.4f, bellZ + 0.2f, 1.0f);
    parts.push_back(timber);
    parts.push_back(bell);
    return parts;
}

void forestRooms(LevelPlan& plan) {
    const char* names[forestColumns][forestRows] = {{"south_west", "middle_west", "north_west"},
                                                    {"track_south", "track_middle", "track_north"}};
    for (int column = 0; column < forestColumns; ++column)
        for (int row = 0; row < forestRows; ++row)
            addRoom(plan, names[column][row], forestRoom(column, row));
    // Rooms are numbered column by column: (column, row) is column * 3 + row.
    for (int column = 0; column < forestColumns; ++column)
        for (int row = 0; row + 1 < forestRows; ++row)
            portalAcrossZ(plan, column * forestRows + row, column * forestRows + row + 1,
                          (row + 1) * forestCell, column * forestCell, (column + 1) * forestCell, -4, 24);
    for (int row = 0; row < forestRows; ++row)
        portalAcrossX(plan, row, forestRows + row, forestCell, row * forestCell, (row + 1) * forestCell, -4,
                      24);
}

constexpr std::int32_t forestCrossObjective = 1;

// The sentries, each raising the alarm when he first sights an enemy or
// hears one fire; the alarm rings the bell, fails the crossing and closes
// the far edge.
void placeSentries(LevelPlan& plan) {
    for (const Sentry& s : sentries)
        placeNPC(plan, s.name, postSoldierGuy, forestGround(s.x, s.z), forestGround(s.lookX, s.lookZ), 0, alarmName,
                 alarmName);
    zv::Ref<zv::TriggerObject> alarm = placeSignal(plan, alarmName, forestGround(bellX, bellZ + 1.0f), false);
    if (zv::Ref<zv::SoundObject> bell =
            placeSound(plan, bellFile, forestGround(bellX, bellZ) + zv::Vector4(0, 2, 0, 0));
        bell.isValid()) {
        bell->setName("forest_bell");
        bell->setPlayOnAdd(false);
    }
    if (alarm.isNull())
        return;
    zv::Trigger& ring = *alarm->getTrigger();
    ring.addConnection("forest_bell", zv::EventFactory::create(zv::eventActivate), 0.0f);
    ring.addConnection("player", message(plan, "A sentry has seen you: the alarm bell rings!"), 0.0f);
    ring.addConnection("player", failure(forestCrossObjective), 0.5f);
    ring.addConnection(farEdgeName, zv::EventFactory::create(zv::eventDeactivate), 0.0f);
}

// The mission's job: the start announces the crossing; a word at the
// forest's edge warns of the track; the road beyond the northern edge
// completes it and leaves for the hub.
void placeForestJob(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "forest_start", forestGround(4.0f, 4.0f) - zv::Vector4(0, 30, 0, 0), true);
    zv::Ref<zv::TriggerObject> edge = addTriggerVolume(
        plan, "forest_edge", 20.0f, forestHeight(20.0f, 11.0f) + 1.0f, 11.0f, 20.0f, 4.0f, 2.0f);
    zv::Ref<zv::TriggerObject> road = addTriggerVolume(
        plan, farEdgeName, 16.0f, forestHeight(16.0f, 92.0f) + 1.0f, 92.0f, 14.0f, 4.0f, 3.0f);
    if (start.isNull() || edge.isNull() || road.isNull())
        return;
    start->getTrigger()->addConnection(
        "player",
        announce(plan, forestCrossObjective, "Cross the pine forest to the road beyond it without being seen.",
                 "A sentry saw you and raised the alarm.", farEdgeName),
        1.0f);

    zv::Trigger& warn = *edge->getTrigger();
    warn.activation = zv::triggerEnterOnce;
    warn.activatorFilter = zv::activatorPlayerOnly;
    warn.addConnection("player", message(plan, "Sentries watch the track to the east: keep to the trees."),
                       0.0f);

    zv::Trigger& reached = *road->getTrigger();
    reached.activation = zv::triggerEnterOnce;
    reached.activatorFilter = zv::activatorPlayerOnly;
    placeMissionEnd(plan, reached, forestCrossObjective, "Through the forest unseen: the road is clear.", 0.0f,
                    forestLeaveSeconds, hubLevel);
}

} // namespace

void buildForest() {
    writeForestTextures();
    writeBellSound();
    LevelPlan plan;
    const std::string folder = forestLevel.substr(0, forestLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = forestLevel.substr(folder.size() + 1, forestLevel.size() - folder.size() - 5);
    plan.title = "The Forest";
    plan.briefing = "Cross the pine forest unseen: sentries watch the track on its eastern side.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    forestRooms(plan);
    startPhysics();
    placeGroup(plan, forestGround(24.0f, 48.0f));
    plantTrees(plan, forestTrees(), forestHeight);
    placeSentries(plan);
    // The sentries' stores under the bell: a crate and a water barrel.
    placeCrate(plan, bellX + 1.8f, forestHeight(bellX + 1.8f, bellZ - 0.5f), bellZ - 0.5f, 25.0f);
    placeBarrel(plan, bellX + 1.6f, forestHeight(bellX + 1.6f, bellZ + 1.2f), bellZ + 1.2f);
    placeForestJob(plan);
    // The start on the southern edge some 30 m from the first sentry: out
    // of his 25 m of sight, within earshot of a pistol (a Luger's shot
    // carries 110 ft, about 33 m).
    placePlayerStart(plan, zv::Vector4(startX, forestHeight(startX, startZ) + 1.5f, startZ, 1.0f), 180.0f);
    // A Luger beside the start, taken on arrival: a shot is heard, though.
    placeItem(plan, 13, "base/weapon/luger/luger_npc.mesh", startX + 1.0f,
              forestHeight(startX + 1.0f, startZ + 1.0f) + 0.01f, startZ + 1.0f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // Dusk through the pines: dark trunks against a pale sky.
            const float trunk = std::fabs(std::sin(u * 41.0f)) > 0.93f ? 1.0f : 0.0f;
            const float crowns = 0.45f + 0.12f * std::fabs(std::sin(u * 17.0f));
            if (v < 0.25f)
                return Colour{0.2f, 0.15f, 0.1f};
            if (trunk > 0.0f && v < crowns)
                return Colour{0.12f, 0.08f, 0.05f};
            if (v < crowns + 0.15f * std::fabs(std::sin(u * 29.0f)))
                return Colour{0.06f, 0.16f, 0.08f};
            return Colour{mix(0.8f, 0.3f, v), mix(0.55f, 0.35f, v), mix(0.4f, 0.55f, v)};
        },
        [](float u, float v) {
            // The plan from above: the pines, the track, the sentries and
            // the road beyond the northern edge.
            const float x = u * forestColumns * forestCell, z = v * forestRows * forestCell;
            for (const Sentry& s : sentries)
                if (std::hypot(x - s.x, z - s.z) < 1.5f)
                    return Colour{0.75f, 0.15f, 0.1f};
            if (z > 89.0f)
                return Colour{0.55f, 0.48f, 0.35f};
            if (std::fabs(x - trackX(z)) < 2.0f)
                return Colour{0.5f, 0.42f, 0.3f};
            for (const TreePlanting& t : forestTrees())
                if (std::hypot(x - t.x, z - t.z) < 2.0f)
                    return Colour{0.08f, 0.25f, 0.1f};
            return Colour{0.35f, 0.28f, 0.16f};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
