// ".part" files and the prototype cache.
//
// A file is a sequence of words: keys with their values and habit blocks,
// in any order and any number of times (a later key wins, every block adds a
// habit). Unknown words are reported and skipped, so the values of a
// misspelt key are usually reported too. Nothing in a file stops the system
// from being built.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "anim/Mesh.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "effects/PHabit.h"
#include "effects/PSystem.h"
#include "effects/PSystem_local.h"
#include "platform/SdlWindow.h"
#include "render/AnimatedTexture.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/Texture.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

// A slot costs up to about 200 bytes; a file asking for more than this many
// would only exhaust memory.
constexpr std::uint32_t mostParticleSlots = 262144;
// The depth sort's order array holds 16-bit slot numbers.
constexpr std::uint32_t mostSortedSlots = 65536;

// Holds finished prototypes under the exact path string they were loaded with, so two spellings of
// one file make two entries. Callers are given clones, not the prototype.
std::map<std::string, Ref<PSystem>>& prototypeCache() {
    static std::map<std::string, Ref<PSystem>> cache;
    return cache;
}

// How near the eye cloneEveryParticleKind puts its particles at least.
constexpr float nearestKindDistance = 6.0f;

// The clones cloneEveryParticleKind made last.
std::vector<Ref<PSystem>>& kindClones() {
    static std::vector<Ref<PSystem>> clones;
    return clones;
}

// The files being parsed, outermost first: a child system naming one of
// them would never end.
std::vector<std::string>& filesBeingParsed() {
    static std::vector<std::string> files;
    return files;
}

// Keeps a path on the stack for as long as its file is parsed. The destructor takes it off on
// every way out of parse, exceptions included. Nested files end in reverse order, so pop_back
// removes the right path. Copying is barred because a copy would pop a second time.
class ParsingFile {
public:
    explicit ParsingFile(const std::string& path) { filesBeingParsed().push_back(path); }
    ~ParsingFile() { filesBeingParsed().pop_back(); }
    ParsingFile(const ParsingFile&) = delete;
    ParsingFile& operator=(const ParsingFile&) = delete;
};

// When a.part names b.part and that names a.part, the stack is a, b as a is asked for again; that
// load returns an empty handle and b is built without the child. The cache does not catch this, as
// a prototype enters it only near the end of its parse.
bool isBeingParsed(const std::string& path) {
    const std::vector<std::string>& files = filesBeingParsed();
    return std::any_of(files.begin(), files.end(), [&](const std::string& f) { return pathEquals(f, path); });
}

// Asset paths come from the file: they must stay inside the game's folder.
bool acceptAssetPath(const std::string& path, const std::string& asset) {
    // An empty name is refused without a message. The AnimatedTexture key relies on this, since it
    // does not check whether its word was read.
    if (asset.empty())
        return false;
    if (isInsideGameRoot(asset))
        return true;
    errorLog.write("PSystem '", path, "' names '", asset, "' outside the game folder; ignored\n");
    return false;
}

// A value that does not read is reported; the stream is made usable again so
// that the words after it are read as words.
template <class T, class Reader> bool readKeyValue(std::istream& in, T& value, Reader reader, const std::string& key,
                                                  const std::string& path) {
    if (reader(in, value))
        return true;
    // At the end of the text the stream is left as it is, so that the word loop in parse can end.
    // Elsewhere only the error state is cleared, and reading goes on from where the reader
    // stopped.
    if (!in.eof())
        in.clear();
    warningLog.write("Particle: no value for \"", key, "\" in ", path, "\n");
    return false;
}

bool readFloatValue(std::istream& in, float& value, const std::string& key, const std::string& path) {
    return readKeyValue(in, value, [](std::istream& s, float& v) -> bool { return bool(readFloat(s, v)); }, key,
                        path);
}

bool readUnsignedValue(std::istream& in, std::uint32_t& value, const std::string& key, const std::string& path) {
    return readKeyValue(
        in, value, [](std::istream& s, std::uint32_t& v) -> bool { return bool(readUnsigned(s, v)); }, key, path);
}

// Systems read without a window (level tools and tests reading a level, the
// effects its objects name, its water) keep their pictures on the CPU: an
// upload needs the GL context.
void prepareTexture(Texture& texture) {
    texture.applyLowResolution(false);
    texture.setCompressed(true, false, true);
    if (sdlHasCurrentGLContext())
        texture.contextUpload(true);
}

} // namespace

// Applies one key to this system and reads its values from the stream. True means the word was a
// key, even when its value was missing or its asset did not load; only false makes parse report an
// unknown word.
bool PSystem::parseKey(const std::string& key, std::istream& in, const std::string& path, bool caching) {
    static const std::map<std::string, std::uint32_t> blends = {
        {"BlendAdd", blendAdd},           {"BlendAddAlpha", blendAddAlpha},       {"BlendMultiply", blendMultiply},
        {"BlendMultiplyInverse", blendMultiplyInv}, {"BlendAlpha", blendAlpha}, {"BlendAlphaNoSort", blendAlpha},
        {"BlendAlphaPreMult", blendAlphaPreMult}};
    if (auto b = blends.find(key); b != blends.end()) {
        blend = b->second;
        // Sorting, once on, stays on.
        if (key == "BlendAlpha")
            depthSorted = true;
        return true;
    }
    float value = 0.0f;
    std::string word;
    if (key == "Count") {
        readUnsignedValue(in, Count, key, path);
    } else if (key == "GenerationRate") {
        readFloatValue(in, GenerationRate, key, path);
    } else if (key == "OneShot") {
        oneShot = true;
    } else if (key == "StartDelay") {
        if (readFloatValue(in, value, key, path))
            StartDelay = startDelayLeft = value;
    } else if (key == "Size") {
        readFloatValue(in, Size, key, path);
    } else if (key == "SizeVariation") {
        if (readFloatValue(in, value, key, path))
            SizeVariation = std::clamp(value, 0.0f, 1.0f);
    } else if (key == "RotationVariation") {
        // The file gives a share of half a turn: 0.5 becomes about 1.571 radians, and 2 is clamped
        // to 1 and becomes pi.
        if (readFloatValue(in, value, key, path))
            RotationVariation = std::clamp(value, 0.0f, 1.0f) * 3.1415927f;
    } else if (key == "CrossLength") {
        readFloatValue(in, CrossLength, key, path);
    } else if (key == "MaxDistance") {
        readFloatValue(in, MaxDistance, key, path);
    } else if (key == "CullFactor") {
        readFloatValue(in, CullFactor, key, path);
    } else if (key == "SubTextureCount") {
        if (readUnsignedValue(in, SubTextureCount, key, path) && SubTextureCount == 0)
            SubTextureCount = 1;
    } else if (key == "Texture") {
        if (readToken(in, word) && acceptAssetPath(path, word)) {
            texture = getTexture(word, true);
            if (texture.isValid())
                prepareTexture(*texture);
            else
                errorLog.write("PSystem '", path, "' failed to load texture '", word, "'\n.\n");
        }
    } else if (key == "AnimatedTexture") {
        std::uint32_t frames = 0;
        float length = 0.0f;
        // All three values are taken from the stream before the path is judged. Stopping at a
        // refused path would leave the two numbers behind, to be reported as unknown words.
        readToken(in, word);
        readUnsignedValue(in, frames, key, path);
        readFloatValue(in, length, key, path);
        animatedTexture = Ref<AnimatedTexture>();
        if (acceptAssetPath(path, word))
            animatedTexture = AnimatedTexture::load(word, frames, ".tga");
        if (animatedTexture.isValid()) {
            for (std::uint32_t f = 0; f < animatedTexture->getFrameCount(); ++f)
                if (Ref<Texture> frame = animatedTexture->getFrame(f); frame.isValid())
                    frame->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
            for (std::uint32_t f = 0; f < animatedTexture->getFrameCount(); ++f)
                if (Ref<Texture> frame = animatedTexture->getFrame(f); frame.isValid())
                    frame->applyLowResolution(false);
            for (std::uint32_t f = 0; f < animatedTexture->getFrameCount(); ++f)
                if (Ref<Texture> frame = animatedTexture->getFrame(f); frame.isValid())
                    frame->setCompressed(true, false, true);
            if (sdlHasCurrentGLContext())
                animatedTexture->contextUpload(true);
            animatedTexture->setLength(length);
        } else {
            errorLog.write("PSystem '", path, "' failed to load animated texture '", word, "''n.\n");
        }
        // draw picks the frame from the particle's age, so the system has to ask for that
        // attribute.
        attributeFlags |= AttrAge;
    } else if (key == "Material" || key == "UseMaterial") {
        if (readToken(in, word) && acceptAssetPath(path, word))
            material = loadMaterial(word, true);
        attributeFlags |= AttrTexCoord | AttrNormal | AttrTangent | AttrBinormal;
    } else if (key == "Mesh") {
        // The mode is set whether or not the mesh loads. After a failed load meshParticles finds
        // no mesh and hands out no matrices.
        drawMode = DrawMesh;
        mesh = Ref<Mesh>();
        if (readToken(in, word) && acceptAssetPath(path, word))
            mesh = Mesh::load(word, true, true);
        if (mesh.isValid())
            mesh->computeBounds();
        else
            errorLog.write("PSystem '", path, "' failed to load mesh '", word, "''n.\n");
    } else if (key == "CrossSprite") {
        drawMode = DrawCrossSprite;
    } else if (key == "FlatSprite") {
        drawMode = DrawFlatSprite;
    } else if (key == "ChildSystem") {
        // load checks the path and guards against loops itself, so acceptAssetPath is not needed
        // here. A child that does not load is left out and this system is still built.
        if (readToken(in, word))
            if (Ref<PSystem> child = load(word, caching); child.isValid())
                childSystems.push_back(child);
    } else if (key == "RelativeSpace") {
        localSpace = true;
    } else if (key == "Lit") {
        lit = true;
    } else if (key == "NoFog") {
        fog = false;
    } else if (key == "Everywhere") {
        everywhere = true;
    } else if (key == "Blur") {
        blur = true;
    } else {
        return false;
    }
    return true;
}

