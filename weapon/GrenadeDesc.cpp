/*
 * Turns keyword text files into explosive descriptions and shares them through one cache. A load
 * runs from loadResource through loadFile, which reads the text and expands its includes, to
 * parse, which matches one word at a time and stores the values that follow it. Casing meshes, and
 * the sounds of every list but the throw sounds, are loaded during parsing, so reading a
 * description also touches other assets. A reload takes the same path into a fresh object and then
 * overwrites the cached one in place, so holders keep their reference and see the new values.
 */
#include "weapon/GrenadeDesc.h"

#include <algorithm>
#include <sstream>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "sound/SoundEffect.h"

namespace zv {

// An entry's name doubles as its file path: reloadAll opens that name again to refresh the entry.
ResourceManager<GrenadeDesc> grenadeDescCache;

namespace {

// The explosion, bounce, motor and incoming sounds are loaded once as the
// file is read, so that a missing one is reported with the description.
void preloadSound(const std::string& name) {
    // Loaded only for the side effect; the reference is dropped at once and the description keeps
    // nothing but the path.
    Ref<SoundEffect> sound = loadSoundEffect(name, false);
    sound.release();
}

// Matches the exact lower-case word. An unknown word returns the current shape, so a fresh
// description stays at 4, the capsule.
std::int32_t shapeOfWord(const std::string& word, std::int32_t current) {
    if (word == "sphere")
        return 5;
    if (word == "capsule")
        return 4;
    if (word == "convex")
        return 1;
    if (word == "box")
        return 3;
    return current;
}

// The match is case-sensitive, and both MA22 words lead to the same type. Unlike an unknown shape,
// an unknown word here gives weaponNone, which replaces any type set earlier in the text.
WeaponType weaponTypeOfWord(const std::string& word) {
    static const struct {
        const char* word;
        WeaponType type;
    } table[] = {
        {"StickGrenade", weaponStickGrenade},     {"HandBomb", weaponHandBomb},
        {"StunMarble", weaponStunMarbles},        {"MA22Grenade", weaponMA22Artillery},
        {"MA22Artillery", weaponMA22Artillery},   {"WW1Artillery", weaponArtillery},
        {"LavaBombNear", weaponLavaBombNear},     {"LavaBombMedium", weaponLavaBombMedium},
        {"LavaBombFar", weaponLavaBombFar},       {"TrenchRocket", weaponTrenchRocket},
    };
    for (const auto& row : table)
        if (word == row.word)
            return row.type;
    return weaponNone;
}

// Starts from an empty string, so a read that finds no token yields an empty word, which parse
// takes as the end of the text.
std::string readWord(std::istream& in) {
    std::string word;
    readToken(in, word);
    return word;
}

// Leaves w untouched, so a direction keeps the w of 0 it was declared with.
void readVector3(std::istream& in, Vector4& v) {
    readFloat(in, v.x);
    readFloat(in, v.y);
    readFloat(in, v.z);
}

} // namespace

void GrenadeDesc::parse(std::istream& in) {
    casingPieces.clear();
    // A keyword read at the very end of the text (nothing after it) ends the
    // reading before it is examined; an empty word read after trailing
    // blanks is examined like any other word.
    while (in.good()) {
        // Each word is only matched in the chain below; the chain sets at most one of the four
        // pointers and the value is read after it. Branches that need several values, another
        // conversion or an asset read them on the spot and leave all four pointers null.
        const std::string word = readWord(in);
        float* number = nullptr;
        bool* flag = nullptr;
        std::string* text = nullptr;
        std::vector<std::string>* list = nullptr;
        if (word == "name")
            text = &name;
        else if (word == "damage")
            number = &damage;
        else if (word == "radius")
            number = &radius;
        else if (word == "fuse")
            number = &fuse;
        else if (word == "fuseVar")
            number = &fuseVar;
        else if (word == "scaresAI")
            flag = &scaresAI;
        else if (word == "HUDIndicator")
            flag = &hudIndicator;
        else if (word == "mesh")
            text = &mesh;
        else if (word == "trailEffect")
            text = &trailEffect;
        else if (word == "explodeEffect")
            text = &explodeEffect;
        else if (word == "propulsionEffect")
            text = &propulsionEffect;
        else if (word == "throwCount")
            readUnsigned(in, throwCount);
        else if (word == "throwSpread")
            number = &throwSpread;
        else if (word == "throwSpeed")
            number = &throwSpeed;
        else if (word == "throwSpeedVar")
            number = &throwSpeedVar;
        else if (word == "incomingVolume")
            number = &incomingVolume;
        else if (word == "incomingVelThreshold")
            number = &incomingVelThreshold;
        else if (word == "soundVolume")
            number = &soundVolume;
        else if (word == "throwVolume")
            number = &throwVolume;
        else if (word == "bounceVolume")
            number = &bounceVolume;
        else if (word == "propulsionVolume")
            number = &propulsionVolume;
        else if (word == "verticalThrow")
            number = &verticalThrow;
        else if (word == "drag")
            number = &drag;
        else if (word == "homing")
            flag = &homing;
        else if (word == "homingForce")
            number = &homingForce;
        else if (word == "homingRadius")
            number = &homingRadius;
        else if (word == "homingStartTimer")
            number = &homingStartTimer;
        else if (word == "homingSpread")
            number = &homingSpread;
        else if (word == "seeking")
            flag = &seeking;
        else if (word == "auraSeeking")
            flag = &auraSeeking;
        else if (word == "propelled")
            flag = &propelled;
        else if (word == "propulsionForce")
            number = &propulsionForce;
        else if (word == "propulsionForceVertical")
            number = &propulsionForceVertical;
        else if (word == "propulsionStartTimer")
            number = &propulsionStartTimer;
        else if (word == "propulsionStopTimer")
            number = &propulsionStopTimer;
        else if (word == "propulsionDir") {
            // Only the direction counts, not the length: "0 3 4" is stored as 0, 0.6, 0.8. The
            // strength comes from propulsionForce.
            readVector3(in, propulsionDir);
            // A zero direction stays zero rather than becoming NaN.
            propulsionDir.normalize();
        } else if (word == "dudTime")
            number = &dudTime;
        else if (word == "flipMeshZ")
            flag = &flipMeshZ;
        else if (word == "spinTorque")
            readVector3(in, spinTorque);
        else if (word == "randomSpin")
            number = &randomSpin;
        else if (word == "icon")
            text = &icon;
        else if (word == "crosshair")
            text = &crosshair;
        else if (word == "velocityAlign")
            flag = &velocityAlign;
        else if (word == "canKillPlayerOutright")
            flag = &canKillPlayerOutright;
        else if (word == "explodeOnImpact")
            flag = &explodeOnImpact;
        else if (word == "explodeOnGround")
            flag = &explodeOnGround;
        else if (word == "targetLead") {
            // The file gives two numbers. After "targetLead 0.5 0.2", a following "maxLead 40"
            // sets z to 0.5 as well, while a following "fuse 4" is matched earlier in the chain
            // and leaves z as it was.
            readFloat(in, targetLead.x);
            readFloat(in, targetLead.y);
        } else {
            // The lead's z factor follows its x factor for every word
            // examined after "targetLead" in this order.
            targetLead.z = targetLead.x;
            if (word == "maxLead")
                number = &maxLead;
            else if (word == "sound")
                list = &sounds;
            else if (word == "casingPiece") {
                // The mesh is loaded here and the path is not kept; a piece that fails to load is
                // left out of the list.
                const std::string file = readWord(in);
                if (Ref<Mesh> piece = Mesh::load(file, true, true, false, 1.0f); piece.isValid())
                    casingPieces.push_back(piece);
            } else if (word == "throwSound")
                list = &throwSounds;
            else if (word == "bounceSound")
                list = &bounceSounds;
            else if (word == "propulsionSound")
                list = &propulsionSounds;
            else if (word == "incomingSound")
                list = &incomingSounds;
            else if (word == "shape")
                shape = shapeOfWord(readWord(in), shape);
            else if (word == "weaponType")
                weaponType = weaponTypeOfWord(readWord(in));
            else if (word.empty())
                break;
            else
                errorLog.write("ExplosiveDesc: unkown token: ", word, "\n");
        }
        // Flags take no value: the bare word sets them and no word clears them, so a flag set by
        // an included text stays set for the file that includes it.
        if (number)
            readFloat(in, *number);
        else if (flag)
            *flag = true;
        else if (text)
            *text = readWord(in);
        else if (list) {
            // Each keyword adds one entry, so a file repeats the keyword for each further sound.
            // Throw sounds are stored without being loaded here.
            list->push_back(readWord(in));
            if (list != &throwSounds)
                preloadSound(list->back());
        }
    }
    // Runs once after the whole text, whichever way the loop ended, and on the name alone; paths
    // keep their underscores.
    std::replace(name.begin(), name.end(), '_', ' ');
}

// True means that the file could be opened, not that every word in it was understood; parse
// reports unknown words only in the log.
bool GrenadeDesc::loadFile(const std::string& path) {
    std::string text;
    {
        // The block closes the file before the includes are expanded, so it is not held open while
        // the included texts are read.
        FileReadStream file(path);
        if (!file.isOpen()) {
            errorLog.write("Cannot open file ", path, "!\n");
            return false;
        }
        readStringInto(file, text);
    }
    IncludePreprocessor(text, "#include");
    std::istringstream in(text);
    parse(in);
    return true;
}

// An unopened file drops the half-made description and returns an empty Ref, which callers have to
// test for.
Ref<GrenadeDesc> GrenadeDesc::loadResource(const std::string& name) {
    Ref<GrenadeDesc> desc(new GrenadeDesc);
    if (!desc->loadFile(name))
        return {};
    return desc;
}

template <> void ResourceManager<GrenadeDesc>::reloadAll() {
    // Goes through loadFile directly rather than loadResource, because the result has to land in
    // the object that the handle already refers to.
    for (const auto& [name, handle] : mEntries) {
        // An entry without a description has no object to write into, so its file is not tried
        // again here.
        if (handle.isNull())
            continue;
        // Read into a fresh description: a file that can no longer be read
        // leaves every holder with the one it had.
        GrenadeDesc fresh;
        // Assigning through the handle changes the shared object itself; replacing the handle
        // would leave weapons with the old one. Starting from a fresh object also keeps the sound
        // lists from growing: a file with two sounds parsed twice into one description would hold
        // four.
        if (fresh.loadFile(name))
            *handle = std::move(fresh);
        else
            errorLog.write("grenade description ", name, " kept as it was\n");
    }
}

} // namespace zv
