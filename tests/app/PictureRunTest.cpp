// What the running game draws, read where the things stand: one frame drawn
// twice, the second time without one kind of thing, and the difference read
// against the screen boxes of those things (tests/support/PictureCheck.h).
// The ridge's characters are drawn inside their boxes; a squib's and an
// explosion's sprites are soft (their change to the picture fades towards
// their edges) and of their colours; a shell's smoke close by is drawn at
// reduced size and looks as drawn whole; a stick grenade the player throws
// close by shows its fire and smoke under the damage's blood-red splats; the
// depot's time portal glows in a new game started from the menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "character/DamageInfo.h"
#include "character/Player.h"
#include "core/InputTranslator.h"
#include "core/KeyNames.h"
#include "effects/ExplosionBlast.h"
#include "effects/Impacts.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/ParticleObject.h"
#include "effects/Squib.h"
#include "gui/CaptionSequence.h"
#include "gui/MenuState.h"
#include "physics/Raycast.h"
#include "render/OverlayLayer.h"
#include "render/RenderOptions.h"
#include "scene/Renderer.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/Scenario.h"
#include "tests/support/ScriptedInput.h"
#include "tools/content/Units.h"
#include "world/Level.h"
#include "world/TimePortalObject.h"
#include "world/World.h"

namespace pictureruntest {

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
            zv::raycastClosestShapeWithinNormalizing(hit, zv::Ray(eye, to), distance - content::units(0.5f), 0xFFFFFFFFu,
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
            zv::Vector4 spot = content::units(zv::Vector4(35.0f, 40.0f, 23.0f, 1.0f));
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
            zv::test::quit();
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
        return count ? sum / static_cast<float>(count) : content::units(zv::Vector4(43.7f, 0.0f, 27.3f, 1.0f));
    }
};

TEST(PictureRunTest, EveryCharacterOnScreenOnTheRidgeIsDrawnInsideItsBox) {
    zv::test::HeadlessGame game("picturecharacters", zv::test::Drawing::asPreferred);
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

// ---------------------------------------------------------------------------
// Particle sprites

// What the particles changed, read inside their boxes.
struct SpriteRead {
    std::uint32_t changed = 0;
    // Of those pixels, the share changed by less than half the strongest
    // change: a soft sprite fades towards its edge, a hard-edged one changes
    // its whole square alike.
    double faint = 0.0;
    // The mean change per channel (with less without).
    double red = 0.0, green = 0.0, blue = 0.0;
    // Pixels made redder than bluer by more than 40 grey levels: fire.
    std::uint32_t warm = 0;
    // Neighbouring pixels whose changes differ by more than 64 grey levels,
    // for each changed pixel: the edges of hard squares; a soft sprite's
    // change fades smoothly.
    double hardEdges = 0.0;
};

SpriteRead readSprites(const zv::test::HiddenDifference& d) {
    SpriteRead read;
    int strongest = 0;
    std::vector<int> changes;
    for (int y = 0; y < d.with.height; ++y)
        for (int x = 0; x < d.with.width; ++x) {
            bool inside = false;
            for (const zv::test::BoxCover& b : d.boxes)
                inside = inside || b.box.contains(x, y);
            const int change = d.difference(x, y);
            if (!inside || change < 4)
                continue;
            changes.push_back(change);
            strongest = std::max(strongest, change);
            const std::uint8_t* a = d.with.at(x, y);
            const std::uint8_t* b = d.without.at(x, y);
            read.warm += (a[0] - b[0]) - (a[2] - b[2]) > 40 ? 1u : 0u;
            read.red += a[0] - b[0];
            read.green += a[1] - b[1];
            read.blue += a[2] - b[2];
        }
    read.changed = static_cast<std::uint32_t>(changes.size());
    if (changes.empty())
        return read;
    std::size_t jumps = 0;
    for (const zv::test::BoxCover& b : d.boxes)
        for (int y = b.box.y0; y + 1 < b.box.y1; ++y)
            for (int x = b.box.x0; x + 1 < b.box.x1; ++x) {
                const int here = d.difference(x, y);
                jumps += std::abs(here - d.difference(x + 1, y)) > 64 ? 1u : 0u;
                jumps += std::abs(here - d.difference(x, y + 1)) > 64 ? 1u : 0u;
            }
    read.hardEdges = static_cast<double>(jumps) / static_cast<double>(changes.size());
    std::size_t faint = 0;
    for (int change : changes)
        faint += change * 2 < strongest ? 1u : 0u;
    read.faint = static_cast<double>(faint) / static_cast<double>(changes.size());
    read.red /= static_cast<double>(changes.size());
    read.green /= static_cast<double>(changes.size());
    read.blue /= static_cast<double>(changes.size());
    return read;
}

// A blast's fire and smoke drawn as sprites should be: the fire warm and
// soft-edged, the smoke soft, each changing the picture only over its own
// particles. How warm the smoke may be is the caller's to say, from the
// smoke's read this returns.
SpriteRead expectFireAndSmoke(const zv::test::HiddenDifference& fireLook,
                              const zv::test::HiddenDifference& smokeLook) {
    const SpriteRead fire = readSprites(fireLook);
    const SpriteRead smoke = readSprites(smokeLook);
    EXPECT_GT(fire.changed, 500u) << "the fire draws nothing";
    EXPECT_GT(fireLook.insideShare(), 0.9) << "the fire changes the picture outside its particles";
    EXPECT_LT(fire.hardEdges, 0.01) << "the fire's sprites show hard square edges";
    EXPECT_GT(fire.warm, fire.changed / 10) << "the fire is not warm";
    EXPECT_GT(smoke.changed, 500u) << "the smoke draws nothing";
    EXPECT_GT(smokeLook.insideShare(), 0.9) << "the smoke changes the picture outside its particles";
    EXPECT_GT(smoke.faint, 0.5) << "the smoke's sprites change their whole squares alike: hard-edged";
    return smoke;
}

// The running systems of an effect's copies drawn with that blend (any
// blend for 0), and loaded from a file whose name ends so when one is given.
std::vector<zv::PSystem*> effectSystems(const zv::PEffect& effect, std::uint32_t blend = 0,
                                        const std::string& fileEnd = "") {
    std::vector<zv::PSystem*> systems;
    for (const zv::Ref<zv::PEffectInstance>& copy : effect.instances)
        for (const zv::Ref<zv::PSystem>& system : copy->systems)
            if ((blend == 0 || system->blend == blend) && system->name.ends_with(fileEnd))
                systems.push_back(system.get());
    return systems;
}

struct SpriteLook {
    bool hit = false;
    float wallDistance = 0.0f;
    std::size_t squibBoxes = 0, blastBoxes = 0, smokeBoxes = 0;
    zv::test::HiddenDifference squib, blast, smoke;
};
SpriteLook spriteLook;
int spriteFrames = 0;

// In the depot's hall: a bullet strikes metal on the wall ahead (its squib
// throws sparks and dust; the sparks are looked at), and a few frames later a
// blast goes off in the open hall ahead, its fire and its smoke looked at
// each without the other.
class SpriteLookState : public zv::GameState {
public:
    void update(double dt) override {
        ++spriteFrames;
        zv::GameState::update(dt);
        zv::Player* player = zv::Player::current();
        if (!player)
            return;
        const zv::Vector4 eye = player->getEyePosition();
        zv::Vector4 ahead = player->getViewDirection();
        ahead.w = 0.0f;
        if (spriteFrames == 60) {
            NxRaycastHit hit;
            if (zv::raycastClosestShapeWithinNormalizing(hit, zv::Ray(eye, ahead), content::units(50.0f), 0x8A,
                                                         NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL,
                                                         NX_STATIC_SHAPES)) {
                spriteLook.hit = true;
                spriteLook.wallDistance = hit.distance;
                zv::DamageInfo damage;
                damage.fromPlayer = 1;
                zv::pmaterial::handleBulletHit(
                    damage, zv::Ref<zv::Object>(), zv::pmaterial::Metal, ahead,
                    zv::Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f),
                    zv::Vector4(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f), false);
            }
        }
        if (spriteFrames == 62) {
            const zv::Ref<zv::Squib>& squib = zv::pmaterial::impactTable[zv::pmaterial::Metal][0][0];
            if (squib.isValid() && squib->getEffect().isValid()) {
                const zv::test::Hider hider = zv::test::hideParticleSystems(effectSystems(*squib->getEffect(), zv::blendAdd), "squib sparks");
                spriteLook.squibBoxes = hider.boxes.size();
                spriteLook.squib = zv::test::compareWithout(hider, 8);
            }
        }
        if (spriteFrames == 64) {
            // Nothing but the fire and smoke, halfway to the wall: the blast
            // hurts no one.
            zv::DamageInfo damage;
            damage.amount = 0.0f;
            zv::Vector4 centre = eye + ahead * (spriteLook.wallDistance * 0.6f);
            centre.y -= content::units(1.0f);
            centre.w = 1.0f;
            zv::ExplosionBlast(centre, 1.0f, damage, true, 0.0f, false);
        }
        if (spriteFrames == 67 && zv::worldEffects()) {
            const zv::test::Hider fire = zv::test::hideParticleSystems(effectSystems(*zv::worldEffects(), zv::blendAdd), "fire");
            spriteLook.blastBoxes = fire.boxes.size();
            spriteLook.blast = zv::test::compareWithout(fire, 8);
            // The smoke alone: the clods the blast throws are drawn with the
            // same blend.
            const zv::test::Hider smoke = zv::test::hideParticleSystems(
                effectSystems(*zv::worldEffects(), zv::blendAlpha, "/smoke.part"), "smoke");
            spriteLook.smokeBoxes = smoke.boxes.size();
            spriteLook.smoke = zv::test::compareWithout(smoke, 8);
        }
        if (spriteFrames == 68)
            zv::test::quit();
    }
};

