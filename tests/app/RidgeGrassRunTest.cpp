// The ridge's grass in the running game, headless: wherever the player
// stands, the patches filled around him set no blade within the hut's walls,
// on a boulder or in the pond, where the first surface under a blade would
// be the hut's roof, the boulder's top or the pond's floor under the water.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "character/Player.h"
#include "core/InputScript.h"
#include "effects/Impacts.h"
#include "nature/Grass.h"
#include "nature/WaterObject.h"
#include "nature/WaterSurface.h"
#include "physics/CollisionGroups.h"
#include "physics/Raycast.h"
#include "render/GL.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tools/content/Units.h"
#include "world/Level.h"

namespace ridgegrassruntest {

namespace fs = std::filesystem;

namespace {

// The hut's walls on the ridge, a little inside them.
constexpr float hutFrom = content::units(52.2f), hutTo = content::units(55.8f);
constexpr double firstMove = 0.3, settle = 1.7;

// Where the player is put, one after the other: beside the hut's south-west
// corner, beside the pond, and in the middle of the two other rooms, so
// that the patches filled around him cover the whole ridge.
const zv::Vector4 stops[] = {
    content::units(zv::Vector4(48.0f, 8.0f, 48.0f, 1.0f)),
    content::units(zv::Vector4(16.0f, 8.0f, 14.0f, 1.0f)),
    content::units(zv::Vector4(48.0f, 8.0f, 16.0f, 1.0f)),
    content::units(zv::Vector4(16.0f, 8.0f, 48.0f, 1.0f)),
};
constexpr int stopCount = static_cast<int>(sizeof stops / sizeof stops[0]);

struct GrassSeen {
    int moved = 0;
    int looked = 0;
    std::uint32_t bladesNearHut = 0;
    std::uint32_t bladesNearPond = 0;
    std::uint32_t bladesOnHut = 0;
    std::uint32_t bladesInPond = 0;
    std::uint32_t bladesOnRock = 0;
    std::uint32_t bladesOnGround = 0;
    bool pondFound = false;
};
GrassSeen seen;

// A patch's vertex block: from its buffer object, else its own block.
std::vector<std::uint8_t> patchBytes(const zv::GrassPatch& patch) {
    std::vector<std::uint8_t> bytes(patch.byteSize);
    if (patch.bufferObject) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, patch.bufferObject);
        glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, patch.byteSize, bytes.data());
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    } else if (patch.clientBlock) {
        std::memcpy(bytes.data(), patch.clientBlock, patch.byteSize);
    } else {
        bytes.clear();
    }
    return bytes;
}

// The pond's water box, from the level's water object.
struct PondBox {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0, surface = 0;
};
bool findPond(const zv::Level& level, PondBox& box) {
    for (const zv::Ref<zv::Object>& object : level.allObjects) {
        const auto* water = dynamic_cast<const zv::WaterObject*>(object.get());
        if (!water || water->getSurface().isNull())
            continue;
        const zv::WaterSurface& surface = *water->getSurface();
        const zv::Vector4 at = surface.getPosition();
        box = {at.x - surface.getWidth() * 0.5f, at.z - surface.getDepth() * 0.5f, at.x + surface.getWidth() * 0.5f,
               at.z + surface.getDepth() * 0.5f, at.y};
        return true;
    }
    return false;
}

// What the blade at (x, y, z) stands on: the material of the room surface
// right under its foot.
std::uint32_t groundUnder(float x, float y, float z) {
    NxRaycastHit hit;
    const zv::Ray down(zv::Vector4(x, y + content::units(0.05f), z, 1.0f), zv::Vector4(0.0f, -1.0f, 0.0f, 0.0f));
    if (!zv::raycastClosestShapeWithin(hit, down, content::units(0.2f), 1u << zv::NVX_ROOM_GROUP, 0x82, NX_STATIC_SHAPES))
        return zv::pmaterial::None;
    return hit.materialIndex;
}

void countBlades(const zv::Level& level) {
    PondBox pond;
    seen.pondFound = findPond(level, pond);
    for (const zv::Ref<zv::Grass>& field : level.grass) {
        if (field.isNull())
            continue;
        for (const zv::GrassPatch* patch : field->slots) {
            if (!patch || patch->vertexCount == 0)
                continue;
            const std::vector<std::uint8_t> bytes = patchBytes(*patch);
            if (bytes.size() < 24u * patch->vertexCount)
                continue;
            for (std::uint32_t b = 0; b < patch->bladeCount(); ++b) {
                float p[3];
                std::memcpy(p, bytes.data() + 48u * b, sizeof p);
                // The blade's height rides in its top vertices' alpha.
                const std::uint8_t height = bytes[16u * patch->vertexCount + 16u * b + 11u];
                if (height == 0)
                    continue;
                const auto within = [&p](float x0, float z0, float x1, float z1, float margin) {
                    return p[0] > x0 - margin && p[0] < x1 + margin && p[2] > z0 - margin && p[2] < z1 + margin;
                };
                if (within(hutFrom, hutFrom, hutTo, hutTo, content::units(6.0f)))
                    ++seen.bladesNearHut;
                if (within(hutFrom, hutFrom, hutTo, hutTo, 0.0f))
                    ++seen.bladesOnHut;
                if (seen.pondFound && within(pond.x0, pond.z0, pond.x1, pond.z1, content::units(4.0f)))
                    ++seen.bladesNearPond;
                if (seen.pondFound && within(pond.x0, pond.z0, pond.x1, pond.z1, 0.0f) && p[1] < pond.surface)
                    ++seen.bladesInPond;
                const std::uint32_t under = groundUnder(p[0], p[1], p[2]);
                if (under == zv::pmaterial::Concrete)
                    ++seen.bladesOnRock;
                else if (under == zv::pmaterial::Dirt)
                    ++seen.bladesOnGround;
            }
        }
    }
}

class GrassWatchState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        zv::Level* level = zv::currentLevelPointer();
        if (!script || !player || !level)
            return;
        // Each stop: move, let the patches around the player fill, count.
        const double clock = script->clock();
        if (seen.moved < stopCount && clock > firstMove + seen.moved * settle) {
            player->setPosition(stops[seen.moved]);
            ++seen.moved;
        }
        if (seen.looked < seen.moved && clock > firstMove + seen.looked * settle + settle - 0.1) {
            countBlades(*level);
            ++seen.looked;
        }
    }
};

TEST(RidgeGrassRunTest, NoGrassGrowsOnTheHutTheBouldersOrUnderThePond) {
    zv::test::HeadlessGame game("ridgegrass");
    const fs::path script = fs::path(game.folder()) / "ridgegrass.script";
    std::ofstream(script) << firstMove + stopCount * settle + 0.5 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<GrassWatchState>(); });
    seen = GrassSeen();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_EQ(seen.looked, stopCount);
    ASSERT_TRUE(seen.pondFound);
    // The grass around the hut and the pond was filled: the ground beside
    // them is grown, and the blades' feet were found on the ground.
    EXPECT_GT(seen.bladesNearHut, 50u);
    EXPECT_GT(seen.bladesNearPond, 50u);
    EXPECT_GT(seen.bladesOnGround, 1000u);
    EXPECT_EQ(seen.bladesOnHut, 0u);
    EXPECT_EQ(seen.bladesInPond, 0u);
    EXPECT_EQ(seen.bladesOnRock, 0u);
}

} // namespace

} // namespace ridgegrassruntest
