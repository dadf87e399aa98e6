// The ridge's grass in the running game, headless: with the player beside
// the hut, the patches filled around him set no blade within the hut's
// walls, where the first surface under a blade is the hut's roof.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "character/Player.h"
#include "core/InputScript.h"
#include "nature/Grass.h"
#include "render/GL.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "world/Level.h"

namespace fs = std::filesystem;

namespace {

// The hut's walls on the ridge, a little inside them.
constexpr float hutFrom = 52.2f, hutTo = 55.8f;
constexpr double moveAt = 0.3, lookAt = 2.0;

struct GrassSeen {
    bool moved = false;
    bool looked = false;
    std::uint32_t bladesNearHut = 0;
    std::uint32_t bladesOnHut = 0;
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

class GrassWatchState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        zv::Level* level = zv::currentLevelPointer();
        if (!script || !player || !level)
            return;
        if (!seen.moved && script->clock() > moveAt) {
            // Beside the hut's south-west corner, a little above the ground.
            player->setPosition(zv::Vector4(48.0f, 8.0f, 48.0f, 1.0f));
            seen.moved = true;
        }
        if (seen.looked || script->clock() < lookAt)
            return;
        seen.looked = true;
        for (const zv::Ref<zv::Grass>& field : level->grass) {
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
                    if (p[0] > hutFrom - 6.0f && p[0] < hutTo + 6.0f && p[2] > hutFrom - 6.0f &&
                        p[2] < hutTo + 6.0f)
                        ++seen.bladesNearHut;
                    if (p[0] > hutFrom && p[0] < hutTo && p[2] > hutFrom && p[2] < hutTo)
                        ++seen.bladesOnHut;
                }
            }
        }
    }
};

TEST(RidgeGrassRunTest, NoGrassGrowsOnTheHut) {
    zv::test::HeadlessGame game("ridgegrass");
    const fs::path script = fs::path(game.folder()) / "ridgegrass.script";
    std::ofstream(script) << lookAt + 0.5 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<GrassWatchState>(); });
    seen = GrassSeen();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(seen.looked);
    // The grass around the hut was filled: the ground beside it is grown.
    EXPECT_GT(seen.bladesNearHut, 50u);
    EXPECT_EQ(seen.bladesOnHut, 0u);
}

} // namespace
