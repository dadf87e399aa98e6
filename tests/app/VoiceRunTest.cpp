// Voices in the running game on the ridge: the officer's call to march and
// the briefing the hub opens each start the sound file the content builder
// spoke from the line's caption (it carries the builder's mark of a spoken
// line), the briefing in the voice of the villager it names; every other
// voice line started meanwhile is spoken too.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "ai/FormationObject.h"
#include "character/Player.h"
#include "core/InputScript.h"
#include "gui/Gui.h"
#include "gui/MomMenu.h"
#include "gui/Window.h"
#include "sound/SoundEffect.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "world/CharacterEvents.h"
#include "world/Level.h"
#include "world/PlayerEvents.h"

namespace voiceruntest {

namespace fs = std::filesystem;

namespace {

constexpr double marchAt = 1.0, hubAt = 2.0, chooseAt = 2.5, quitAt = 6.0;

struct Heard {
    std::set<std::string> started;
    bool marchOrdered = false;
    bool hubOpened = false;
    bool missionChosen = false;
    bool briefingShown = false;
};
Heard heard;

class VoiceWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        for (const std::string& name : zv::recentlyStartedSounds())
            heard.started.insert(name);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player)
            return;
        const double clock = script->clock();
        if (!heard.marchOrdered && clock > marchAt) {
            if (zv::Ref<zv::Object> drill = level->findObject("drill"); drill.isValid()) {
                auto* march = new zv::FormationModeEvent;
                march->mode = "march";
                drill->postEvent(zv::Ref<zv::Event>(march));
                heard.marchOrdered = true;
            }
        }
        // The hut's trigger opens the hub this way; the first mission's
        // button has the focus.
        if (!heard.hubOpened && clock > hubAt) {
            player->postEvent(zv::Ref<zv::Event>(new zv::ActivateMomMenuEvent));
            heard.hubOpened = true;
        }
        if (heard.hubOpened && !heard.missionChosen && clock > chooseAt && zv::momMenu.isOpen()) {
            zv::gui::sendAction(zv::gui::guiActivate);
            heard.missionChosen = true;
        }
        heard.briefingShown = heard.briefingShown || (zv::momMenu.mBriefingWindow &&
                                                      zv::gui::topModal() == zv::momMenu.mBriefingWindow);
    }
};

bool spokenFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find("spoken line ") != std::string::npos;
}

TEST(VoiceRunTest, TheOfficersCallAndTheBriefingPlayTheirSpokenLines) {
    zv::test::HeadlessGame game("voicerun");
    const fs::path script = fs::path(game.folder()) / "voicerun.script";
    std::ofstream(script) << quitAt << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<VoiceWatchingState>(); });
    heard = Heard();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutAwardAccount(zv::test::withoutTableNotices(game.errors())), "");
    ASSERT_TRUE(heard.marchOrdered);
    ASSERT_TRUE(heard.missionChosen);
    EXPECT_TRUE(heard.briefingShown);
    std::string all;
    for (const std::string& name : heard.started)
        all += name + "\n";
    for (const char* line : {"base/sound/voice/officer/march.wav", "base/sound/voice/briefer/briefing1.wav"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(heard.started.count(line), 1u) << "started:\n" << all;
        EXPECT_TRUE(spokenFile(fs::path(game.folder()) / line));
    }
    // Whatever else was said (the riflemen's chatter) was spoken too.
    for (const std::string& name : heard.started)
        if (name.rfind("base/sound/voice/", 0) == 0) {
            EXPECT_TRUE(spokenFile(fs::path(game.folder()) / name)) << name;
        }
}

} // namespace

} // namespace voiceruntest
