#pragma once
// A fight played in the running game, on a shipped level: the scenario
// places the player and the characters it needs (through the level's own
// objects and the console), aims, presses the game's actions through the
// input script's path (so through controls.cfg's bindings) and reads the
// outcome from the game's state.
//
//     zv::test::Scenario fight("coltwall", "base/level/demo/depot/depot.hab");
//     fight.at(0.5, [] { zv::test::console("guns cw"); });
//     fight.at(2.0, [] { zv::test::aimAt(wall); });
//     fight.press(2.5, "leftMouse");
//     fight.at(3.0, [&] { holes = zv::test::liveDecals(zv::pmaterial::decalConcrete); });
//     EXPECT_EQ(fight.play(3.2), 0);
//
// Times are seconds of play: the script clock, which runs only while the
// level is played, at the fixed step of the run (0.05 s a frame unless
// changed), so a scenario plays the same on any machine. A step runs in the
// first frame whose clock has reached its time, after the game's own update
// of that frame; keys pressed at a time reach the game in the frame after.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ai/ActionState.h"
#include "ai/AiBrain.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/Console.h"
#include "core/InputScript.h"
#include "effects/Impacts.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/Squib.h"
#include "sound/SoundEffect.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "weapon/ExplosiveObject.h"
#include "world/Level.h"