// Builds a prototype from the text, stores it if caching is on and returns a clone of it. The
// guard object must live for the whole function, because the ChildSystem key calls load again from
// inside the loop.
Ref<PSystem> PSystem::parse(const std::string& text, const std::string& path, bool caching) {
    const ParsingFile parsing(path);
    Ref<PSystem> prototype(new PSystem);
    PSystem& system = *prototype;
    system.habits.reserve(8);

    // The file ends at its first zero byte.
    std::istringstream in(text.substr(0, text.find('\0')));
    std::string token;
    for (;;) {
        token.clear();
        if (!readToken(in, token) || token.empty())
            break;
        // Habit names are tried first, so a word that is both a habit and a key is taken as a
        // habit. A block that fails to parse is dropped together with its attribute flags.
        if (Ref<PHabit> habit = createPHabit(token.c_str()); habit.isValid()) {
            if (habit->parseBlock(in)) {
                system.habits.push_back(habit);
                system.attributeFlags |= habit->getAttributeFlags();
            }
            continue;
        }
        if (system.parseKey(token, in, path, caching))
            continue;
        warningLog.write("Particle: unknown expression \"", token, "\" in ", path, "\n");
    }

    if (system.Count == 0)
        warningLog.write("Particle: system \"", path, "\" has count of 0!\n");
    // The limits are applied after the last word because Count and BlendAlpha may come in either
    // order. A sorted system asking for 300000 is cut to 262144 here and to 65536 below, where the
    // highest slot number, 65535, just fits into 16 bits.
    if (system.Count > mostParticleSlots) {
        warningLog.write("Particle: system \"", path, "\" asks for ", system.Count, " particles; ", mostParticleSlots,
                         " kept\n");
        system.Count = mostParticleSlots;
    }
    if (system.depthSorted && system.Count > mostSortedSlots) {
        warningLog.write("Particle: sorted system \"", path, "\" asks for ", system.Count, " particles; ",
                         mostSortedSlots, " kept\n");
        system.Count = mostSortedSlots;
    }
    if (system.animatedTexture.isValid() && !system.oneShot)
        system.animatedTexture->randomizeStart();

    system.name = path;
    // The prototype has to be complete before it enters the cache, because later loads clone it as
    // it stands.
    system.sortHabits();
    if (caching)
        prototypeCache()[path] = prototype;
    return prototype->clone();
}

