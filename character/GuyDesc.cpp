/*
 * Turns a character text file into a GuyDesc and shares the result by name. getGuyDesc looks in
 * the cache and otherwise fills a new description through load, which walks the text key by key,
 * hands item blocks to readItemBlock, opens the AI profile and then preloads the resources the
 * text named. Bad values are logged and passed over, so a load fails only when the file cannot be
 * opened. A description enters the cache after its load has succeeded, and a table at the end maps
 * weapon names to NPC weapon types.
 */
#include "character/GuyDesc.h"

#include <map>
#include <sstream>

#include "ai/AiConfig.h"
#include "anim/Skeleton.h"
#include "character/GuyImpostor.h"
#include "core/ConsoleVariable.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "effects/PSystem.h"
#include "physics/JointFile.h"
#include "sound/Footsteps.h"

namespace zv {

namespace {

std::map<std::string, Ref<GuyDesc>>& guyCache() {
    static std::map<std::string, Ref<GuyDesc>> cache;
    return cache;
}

// Numbers of a key's value, all or nothing: the stream fails at the first
// that does not parse.
bool readFloats(std::istream& in, float* values, int count) {
    // Numbers read before a failure are already stored, so callers read into a local array and use
    // it only on success.
    for (int i = 0; i < count; ++i)
        if (!readFloat(in, values[i]))
            return false;
    return true;
}

void readItemBlock(std::istream& in, GuyItem& item, const std::string& fileName) {
    std::string word;
    // Whatever stands before the brace (the item's old type word) means nothing.
    while (readToken(in, word) && word != "{" && word != "}") {
    }
    // Words not known here are passed over one at a time up to the closing brace. Mesh may be
    // repeated, each adding a variant from which createCharacterProp may pick.
    while (readToken(in, word) && word != "}") {
        if (word == "Name") {
            readToken(in, item.name);
        } else if (word == "Mesh") {
            std::string mesh;
            if (readToken(in, mesh))
                item.meshes.push_back(mesh);
        } else if (word == "Lifespan") {
            readFloat(in, item.lifespan);
        } else if (word == "Bone") {
            readToken(in, item.bone);
        } else if (word == "Visible") {
            readBool(in, item.visible);
        } else if (word == "Odds") {
            readFloat(in, item.odds);
        } else if (word == "DropOdds") {
            readInt(in, item.dropOdds);
        } else if (word == "ArmorOdds") {
            readFloat(in, item.armorOdds);
        } else if (word == "Shield") {
            item.shield = true;
        } else if (word == "Drop" || word == "Drops") {
            readBool(in, item.drops);
        } else if (word == "Rotate") {
            float v[4] = {};
            if (readFloats(in, v, 4)) {
                // Rotate, Translate and Scale lines change one matrix in the order they stand in
                // the file, so their order matters. The flag is set only after a full set of
                // numbers; createCharacterProp ignores the matrix without it.
                item.localTransform.rotate(v[0], v[1], v[2], v[3]);
                item.transformGiven = true;
            }
        } else if (word == "Translate") {
            float v[3] = {};
            if (readFloats(in, v, 3)) {
                item.localTransform.translate(v[0], v[1], v[2]);
                item.transformGiven = true;
            }
        } else if (word == "Scale") {
            float v[3] = {};
            if (readFloats(in, v, 3)) {
                item.localTransform.scale(v[0], v[1], v[2]);
                item.transformGiven = true;
            }
        }
        if (in.fail() && !in.eof()) {
            // A bad number inside the block: report it and go on with the
            // word after it.
            errorLog.write("Guy file ", fileName, ": bad value for ", word, "\n");
            // The stream refuses further reads while its fail bit is set; without this the loop
            // would end at the first bad number.
            in.clear();
            std::string skipped;
            readToken(in, skipped);
        }
    }
}

} // namespace

// Call this on a new description: some fields are reset below, but meshes, items, particle effects
// and team bits are added to what is there.
bool GuyDesc::load(const std::string& name) {
    loadLog.write("Loading guy file \"", name, "\" ...\n");
    FileReadStream file(name);
    if (!file.isOpen()) {
        errorLog.write("Failed to open guy file \"", name, "\"\n");
        loadLog.write("Failed to open guy file \"", name, "\"\n");
        return false;
    }
    std::string text;
    readStringInto(file, text);
    fileName = name;
    eyeOffset = Vector4();
    stepHeight = 1.0f;
    headBone = "no_bone_specified";
    markerBone = "no_bone_specified";

    std::istringstream in(text);
    std::string key;
    bool aiConfigNamed = false;
    for (;;) {
        key.clear();
        skipWhitespaceAndComments(in);
        if (!readToken(in, key) || key.empty())
            break;
        // The order of this chain matters: description.readKey tries a key in the middle, so names
        // tested above it never reach the CharacterDesc, and those tested below are reached only
        // when it turns the key down.
        if (key == "Mesh") {
            std::string mesh;
            if (readToken(in, mesh))
                meshes.push_back(mesh);
        } else if (key == "Ragdoll") {
            readToken(in, ragdoll);
        } else if (key == "Skeleton") {
            readToken(in, skeleton);
        } else if (key == "Joints") {
            readToken(in, joints);
        } else if (key == "Voice") {
            readToken(in, voice);
        } else if (key == "AnimationLogic") {
            readToken(in, animationLogic);
        } else if (key == "Bounds") {
            float v[6] = {};
            // Minimum corner first, then maximum; the old bounds stay unless all six numbers
            // parse.
            if (readFloats(in, v, 6)) {
                boundsMin = Vector4(v[0], v[1], v[2], 0.0f);
                boundsMax = Vector4(v[3], v[4], v[5], 0.0f);
            }
        } else if (description.readKey(key, in)) {
        } else if (key == "Head") {
            float v[3] = {};
            if (readFloats(in, v, 3))
                eyeOffset = Vector4(v[0], v[1], v[2], 0.0f);
        } else if (key == "Weapon") {
            readToken(in, weapon);
        } else if (key == "SecondaryWeapon") {
            readToken(in, secondaryWeapon);
        } else if (key == "StepOffset") {
            readFloat(in, stepHeight);
        } else if (key == "HeadBone") {
            readToken(in, headBone);
        } else if (key == "MarkerBone") {
            readToken(in, markerBone);
        } else if (key == "ImpostorSubstitute") {
            readToken(in, impostorSubstitute);
        } else if (key == "ParticleEffect") {
            std::string effect;
            if (readToken(in, effect))
                particleEffects.push_back(effect);
        } else if (key == "Item") {
            // The block is read to its closing brace here, so that words such as Mesh inside it
            // are not taken for keys of the character.
            Ref<GuyItem> item(new GuyItem);
            readItemBlock(in, *item, name);
            items.push_back(item);
        } else if (key == "AiConfig") {
            if (readToken(in, aiConfig))
                aiConfigNamed = true;
        } else if (key == "Team") {
            std::string team;
            readToken(in, team);
            static const char* const teams[] = {"Team0", "Team1", "Team2", "Team3", "Team4"};
            // Team lines add up: Team1 and Team3 give 2 + 8 = 10. The match is exact, and an
            // unknown name sets no bit.
            for (int i = 0; i < 5; ++i)
                if (team == teams[i])
                    teamMask = static_cast<std::uint16_t>(teamMask | (1u << i));
        }
        // Any other word is skipped alone, so the next word is read as a key.
        if (in.fail() && !in.eof()) {
            // A value that is not a number: the field keeps its value and the
            // rest of the file is still read, from the word after the bad one.
            errorLog.write("Guy file ", name, ": bad value for ", key, "\n");
            in.clear();
            std::string skipped;
            readToken(in, skipped);
        } else if (in.fail()) {
            // The file ends where the key's value should be.
            errorLog.write("Guy file ", name, ": bad value for ", key, "\n");
            // Nothing is left to resume from, but the load still goes on to the AI profile and the
            // preload, and returns true.
            break;
        }
    }

    if (!aiConfigNamed) {
        errorLog.write("Guy file ", name, " doesnt refer to a .aiconf file, using default AI params!\n");
        aiConfig = defaultAiConfigName;
    }
    // The profile goes into the shared cache; the description keeps its name.
    openAiConfigFile(aiConfig, true);
    // Runs last because it needs the names the parsing has just filled in.
    preload();
    return true;
}

Ref<AiConfig> GuyDesc::getAiConfig() const {
    return openAiConfigFile(aiConfig, true);
}

void GuyDesc::preload() {
    // The skeleton and its joint limits are what the animated character needs
    // at once; fetching them here fills their caches.
    if (!skeleton.empty()) {
        Ref<Pose> pose = getSkeleton(skeleton);
        (void)pose;
    }
    if (!joints.empty()) {
        Ref<JointConstraintFile> file = getJointConstraintFile(joints, false);
        (void)file;
    }
    // Loading a system leaves its prototype in the particle cache.
    for (const std::string& effect : particleEffects)
        PSystem::load(effect, true);
    // A rider's gait loops are read now rather than when the rider appears.
    if (description.horseFeet)
        preloadFootstepSounds(true);
    // The description passes itself, not its name: its cache entry is made only after load
    // returns, so looking it up by name from here would start loading the file again.
    prepareGuyImpostor(*this);
}

Ref<GuyDesc> getGuyDesc(const std::string& name) {
    static bool useCache = true;
    static auto cacheVar = bindConsoleVariable("guyfile.cache", &useCache);
    auto& cache = guyCache();
    // With guyfile.cache off each call reads the file again, and the new description replaces the
    // cached one; holders of the old one keep it through their Ref.
    if (useCache) {
        auto it = cache.find(name);
        if (it != cache.end())
            return it->second;
    }
    Ref<GuyDesc> desc(new GuyDesc);
    if (!desc->load(name))
        return {};
    cache[name] = desc;
    return desc;
}

void clearGuyCache() {
    // Only the cache's own references go; a description still held elsewhere lives on.
    guyCache().clear();
}

void listGuyNames(std::vector<std::string>& names) {
    for (const auto& entry : guyCache())
        names.push_back(entry.first);
}

bool createNpcWeaponFromName(const std::string& name, int& type, bool& flag) {
    struct Entry {
        const char* name;
        int type;
        bool passesFlag;
    };
    // These are NPC weapon types, not the pick-up item types of CharacterProp.cpp: Maxim is 8 here
    // and 14 there.
    static const Entry table[] = {
        {"Springfield", 2, false},   {"Maxim", 8, false},          {"HenryRifle", 4, false},
        {"ColtNavy", 1, false},      {"MorganJames", 3, false},    {"Gewehr", 9, true},
        {"Nagant", 10, true},        {"Luger", 5, false},          {"MauserC96", 6, false},
        {"MP34", 7, true},           {"AR55", 11, false},          {"AMP60", 23, false},
        {"Railgun", 21, false},      {"G98K", 18, true},           {"Bow", 13, false},
        {"M7Rifle", 20, false},      {"MA22Artillery", 16, false}, {"WW1Artillery", 24, false},
        {"LavaBombNear", 31, false}, {"LavaBombMedium", 32, false}, {"LavaBombFar", 33, false},
        {"TrenchRocket", 25, false}, {"DNGrPistol", 27, false},    {"HeavyGun", 29, false},
        {"HeavyGrenade", 30, false}, {"Shotgun", 17, false},
    };
    for (const Entry& entry : table) {
        if (pathEquals(name, entry.name)) {
            type = entry.type;
            // With a caller's flag of false, MP34 leaves it false while Luger turns it true.
            flag = entry.passesFlag ? flag : true;
            return true;
        }
    }
    return false;
}

} // namespace zv
