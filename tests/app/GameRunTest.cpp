// The whole game, headless, on a demo level: it loads, plays 300 frames and
// a console script quits it; its start frames make the pictures of the
// characters it brings in later and draw every kind of particle system it
// has loaded, every gun its items hand over, held, and a laser beam.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "anim/ArmsMaterial.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/Console.h"
#include "core/ConsoleVariable.h"
#include "character/Player.h"
#include "core/Kernel.h"
#include "core/Random.h"
#include "effects/Impacts.h"
#include "effects/PSystem.h"
#include "gui/HudFade.h"
#include "render/GL.h"
#include "render/Illumination.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "weapon/LaserNode.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponInventory.h"
#include "world/World.h"

namespace gameruntest {

namespace fs = std::filesystem;

namespace {

int playedFrames = 0;

constexpr const char* depotLevel = "base/level/demo/depot/depot.hab";
constexpr const char* ridgeLevel = "base/level/demo/ridge/ridge.hab";

// Plays the level under a game state of the test's own, which counts its
// frames in frames (set to 0 here) and quits on the tenth: the game ends
// cleanly after them, with no error but the tables' notices.
template <class State>
void playTenFrames(const char* name, const char* level, int& frames) {
    zv::test::HeadlessGame game(name, zv::test::Drawing::asPreferred);
    game.replaceState("GameState", [] { return std::make_unique<State>(); });
    frames = 0;
    EXPECT_EQ(game.run({level}), 0);
    ASSERT_EQ(frames, 10);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

// The game state with a script run through its console after 300 frames.
class ScriptedGameState : public zv::GameState {
public:
    void update(double dt) override {
        if (++playedFrames == 300) {
            zv::test::quit();
        }
        zv::GameState::update(dt);
    }
};

TEST(GameRunTest, ADemoLevelPlaysThreeHundredFramesAndQuitsFromTheConsole) {
    zv::test::HeadlessGame game("gamerun", zv::test::Drawing::asPreferred);
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / depotLevel));
    game.replaceState("GameState", [] { return std::make_unique<ScriptedGameState>(); });
    playedFrames = 0;
    const int code = game.run({depotLevel});

