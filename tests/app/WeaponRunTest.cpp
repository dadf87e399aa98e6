// The player's guns in the running game: the depot's Colt and Springfield
// are picked up in the store; a Colt shot starts its muzzle flash at the
// view model's muzzle bone, the frame draws the flash's systems and the
// next frame's picture shows its orange glow about the muzzle; once the
// title card is over the player switches to the Springfield, whose name
// the weapon panel shows bottom left, and back; then the player walks into
// the time portal and holds both guns on the ridge, with the rounds they had
// and the Colt still in hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "character/Player.h"
#include "core/Translation.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "scene/VisibleSet.h"
#include "states/GameState.h"
#include "states/LoadingState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tests/support/PictureCheck.h"
#include "tools/content/Units.h"
#include "weapon/AnimatedWeapon.h"
#include "weapon/WeaponInventory.h"
#include "world/ItemObject.h"
#include "world/Level.h"

namespace weaponruntest {

namespace fs = std::filesystem;

namespace {

const std::string depotPath = "base/level/demo/depot/depot.hab";
const std::string ridgePath = "base/level/demo/ridge/ridge.hab";

// The frames of the run, at 0.1 s each.
constexpr int takeFrame = 20;  // the store's two guns are picked up, the Colt drawn
constexpr int shotFrame = 45;  // the Colt fires once
constexpr int lastFrame = 500;  // the run gives up
// Seconds of play: the switch key, once the depot's 9 s title card is over,
// and again to take the Colt back.
constexpr double switchAt = 11.0;
constexpr double switchBackAt = 12.0;

struct Held {
    std::int32_t type = 0;
    std::int32_t loaded = -1;
    std::int32_t reserve = -1;
    bool operator==(const Held&) const = default;
};

struct Seen {
    int frames = 0;
    bool tookGuns = false;
    bool flashStarted = false;
    std::uint32_t flashSystems = 0;
    std::uint32_t flashSystemsDrawn = 0;
    float flashFromMuzzle = -1.0f;
    // The frame of the shot drawn with and without the particles, read in a
    // small box about the muzzle's place on the screen.
    bool muzzleOnScreen = false;
    zv::test::HiddenDifference flashPicture;
    // The frame after the switch to the Springfield, drawn with its name and
    // with a blank one in its place, read in the weapon panel's corner.
    int springfieldFrame = 0; // the first frame with the Springfield in hand
    bool switched = false;
    float titleLeft = -1.0f;
    std::u16string panelName;
    zv::test::HiddenDifference namePicture;
    bool switchedBack = false;
    int portalFrame = 0;
    std::vector<Held> depotGuns;
    std::int32_t depotSelected = 0;
    bool onRidge = false;
    std::vector<Held> ridgeGuns;
    std::int32_t ridgeSelected = 0;
};
Seen seen;

std::vector<Held> heldGuns(const zv::Player& player) {
    std::vector<Held> guns;
    for (const zv::Ref<zv::Weapon>& weapon : player.mainWeapons.slots)
        if (weapon.isValid())
            guns.push_back({weapon->getType(), weapon->getLoadedRounds(), weapon->getReserveRounds()});
    std::sort(guns.begin(), guns.end(), [](const Held& a, const Held& b) { return a.type < b.type; });
    return guns;
}

void takeStoreGuns(zv::Level& level, zv::Player& player) {
    for (std::uint32_t i = 0; i < level.allObjects.count; ++i) {
        auto* item = dynamic_cast<zv::ItemObject*>(level.allObjects[i].get());
        if (item && (item->getWeaponType() == zv::weaponColtNavy || item->getWeaponType() == zv::weaponSpringfield))
            item->pickUp(player);
    }
    const std::int32_t colt = player.mainWeapons.findSlot(zv::weaponColtNavy);
    seen.tookGuns = colt >= 0 && player.mainWeapons.findSlot(zv::weaponSpringfield) >= 0;
    if (colt >= 0)
        player.mainWeapons.selectSlot(colt);
}

class WeaponGameState : public zv::GameState {
public:
    void enter() override {
        // The process started in the test program's folder; the run's game
        // folder holds the build's language tables, the weapons' names
        // among them.
        zv::loadLanguageFiles();
        zv::GameState::enter();
    }
    void update(double dt) override {
        ++seen.frames;
        zv::Level* level = zv::currentLevelPointer();
        zv::Player* player = zv::Player::current();
        const bool depot = level && level->filePath == depotPath;
        if (depot && player && seen.frames == takeFrame)
            takeStoreGuns(*level, *player);
        zv::Weapon* gun = player ? player->mainWeapons.activeWeapon() : nullptr;
        if (depot && gun && seen.frames == shotFrame)
            gun->pullTrigger();
        if (depot && gun && seen.switched && gun->getType() == zv::weaponColtNavy && !seen.switchedBack) {
            seen.switchedBack = true;
            seen.portalFrame = seen.frames;
        }
        if (depot && player && seen.portalFrame > 0 && seen.frames >= seen.portalFrame) {
            if (seen.frames == seen.portalFrame) {
                seen.depotGuns = heldGuns(*player);
                seen.depotSelected = gun ? gun->getType() : 0;
                // The ridge's loading screen does not wait for a key.
                zv::skipLoadingKey = true;
            }
            // Held in the portal's sphere until it sends the player on.
            if (zv::Object* portal = level->findObject("depot_portal").get()) {
                const zv::Vector4 eye = player->getEyePosition();
                const zv::Vector4 feet = player->getPosition();
                const zv::Vector4 at = portal->getPosition();
                player->setPosition(zv::Vector4(at.x, at.y - (eye.y - feet.y), at.z, 1.0f));
            }
        }
        zv::GameState::update(dt);
        if (depot && seen.frames == shotFrame && gun) {
            gun->letGoTrigger();
            lookAtFlash(*gun);
        }
        if (depot && seen.frames == shotFrame + 1 && gun)
            pictureOfFlash(*gun);
        zv::Weapon* inHand = player ? player->mainWeapons.activeWeapon() : nullptr;
        // The name is read a few frames after the Springfield came to hand,
        // once the textures its first frames asked for have been loaded.
        if (depot && inHand && !seen.switched && seen.frames > shotFrame + 1 &&
            inHand->getType() == zv::weaponSpringfield) {
            if (seen.springfieldFrame == 0)
                seen.springfieldFrame = seen.frames;
            if (seen.frames >= seen.springfieldFrame + 4) {
                seen.switched = true;
                pictureOfName(*player, *inHand);
            }
        }
        if (level && level->filePath == ridgePath && player && !seen.onRidge) {
            seen.onRidge = true;
            seen.ridgeGuns = heldGuns(*player);
            const zv::Weapon* inHand = player->mainWeapons.activeWeapon();
            seen.ridgeSelected = inHand ? inHand->getType() : 0;
        }
        if (seen.onRidge || seen.frames == lastFrame) {
            zv::test::quit();
        }
    }

