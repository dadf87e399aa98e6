// What the running game draws, read where the things stand: one frame drawn
// twice, the second time without one kind of thing, and the difference read
// against the screen boxes of those things (tests/support/PictureCheck.h).
// The ridge's characters are drawn inside their boxes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "character/Player.h"
#include "core/Console.h"
#include "physics/Raycast.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/PictureCheck.h"
#include "world/Level.h"

namespace fs = std::filesystem;

namespace {

// Turns the player's view on the point.
void lookAt(zv::Player& player, const zv::Vector4& target) {
    zv::Vector4 d = target - player.getEyePosition();
    d.w = 0.0f;
    if (d.length() < 0.01f)
        return;
    d.normalize();
    const float toDegrees = 180.0f / 3.1415927f;
    player.setViewAngles(std::asin(d.y) * toDegrees, std::atan2(-d.x, -d.z) * toDegrees);
}

// Where the runs leave their pictures, for a person to look at.
std::string pictureStem(const std::string& name) {
    const fs::path folder = fs::path(CINDERVALE_BUILD_DIR) / "picture_run";
    fs::create_directories(folder);
    return (folder / name).string();
}

void quitGame() {
    zv::Console& console = zv::Console::instance();
    console.setOpen(true);
    console.execute("quit");
}

// ---------------------------------------------------------------------------
// The ridge's characters

// The level's characters, the player excepted, that no wall or ground hides
// from the player's eye.
std::vector<zv::Object*> charactersInSight(zv::Player& player) {
    std::vector<zv::Object*> seen;
    zv::Level* level = zv::currentLevelPointer();
    if (!level)
        return seen;
    const zv::Vector4 eye = player.getEyePosition();
    for (std::uint32_t i = 0; i < level->characters.count; ++i) {
        zv::Object* character = level->characters[i].get();
        if (!character || character == &player)
            continue;
        zv::Vector4 to = character->getPosition() - eye;
        to.w = 0.0f;
        const float distance = to.length();
        NxRaycastHit hit;
        if (distance < 0.01f ||
            zv::raycastClosestShapeWithinNormalizing(hit, zv::Ray(eye, to), distance - 0.5f, 0xFFFFFFFFu,
                                                     NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT, NX_STATIC_SHAPES))
            continue;
        seen.push_back(character);
    }
    return seen;
}

struct CharacterLook {
    zv::test::HiddenDifference difference;
    std::size_t characters = 0;
    bool looked = false;
};
CharacterLook characterLook;
int ridgeFrames = 0;

// The player stands in the open west of the guard post and looks at its
// middle: the post's three soldiers stand some 8 units ahead.
class RidgeLookState : public zv::GameState {
public:
    void update(double dt) override {
        ++ridgeFrames;
        zv::Player* player = zv::Player::current();
        if (ridgeFrames == 30 && player) {
            zv::Vector4 spot(35.0f, 40.0f, 23.0f, 1.0f);
            player->dropToGround(spot);
            player->setPosition(spot);
        }
        if (ridgeFrames >= 30 && player)
            lookAt(*player, postMiddle());
        zv::GameState::update(dt);
        if (ridgeFrames == 34 && player) {
            const zv::test::Hider hider = zv::test::hideObjects(charactersInSight(*player), "the characters in sight");
            characterLook.characters = hider.boxes.size();
            characterLook.difference = zv::test::compareWithout(hider);
            characterLook.looked = true;
        }
        if (ridgeFrames == 35)
            quitGame();
    }
    // The middle of the post's soldiers.
    static zv::Vector4 postMiddle() {
        zv::Vector4 sum(0.0f, 0.0f, 0.0f, 0.0f);
        int count = 0;
        if (zv::Level* level = zv::currentLevelPointer())
            for (const char* name : {"post_soldier_1", "post_soldier_2", "post_soldier_3"})
                if (zv::Ref<zv::Object> soldier = level->findObject(name); soldier.isValid()) {
                    sum = sum + soldier->getPosition();
                    ++count;
                }
        return count ? sum / static_cast<float>(count) : zv::Vector4(43.7f, 0.0f, 27.3f, 1.0f);
    }
};

TEST(PictureRunTest, EveryCharacterOnScreenOnTheRidgeIsDrawnInsideItsBox) {
    zv::test::HeadlessGame game("picturecharacters");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/level/demo/ridge/ridge.hab"));
    game.replaceState("GameState", [] { return std::make_unique<RidgeLookState>(); });
    ridgeFrames = 0;
    characterLook = CharacterLook();
    EXPECT_EQ(game.run({"base/level/demo/ridge/ridge.hab"}), 0);
    ASSERT_TRUE(characterLook.looked);
    const zv::test::HiddenDifference& d = characterLook.difference;
    d.write(pictureStem("ridge_characters"));
    // The post's three soldiers at least.
    EXPECT_GE(characterLook.characters, 3u) << "too few characters on the screen to look at";
    for (const zv::test::BoxCover& box : d.boxes)
        EXPECT_GT(box.cover(), 0.05) << box.box.name << " is not drawn in its box (" << box.changed << " of "
                                     << box.box.area() << " pixels differ)";
    EXPECT_GT(d.insideShare(), 0.8) << "the characters change the picture outside their boxes";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace
