/*
 * Sends world events to a Player and checks what each one changes in the player, the level or the
 * global game state. A test creates the raw event, fills in its fields, wraps it with event() and
 * hands it over with send(), which calls handleEvent directly; the delete test also goes through
 * the pending queue. Objects that events look up by name are put in the level with place(), and
 * translations come from setText(). Log output is captured where the reported text is part of the
 * behaviour. The damage stopwatch, event settings and action mode are globals, so SetUp resets
 * them before each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/Clock.h"
#include "core/GameTimer.h"
#include "core/Translation.h"
#include "core/TextHash.h"
#include "character/PlayerResources.h"
#include "gui/MomMenu.h"
#include "gui/UpgradeMenu.h"
#include "render/PostEffectSettings.h"
#include "tests/character/PlayerFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SilentSound.h"
#include "weapon/DNGrPistol.h"
#include "weapon/GrenadeWeapon.h"
#include "world/EventHandler.h"
#include "world/PlayerEvents.h"
#include "world/SavedGame.h"
#include "world/World.h"
#include "ai/FormationObject.h"

namespace {

using zv::Player;

// A level object of a chosen kind, found by its name.
class KindObject : public worldtest::TestObject {
public:
    // The kind is fixed at construction because the player treats objects by kind: a cutscene
    // looks above an npcKind object's position but straight at one of kind 99.
    explicit KindObject(zv::ObjectKind kind) : mKind(kind) {}
    zv::ObjectKind getKind() const override { return mKind; }

private:
    zv::ObjectKind mKind;
};

// A gun with a magazine and room for plenty of carried rounds.
class MagazineWeapon : public zv::PlainWeapon {
public:
    // loadedAmmo and carriedAmmo are the capacities here, while loadedRounds and carriedRounds
    // hold what is in the gun. The room for 1000 carried rounds keeps that limit out of the
    // expected numbers.
    MagazineWeapon(std::int32_t type, std::int32_t magazine, bool canDrop = true) : PlainWeapon(type) {
        loadedAmmo = magazine;
        carriedAmmo = 1000;
        droppable = canDrop;
    }
};

constexpr float degrees = 3.14159265f / 180.0f;

// Copies each char into one UTF-16 unit, which is right only for ASCII. The tests pass it nothing
// but the digits of a number.
std::u16string widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

class PlayerEventsTest : public playertest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // The stopwatch outlives a player. Left running from an earlier test, it could hold back
        // the first damage event of this one.
        zv::playerDamageStopwatch() = zv::GameTimer();
        zv::playerEventSettings = zv::PlayerEventSettings();
        zv::actionMode = false;
        // Rates are multiplied by this frame time, so the expected damage in the tests depends on
        // its being 0.1.
        zv::frameTime = 0.1f;
    }
    // Empties the two translation tables that the tests write to, so a text set in one test cannot
    // turn up in another.
    void TearDown() override {
        zv::languageControlCenter.table(0).clear();
        zv::languageControlCenter.table(2).clear();
        zv::actionMode = false;
        PlayerFixture::TearDown();
    }

    // The name and position are set before the object joins the level, so it can be found by name
    // as soon as place() returns.
    zv::Ref<KindObject> place(const std::string& name, zv::ObjectKind kind, const zv::Vector4& at) {
        zv::Ref<KindObject> object = worldtest::adopt(new KindObject(kind));
        object->setName(name);
        object->setPosition(at);
        object->addToLevel();
        return object;
    }

    // The Ref takes over the raw event, so a test fills in the fields first and does not touch the
    // pointer after sending it.
    template <class E> static zv::Ref<zv::Event> event(E* raw) { return zv::Ref<zv::Event>(raw); }

    // Bypasses the queue, so the effects can be checked on the next line. The result tells whether
    // the player used the event up.
    static bool send(Player& p, const zv::Ref<zv::Event>& e) { return p.handleEvent(e, e->getType()); }

    static void setText(int table, const std::string& key, const std::u16string& text) {
        zv::languageControlCenter.table(table)[key][0] = text;
    }
};

// One damage event a second at most: the stopwatch runs from the last one
// that hurt.
TEST_F(PlayerEventsTest, DamageEventsAreSpacedBySecond) {
    zv::Ref<Player> p = makePlayer();
    // Times are seconds from the start. The event at exactly 1.0 is still too early, and being
    // refused it does not restart the watch: the one at 1.2 lands although only 0.2 have passed
    // since. The event at 2.1 comes 0.9 after that and fails; the one at 2.3 comes 1.1 after and
    // lands.
    const struct {
        double at;
        bool hurts;
    } steps[] = {{0.0, true}, {0.5, false}, {1.0, false}, {1.2, true}, {2.1, false}, {2.3, true}};
    const double start = zv::getGameTime();
    for (const auto& s : steps) {
        // Advances by the difference to the wanted time, so the steps are absolute and do not add
        // up.
        zv::advanceGameTime(start + s.at - zv::getGameTime());
        auto* damage = new zv::CharacterDamageEvent;
        damage->damageRate = 50.0f;
        const float before = p->getHealth();
        send(*p, event(damage));
        // The rate is per second of the frame, 50 x 0.1, and the normal
        // difficulty lets half of a hit land.
        EXPECT_FLOAT_EQ(before - p->getHealth(), s.hurts ? 2.5f : 0.0f) << s.at;
    }
}

TEST_F(PlayerEventsTest, MessagesShowTheirTranslationOrTheirOwnWords) {
    // Table 2 is keyed by the hash of the message itself, so the event needs to carry only the
    // plain words.
    setText(2, zv::hashStringText("Hold the bridge"), u"Haltet die Br\u00fccke");
    // An entry that exists but is empty counts as no translation, and the message falls back to
    // its own words.
    setText(2, zv::hashStringText("Run"), u"");
    const struct {
        const char* message;
        std::u16string shown;
    } cases[] = {
        {"Hold the bridge", u"Haltet die Br\u00fccke"},
        {"Run", u"Run"},
        {"Nobody translated this", u"Nobody translated this"},
    };
    zv::Ref<Player> p = makePlayer();
    for (const auto& c : cases) {
        auto* message = new zv::PlayerMessageEvent;
        message->text = c.message;
        send(*p, event(message));
        // The subtitle waits to be typed out, ended by a line feed.
        const std::u16string& typed = p->hud.typeSource();
        // Guards the subtraction below: with a shorter text the unsigned start index would wrap
        // round and substr would throw.
        ASSERT_GE(typed.size(), c.shown.size() + 1) << c.message;
        // Only the end is compared, because one player receives all three messages and earlier
        // ones may still stand in front.
        EXPECT_EQ(typed.substr(typed.size() - c.shown.size() - 1), c.shown + u"\n") << c.message;
    }
}

TEST_F(PlayerEventsTest, DeleteEventIsUsedUpAndThePlayerStays) {
    zv::Ref<Player> p = makePlayer();
    auto* remove = new zv::DeleteEvent;
    // True means used up, so the event goes no further and cannot delete the player.
    EXPECT_TRUE(send(*p, event(remove)));
    // The same event again by way of the queue. Several frames follow so that a deletion put off
    // until later would show as well.
    p->postEvent(event(new zv::DeleteEvent));
    zv::dispatchPendingEvents();
    EXPECT_TRUE(p->eventQueue().empty());
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_FALSE(p->isDeleteFlagged());
    EXPECT_EQ(Player::current(), p.get());
}

// The target yaw is moved by whole turns towards the current yaw, so the
// view turns the short way.
TEST_F(PlayerEventsTest, CutsceneTargetIsReachedTheShortWay) {
    // In the first row the target heading -175 is read as 185, so half the way from 175 is 180 and
    // not 0. For 265 towards -85 the target becomes 275 and the half 270; for -350 towards 0 it
    // becomes -360 and the half -355. The result is not brought back into 0 to 360.
    const struct {
        float yaw;       // the player's yaw
        float toward;    // the heading of the target from the eye
        float halfway;   // the yaw after a blend of one half
    } cases[] = {
        {175.0f, -175.0f, 180.0f},
        {-175.0f, 175.0f, -180.0f},
        {5.0f, -5.0f, 0.0f},
        {265.0f, -85.0f, 270.0f},
        {-350.0f, 0.0f, -355.0f},
        {0.0f, 90.0f, 45.0f},
    };
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    const zv::Vector4 eye = p->getEyePosition();
    for (const auto& c : cases) {
        const float a = c.toward * degrees;
        // Yaw 0 looks along -z and a growing yaw turns towards -x, hence both minus signs. A
        // heading of 90 puts the target at eye.x - 10.
        zv::Ref<KindObject> target =
            place("target", 99, zv::Vector4(eye.x - 10.0f * std::sin(a), eye.y, eye.z - 10.0f * std::cos(a), 1.0f));
        p->cutsceneTarget = target;
        // The target is level with the eye, so its pitch is 0 and a blend of one half must bring
        // 20 down to 10.
        p->viewAngles[0] = 20.0f;
        p->viewAngles[1] = c.yaw;
        p->trackCutsceneTarget(0.5f);
        EXPECT_NEAR(p->viewAngles[1], c.halfway, 1e-3f) << c.yaw << " towards " << c.toward;
        EXPECT_NEAR(p->viewAngles[0], 10.0f, 1e-3f);
        // Taken out before the next row places another object under the same name.
        target->removeFromLevel();
    }
}

TEST_F(PlayerEventsTest, CutsceneSnapsTurnsOverFramesAndEnds) {
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    const zv::Vector4 eye = p->getEyePosition();
    // A soldier is looked at 2 above his position: 2 across and 2 up.
    place("sergeant", zv::npcKind, zv::Vector4(eye.x - 2.0f, eye.y, eye.z, 1.0f));
    std::filesystem::create_directories("base/post");
    // The post effect file is written before the log capture starts, so that the capture can be
    // compared with the tracking error alone.
    ASSERT_TRUE(zv::PostEffectSettings().save("base/post/cutscene.post"));
    zv::test::LogCapture errors(zv::errorLog);

    // A name that is not in the level is reported and no cutscene starts, so the player keeps
    // control of the view.
    auto* missing = new zv::PlayerCutSceneEvent;
    missing->tracks = "nobody";
    missing->fadeInto = 0;
    send(*p, event(missing));
    EXPECT_EQ(errors.text(), "PlayerCutSceneEvent: cannot track object nobody\n");
    EXPECT_FALSE(p->cutsceneActive);

    p->viewAngles[0] = 0.0f;
    p->viewAngles[1] = 0.0f;
    auto* turn = new zv::PlayerCutSceneEvent;
    // The sergeant stands 2 towards -x and is looked at 2 above eye height, which gives a yaw of
    // 90 and a pitch of 45.
    turn->tracks = "sergeant";
    turn->zoom = 2.0f;
    send(*p, event(turn));
    EXPECT_TRUE(p->cutsceneActive);
    // The fade into the cutscene is pushed only when none was running.
    EXPECT_EQ(p->postEffects.entries.size(), 1u);
    EXPECT_FLOAT_EQ(p->cutsceneFieldOfView, zv::playerSettings.fov / 2.0f);
    // The event only sets the target. The turning is done by the updates that follow.
    EXPECT_FLOAT_EQ(p->viewAngles[1], 0.0f);
    // The frame turns the view a share of 3 x dt of the way.
    p->update(0.1f);
    // The share is 3 x 0.1 = 0.3, so the yaw reaches about 27 and the pitch about 13.5 in this
    // frame.
    EXPECT_NEAR(p->viewAngles[1], 0.3f * 90.0f, 0.5f);
    EXPECT_NEAR(p->viewAngles[0], 0.3f * 45.0f, 0.5f);

    // Sent while the first cutscene is still running. The view jumps the whole way at once,
    // cutsceneTime goes straight to 1, and no second fade is added to the entries.
    auto* snap = new zv::PlayerCutSceneEvent;
    snap->tracks = "sergeant";
    snap->snapTo = 1;
    send(*p, event(snap));
    EXPECT_NEAR(p->viewAngles[1], 90.0f, 0.5f);
    EXPECT_NEAR(p->viewAngles[0], 45.0f, 0.5f);
    EXPECT_FLOAT_EQ(p->cutsceneTime, 1.0f);
    EXPECT_FLOAT_EQ(p->fieldOfView, zv::playerSettings.fov);
    EXPECT_EQ(p->postEffects.entries.size(), 1u);

    // An event that names no object to track ends the cutscene: the target is released and the
    // field of view goes back to the player's setting.
    send(*p, event(new zv::PlayerCutSceneEvent));
    EXPECT_FALSE(p->cutsceneActive);
    EXPECT_TRUE(p->cutsceneTarget.isNull());
    EXPECT_FLOAT_EQ(p->cutsceneFieldOfView, zv::playerSettings.fov);
}

// Points are never negative; continuity mistakes come off and may be reset
// (after they came off). The log always shows the three lines.
TEST_F(PlayerEventsTest, UpgradeAwardTakesOffMistakesAndOpensTheMenu) {
    setText(0, "game_player_awardpoints1", u"You earned");
    setText(0, "game_player_awardpoints2", u"upgrade points");
    // The award is the points less the mistakes, held at 0: 10 - 3 gives 7, while 2 - 3 and -5
    // both give 0. In the third row the mistakes are taken off before they are reset, so the award
    // is 7 and not 10.
    const struct {
        int points;
        int mistakes;
        bool subtract, reset, menu;
        int awarded;
        int mistakesAfter;
    } cases[] = {
        {10, 3, true, false, false, 7, 3},
        {10, 3, false, false, false, 10, 3},
        {10, 3, true, true, false, 7, 0},
        {2, 3, true, false, false, 0, 3},
        {3, 3, true, false, false, 0, 3},
        {-5, 0, false, false, true, 0, 0},
    };
    // Built beforehand: building reports the pictures this folder lacks.
    zv::upgradeMenu.build();
    for (const auto& c : cases) {
        // A new player for each row, so the upgrade points start from nothing and equal this award
        // alone.
        zv::Ref<Player> p = makePlayer();
        p->mistakes = c.mistakes;
        zv::upgradeMenu.mNotifyObject.clear();
        auto* award = new zv::UpgradeEvent;
        award->pointsPossible = c.points;
        award->subtractContinuityMistakes = c.subtract;
        award->resetContinuityMistakes = c.reset;
        award->showUpgradeMenu = c.menu;
        award->onDone = "after_menu";
        zv::test::LogCapture errors(zv::errorLog);
        send(*p, event(award));
        // The log shows the points as sent, even -5, but the mistakes as they stand after a reset.
        EXPECT_EQ(errors.text(), "points:   " + std::to_string(c.points) + "\nmistakes: " +
                                     std::to_string(c.mistakesAfter) + "\nawarded:  " + std::to_string(c.awarded) +
                                     "\n");
        EXPECT_EQ(p->mainWeapons.getUpgradePoints(), c.awarded);
        EXPECT_EQ(p->mistakes, c.mistakesAfter);
        // An award of 0 puts no subtitle on the display, while any other is put together from the
        // two translated halves around the number.
        if (c.awarded != 0) {
            EXPECT_EQ(p->hud.typeSource(), u"You earned " + widen(std::to_string(c.awarded)) +
                                               u" upgrade points\n");
        } else {
            EXPECT_TRUE(p->hud.typeSource().empty()) << c.points;
        }
        // Opening the menu does not depend on the award: the last row earns nothing and still
        // opens it. The object to notify is remembered only when the menu is shown.
        EXPECT_EQ(zv::upgradeMenu.isOpen(), c.menu);
        EXPECT_EQ(zv::upgradeMenu.mNotifyObject, c.menu ? "after_menu" : "");
        // Closing (the level unload's way) applies nothing.
        zv::upgradeMenu.setOpen(false);
        p->removeFromLevel();
    }
}

TEST_F(PlayerEventsTest, JoiningAFormationThatIsNotThereIsReported) {
    // An object that exists under the name but is no formation must be reported just like a name
    // that is not found.
    place("crate", 99, zv::Vector4(5.0f, 0.0f, 0.0f, 1.0f));
    // One slot in two rows: the player's join adds the second and takes the
    // rear place of the first column.
    zv::Matrix4 placed;
    placed.setIdentity();
    placed.M[12] = 9.0f;
    zv::Ref<zv::FormationObject> column = zv::FormationObject::create(placed, 2);
    column->setName("column");
    column->addToLevel();
    column->addSlot();
    // An empty name is reported as well. Without teleportToPosition the existing column is found,
    // so nothing is reported, but the player does not join. With nextgen off the event does
    // nothing, not even for an unknown name.
    const struct {
        const char* name;
        bool nextgen;
        bool teleport;
        bool reported;
        bool joins;
    } cases[] = {
        {"nowhere", true, true, true, false},
        {"crate", true, true, true, false},
        {"", true, true, true, false},
        {"column", true, false, false, false},
        {"column", true, true, false, true},
        {"nowhere", false, true, false, false},
    };
    for (const auto& c : cases) {
        zv::Ref<Player> p = makePlayer();
        zv::playerEventSettings.nextgen = c.nextgen;
        auto* join = new zv::CharacterJoinFormationEvent;
        join->formation = c.name;
        join->teleportToPosition = c.teleport;
        zv::test::LogCapture errors(zv::errorLog);
        send(*p, event(join));
        EXPECT_EQ(errors.text(),
                  c.reported ? std::string("no formation by the name \"") + c.name + "\" was found for the player!\n"
                             : std::string())
            << c.name;
        EXPECT_EQ(p->inFormation, c.joins) << c.name;
        EXPECT_EQ(p->isInvincible(), c.joins) << c.name;
        if (c.joins) {
            // The invincibility gained by joining has to end with the formation, or the player
            // could not be hurt afterwards.
            p->leaveFormation();
            EXPECT_FALSE(p->inFormation);
            EXPECT_FALSE(p->isInvincible());
        }
        if (c.joins) {
            // The slot index is still readable after leaving, which lets the place taken be
            // checked here. The assertion comes first because a negative index would run outside
            // the slots.
            ASSERT_GE(p->formationSlot, 0);
            const zv::Vector4 rank = column->slots[static_cast<std::size_t>(p->formationSlot)]->offset.column(3);
            EXPECT_FLOAT_EQ(rank.x, 1.5f);
            EXPECT_FLOAT_EQ(rank.z, -5.5f);
            EXPECT_GE(column->slots.size(), 2u);
            EXPECT_TRUE(column->hasPlayer);
        }
        p->removeFromLevel();
        // Every join meets a formation of one free slot again.
        column->disband(false);
        column->addSlot();
    }
    column.deleteObject();
}

// The source is optional to the second event but shapes the first: the player's place relative to
// pad_a is carried over to pad_b, rotation included.
TEST_F(PlayerEventsTest, TeleportKeepsThePlacementRelativeToTheSource) {
    zv::Ref<Player> p = makePlayer(3.0f, 0.0f, 0.0f);
    settle(*p);
    zv::Ref<KindObject> source = place("pad_a", 99, zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    zv::Ref<KindObject> destination = place("pad_b", 99, zv::Vector4(50.0f, 0.0f, 50.0f, 1.0f));
    zv::Matrix4 turned;
    // A quarter turn about the y axis, so a result that merely added the offset without turning it
    // would be wrong in x and z.
    turned.setRotation3x3(90.0f, 0.0f, 1.0f, 0.0f);
    turned.M[12] = 50.0f;
    turned.M[14] = 50.0f;
    destination->setTransform(turned);
    const zv::Vector4 before = p->getPosition();
    p->velocity = zv::Vector4(1.0f, 2.0f, 3.0f, 0.0f);

    auto* teleport = new zv::CharacterTeleportEvent;
    teleport->targetDestination = "pad_b";
    teleport->targetSource = "pad_a";
    // Asks for the velocity to be dropped, which is why x and z must come out as 0 below.
    teleport->keepVelocity = 0;
    send(*p, event(teleport));
    // The offset (3, y, 0) from the source turns with the destination.
    zv::Vector4 offset(before.x, before.y, before.z, 0.0f);
    // Matrices are stored by column: M[i], M[4 + i] and M[8 + i] form row i of the rotation, and
    // column 3 is the position. As pad_a sits unrotated at the origin, the player's position is
    // itself the offset.
    zv::Vector4 expected = turned.column(3);
    for (int i = 0; i < 3; ++i) {
        const float v = turned.M[i] * offset.x + turned.M[4 + i] * offset.y + turned.M[8 + i] * offset.z;
        (i == 0 ? expected.x : i == 1 ? expected.y : expected.z) += v;
    }
    const zv::Vector4 after = p->getPosition();
    EXPECT_NEAR(after.x, expected.x, 1e-3f);
    EXPECT_NEAR(after.y, expected.y, 1e-3f);
    EXPECT_NEAR(after.z, expected.z, 1e-3f);
    EXPECT_FLOAT_EQ(p->velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(p->velocity.z, 0.0f);
    EXPECT_TRUE(zv::worldRefreshRequested);

    zv::test::LogCapture warnings(zv::warningLog);
    auto* lost = new zv::CharacterTeleportEvent;
    // No object has this name, so the event leaves a warning and the player stays where the first
    // teleport put him.
    lost->targetDestination = "pad_c";
    send(*p, event(lost));
    EXPECT_EQ(warnings.text(), "CHARACTER_TELEPORT event was sent with no destination to teleport to!\n");
    EXPECT_NEAR(p->getPosition().x, after.x, 1e-3f);
}

TEST_F(PlayerEventsTest, DropEventSetsRoundsOfTheFirstWeaponOfThatType) {
    // The magazine of 10 is filled first and the rest is carried: 25 becomes 10 and 15. Up to 10
    // everything is loaded and the carried rounds come out as 0.
    const struct {
        int setTo;
        int loaded;
        int carried;
    } cases[] = {{4, 4, 0}, {10, 10, 0}, {25, 10, 15}, {0, 0, 0}};
    zv::Ref<Player> p = makePlayer();
    for (const auto& c : cases) {
        // Both lists are emptied because the same player is used for each row, and a gun left from
        // the last one would be found first.
        p->mainWeapons.clear();
        p->secondWeapons.clear();
        auto gun = zv::Ref<zv::Weapon>(new MagazineWeapon(5, 10));
        auto spare = zv::Ref<zv::Weapon>(new MagazineWeapon(5, 10));
        p->mainWeapons.addWeapon(gun, 0, 0);
        p->secondWeapons.addWeapon(spare, 0, 0);
        auto* drop = new zv::DropWeaponEvent;
        drop->weapon = 5;
        // The gun stays with the player, so the event acts only through its round count.
        drop->dropWeapon = 0;
        drop->setRoundsTo = c.setTo;
        send(*p, event(drop));
        EXPECT_EQ(gun->loadedRounds, c.loaded) << c.setTo;
        EXPECT_EQ(gun->carriedRounds, c.carried) << c.setTo;
        // The spare has the same type but sits in the second list. It must stay empty, since only
        // the first match is changed.
        EXPECT_EQ(spare->loadedRounds, 0);
    }
}

TEST_F(PlayerEventsTest, ReloadTutorialMakesRoomInAFullMagazine) {
    setText(0, "game_player_hud_press", u"Press");
    setText(0, "game_player_weapon_reload", u"to reload");
    zv::Ref<Player> p = makePlayer();
    place("door", 99, zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    auto gun = zv::Ref<zv::Weapon>(new MagazineWeapon(5, 10));
    // Starts with the magazine full at 10, when there would be nothing to reload. One round moves
    // back to the carried ones, giving 9 and 21, so the total of 30 is kept.
    p->mainWeapons.addWeapon(gun, 10, 20);
    // Set beforehand to show that the tutorial leaves this flag as it is while it raises
    // hintFlags[4].
    p->hintFlags[5] = true;
    auto* tutorial = new zv::PlayerTutorialEvent;
    tutorial->tutorial = zv::tutorialReloadMiniGame;
    tutorial->activateOnSuccess = "door";
    send(*p, event(tutorial));
    EXPECT_EQ(gun->loadedRounds, 9);
    EXPECT_EQ(gun->carriedRounds, 21);
    EXPECT_TRUE(p->hintFlags[4]);
    EXPECT_TRUE(p->hintFlags[5]);
    EXPECT_FLOAT_EQ(p->tutorialTimer, 30.0f);
    EXPECT_TRUE(p->tutorialObject.isValid());
    // The message is joined from the two translations with *reload* between them, and
    // getActionBindingText replaces the marked name. The checks below make sure that no star is
    // left and that the first word survives.
    EXPECT_EQ(p->hud.message(), p->getActionBindingText(u"Press *reload* to reload"));
    EXPECT_NE(p->hud.message().find(u"Press "), std::u16string::npos);
    EXPECT_EQ(p->hud.message().find(u'*'), std::u16string::npos);
}

// In a single level played from the menu only a few pick-ups count; the
// first one hands out the weapons the menu chose.
TEST_F(PlayerEventsTest, SingleLevelPickUpsHandOutTheChosenWeaponsFirst) {
    zv::actionMode = true;
    zv::Ref<Player> p = makePlayer();
    // While this is set, the next pick-up hands out pickupTypes instead of its own weapon and
    // clears the flag. Type 16 is asked for here, yet type 6 ends up in the main weapons and 16
    // does not.
    p->pickupPending = true;
    p->pickupTypes[0] = 6;
    p->pickupTypes[1] = zv::weaponStickGrenade;
    auto* first = new zv::PickupWeaponEvent;
    first->weapon = 16;
    first->extraRounds = 7;
    send(*p, event(first));
    EXPECT_FALSE(p->pickupPending);
    EXPECT_GE(p->mainWeapons.findSlot(6), 0);
    EXPECT_LT(p->mainWeapons.findSlot(16), 0);
    // The stick grenade goes to the offhand slot; its type comes from its
    // description, which this test's folder lacks.
    EXPECT_NE(dynamic_cast<zv::OffhandGrenadeWeapon*>(p->secondWeapons.activeWeapon()), nullptr);
    EXPECT_FALSE(zv::makeWeaponsUnmounted);

    // With the hand-out done, pick-ups act by their own type: 16 and 23 are accepted in this mode,
    // 3 and 17 are ignored.
    const struct {
        int type;
        bool taken;
    } cases[] = {{16, true}, {3, false}, {23, true}, {17, false}};
    for (const auto& c : cases) {
        // Emptied for each row, so a slot found afterwards can only come from this pick-up.
        p->mainWeapons.clear();
        auto* pick = new zv::PickupWeaponEvent;
        pick->weapon = c.type;
        send(*p, event(pick));
        EXPECT_EQ(p->mainWeapons.findSlot(c.type) >= 0, c.taken) << c.type;
    }
}

// A single level from the menu ends by going back to the menu; a story level
// names the next one (the player's state goes along) or finishes the game.
TEST_F(PlayerEventsTest, LevelEndEventsLeaveForTheMenuTheNextLevelOrTheEnd) {
    // The first row names a next level, but single play wins and it is not requested. The player's
    // state is carried only when another level really follows, and the portal sound starts only
    // when play ends, in the menu or at the end of the game.
    const struct {
        bool single;
        const char* next;
        bool toMenu;
        bool finished;
        const char* pending;
        bool carried;
        int sounds;
    } cases[] = {
        {true, "base/level/demo/ridge/ridge.hab", true, false, "", false, 1},
        {false, "base/level/demo/ridge/ridge.hab", false, false, "base/level/demo/ridge/ridge.hab", true, 0},
        {false, "", false, true, "", false, 1},
    };
    level->filePath = "base/level/demo/depot/depot.hab";
    for (const auto& c : cases) {
        zv::Ref<Player> p = makePlayer();
        // These are all globals that the event writes, so each row starts from known values.
        // Otherwise a flag raised by one row would count for the next.
        zv::actionMode = c.single;
        zv::returnToMenuRequested = false;
        zv::levelFinished = false;
        zv::setCarryPlayerState(false);
        zv::requestLevelChange("");
        // The portal sound the end of play starts from its beginning.
        zv::Ref<zv::SoundEffect> portal(new zv::test::SilentSound);
        zv::playerResources().teleportIn = portal;
        zv::momMenu.mPreviousLevel.clear();
        auto* end = new zv::NextLevelEvent;
        end->text = c.next;
        send(*p, event(end));
        EXPECT_EQ(zv::returnToMenuRequested, c.toMenu) << c.next;
        EXPECT_EQ(zv::levelFinished, c.finished) << c.next;
        EXPECT_EQ(zv::pendingLevelPath(), c.pending);
        EXPECT_EQ(zv::hasCarryPlayerState(), c.carried) << c.next;
        EXPECT_EQ(portal->inUpdateList(), c.sounds != 0) << c.next;
        // Leaves both lists before the last references go, so neither list keeps an entry for a
        // sound that is about to be released.
        portal->leaveUpdateList();
        portal->leavePlayingList();
        // The resources are shared, so this row's sound is taken out again.
        zv::playerResources().teleportIn = zv::Ref<zv::SoundEffect>();
        // Leaving the level completes it in the hub and remembers it.
        EXPECT_EQ(zv::momMenu.mPreviousLevel, c.single ? "" : "base/level/demo/depot/depot.hab") << c.next;
        p->removeFromLevel();
    }
    // The fixture's TearDown does not cover these globals, so the test clears them itself after
    // the last row.
    zv::returnToMenuRequested = false;
    zv::levelFinished = false;
    zv::setCarryPlayerState(false);
    zv::requestLevelChange("");
    zv::momMenu.mPreviousLevel.clear();
}

// The rifle attachment event reaches the DNGr pistol the player carries,
// on and off; without the pistol it changes nothing.
TEST_F(PlayerEventsTest, CarrySniperPutsTheRifleOnThePistolAndTakesItOff) {
    zv::test::LogCapture errors(zv::errorLog);
    zv::Ref<Player> p = makePlayer();
    auto* on = new zv::PlayerCarrySniperEvent;
    // Sent before the player has the pistol. The event still counts as handled, and it is not
    // remembered: the pistol added afterwards starts without the rifle.
    on->value = 1;
    EXPECT_TRUE(send(*p, event(on)));
    ASSERT_TRUE(p->mainWeapons.addWeapon(zv::weaponSniperPistol, 30, 60));
    zv::Ref<zv::Weapon> held = p->mainWeapons.findWeapon(zv::weaponSniperPistol);
    auto* pistol = dynamic_cast<zv::DNGrPistol*>(held.get());
    // The calls below go through this pointer, so the test stops here if the weapon found is of
    // another class. The Ref in held keeps the pistol alive meanwhile.
    ASSERT_NE(pistol, nullptr);
    EXPECT_FALSE(pistol->isRifleAttached());
    auto* attach = new zv::PlayerCarrySniperEvent;
    attach->value = 1;
    send(*p, event(attach));
    EXPECT_TRUE(pistol->isRifleAttached());
    // A newly made event with no value set takes the rifle off, so only an attaching event has to
    // fill in the field.
    send(*p, event(new zv::PlayerCarrySniperEvent));
    EXPECT_FALSE(pistol->isRifleAttached());
}

} // namespace