    static void lookAtFlash(zv::Weapon& gun) {
        seen.flashStarted = gun.muzzleInstance.isValid();
        auto* animated = dynamic_cast<zv::AnimatedWeapon*>(&gun);
        if (!seen.flashStarted || !animated)
            return;
        const zv::Vector4 muzzle = animated->getMuzzlePosition();
        for (const zv::Ref<zv::PSystem>& system : gun.muzzleInstance->systems) {
            ++seen.flashSystems;
            for (const auto& entry : zv::visibleSet.particleSystems)
                seen.flashSystemsDrawn += entry.system == system.get() ? 1 : 0;
            for (const auto& entry : zv::visibleSet.blurParticleSystems)
                seen.flashSystemsDrawn += entry.system == system.get() ? 1 : 0;
            const zv::Vector4 at = system->localSpace ? zv::Vector4(system->localMatrix.M[12],
                                                                    system->localMatrix.M[13],
                                                                    system->localMatrix.M[14], 1.0f)
                                                      : system->getEmitterPosition();
            const float d = std::sqrt((at.x - muzzle.x) * (at.x - muzzle.x) + (at.y - muzzle.y) * (at.y - muzzle.y) +
                                      (at.z - muzzle.z) * (at.z - muzzle.z));
            seen.flashFromMuzzle = std::max(seen.flashFromMuzzle, d);
        }
    }

    // The weapon panel's name, in the display's 2-D space (the height is 1,
    // y down): it starts 0.024 left of the panel's left edge at 0.0375 of
    // the width, on the line at 0.925. The picture drawn again with a blank
    // name must differ there only.
    static void pictureOfName(zv::Player& player, zv::Weapon& gun) {
        seen.titleLeft = player.hud.titleTime();
        seen.panelName = gun.getDisplayName();
        int width = 0, height = 0;
        zv::getViewportSize(width, height);
        const auto across = [&](float x) { return static_cast<int>(x * static_cast<float>(height)); };
        const auto up = [&](float y) { return static_cast<int>((1.0f - y) * static_cast<float>(height)); };
        const float left = 0.0375f * static_cast<float>(width) / static_cast<float>(height) - 0.024f;
        const zv::test::ScreenBox box{"the weapon's name", across(left - 0.01f), up(1.0f), across(left + 0.6f),
                                      up(0.85f)};
        auto name = std::make_shared<std::u16string>();
        zv::test::Hider blank;
        blank.what = "the weapon's name";
        blank.hide = [&gun, name] {
            *name = gun.getDisplayName();
            gun.displayName = u" ";
        };
        blank.show = [&gun, name] { gun.displayName = *name; };
        blank.boxes = {box};
        seen.namePicture = zv::test::compareWithout(blank, 16, 0);
    }

    // The frame after the shot, drawn with and without the particles: the
    // flash's sprites, which follow the gun, light a small box about the
    // muzzle's place on the screen.
    static void pictureOfFlash(zv::Weapon& gun) {
        auto* animated = dynamic_cast<zv::AnimatedWeapon*>(&gun);
        if (!animated || gun.muzzleInstance.isNull())
            return;
        const std::optional<zv::Vector4> screen = zv::test::projectPoint(animated->getMuzzlePosition());
        if (!screen)
            return;
        constexpr int half = 16;
        const int x = static_cast<int>(screen->x), y = static_cast<int>(screen->y);
        zv::test::ScreenBox box{"the muzzle", x - half, y - half, x + half, y + half};
        int width = 0, height = 0;
        zv::getViewportSize(width, height);
        seen.muzzleOnScreen = box.x0 >= 0 && box.y0 >= 0 && box.x1 <= width && box.y1 <= height;
        if (seen.muzzleOnScreen)
            seen.flashPicture = zv::test::compareWithout(zv::test::hideSwitch("render.particles", {box}), 8, 0);
    }
};

TEST(WeaponRunTest, TheColtFlashesAtItsMuzzleAndTheStoresGunsGoThroughThePortal) {
    zv::test::HeadlessGame game("weaponrun", zv::test::Drawing::asPreferred);
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / depotPath));
    game.replaceState("GameState", [] { return std::make_unique<WeaponGameState>(); });
    seen = Seen();
    const fs::path script = fs::path(game.folder()) / "weaponrun.script";
    std::ofstream(script) << switchAt << " down [\n"
                          << switchAt + 0.1 << " up [\n"
                          << switchBackAt << " down [\n"
                          << switchBackAt + 0.1 << " up [\n";
    EXPECT_EQ(game.run({"-inputscript", script.string(), depotPath}), 0);

    ASSERT_TRUE(seen.tookGuns) << "the store's Colt and Springfield were not picked up";
    EXPECT_TRUE(seen.flashStarted) << "the Colt's shot started no muzzle flash";
    EXPECT_GT(seen.flashSystems, 0u);
    EXPECT_EQ(seen.flashSystemsDrawn, seen.flashSystems) << "the flash's systems are not in the frame's visible set";
    EXPECT_GE(seen.flashFromMuzzle, 0.0f);
    // Placed in the frame's pose, before the model took this frame's step:
    // within a quarter of a metre of the muzzle after it.
    EXPECT_LT(seen.flashFromMuzzle, content::units(0.25f)) << "the flash does not sit at the muzzle bone";
    // The frame after the shot: about the muzzle the flash's orange glow
    // adds light, more red than blue.
    EXPECT_TRUE(seen.muzzleOnScreen) << "the muzzle is not on the screen";
    const zv::test::HiddenDifference& flash = seen.flashPicture;
    if (seen.muzzleOnScreen && flash.boxes.size() == 1) {
        flash.write((fs::path(CINDERVALE_BUILD_DIR) / "weaponrun_flash").string());
        EXPECT_GT(flash.boxes[0].cover(), 0.5) << "the flash does not show at the muzzle";
        double red = 0.0, blue = 0.0;
        const zv::test::ScreenBox& box = flash.boxes[0].box;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x) {
                red += flash.with.at(x, y)[0] - flash.without.at(x, y)[0];
                blue += flash.with.at(x, y)[2] - flash.without.at(x, y)[2];
            }
        EXPECT_GT(red, 0.0) << "the flash adds no light at the muzzle";
        EXPECT_GT(red, 2.0 * blue) << "the light at the muzzle is not the flash's orange";
    }


    // The switch shows the Springfield's name on the weapon panel: a blank
    // name changes the picture there and nowhere else.
    ASSERT_TRUE(seen.switched) << "the switch key did not bring the Springfield to hand";
    EXPECT_LE(seen.titleLeft, 0.0f) << "the title card was still up at the switch";
    EXPECT_EQ(seen.panelName, u"Springfield Musket");
    const zv::test::HiddenDifference& name = seen.namePicture;
    name.write((fs::path(CINDERVALE_BUILD_DIR) / "weaponrun_name").string());
    EXPECT_GT(name.changed, 40u) << "the weapon panel shows no name";
    EXPECT_GT(name.insideShare(), 0.95) << "the name is not drawn in the weapon panel";
    EXPECT_TRUE(seen.switchedBack) << "the switch key did not bring the Colt back";

    ASSERT_EQ(seen.depotGuns.size(), 2u);
    EXPECT_EQ(seen.depotSelected, zv::weaponColtNavy);
    ASSERT_TRUE(seen.onRidge) << "the portal did not lead to the ridge";
    EXPECT_EQ(seen.ridgeGuns, seen.depotGuns) << "the ridge's player does not hold the depot's guns and rounds";
    EXPECT_EQ(seen.ridgeSelected, zv::weaponColtNavy) << "the Colt is not in hand on the ridge";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace weaponruntest
