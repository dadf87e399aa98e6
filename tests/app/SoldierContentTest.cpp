// The characters' shipped animation content against the code that plays it:
// every logic a description in the build's base/character/ names defines
// every state the program plays, and the soldiers' generated gestures look
// like something: each clip's pose half way through differs from the idle's,
// and the clips the actions time themselves by last as long as they wait.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "anim/AnimLogic.h"
#include "anim/KeyFrameAnimator.h"
#include "anim/Skeleton.h"
#include "character/AnimStateNames.h"
#include "character/CharacterDesc.h"

namespace soldiercontenttest {

namespace fs = std::filesystem;

namespace {

// Runs in the build's folder, where the logic files' own paths lead.
class SoldierContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(CINDERVALE_BUILD_DIR);
    }
    void TearDown() override {
        zv::AnimLogic::clearCache();
        zv::KeyFrameResource::clearCache();
        zv::Skeleton::clearCache();
        fs::current_path(previous);
    }

    // The logic file each description names, with the descriptions naming it.
    static std::map<std::string, std::string> logicsOfDescriptions() {
        std::map<std::string, std::string> logics;
        for (const fs::directory_entry& entry : fs::directory_iterator("base/character")) {
            if (entry.path().extension() != ".guy")
                continue;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream words(line);
                std::string key, value;
                if (words >> key >> value && key == "AnimationLogic")
                    logics[value] += entry.path().filename().string() + " ";
            }
        }
        return logics;
    }

    // Model-space positions of the bones after the animator has played
    // seconds into a fresh bind pose.
    static std::vector<zv::Vector4> posedAt(const zv::Ref<zv::Animator>& animator, float seconds) {
        zv::Ref<zv::Pose> pose = zv::getSkeleton(skeleton);
        animator->restart();
        animator->update(seconds, pose.get(), 1.0f);
        pose->updateWorldTransforms();
        std::vector<zv::Vector4> out;
        for (int i = 0; i < pose->boneCount(); ++i) {
            const zv::Matrix4& m = pose->bone(i).world;
            out.push_back(zv::Vector4(m.M[12], m.M[13], m.M[14], 1.0f));
        }
        return out;
    }

    static constexpr const char* skeleton = "base/character/anim/character.skel";
    fs::path previous;
};

TEST_F(SoldierContentTest, EveryLogicACharacterUsesDefinesEveryStateTheCodePlays) {
    const std::map<std::string, std::string> logics = logicsOfDescriptions();
    ASSERT_TRUE(logics.count("base/character/soldier.alogic"))
        << "the soldiers' descriptions name their logic";
    for (const auto& [file, users] : logics) {
        zv::AnimMixer mixer(zv::getSkeleton(skeleton));
        const zv::Ref<zv::AnimLogic> logic = zv::AnimLogic::load(file, &mixer);
        ASSERT_TRUE(logic.isValid()) << file << " (named by " << users << ")";
        std::vector<std::string> names(std::begin(zv::characterAnimStates),
                                       std::end(zv::characterAnimStates));
        // Every idle and fidget variant the brain may pick.
        for (std::uint16_t v = 1; v < logic->getIdleCount(); ++v)
            for (std::string stem : {zv::animstate::idle0, zv::animstate::fidget0}) {
                stem.back() = static_cast<char>('0' + v);
                names.push_back(stem);
            }
        for (const std::string& name : names)
            EXPECT_GE(logic->findStateIndex(name), 0) << file << " (named by " << users << ") lacks " << name;
    }
}

TEST_F(SoldierContentTest, EveryGestureDiffersFromIdleHalfWayAndLastsWhatItsActionWaitsFor) {
    zv::AnimMixer mixer(zv::getSkeleton(skeleton));
    const zv::Ref<zv::AnimLogic> logic = zv::AnimLogic::load("base/character/soldier.alogic", &mixer);
    ASSERT_TRUE(logic.isValid());
    const zv::Ref<zv::Animator> idle = zv::KeyFrameAnimator::create("base/character/anim/idle.anim");
    ASSERT_TRUE(idle.isValid());
    std::set<std::string> restingStates = {zv::animstate::idle, zv::animstate::idle0,
                                           zv::animstate::idleFormation, zv::animstate::walk,
                                           zv::animstate::walkFormation};
    int compared = 0;
    for (const char* name : zv::characterAnimStates) {
        if (restingStates.count(name))
            continue;
        zv::AnimState* state = logic->findState(name);
        ASSERT_NE(state, nullptr) << name;
        ASSERT_TRUE(state->animator.isValid() && !state->animator->isNull()) << name << " plays no clip";
        const float half = state->animator->getDuration() * 0.5f;
        const std::vector<zv::Vector4> gesture = posedAt(state->animator, half);
        const std::vector<zv::Vector4> rest = posedAt(idle, half);
        float farthest = 0.0f;
        for (std::size_t i = 0; i < gesture.size(); ++i)
            farthest = std::max(farthest, (gesture[i] - rest[i]).length());
        EXPECT_GT(farthest, 0.12f) << name << " looks like the idle half way through";
        ++compared;
    }
    EXPECT_GT(compared, 50);

    // What the actions wait on: a reload and a bolt worked take their time;
    // a grenade leaves the hand at 2.1 s standing, 1.3 s crouched, inside
    // its throw; a blow lands at 0.6 s, inside the strike; a shot's kick is
    // short enough for an automatic's burst.
    const struct {
        const char* state;
        float atLeast;
        float atMost;
    } timed[] = {{zv::animstate::standReload, 1.5f, 4.0f},
                 {zv::animstate::kneelReload, 1.5f, 4.0f},
                 {zv::animstate::proneReload, 1.5f, 4.0f},
                 {zv::animstate::standCock, 0.5f, 1.5f},
                 {zv::animstate::standingAimGrenadeThrow, 2.3f, 3.5f},
                 {zv::animstate::crouchingIdleGrenadeThrow, 1.5f, 2.6f},
                 {zv::animstate::melee, 0.7f, 1.5f},
                 {zv::animstate::fire, 0.1f, 0.3f},
                 {zv::animstate::standingToProne, 0.5f, 1.5f}};
    for (const auto& t : timed) {
        zv::AnimState* state = logic->findState(t.state);
        ASSERT_NE(state, nullptr) << t.state;
        const float seconds = state->animator->getDuration();
        EXPECT_GE(seconds, t.atLeast) << t.state;
        EXPECT_LE(seconds, t.atMost) << t.state;
        EXPECT_TRUE(state->flags & zv::AnimState::onceFlag) << t.state << " must end for its waiter";
    }
}

} // namespace
} // namespace soldiercontenttest
