#pragma once
// A player over a started physics world: a scratch base/ with player.guy and
// the key bindings (the working directory meanwhile), a floor, and a fake
// input translator whose frame events the test sets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/GuyDesc.h"
#include "character/Player.h"
#include "core/InputTranslator.h"
#include "core/KeyNames.h"
#include "core/PadOption.h"
#include "states/GameState.h"
#include "world/World.h"
#include "tests/character/CharacterFixture.h"
#include "tests/support/TestFolder.h"

namespace playertest {

// Height 2 from the feet, eye 1.6 above the feet.
inline const char* playerGuy = "Bounds -0.5 0 -0.5 0.5 2 0.5\n"
                               "Head 0 1.6 0\n"
                               "StepOffset 0.5\n"
                               "Health 100\n"
                               "MaxHealth 100\n"
                               "WalkSpeed 3\n"
                               "RunSpeed 15\n"
                               "SprintSpeed 30\n"
                               "JumpSpeed 15\n"
                               "Team Team1\n";

inline const char* controls = "forward w\nback s\nleft a\nright d\nduck lctrl\njump space\nreload r\n"
                              "interact e\nsprint lshift\nchooseChasers ]\nleanLeft q\n"
                              "horzView mouseXAxis\nvertView mouseYAxis\n";

// Events stay in the list until the test replaces them; ActionMap::update
// reads them without pumping.
class FakeInput : public zv::InputTranslator {
public:
    int findJoystick(const std::string& text) override {
        lastSearch = text;
        return padIndex;
    }
    void pump() override {}
    void set(std::vector<zv::InputEvent> events) {
        clearEvents();
        for (const zv::InputEvent& e : events)
            pushEvent(e);
    }
    int padIndex = -1;
    std::string lastSearch;
};

inline int key(const char* name) {
    return zv::keyCodeOfName(name);
}

class PlayerFixture : public chartest::CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        folder.write("base/character/player.guy", playerGuy);
        folder.write("base/interface/controls.cfg", controls);
        zv::clearGuyCache();
        zv::setInputTranslator(&input);
        zv::setGamepadEnabled(false);
        zv::missionFailed = false;
        zv::levelFinished = false;
        // The floor: its top at y = 0.
        box(0.0f, -1.0f, 0.0f, 200.0f, 1.0f, 200.0f);
    }
    void TearDown() override {
        zv::setInputTranslator(nullptr);
        zv::clearGuyCache();
        CharacterFixture::TearDown();
    }

    // A player standing on the floor at (x, z), looking along the yaw.
    zv::Ref<zv::Player> makePlayer(float x = 0.0f, float z = 0.0f, float yaw = 0.0f) {
        zv::Ref<zv::Player> p = worldtest::adopt(new zv::Player);
        const float angles[4] = {0.0f, yaw, 0.0f, 0.0f};
        EXPECT_TRUE(p->init(zv::Vector4(x, 1.5f, z, 1.0f), angles));
        p->addToLevel();
        return p;
    }

    // Lets the player settle on the floor.
    void settle(zv::Player& p, int frames = 30) {
        input.set({});
        for (int i = 0; i < frames; ++i) {
            p.processInput(1.0f / 60.0f);
            frame();
        }
    }

    zv::test::TestFolder folder{"player", true};
    FakeInput input;
};

} // namespace playertest