    EXPECT_EQ(code, 0);
    EXPECT_EQ(velk::Kernel::quitCode, 0);
    // The quit queued before frame 300 runs in that frame's console step.
    EXPECT_EQ(playedFrames, 300);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

int startFrames = 0;
bool picturesAtStart = false;

// The game state that looks, ten frames into the level, for the impostor
// pictures of the depot's allies, and then quits.
class StartFramesState : public zv::GameState {
public:
    void update(double dt) override {
        if (++startFrames == 10) {
            picturesAtStart = zv::textureCache.count("base/character/impostorcache/ally_soldier_impostor.tga") != 0;
            zv::test::quit();
        }
        zv::GameState::update(dt);
    }
};

// The depot's two allies come from a spawn point only when the player pulls
// the store's lever; the pictures they are drawn with far off are made (or
// read from the pictures an earlier run made) in the level's start frames,
// not in the frame they first walk into the world.
TEST(GameRunTest, StartFramesMakeThePicturesOfCharactersBroughtInLater) {
    picturesAtStart = false;
    ASSERT_NO_FATAL_FAILURE(playTenFrames<StartFramesState>("startframes", depotLevel, startFrames));
    EXPECT_TRUE(picturesAtStart);
}

// What the particle passes drew while the level was still white, by kind
// (the system's file): on the frame, into the reduced particle target,
// which kinds the reduced target takes and which are bullet holes; then how
// many kinds were loaded.
std::set<std::string> kindsOnFrame, kindsReduced, softKinds, decalKinds;
std::size_t kindsLoaded = 0;
int kindFrames = 0;

class ParticleKindsState : public zv::GameState {
public:
    void update(double dt) override {
        if (++kindFrames == 1) {
            // The level's load installed the particle passes.
            zv::particlePassHooks.drawSystem = [](zv::PSystem& system) {
                static const int whiteFrames = std::stoi(zv::findConsoleVariable("whitey")->valueString());
                if (zv::worldFrameCount < whiteFrames) {
                    GLint bound = 0;
                    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
                    (bound != 0 ? kindsReduced : kindsOnFrame).insert(system.name);
                    zv::ParticleCover cover;
                    if (zv::particlePassHooks.softCover(system, *zv::getCameraPosition(), cover))
                        softKinds.insert(system.name);
                    if (zv::pmaterial::isImpactDecalSystem(system))
                        decalKinds.insert(system.name);
                }
                system.draw();
            };
        }
        if (kindFrames == 10) {
            kindsLoaded = zv::particleCacheSize();
            zv::test::quit();
        }
        zv::GameState::update(dt);
    }
};

// The driver makes a program's code for the state of its first draw. The
// ridge's white start frames draw one system of every kind of particle
// system the level has loaded (its guards' tracers, the dust and holes of
// their bullets' hits, ...) on the frame, and each kind the reduced target
// takes through it as well, so that none of them waits for the driver when
// the first of its kind is spawned mid-fight; the bullet holes among them.
TEST(GameRunTest, StartFramesDrawEveryKindOfParticleSystemLoaded) {
    ASSERT_NO_FATAL_FAILURE(playTenFrames<ParticleKindsState>("particlekinds", ridgeLevel, kindFrames));
    EXPECT_GT(kindsLoaded, 10u);
    EXPECT_EQ(kindsOnFrame.size(), kindsLoaded);
    EXPECT_TRUE(kindsOnFrame.count("base/particle/tracer/streak.part"));
    EXPECT_TRUE(decalKinds.count("base/particle/decal/bulletholes_dirt.part"));
    EXPECT_TRUE(softKinds.count("base/particle/impact/dust_concrete.part"));
    EXPECT_EQ(kindsReduced, softKinds);
}

// Whether the visible set of the frame just gathered holds the view model of
// each of the depot's loose guns, while the renderer's unseen start frames
// were due and on the frames after them.
bool coltHeldUnseen = false, springfieldHeldUnseen = false, viewModelsAfter = false;
int handedFrames = 0;

// A held gun draws a copy of its file's mesh (the copy takes the pose), with
// the file's surfaces.
bool inForeground(const char* meshFile) {
    if (!zv::Mesh::isCached(meshFile))
        return false;
    const zv::Ref<zv::Mesh> mesh = zv::Mesh::load(meshFile);
    const zv::Array<zv::MeshInstance*>& held = zv::visibleSet.foregroundMeshes;
    return mesh.isValid() && mesh->getChunkCount() != 0 &&
           std::any_of(held.begin(), held.end(), [&](const zv::MeshInstance* instance) {
               return instance && instance->getMesh().isValid() && instance->getMesh()->getChunkCount() != 0 &&
                      instance->getMesh()->chunk(0).material == mesh->chunk(0).material;
           });
}

// Whether a held gun's arms in the visible set wear the level's arms
// material, and the filterings of that material's surface maps.
bool armsInLevelMaterial = false;
std::set<float> armsFilteringUnseen, armsFilteringPickedUp;

bool heldArmsWearLevelMaterial() {
    const zv::Ref<zv::Material> arms = zv::getArmsMaterial();
    for (const zv::MeshInstance* instance : zv::visibleSet.foregroundMeshes) {
        const zv::Ref<zv::Mesh> mesh = instance ? instance->getMesh() : zv::Ref<zv::Mesh>();
        for (std::uint32_t c = 0; mesh.isValid() && c < mesh->getChunkCount(); ++c)
            if (mesh->chunk(c).name.find("player_arm") != std::string::npos && mesh->chunk(c).material == arms)
                return true;
    }
    return false;
}

std::set<float> armsFiltering() {
    std::set<float> filterings;
    const zv::Ref<zv::Material> arms = zv::getArmsMaterial();
    for (int channel = 0; arms.isValid() && channel < zv::channelSlots; ++channel)
        if (const auto* model = dynamic_cast<const zv::DirectIlluminationModel*>(arms->getChannel(channel)))
            for (const zv::Ref<zv::Texture>* map : {&model->diffuseMap, &model->normalMap, &model->specularMap})
                if (map->isValid())
                    filterings.insert((*map)->getMaxAnisotropy());
    return filterings;
}

class HandedWeaponsState : public zv::GameState {
public:
    void update(double dt) override {
        if (++handedFrames == 10) {
            // The Colt picked up after the start frames, as the store's
            // table hands it over.
            if (zv::Player* player = zv::Player::current())
                player->mainWeapons.addWeapon(zv::weaponColtNavy, 6, 12);
            armsFilteringPickedUp = armsFiltering();
            zv::test::quit();
            zv::GameState::update(dt);
            return;
        }
        const bool pending = zv::worldShadowWarmUpPending();
        zv::GameState::update(dt);
        const bool colt = inForeground("base/weapon/coltnavy/player_coltnavy.mesh");
        const bool springfield = inForeground("base/weapon/springfield/player_springfield.mesh");
        if (pending) {
            coltHeldUnseen = coltHeldUnseen || colt;
            springfieldHeldUnseen = springfieldHeldUnseen || springfield;
            armsInLevelMaterial = armsInLevelMaterial || heldArmsWearLevelMaterial();
            armsFilteringUnseen = armsFiltering();
        } else {
            viewModelsAfter = viewModelsAfter || colt || springfield;
        }
    }
};

// The player starts the depot empty-handed and picks up the Colt and the
// Springfield lying in the store. The unseen start frames draw each in hand,
// so that the driver makes the held gun's code on a white frame and not on
// the frame it is picked up; the player's hands are empty again after them.
// They draw the guns' arms as a picked-up gun draws them: in the level's
// arms material, filtered as the rest of the view model, and a pick-up
// leaves that filtering as it was (a software driver makes new code for a
// texture whose filtering changed).
TEST(GameRunTest, StartFramesDrawTheGunsTheLevelsItemsHandOver) {
    ASSERT_NO_FATAL_FAILURE(playTenFrames<HandedWeaponsState>("handedweapons", depotLevel, handedFrames));
    EXPECT_TRUE(coltHeldUnseen);
    EXPECT_TRUE(springfieldHeldUnseen);
    EXPECT_FALSE(viewModelsAfter);
    EXPECT_TRUE(armsInLevelMaterial);
    EXPECT_EQ(armsFilteringUnseen, std::set<float>{zv::viewModelAnisotropy});
    EXPECT_EQ(armsFilteringPickedUp, armsFilteringUnseen);
}

// The laser beam of the unseen start frames, as the game's visible set held
// it on those frames and on the frames after them, and the random sequence
// around one draw of it.
bool laserUnseen = false, laserAfter = false, laserKeptRandom = false, laserDrawn = false;
int laserFrames = 0;

// The set's beam whose middle is the eye (a held DNGr pistol's sight is
// another beam).
zv::LaserNode* laserInSet() {
    const zv::Vector4 eye = *zv::getCameraPosition();
    for (zv::RenderNode* node : zv::visibleSet.renderNodes)
        if (auto* laser = dynamic_cast<zv::LaserNode*>(node)) {
            const zv::Vector4 middle = (laser->start + laser->end) * 0.5f;
            if (std::fabs(middle.x - eye.x) + std::fabs(middle.y - eye.y) + std::fabs(middle.z - eye.z) < 1e-3f)
                return laser;
        }
    return nullptr;
}

class UnseenLaserState : public zv::GameState {
public:
    void update(double dt) override {
        if (++laserFrames == 10)
            zv::test::quit();
        const bool pending = zv::worldShadowWarmUpPending();
        zv::GameState::update(dt);
        zv::LaserNode* laser = laserInSet();
        if (!pending) {
            laserAfter = laserAfter || laser;
            return;
        }
        laserUnseen = laserUnseen || laser;
        if (laser && !laserDrawn) {
            laserDrawn = true;
            const std::uint32_t state = zv::globalRandom.state;
            laser->draw();
            laserKeptRandom = zv::globalRandom.state == state;
        }
    }
};

// The depot has no laser sight. Its unseen start frames still draw a beam
// with its sheath through the eye, so that a sight's first beam (and its
// glare, shining into the eye) does not wait for the driver; the beam's
// sheath draws from the game's random sequence, which the beam leaves as it
// found it, and it is gone after those frames.
TEST(GameRunTest, StartFramesShineALaserThroughTheEye) {
    ASSERT_NO_FATAL_FAILURE(playTenFrames<UnseenLaserState>("unseenlaser", depotLevel, laserFrames));
    EXPECT_TRUE(laserUnseen);
    EXPECT_TRUE(laserDrawn);
    EXPECT_TRUE(laserKeptRandom);
    EXPECT_FALSE(laserAfter);
}

// The display's drawing steps on the frames drawn while the unseen start
// frames were due, and on the frames after them (the title card's).
std::set<std::string> stepsUnseen, stepsAfter;
bool weaponFadeStarted = false;
int hudFrames = 0;

class WeaponDisplayState : public zv::GameState {
public:
    void update(double dt) override {
        if (++hudFrames == 10)
            zv::test::quit();
        if (zv::Player* player = zv::Player::current()) {
            // The steps the last frame drew, under the state it was drawn in.
            std::vector<std::string>& steps = player->hud.drawSteps;
            (drawnUnseen ? stepsUnseen : stepsAfter).insert(steps.begin(), steps.end());
            steps.clear();
            player->hud.recordDrawSteps = true;
        }
        weaponFadeStarted = weaponFadeStarted || zv::hudFades()[zv::hudFadeWeapon].active;
        drawnUnseen = zv::worldShadowWarmUpPending();
        zv::GameState::update(dt);
    }

private:
    bool drawnUnseen = false;
};

// The depot opens on its title card, the player empty-handed: the weapon
// display first shows once he has picked a gun up and the card has gone.
// The unseen start frames draw it beneath their white with a gun the
// level's items hand over, so that the driver makes its code there; the
// frames after them show the card alone, and no fade of the display was
// started by the unseen draw.
TEST(GameRunTest, StartFramesDrawTheWeaponDisplay) {
    ASSERT_NO_FATAL_FAILURE(playTenFrames<WeaponDisplayState>("weapondisplay", depotLevel, hudFrames));
    for (const char* step : {"crosshair", "weapon panels", "ammo"}) {
        EXPECT_EQ(stepsUnseen.count(step), 1u) << step;
        EXPECT_EQ(stepsAfter.count(step), 0u) << step;
    }
    EXPECT_EQ(stepsAfter.count("title"), 1u);
    EXPECT_FALSE(weaponFadeStarted);
}

} // namespace

} // namespace gameruntest