namespace zv::test {

// Distance between two points in space.
inline float distance(const Vector4& a, const Vector4& b) {
    return (a - b).length();
}

// Distance and direction on the ground's plane, heights left out.
inline float flatDistance(const Vector4& a, const Vector4& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

inline Vector4 flatDirection(const Vector4& from, const Vector4& to) {
    Vector4 d(to.x - from.x, 0.0f, to.z - from.z, 0.0f);
    d.normalize();
    return d;
}

// The kind of a soldier's current action; 99 when he has none.
inline std::uint32_t actionOf(const NPC& soldier) {
    const Ref<AiBrain>& brain = soldier.getBrain();
    return brain.isValid() && brain->getCurrentAction().isValid() ? brain->getCurrentAction()->getKind() : 99u;
}

class Scenario {
public:
    Scenario(const std::string& name, std::string level, Drawing drawing = Drawing::poor)
        : game(name, drawing), mLevel(std::move(level)) {
        game.fixedStep = 0.05;
    }

    // Runs the step in the first frame of play at or after the time.
    void at(double seconds, std::function<void()> step) {
        mSteps.push_back({seconds, std::move(step), false});
    }
    // Runs the watch every frame of play, after the game's update and the
    // steps due.
    void everyFrame(std::function<void()> watch) { mWatches.push_back(std::move(watch)); }
    // Runs the watch at the start of every frame with a level and a player,
    // before the game's update: a level loaded at the end of the last frame
    // is seen as its load left it.
    void beforeEveryFrame(std::function<void()> watch) { mEarlyWatches.push_back(std::move(watch)); }
    // One line of the input script at that time ("down leftMouse",
    // "look 20 0", "console flood 2").
    void input(double seconds, const std::string& line) {
        std::ostringstream text;
        text.precision(9);
        text << seconds << ' ' << line << '\n';
        mScript += text.str();
    }
    // A key (or mouse button) held for a while.
    void press(double seconds, const std::string& key, double hold = 0.1) {
        input(seconds, "down " + key);
        input(seconds + hold, "up " + key);
    }

    // Plays the level until the time, then quits; returns the game's code.
    // Fails (returns -1) when the level never started playing.
    int play(double seconds) {
        input(seconds, "console quit");
        const std::filesystem::path script = std::filesystem::path(game.folder()) / "scenario.script";
        std::ofstream(script) << mScript;
        game.replaceState("GameState", [this] { return std::make_unique<State>(*this); });
        mPlayed = 0.0;
        const int code = game.run({"-inputscript", script.string(), mLevel});
        return mPlayed > 0.0 ? code : -1;
    }
    // The script clock of the last frame played.
    double played() const { return mPlayed; }

    HeadlessGame game;

private:
    struct Step {
        double at;
        std::function<void()> run;
        bool done;
    };

    class State : public GameState {
    public:
        explicit State(Scenario& scenario) : mScenario(scenario) {}
        void update(double dt) override {
            if (currentLevelPointer() && Player::current())
                for (auto& watch : mScenario.mEarlyWatches)
                    watch();
            GameState::update(dt);
            const InputScript* script = activeInputScript();
            if (!currentLevelPointer() || !script || !Player::current())
                return;
            mScenario.mPlayed = script->clock();
            for (Step& step : mScenario.mSteps)
                if (!step.done && script->clock() >= step.at) {
                    step.done = true;
                    step.run();
                }
            for (auto& watch : mScenario.mWatches)
                watch();
        }

    private:
        Scenario& mScenario;
    };

    std::string mLevel;
    std::string mScript;
    std::vector<Step> mSteps;
    std::vector<std::function<void()>> mWatches, mEarlyWatches;
    double mPlayed = 0.0;
};

// ---- Placing and acting --------------------------------------------------

// Runs a console line at once, as the open console runs its queue and an
// input script's console line does; returns the function's reply, or
// "no function" when the line names none.
inline std::string console(const std::string& line) {
    const std::size_t blank = line.find(' ');
    Function* function = Console::instance().findFunction(line.substr(0, blank));
    return function ? function->execute(blank == std::string::npos ? std::string() : line.substr(blank + 1))
                    : std::string("no function");
}

inline Player& player() {
    return *Player::current();
}

// A level object by its name; null when there is none.
template <class T = Object> T* object(const std::string& name) {
    Level* level = currentLevelPointer();
    return level ? dynamic_cast<T*>(level->findObject(name).get()) : nullptr;
}

// Every level object of the class.
template <class T> std::vector<T*> objectsOf() {
    std::vector<T*> found;
    if (Level* level = currentLevelPointer())
        for (const Ref<Object>& object : level->allObjects)
            if (auto* kind = dynamic_cast<T*>(object.get()))
                found.push_back(kind);
    return found;
}

// A quick save and its load followed frame by frame: the game's state in
// the frame before the save file appeared (the save is written at the end of
// that frame) and in the first frame of the loaded level. The level played
// on is told from the loaded one by a mark on one of its objects: the old
// level's name map keeps the old name, the loaded level has it fresh.
template <class State> struct QuickSaveWatch {
    enum class Seen { nothing, saved, loaded };
    State lastFrame, saved, loaded;
    bool savedSeen = false, loadedSeen = false;
    std::string marker = "villager";

    // Called every frame with the state read in it.
    Seen frame(const std::filesystem::path& save, const State& now) {
        Seen seen = Seen::nothing;
        if (!savedSeen && std::filesystem::exists(save)) {
            savedSeen = true;
            saved = lastFrame;
            seen = Seen::saved;
            if (Object* marked = object(marker))
                marked->setName(marker + "_after_save");
        } else if (Object* marked = object(marker);
                   savedSeen && !loadedSeen && marked && marked->getName() == marker) {
            loadedSeen = true;
            loaded = now;
            seen = Seen::loaded;
        }
        lastFrame = now;
        return seen;
    }
};

// The player stands on the ground at x, z, set down as the game sets a
// character down (the first ground below a point high above).
inline void placePlayer(float x, float z) {
    Vector4 spot(x, 500.0f, z, 1.0f);
    player().dropToGround(spot);
    player().setPosition(spot);
}

// The view angles that look from the player's eye at the point.
inline void aimAt(const Vector4& point) {
    Player& p = player();
    const Vector4 eye = p.getEyePosition();
    Vector4 d(point.x - eye.x, point.y - eye.y, point.z - eye.z, 0.0f);
    d.normalize();
    constexpr float toDegrees = 57.29578f;
    p.setViewAngles(std::asin(d.y) * toDegrees, std::atan2(-d.x, -d.z) * toDegrees);
}

// ---- Reading the outcome -------------------------------------------------

// An explosive followed from its first frame in the level until it goes
// off: where it started, where it was last seen and when it went.
struct ExplosiveFlight {
    ExplosiveObject* explosive = nullptr;
    std::string desc;
    Vector4 from, last;
    double blastAt = -1.0;

    // Called every frame: the first explosive in the level the filter
    // takes is followed until it is gone, deleted or its fuse has run out.
    template <class Filter> void follow(double clock, Filter take) {
        std::vector<ExplosiveObject*> flying;
        for (ExplosiveObject* e : objectsOf<ExplosiveObject>())
            if (e->isInLevel() && take(*e))
                flying.push_back(e);
        if (!explosive && !flying.empty()) {
            explosive = flying.front();
            desc = explosive->descFile;
            from = last = explosive->getPosition();
        }
        if (!explosive || blastAt >= 0.0)
            return;
        if (std::find(flying.begin(), flying.end(), explosive) == flying.end() ||
            explosive->isDeleteFlagged() || explosive->getFuseClock() >= explosive->desc.fuse) {
            blastAt = clock;
            return;
        }
        last = explosive->getPosition();
    }
};

// Bullet holes alive in a decal slot (pmaterial::DecalSlot).
inline std::uint32_t liveDecals(int slot) {
    return pmaterial::decalSystems[slot].isValid() ? pmaterial::decalSystems[slot]->alive : 0;
}

// From the point to the middle of the nearest living bullet hole of a slot
// (a flat face: the middle of its four corners); a huge distance when there
// is none.
inline float nearestDecal(int slot, const Vector4& point) {
    float best = 1.0e30f;
    const Ref<PSystem>& system = pmaterial::decalSystems[slot];
    if (system.isNull() || !system->corners.exists())
        return best;
    for (std::uint32_t i = 0; i < system->alive; ++i) {
        Vector3 middle;
        for (const Vector3& corner : system->corners[i].corner) {
            middle.x += 0.25f * corner.x;
            middle.y += 0.25f * corner.y;
            middle.z += 0.25f * corner.z;
        }
        const float dx = middle.x - point.x, dy = middle.y - point.y, dz = middle.z - point.z;
        best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return best;
}

// Copies of the near squib of a material's bullet impact now running.
inline std::uint32_t runningImpacts(std::uint16_t material) {
    const Ref<Squib>& squib = pmaterial::impactTable[material][0][0];
    return squib.isValid() && squib->getEffect().isValid() ? squib->getEffect()->instances.count : 0;
}

// How many of the sounds the sound layer started last have a file name
// holding one of the given words. The null device plays in real time, so a
// short impact may be over before a slow frame reads it: what was started
// is the outcome a run can rely on.
inline int soundsStartedNamed(std::initializer_list<const char*> words) {
    int count = 0;
    for (const std::string& name : recentlyStartedSounds())
        for (const char* word : words)
            if (name.find(word) != std::string::npos) {
                ++count;
                break;
            }
    return count;
}

} // namespace zv::test