TEST(PictureRunTest, ASquibAndAnExplosionHaveSoftSpritesOfTheirColours) {
    zv::test::HeadlessGame game("picturesprites", zv::test::Drawing::asPreferred);
    game.replaceState("GameState", [] { return std::make_unique<SpriteLookState>(); });
    spriteFrames = 0;
    spriteLook = SpriteLook();
    EXPECT_EQ(game.run({"base/level/demo/depot/depot.hab"}), 0);
    ASSERT_TRUE(spriteLook.hit) << "the player looks at no wall";
    spriteLook.squib.write(pictureStem("squib"));
    spriteLook.blast.write(pictureStem("blast_fire"));
    spriteLook.smoke.write(pictureStem("blast_smoke"));

    // The squib's sparks: hot, fading towards their edges, where a hard-edged
    // square spills past the particle.
    ASSERT_GT(spriteLook.squibBoxes, 0u) << "the squib's sparks show nothing on the screen";
    const SpriteRead squib = readSprites(spriteLook.squib);
    EXPECT_GT(squib.changed, 20u) << "the squib's sparks draw nothing";
    EXPECT_GT(spriteLook.squib.insideShare(), 0.9) << "the sparks' squares spill past the particles";
    EXPECT_GT(squib.faint, 0.5) << "the sparks change their whole squares alike: hard-edged";
    EXPECT_GT(squib.warm, 5u) << "the sparks are not hot";

    // The blast's fire: warm, soft-edged sprites; its smoke soft and grey.
    ASSERT_GT(spriteLook.blastBoxes, 0u) << "the blast's fire shows nothing on the screen";
    ASSERT_GT(spriteLook.smokeBoxes, 0u) << "the blast's smoke shows nothing on the screen";
    const SpriteRead smoke = expectFireAndSmoke(spriteLook.blast, spriteLook.smoke);
    EXPECT_EQ(smoke.warm, 0u) << "the smoke is coloured like fire";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

// ---------------------------------------------------------------------------
// A shell bursting a few steps ahead of the player fills much of the view
// with smoke: the frame draws it at reduced size, and it looks as it does
// with every pass drawn whole.

struct NearSmoke {
    bool hit = false;
    std::uint32_t reduced = 0;
    zv::test::Picture whole;
    // The trimmed frame with and without the smoke.
    zv::test::HiddenDifference smoke;
};
NearSmoke nearSmoke;
int nearSmokeFrames = 0;

class NearSmokeState : public zv::GameState {
public:
    void update(double dt) override {
        ++nearSmokeFrames;
        zv::GameState::update(dt);
        zv::Player* player = zv::Player::current();
        if (!player)
            return;
        if (nearSmokeFrames == 60) {
            const zv::Vector4 eye = player->getEyePosition();
            zv::Vector4 ahead = player->getViewDirection();
            ahead.w = 0.0f;
            NxRaycastHit hit;
            nearSmoke.hit = zv::raycastClosestShapeWithinNormalizing(
                hit, zv::Ray(eye, ahead), content::units(50.0f), 0x8A, NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT, NX_STATIC_SHAPES);
            if (nearSmoke.hit) {
                zv::DamageInfo damage;
                damage.amount = 0.0f;
                zv::Vector4 centre = eye + ahead * std::min(content::units(6.0f), hit.distance * 0.6f);
                centre.y -= content::units(1.0f);
                centre.w = 1.0f;
                zv::ExplosionBlast(centre, 1.0f, damage, true, 0.0f, false);
            }
        }
        if (nearSmokeFrames == 66 && zv::worldEffects()) {
            zv::renderOptions.fullPasses = true;
            nearSmoke.whole = zv::test::drawFrame();
            zv::renderOptions.fullPasses = false;
            zv::test::drawFrame();
            if (zv::Renderer* renderer = zv::getWorldRenderer())
                nearSmoke.reduced = renderer->reducedParticleSystems;
            const zv::test::Hider smoke = zv::test::hideParticleSystems(
                effectSystems(*zv::worldEffects(), zv::blendAlpha, "/smoke.part"), "smoke");
            nearSmoke.smoke = zv::test::compareWithout(smoke, 8);
        }
        if (nearSmokeFrames == 67)
            zv::test::quit();
    }
};

TEST(PictureRunTest, AShellsSmokeCloseByIsDrawnAtReducedSizeAndLooksAsDrawnWhole) {
    zv::test::HeadlessGame game("picturenearsmoke", zv::test::Drawing::asPreferred);
    game.replaceState("GameState", [] { return std::make_unique<NearSmokeState>(); });
    nearSmokeFrames = 0;
    nearSmoke = NearSmoke();
    EXPECT_EQ(game.run({"base/level/demo/depot/depot.hab"}), 0);
    ASSERT_TRUE(nearSmoke.hit) << "the player looks at no wall";
    nearSmoke.smoke.write(pictureStem("near_smoke"));
    nearSmoke.whole.write(pictureStem("near_smoke_whole.tga"));
    EXPECT_GE(nearSmoke.reduced, 1u) << "no particle system was drawn at reduced size";
    ASSERT_FALSE(nearSmoke.smoke.boxes.empty()) << "the smoke shows nothing on the screen";
    const zv::test::HiddenDifference& d = nearSmoke.smoke;
    ASSERT_EQ(nearSmoke.whole.rgb.size(), d.with.rgb.size());
    // Inside the smoke's box: what the smoke changes, and how far the whole
    // frame's picture lies from the trimmed one, per channel on average.
    double smokeChange = 0.0, fromWhole = 0.0;
    std::size_t n = 0;
    const zv::test::ScreenBox& box = d.boxes.front().box;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            for (int k = 0; k < 3; ++k, ++n) {
                smokeChange += std::abs(d.with.at(x, y)[k] - d.without.at(x, y)[k]);
                fromWhole += std::abs(d.with.at(x, y)[k] - nearSmoke.whole.at(x, y)[k]);
            }
    ASSERT_GT(n, 0u);
    EXPECT_GT(smokeChange / n, 10.0) << "the smoke hardly shows: nothing to compare";
    EXPECT_LT(fromWhole / n, 3.0) << "the smoke drawn at reduced size does not look as drawn whole";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

// ---------------------------------------------------------------------------
// A stick grenade the player throws a few steps ahead of himself on the
// ridge: the blast that hurts him shows its fire and smoke, soft and of
// their colours, under the damage's veil and splats, and the splats darken
// the picture to blood red instead of taking its red away.

struct NearBlast {
    zv::test::ExplosiveFlight grenade;
    int framesAfter = -1;
    bool hurt = false;
    std::size_t fireBoxes = 0, smokeBoxes = 0;
    zv::test::HiddenDifference fire, smoke, damage;
};
NearBlast nearBlast;

// Hides the damage's colour layers (its red flash and splats); the box is
// the whole screen.
zv::test::Hider hideDamageLayers() {
    auto saved = std::make_shared<zv::OverlayStack>();
    zv::test::Hider hider;
    hider.what = "the damage's colour layers";
    hider.hide = [saved] { saved->swap(zv::getColorLayers()); };
    hider.show = [saved] { saved->swap(zv::getColorLayers()); };
    int width = 0, height = 0;
    zv::getViewportSize(width, height);
    hider.boxes.push_back({"screen", 0, 0, width, height});
    return hider;
}

// Of the pixels inside the boxes, those the hidden things turn cyan: green
// and blue both well above red with them, not so without them.
std::uint32_t madeCyan(const zv::test::HiddenDifference& d, const std::vector<zv::test::ScreenBox>& boxes) {
    const auto cyan = [](const std::uint8_t* p) { return p[1] > p[0] + 40 && p[2] > p[0] + 40; };
    std::uint32_t count = 0;
    for (int y = 0; y < d.with.height; ++y)
        for (int x = 0; x < d.with.width; ++x) {
            bool inside = false;
            for (const zv::test::ScreenBox& b : boxes)
                inside = inside || b.contains(x, y);
            count += inside && cyan(d.with.at(x, y)) && !cyan(d.without.at(x, y)) ? 1u : 0u;
        }
    return count;
}

// The running systems of the particle objects a blast left about the point,
// loaded from a file whose name ends so.
std::vector<zv::PSystem*> blastSystems(const zv::Vector4& centre, const std::string& fileEnd) {
    std::vector<zv::PSystem*> systems;
    for (zv::ParticleObject* object : zv::test::objectsOf<zv::ParticleObject>()) {
        const zv::Ref<zv::PSystem>& system = object->getSystem();
        if (system.isValid() && system->alive > 0 && system->name.ends_with(fileEnd) &&
            (object->getPosition() - centre).length() < content::units(3.0f))
            systems.push_back(system.get());
    }
    return systems;
}

TEST(PictureRunTest, AGrenadeBlastCloseByShowsItsFireAndSmokeThroughTheDamagesBloodRedSplats) {
    zv::test::Scenario run("pictureblast", "base/level/demo/ridge/ridge.hab", zv::test::Drawing::asPreferred);
    nearBlast = NearBlast();
    run.at(0.2, [] {
        zv::test::player().description.buddha = true;
        // The ground some two steps ahead: the throw, lifted a little above
        // the view, lands the grenade a few metres off.
        zv::Player& p = zv::test::player();
        const zv::Vector4 ahead = zv::test::flatDirection(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f), p.getViewDirection());
        zv::test::aimAt(p.getPosition() + ahead * content::units(1.5f));
    });
    run.press(0.5, "g");
    run.everyFrame([&run] {
        nearBlast.grenade.follow(run.played(), [](const zv::ExplosiveObject& e) { return e.damage.fromPlayer != 0; });
        if (nearBlast.grenade.blastAt < 0.0)
            return;
        ++nearBlast.framesAfter;
        // The player looks at the blast, a little above where it lay.
        zv::test::aimAt(nearBlast.grenade.last + zv::Vector4(0.0f, content::units(1.0f), 0.0f, 0.0f));
        if (nearBlast.framesAfter != 3)
            return;
        // The blast hurt the player: his health fell (he cannot die of it).
        // The colour stack alone does not tell: the gas mask's hidden layers
        // lie on it all along.
        const zv::Player& hurtPlayer = zv::test::player();
        nearBlast.hurt = hurtPlayer.getHealth() < hurtPlayer.description.maxHealth;
        const zv::test::Hider fire =
            zv::test::hideParticleSystems(blastSystems(nearBlast.grenade.last, "/fire.part"), "fire");
        nearBlast.fireBoxes = fire.boxes.size();
        nearBlast.fire = zv::test::compareWithout(fire, 8);
        const zv::test::Hider smoke =
            zv::test::hideParticleSystems(blastSystems(nearBlast.grenade.last, "/smoke.part"), "smoke");
        nearBlast.smokeBoxes = smoke.boxes.size();
        nearBlast.smoke = zv::test::compareWithout(smoke, 8);
        nearBlast.damage = zv::test::compareWithout(hideDamageLayers(), 8);
    });
    EXPECT_EQ(run.play(8.0), 0);
    nearBlast.fire.write(pictureStem("near_blast_fire"));
    nearBlast.smoke.write(pictureStem("near_blast_smoke"));
    nearBlast.damage.write(pictureStem("near_blast_damage"));
    ASSERT_GE(nearBlast.grenade.blastAt, 0.0)
        << (nearBlast.grenade.explosive ? "the grenade never went off" : "the player threw no grenade");
    ASSERT_TRUE(nearBlast.hurt) << "the blast did not hurt the player: no damage to look at";

    // The damage's splats darken to blood red: no pixel of the view, the
    // blast's included, turns cyan under them.
    EXPECT_GT(nearBlast.damage.changed, 1000u) << "the damage's layers draw nothing";
    EXPECT_EQ(madeCyan(nearBlast.damage, {nearBlast.damage.boxes.front().box}), 0u)
        << "the damage's splats turn the picture cyan";

    // The fire: warm, soft-edged sprites; the smoke soft and not fire-coloured.
    ASSERT_GT(nearBlast.fireBoxes, 0u) << "the grenade's blast shows no fire on the screen";
    ASSERT_GT(nearBlast.smokeBoxes, 0u) << "the grenade's blast shows no smoke on the screen";
    const SpriteRead smoke = expectFireAndSmoke(nearBlast.fire, nearBlast.smoke);
    EXPECT_LT(smoke.warm, smoke.changed / 10) << "the smoke is coloured like fire";
    EXPECT_EQ(zv::test::withoutTableNotices(run.game.errors()), "");
}

// ---------------------------------------------------------------------------
// The portal in a new game


struct PortalLook {
    int menuFrames = 0;
    int gameFrames = 0;
    // The first frame after the opening's black.
    int placeAt = 0;
    std::string level;
    std::size_t glowBoxes = 0;
    bool looked = false;
    zv::test::HiddenDifference glow;
};
PortalLook portalLook;

// The main menu comes up with New game in focus: Enter starts it.
class NewGameMenu : public zv::MenuState {
public:
    void update(double dt) override {
        ++portalLook.menuFrames;
        if (portalLook.menuFrames == 5)
            zv::test::press("enter", 1.0f);
        if (portalLook.menuFrames == 6)
            zv::test::press("enter", 0.0f);
        zv::MenuState::update(dt);
    }
};

// In the new game's depot the player stands in the control room a few
// steps from the open portal and looks at it.
class PortalLookState : public zv::GameState {
public:
    void update(double dt) override {
        ++portalLook.gameFrames;
        zv::Level* level = zv::currentLevelPointer();
        zv::Player* player = zv::Player::current();
        auto* portal = level ? dynamic_cast<zv::TimePortalObject*>(level->findObject("depot_portal").get()) : nullptr;
        // The opening's captions blank the screen first.
        const bool black = level && level->captionSequence.isValid() && level->captionSequence->clearsScreen();
        if (portalLook.placeAt == 0 && portalLook.gameFrames >= 40 && !black)
            portalLook.placeAt = portalLook.gameFrames;
        if (portalLook.gameFrames == portalLook.placeAt && player) {
            zv::Vector4 spot = content::units(zv::Vector4(26.0f, 3.0f, 5.0f, 1.0f));
            player->dropToGround(spot);
            player->setPosition(spot);
        }
        if (portalLook.placeAt && player && portal)
            lookAt(*player, portal->getPosition());
        zv::GameState::update(dt);
        if (level)
            portalLook.level = level->filePath;
        if (portalLook.placeAt && portalLook.gameFrames == portalLook.placeAt + 4 && portal) {
            std::vector<zv::PSystem*> systems;
            if (portal->getOpenEffect().isValid())
                systems = effectSystems(*portal->getOpenEffect());
            const zv::test::Hider hider = zv::test::hideParticleSystems(systems, "portal glow");
            portalLook.glowBoxes = hider.boxes.size();
            portalLook.glow = zv::test::compareWithout(hider, 8);
            portalLook.looked = true;
        }
        if ((portalLook.placeAt && portalLook.gameFrames == portalLook.placeAt + 5) || portalLook.gameFrames == 600)
            zv::test::quit();
    }
};

TEST(PictureRunTest, TheDepotsPortalGlowsInANewGame) {
    zv::test::HeadlessGame game("pictureportal", zv::test::Drawing::asPreferred);
    game.setInput([] { return new zv::test::ScriptedInput; });
    game.replaceState("MenuState", [] { return std::make_unique<NewGameMenu>(); });
    game.replaceState("GameState", [] { return std::make_unique<PortalLookState>(); });
    portalLook = PortalLook();
    EXPECT_EQ(game.run({}), 0);
    EXPECT_EQ(portalLook.level, zv::newGameLevelPath);
    ASSERT_TRUE(portalLook.looked) << "the new game's depot has no portal to look at";
    portalLook.glow.write(pictureStem("portal_glow"));
    ASSERT_GT(portalLook.glowBoxes, 0u) << "the open portal runs no glow on the screen";
    const SpriteRead glow = readSprites(portalLook.glow);
    EXPECT_GT(glow.changed, 100u) << "the portal's glow draws nothing";
    EXPECT_GT(portalLook.glow.insideShare(), 0.9) << "the glow changes the picture away from the portal";
    // The violet of the open portal: strong red and blue, little green.
    EXPECT_GT(glow.red + glow.blue, 2.0 * glow.green) << "the glow is not violet";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace pictureruntest