// A cached path is cloned without opening the file. With caching off, the cache is neither
// searched nor filled, and child systems are loaded with the same setting. A path that is refused
// or cannot be opened gives an empty handle and leaves no entry, so a later call tries again.
Ref<PSystem> PSystem::load(const std::string& path, bool caching) {
    if (caching) {
        auto found = prototypeCache().find(path);
        if (found != prototypeCache().end())
            return found->second->clone();
    }
    if (!isInsideGameRoot(path)) {
        errorLog.write("Particle: \"", path, "\" lies outside the game folder; not loaded\n");
        return {};
    }
    if (isBeingParsed(path)) {
        errorLog.write("Particle: \"", path, "\" names itself as a child system; not loaded again\n");
        return {};
    }
    FileReadStream file(path);
    if (!file.isOpen()) {
        errorLog.write("Particle: cannot load file\"", path, "\"!\n");
        return {};
    }
    loadLog.write("Particle: loading system \"", path, "\"...\n");
    std::string text;
    readStringInto(file, text);
    // Closed before parsing, because parse may load child systems: however deep they nest, their
    // files are not held open together.
    file.close();
    return parse(text, path, caching);
}

std::size_t particleCacheSize() {
    return prototypeCache().size();
}

// Makes one running clone of each cached prototype that has slots. ahead should have length 1, or
// the distances below are scaled by its length. The returned list is shared: the next call refills
// it and clearParticleCache empties it, so references to its elements must not be kept.
const std::vector<Ref<PSystem>>& cloneEveryParticleKind(const Vector4& eye, const Vector4& ahead) {
    std::vector<Ref<PSystem>>& clones = kindClones();
    clones.clear();
    // A flat sprite's square lies across the line of sight.
    const Vector4 across = std::fabs(ahead.y) > 0.9f
                               ? Vector4(1.0f, 0.0f, 0.0f, 0.0f)
                               : Vector4::cross(ahead, Vector4(0.0f, 1.0f, 0.0f, 0.0f)).normalized();
    const Vector4 up = Vector4::cross(across, ahead);
    for (const auto& [path, prototype] : prototypeCache()) {
        if (prototype.isNull() || prototype->Count == 0)
            continue;
        Ref<PSystem> system = prototype->clone();
        // Far enough that the largest sprite the system spawns spans a
        // thirty-second of the distance.
        const float distance = std::max(nearestKindDistance, 16.0f * system->Size * (1.0f + system->SizeVariation));
        // Size 0.25 without variation gives 16 * 0.25 = 4, which is raised to 6; Size 2 with
        // variation 0.5 gives 16 * 2 * 1.5 = 48.
        const Vector4 at = eye + ahead * distance;
        Matrix4 place;
        place.setIdentity();
        place.M[12] = at.x;
        place.M[13] = at.y;
        place.M[14] = at.z;
        system->setTransform(place);
        system->activate();
        system->spawn(0, 0.0f, 1.0f);
        const float half = 0.5f * system->Size;
        system->setFlatFace(0, at, across * half, up * half);
        clones.push_back(system);
    }
    return clones;
}

// Clones held elsewhere live on through their own handles. The next load of a path reads its file
// again, and sprites without a material get no particle program until initParticleShaders has run.
void clearParticleCache() {
    kindClones().clear();
    prototypeCache().clear();
    releaseParticleShaders();
}

} // namespace zv
