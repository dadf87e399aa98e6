/*
 * Feeds a player one frame of fake input at a time and checks what comes out: action values, key
 * bindings, requested velocity, crouching, weapon choice, health and lean. A test places the
 * player with makePlayer, puts events into input and calls processInput, which turns them into
 * player state; frame() follows where the body's position matters. Events stay in the list until
 * replaced, so repeating processInput holds a key down, while letting go takes an event of value
 * 0. The gamepad switch and the message table live outside the player, so changes to them outlast
 * him.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/PadOption.h"
#include "core/Translation.h"
#include "states/BaseState.h"
#include "tests/character/PlayerFixture.h"

namespace {

using playertest::key;
using zv::InputEvent;
using zv::Player;

class PlayerInputTest : public playertest::PlayerFixture {};

// Needs no level: the player is neither initialised nor added, because registerActions alone fills
// the action set. The rows are sorted by id, which is not the order of registration.
TEST_F(PlayerInputTest, TheThirtySevenActionsHaveTheirIdsNamesAndKinds) {
    struct Row {
        int id;
        const char* name;
        bool filtered;
    };
    const Row rows[] = {
        {0, "forward", false},       {1, "back", false},           {2, "left", false},
        {3, "right", false},         {4, "jump", false},           {5, "duck", false},
        {6, "fire", false},          {7, "reload", false},         {8, "switchWeapon", false},
        {9, "dropWeapon", false},    {10, "nextWeaponMode", false}, {11, "nextGrenade", false},
        {12, "fireGrenade", false},  {13, "interact", false},      {14, "aim", false},
        {15, "sprintFire", true},    {16, "fly", false},           {17, "horzView", true},
        {18, "vertView", true},      {19, "horzTurn", true},       {20, "vertTurn", true},
        {21, "sprint", false},       {22, "walk", false},          {23, "melee", false},
        {24, "bayonet", false},      {25, "viewObjectives", false}, {26, "advance", false},
        {27, "regroup", false},      {28, "leanLeft", false},      {29, "leanRight", false},
        {30, "viewMap", false},      {31, "useHealth", false},     {32, "fireMarble", false},
        {33, "move", true},          {34, "strafe", true},         {35, "chooseChasers", false},
        {36, "menu", false},
    };
    Player p;
    p.registerActions();
    EXPECT_EQ(p.actions.size(), 37);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zv::Ref<zv::Action> byId = p.actions.action(row.id);
        // Stops the test here on a missing id, since the checks below dereference the action.
        ASSERT_TRUE(byId.isValid());
        // Compares pointers: the id and the name must lead to the same object, not just to equal
        // ones.
        EXPECT_EQ(byId.get(), p.actions.findByName(row.name).get());
        EXPECT_EQ(byId->getId(), row.id);
        // The cast gives null for a plain action, so this tells the two kinds apart in both
        // directions.
        EXPECT_EQ(dynamic_cast<zv::FilteredAction*>(byId.get()) != nullptr, row.filtered);
    }
    // Registration order starts with sprint and walk.
    EXPECT_STREQ(zv::playerActionRows[0].name, "sprint");
    // The last row holds sprintFire although its id is 15, so a position in playerActionRows must
    // not be used as an id.
    EXPECT_STREQ(zv::playerActionRows[36].name, "sprintFire");
}

// The cases fix the edges of the substitution: a lone star means interact, brackets already around
// the placeholder are not doubled, and an unknown name is shown itself in capitals. With two
// placeholders only the first is answered, and the text from there through the second one is
// dropped.
TEST_F(PlayerInputTest, BindingTextPutsTheBoundKeyInCapitalsInBrackets) {
    zv::Ref<Player> p = makePlayer();
    struct Case {
        std::u16string text;
        std::u16string expected;
    };
    const std::u16string r = zv::keyCodeDisplayText(key("r"));
    const std::u16string e = zv::keyCodeDisplayText(key("e"));
    // Raises ASCII letters only, for example r (114) to R (82); digits, signs and other characters
    // pass unchanged.
    auto upper = [](std::u16string s) {
        for (char16_t& c : s)
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 32);
        return s;
    };
    const Case cases[] = {
        {u"Press *reload* to reload", u"Press (" + upper(r) + u") to reload"},
        {u"Hold * to use", u"Hold (" + upper(e) + u") to use"},
        {u"No placeholder here", u"No placeholder here"},
        {u"Press (*reload*)", u"Press (" + upper(r) + u")"},
        {u"Try *nosuch* now", u"Try (NOSUCH) now"},
        {u"*reload* and *interact*", u"(" + upper(r) + u")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p->getActionBindingText(c.text), c.expected);
}

TEST_F(PlayerInputTest, PadNamesReplaceKeysWhileThePadIsOn) {
    folder.write("base/interface/controlsGamepad.cfg", "jump joy0_btn0\nreload joy0_btn1\n");
    auto& table = zv::languageControlCenter.table(zv::messageTable);
    // The label is planted in lower case so that the expected (RT) also proves the capitals.
    // Neither bindings file names fire, so its text has to come from this entry.
    table["keybindings_xbox_RT"][static_cast<std::size_t>(zv::languageControlCenter.getLanguage())] = u"rt";
    zv::Ref<Player> p = makePlayer();
    zv::setGamepadEnabled(true);
    EXPECT_EQ(p->getActionBindingText(u"*fire*"), u"(RT)");
    // The expected name is that of element 11, so the text follows joy0_btn1 from
    // controlsGamepad.cfg and not element 12, which mapPadButtons gives to reload.
    std::u16string b = zv::xboxButtonName(zv::padInputCode(11, 0));
    for (char16_t& c : b)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
    EXPECT_EQ(p->getActionBindingText(u"*reload*"), u"(" + b + u")");
    zv::setGamepadEnabled(false);
    // The table is global, so the planted entry would otherwise still be there for later tests.
    table.erase("keybindings_xbox_RT");
}

TEST_F(PlayerInputTest, PadButtonsBindWithThePadIndexInTheTopByte) {
    zv::Ref<Player> p = makePlayer();
    input.padIndex = 2;
    p->mapPadButtons();
    EXPECT_EQ(input.lastSearch, "xbox 360");
    const struct {
        int element;
        int id;
    } expected[] = {{30, zv::actStrafe}, {31, zv::actMove},     {34, zv::actHorzTurn}, {33, zv::actVertTurn},
                    {32, zv::actSprintFire}, {10, zv::actJump}, {15, zv::actMelee},    {12, zv::actReload},
                    {13, zv::actInteract}, {14, zv::actAim},    {11, zv::actFireGrenade}, {16, zv::actViewMap},
                    {17, zv::actMenu},     {18, zv::actDuck},   {39, zv::actSwitchWeapon}, {40, zv::actChooseChasers}};
    for (const auto& e : expected) {
        // The code is the pad index shifted up by 24 bits with the element below it: pad 2 and
        // element 10 give 33554432 + 10 = 33554442.
        zv::Ref<zv::Action> a = p->actions.findByCode((2 << 24) | e.element);
        ASSERT_TRUE(a.isValid()) << e.element;
        EXPECT_EQ(a->getId(), e.id);
    }
    // The keyboard keeps its bindings.
    ASSERT_TRUE(p->actions.findByCode(key("space")).isValid());
    EXPECT_EQ(p->actions.findByCode(key("space"))->getId(), zv::actJump);

    // Switched on first, so that the false below can only come from mapPadButtons, which does not
    // accept index 4.
    zv::setGamepadEnabled(true);
    input.padIndex = 4;
    p->mapPadButtons();
    EXPECT_FALSE(zv::isGamepadEnabled());
}

// The horizontal speed of the player's requested velocity.
float horizontal(const zv::Vector4& v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

TEST_F(PlayerInputTest, MovementRequestsFromKeysSticksAndInTheAir) {
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    ASSERT_TRUE(p->isOnGround());
    p->actions.bindCode(zv::padInputCode(31, 0), zv::actMove);
    // The gamepad response cuts the stick's dead zone (0.18), stretches the
    // rest back to 0..1 and scales it by 1.1.
    const float halfStick = 15.0f * 1.1f * (0.5f - 0.18f) / (1.0f - 0.18f);

    struct Case {
        const char* what;
        std::vector<InputEvent> events;
        bool airborne;
        float speed;
        float z; // sign of the z velocity: -1 forward, +1 back
    };
    // Half a stick gives (0.5 - 0.18) / 0.82 = 0.39, times 1.1 and 15 is about 6.44. In the air
    // key and stick both end at 3, so there the deflection no longer counts.
    const Case cases[] = {
        {"forward", {{key("w"), 1.0f}}, false, 15.0f, -1.0f},
        {"back", {{key("s"), 1.0f}}, false, 15.0f, 1.0f},
        {"forward and right together move no faster", {{key("w"), 1.0f}, {key("d"), 1.0f}}, false, 15.0f, -1.0f},
        {"half a stick walks slower", {{zv::padInputCode(31, 0), -0.5f}}, false, halfStick, -1.0f},
        {"in the air the request is weak", {{key("w"), 1.0f}}, true, 3.0f, -1.0f},
        {"in the air a half stick is as weak", {{zv::padInputCode(31, 0), -0.5f}}, true, 3.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->resetMotion();
        // The loop never calls frame(), so the ground state is set by hand. The grace timer and
        // alwaysGrounded are cleared with it, so that neither can make the airborne cases count as
        // grounded.
        p->grounded = !c.airborne;
        p->groundGraceTimer = 0.0f;
        p->alwaysGrounded = false;
        p->setMoveSpeed(15.0f);
        input.set(c.events);
        p->processInput(1.0f / 60.0f);
        EXPECT_NEAR(horizontal(p->velocity), c.speed, 0.01f);
        EXPECT_EQ(std::copysign(1.0f, p->velocity.z), c.z);
        // Returns every code of this case to 0 so that the next one does not start with, say, w
        // still held while s is pressed.
        std::vector<InputEvent> release;
        for (const InputEvent& e : c.events)
            release.push_back({e.inputCode, 0.0f});
        input.set(release);
        p->processInput(1.0f / 60.0f);
    }
}

TEST_F(PlayerInputTest, TheZeppelinMaximNeverWalksBack) {
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    p->mainWeapons.addWeapon(zv::weaponZeppelinMaxim, 0, 0);
    // Without a mounted weapon the checks below would say nothing about why the back key is
    // ignored.
    ASSERT_TRUE(p->mainWeapons.isActiveWeaponMounted());
    p->resetMotion();
    input.set({{key("s"), 1.0f}});
    p->processInput(1.0f / 60.0f);
    EXPECT_EQ(p->velocity.z, 0.0f);
    // The action itself is cancelled, not just the velocity, so code that reads it after
    // processInput sees no back key either.
    EXPECT_FALSE(p->findAction(zv::actBack)->isActive());
    EXPECT_EQ(p->findAction(zv::actBack)->getValue(), 0.0f);
}

TEST_F(PlayerInputTest, TriggerAxisAtExactlyZeroSprintsAndBelowFires) {
    zv::Ref<Player> p = makePlayer();
    const int axis = zv::padInputCode(32, 0);
    p->actions.bindCode(axis, zv::actSprintFire);
    // Pulled and let go to exactly 0 in one frame: active, with value 0.
    input.set({{axis, -1.0f}, {axis, 0.0f}});
    p->processInput(1.0f / 60.0f);
    EXPECT_EQ(p->findAction(zv::actSprint)->getValue(), 1.0f);
    EXPECT_EQ(p->findAction(zv::actFire)->getValue(), 0.0f);

    // Pulled the other way and let go: the release clears both.
    input.set({{axis, 0.6f}});
    p->processInput(1.0f / 60.0f);
    // Sprint becomes a full 1, not the axis value 0.6: the trigger works as a switch.
    EXPECT_EQ(p->findAction(zv::actSprint)->getValue(), 1.0f);
    // The same value 0 that sprinted above now clears, because this time the pull came in an
    // earlier frame.
    input.set({{axis, 0.0f}});
    p->processInput(1.0f / 60.0f);
    EXPECT_EQ(p->findAction(zv::actSprint)->getValue(), 0.0f);
    EXPECT_EQ(p->findAction(zv::actFire)->getValue(), 0.0f);
    input.set({{axis, -1.0f}});
    p->processInput(1.0f / 60.0f);
    EXPECT_EQ(p->findAction(zv::actFire)->getValue(), 1.0f);
    EXPECT_EQ(p->findAction(zv::actSprint)->getValue(), 0.0f);
}

TEST_F(PlayerInputTest, TheWheelAlwaysChoosesMarblesAKeyToggles) {
    zv::Ref<Player> p = makePlayer();
    p->mainWeapons.addWeapon(zv::weaponSpringfield, 0, 0);
    p->mainWeapons.addWeapon(zv::weaponStunMarbles, 0, 0);
    p->mainWeapons.currentSlot = 0;
    // Presses and releases in two separate frames, so that each call counts as a new press.
    const auto pressChoose = [&](int code) {
        input.set({{code, 1.0f}});
        p->processInput(1.0f / 60.0f);
        input.set({{code, 0.0f}});
        p->processInput(1.0f / 60.0f);
    };
    // The last code bound decides where a press came from.
    p->actions.bindCode(4, zv::actChooseChasers);
    pressChoose(4);
    EXPECT_TRUE(p->mainWeapons.isMarblesSelected());
    pressChoose(4);
    EXPECT_TRUE(p->mainWeapons.isMarblesSelected());

    p->actions.bindCode(key("]"), zv::actChooseChasers);
    pressChoose(key("]"));
    EXPECT_FALSE(p->mainWeapons.isMarblesSelected());
    pressChoose(key("]"));
    EXPECT_TRUE(p->mainWeapons.isMarblesSelected());
}

TEST_F(PlayerInputTest, CrouchUnderALowCeilingWaitsAndStandsWhenFree) {
    // A low roof over x = -5 .. 5 with its underside at 1.8: room for the
    // crouched body (its top at 1.5), not for standing (2.5).
    box(0.0f, 2.3f, 0.0f, 5.0f, 0.5f, 5.0f);
    zv::Ref<Player> p = makePlayer(20.0f, 0.0f);
    settle(*p);
    // Taken after settling, so the crouch is measured against the height at which he really rests.
    const float standing = p->getPosition().y;

    input.set({{key("lctrl"), 1.0f}});
    p->processInput(1.0f / 60.0f);
    // The eye starts where it was and follows the body down.
    EXPECT_NEAR(p->eyeDrop, -0.5f, 1e-4f);
    frame();
    EXPECT_TRUE(p->isCrouched());
    EXPECT_NEAR(p->getPosition().y, standing - 0.5f, 0.05f);
    // One frame shrinks the offset towards 0 by this factor, so the eye glides down while the body
    // has already dropped by 0.5.
    EXPECT_NEAR(p->eyeDrop, -0.5f * zv::halfLifeFactor(0.05f, 1.0f / 60.0f), 1e-4f);

    // Crawl under the roof and let go of the key.
    p->setPosition(zv::Vector4(0.0f, p->getPosition().y, 0.0f, 1.0f));
    frame();
    input.set({{key("lctrl"), 0.0f}});
    p->processInput(1.0f / 60.0f);
    frame();
    EXPECT_TRUE(p->isCrouched());
    // The release is remembered rather than lost: he stays down, and processInput tries again in
    // later frames without a new key event.
    EXPECT_TRUE(p->standPending);
    EXPECT_EQ(p->speedMode, 0);
    input.set({});
    p->processInput(1.0f / 60.0f);
    frame();
    EXPECT_TRUE(p->isCrouched());

    // Out from under the roof, no key pressed: he stands.
    p->setPosition(zv::Vector4(20.0f, p->getPosition().y, 0.0f, 1.0f));
    frame();
    p->processInput(1.0f / 60.0f);
    EXPECT_FALSE(p->isCrouched());
    EXPECT_FALSE(p->standPending);
    // Standing up reverses the sign: the body rises by about 0.5 at once and the eye has to catch
    // up from the other side.
    EXPECT_GT(p->eyeDrop, 0.4f);
}

TEST_F(PlayerInputTest, AHealthKitHealsFullyAndRestsTheLegs) {
    zv::Ref<Player> p = makePlayer();
    p->actions.bindCode(key("h"), zv::actUseHealth);
    p->setHealth(30.0f);
    p->exhaustion = 20.0f;
    input.set({{key("h"), 1.0f}});
    p->processInput(1.0f / 60.0f);
    EXPECT_EQ(p->getHealth(), 30.0f); // no kit
    p->mainWeapons.addHealthKits(1);
    // The release in between makes the next h a fresh press; the first one, without a kit, changed
    // nothing.
    input.set({{key("h"), 0.0f}});
    p->processInput(1.0f / 60.0f);
    input.set({{key("h"), 1.0f}});
    p->processInput(1.0f / 60.0f);
    // 100 is the MaxHealth written in player.guy, so the kit fills up to the maximum whatever was
    // missing.
    EXPECT_EQ(p->getHealth(), 100.0f);
    EXPECT_EQ(p->exhaustion, 0.0f);
    EXPECT_EQ(p->mainWeapons.healthKits, 0);
}

TEST_F(PlayerInputTest, LeanMovesAtTheLeanSpeedAndReturns) {
    zv::Ref<Player> p = makePlayer();
    input.set({{key("q"), 1.0f}});
    p->processInput(0.1f);
    // The lean changes by 3 per second: 0.1 s gives 0.3, negative to the left. Ten more steps
    // would reach -3.3 but stop at -1.
    EXPECT_NEAR(p->lean, -0.3f, 1e-5f);
    for (int i = 0; i < 10; ++i)
        p->processInput(0.1f);
    EXPECT_EQ(p->lean, -1.0f);
    input.set({{key("q"), 0.0f}});
    p->processInput(0.1f);
    EXPECT_NEAR(p->lean, -0.7f, 1e-5f);
    // From -0.7 five steps of 0.3 would overshoot to 0.8; the return has to stop at exactly 0.
    for (int i = 0; i < 5; ++i)
        p->processInput(0.1f);
    EXPECT_EQ(p->lean, 0.0f);
}

} // namespace

namespace {

class PlayerBindingsTest : public playertest::PlayerFixture {};

TEST_F(PlayerBindingsTest, TheStatesRereadTheCurrentPlayersBindings) {
    zv::Ref<Player> p = makePlayer();
    // readControls is given no player, so it can only reach this one through Player::current().
    ASSERT_EQ(Player::current(), p.get());
    const std::string path = folder.write("base/interface/other.cfg", "jump j\n");
    zv::BaseState state;
    state.readControls(path);
    ASSERT_TRUE(p->actions.findByCode(key("j")).isValid());
    EXPECT_EQ(p->actions.findByCode(key("j"))->getId(), zv::actJump);
    // The file replaces the old bindings.
    EXPECT_TRUE(p->actions.findByCode(key("space")).isNull());
}

TEST_F(PlayerBindingsTest, SwitchingThePadOnRebindsOnlyALevelsPlayer) {
    // Set before makePlayer, because with the pad on the player looks up the index while he is
    // being made.
    input.padIndex = 1;
    Player::setGamepadEnabled(true); // no player yet: only the preference
    EXPECT_TRUE(zv::isGamepadEnabled());
    // An empty search text shows that no joystick was looked for while there was no player to
    // bind.
    EXPECT_TRUE(input.lastSearch.empty());
    zv::Ref<Player> p = makePlayer(); // made with the pad on: bound at once
    ASSERT_TRUE(p->actions.findByCode((1 << 24) | 10).isValid());
    Player::setGamepadEnabled(false);
    EXPECT_FALSE(zv::isGamepadEnabled());
}

} // namespace
