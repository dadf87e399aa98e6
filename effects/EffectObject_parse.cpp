// Effect files: reading the text, the text cache, and building an effect
// object from the keys.

#include "effects/EffectObject.h"

#include <sstream>

#include "anim/KeyFrameAnimator.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/ParticleObject.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsNodeDesc.h"
#include "render/Light.h"
#include "sound/SoundEffect.h"

namespace zv {

namespace {

// The map is built on the first call, so a caller that runs early still finds it ready. Keys are
// file names exactly as passed in, so two spellings of one path make two entries.
std::map<std::string, Ref<EffectFileText>>& textCache() {
    static std::map<std::string, Ref<EffectFileText>> cache;
    return cache;
}

// Density of effect bodies and pieces unless the file says otherwise.
constexpr float defaultEffectDensity = 22.0f;

// One pass over the text of one file: the values that exist only while it
// is read, and the reader's own stop.
class EffectReader {
public:
    // The stream works on its own copy of the text, but the object is held by reference and must
    // outlive the reader.
    EffectReader(EffectObject& object, const std::string& text, bool caching)
        : object(object), in(text), caching(caching) {}

    // Keys take effect as they are met: some write straight to the object, while the mesh,
    // skeleton and animation values wait in the public fields below until parse() builds from
    // them. That lets those keys stand in any order in the file.
    void readAll();

    std::string meshName;
    // 0 is what readPhysicsType() gives for "Static", so a mesh without a PhysicsType key gets a
    // static body.
    std::uint32_t physicsType = 0;
    std::uint32_t physicsShape = meshShapeBox;
    float density = defaultEffectDensity;
    std::string skeletonName;
    std::string animationName;
    float animationSpeed = 1.0f;
    bool animationLoop = false;

private:
    EffectObject& object;
    std::istringstream in;
    bool caching;
    // A number that did not read ends the whole file.
    bool stopped = false;

    // Gives the next word, or false with an empty string at the end of the text or after a bad
    // number. Since it fails once stopped is set, each block loop built on it ends by itself and
    // control falls back to readAll().
    bool word(std::string& out) {
        out.clear();
        if (stopped || !readToken(in, out)) {
            out.clear();
            return false;
        }
        return true;
    }
    // Reads one number into value. The first failure logs the key and sets stopped; later calls
    // return false without touching the stream, so one bad number gives one error line.
    bool number(float& value, const char* key) {
        if (stopped)
            return false;
        if (readFloat(in, value))
            return true;
        errorLog.write("Effect file ", object.effectFile, ": bad number after ", key, "\n");
        stopped = true;
        return false;
    }
    // A file name word; empty (with an error line) for one outside base/.
    std::string fileName(const char* key) {
        std::string name;
        if (!word(name))
            return {};
        if (!checkContentPath(name, std::string("effect file ") + object.effectFile + " (" + key + ")"))
            return {};
        return name;
    }

    void applyKey(const std::string& key);
    void readLaser();
    void readParticle();
    void readSound();
    void readShake();
    void readExplosion();
    void readBreakApart();
    void readPiece(const PhysicsNodeDesc& desc);
};

// Runs until the words end or a bad number stops it. What was applied before the stop stays, and
// parse() still goes on to build the object from it.
void EffectReader::readAll() {
    std::string key;
    while (!stopped) {
        skipWhitespaceAndComments(in);
        if (!word(key))
            break;
        applyKey(key);
    }
}

// A word that matches no key is dropped alone, without its values. For an unknown "Foo 3", both
// "Foo" and "3" come through here and do nothing, but a value spelled like a known key would be
// taken as that key.
void EffectReader::applyKey(const std::string& key) {
    float value = 0.0f;
    if (key == "InitiallyActive") {
        object.initiallyActive = true;
    } else if (key == "PlayAllSounds") {
        object.playAllSounds = true;
    } else if (key == "OneShot") {
        object.oneShot = true;
    } else if (key == "Mesh") {
        // A rejected or missing path gives an empty name, which also wipes a name set by an
        // earlier Mesh key.
        meshName = fileName("Mesh");
    } else if (key == "PhysicsType") {
        // Takes two words, the type and then the shape.
        readPhysicsTypeAndShape(in, physicsType, physicsShape);
    } else if (key == "Density") {
        number(density, "Density");
    } else if (key == "Skeleton") {
        skeletonName = fileName("Skeleton");
    } else if (key == "Animation") {
        animationName = fileName("Animation");
    } else if (key == "Laser") {
        readLaser();
    } else if (key == "SecondaryAnimation") {
        // The name is read before the path is judged, so a rejected path still uses up both words
        // and the next key is read from the right place.
        std::string name;
        word(name);
        const std::string file = fileName("SecondaryAnimation");
        if (file.empty())
            return;
        if (Ref<Animator> animation = KeyFrameAnimator::create(file); animation.isValid()) {
            animation->setLooping(false);
            // Stored by name: a later animation with the same name replaces the earlier one.
            object.secondaryAnimations[name] = animation;
        }
    } else if (key == "Particle") {
        readParticle();
    } else if (key == "ParticleEffect") {
        // One effect is kept, so a later ParticleEffect key replaces it, whereas each Particle
        // block that loads adds to a list.
        const std::string file = fileName("ParticleEffect");
        if (!file.empty())
            object.particleEffect = PEffect::get(file, caching);
    } else if (key == "Sound") {
        readSound();
    } else if (key == "CameraShake") {
        // Read into a local first so a negative amount can be raised to zero: -3 becomes 0, 4
        // stays 4.
        if (number(value, "CameraShake"))
            object.shakeAmount = value < 0.0f ? 0.0f : value;
    } else if (key == "Shake") {
        readShake();
    } else if (key == "Explosion") {
        readExplosion();
    } else if (key == "AnimSpeed") {
        number(animationSpeed, "AnimSpeed");
    } else if (key == "AnimLoop") {
        animationLoop = true;
    } else if (key == "BreakApart") {
        readBreakApart();
    } else if (key == "MarkTerrain") {
        object.markTerrain = true;
    } else if (key == "LandingZone") {
        number(object.landingZone, "LandingZone");
    } else if (key == "Inaccuracy") {
        // Fills the same field as LandingZone, so whichever of the two keys comes last in the file
        // wins.
        number(object.landingZone, "Inaccuracy");
    }
}

// Reads one block up to its closing brace. The opening brace needs no check: it is a word that
// matches no key and is passed over. A block that is never closed runs on to the end of the text
// and swallows the keys after it. The laser is appended at the end whatever was read.
void EffectReader::readLaser() {
    EffectLaser laser;
    float lightRadius = 5.0f;
    float lightIntensity = 2.0f;
    std::string key;
    while (word(key) && key != "}") {
        if (key == "Bone") {
            word(laser.boneName);
        } else if (key == "Width") {
            number(laser.beam.width, "Width");
        } else if (key == "Range") {
            number(laser.beam.range, "Range");
        } else if (key == "Dir") {
            // The three numbers go into a temporary, so a direction that breaks off halfway leaves
            // the laser's own value as it was. Offset and Color below work the same way.
            Vector4 d(0.0f, 0.0f, 0.0f, 0.0f);
            if (number(d.x, "Dir") && number(d.y, "Dir") && number(d.z, "Dir")) {
                d.normalize();
                laser.Dir = d;
            }
        } else if (key == "Offset") {
            // w is 1 here because this is a point, while the direction above has w = 0.
            Vector4 o(0.0f, 0.0f, 0.0f, 1.0f);
            if (number(o.x, "Offset") && number(o.y, "Offset") && number(o.z, "Offset"))
                laser.Offset = o;
        } else if (key == "Color") {
            float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (number(c[0], "Color") && number(c[1], "Color") && number(c[2], "Color") && number(c[3], "Color"))
                for (int i = 0; i < 4; ++i)
                    laser.beam.color[i] = c[i];
        } else if (key == "StartEffect") {
            if (const std::string file = fileName("StartEffect"); !file.empty())
                laser.startEffect = PEffect::get(file, true);
        } else if (key == "EndEffect") {
            if (const std::string file = fileName("EndEffect"); !file.empty())
                laser.endEffect = PEffect::get(file, true);
        } else if (key == "FlareOverExtend") {
            number(laser.beam.flareOverExtend, "FlareOverExtend");
        } else if (key == "LightRadius") {
            number(lightRadius, "LightRadius");
        } else if (key == "LightIntensity") {
            number(lightIntensity, "LightIntensity");
        } else if (key == "StartLight") {
            laser.startLight = Ref<Light>(new Light);
        } else if (key == "EndLight") {
            // Made only when its key appears; without the key the handle stays null and the loop
            // after the block skips it.
            laser.endLight = Ref<Light>(new Light);
        } else if (key == "SpeckleWidth") {
            number(laser.beam.speckleWidth, "SpeckleWidth");
        }
    }
    // The lights take the block's settings whatever the order of its keys.
    for (Ref<Light>* light : {&laser.startLight, &laser.endLight}) {
        if (light->isNull())
            continue;
        (*light)->setIntensity(lightIntensity);
        (*light)->setRadius(lightRadius);
        (*light)->setColor(laser.beam.color[0], laser.beam.color[1], laser.beam.color[2]);
    }
    object.lasers.append(laser);
}

void EffectReader::readParticle() {
    std::string file;
    Vector4 offset(0.0f, 0.0f, 0.0f, 0.0f);
    std::string key;
    while (word(key) && key != "}") {
        if (key == "File") {
            file = fileName("File");
        } else if (key == "Offset") {
            Vector4 o(0.0f, 0.0f, 0.0f, 0.0f);
            if (number(o.x, "Offset") && number(o.y, "Offset") && number(o.z, "Offset"))
                offset = o;
        }
    }
    // Without a usable File the block adds nothing, even if it gave an offset.
    if (file.empty())
        return;
    if (Ref<PSystem> system = PSystem::load(file, caching); system.isValid())
        object.particles.append(EffectParticle{system, offset});
}

void EffectReader::readSound() {
    std::string file;
    // These hold the block's settings until the sound is loaded, so File may come before or after
    // them. Apart from the priority, the defaults are applied too when the key is absent.
    float radiusValue = 100.0f, gain = 1.0f, volume = 1.0f;
    bool loop = false, unfiltered = false, hasPriority = false;
    std::uint16_t priority = 0;
    std::string key;
    while (word(key) && key != "}") {
        if (key == "File") {
            file = fileName("Sound File");
        } else if (key == "Radius") {
            number(radiusValue, "Radius"); // read; the sound keeps its own reach
        } else if (key == "Gain") {
            number(gain, "Gain");
        } else if (key == "Volume") {
            number(volume, "Volume");
        } else if (key == "Loop") {
            loop = true;
        } else if (key == "Unfiltered") {
            unfiltered = true;
        } else if (key == "Priority") {
            std::string level;
            word(level);
            // Low, Medium and High become 0, 50 and 100. Any other word is used up but changes
            // nothing, so without a valid level the sound keeps the priority it was loaded with.
            if (level == "Low" || level == "Medium" || level == "High") {
                hasPriority = true;
                priority = level == "Low" ? 0 : level == "Medium" ? 50 : 100;
            }
        }
    }
    if (file.empty())
        return;
    Ref<SoundEffect> sound = loadSoundEffect(file, false);
    if (sound.isNull())
        return;
    // Mind the names: the file's Volume goes to setLoudness(), and its Gain goes to setVolume()
    // two lines below.
    sound->setLoudness(volume);
    sound->setLoop(loop);
    sound->setVolume(gain);
    sound->setEcho(!unfiltered);
    if (hasPriority)
        sound->setPriority(priority);
    object.sounds.append(sound);
}

void EffectReader::readShake() {
    std::string key;
    while (word(key) && key != "}") {
        if (key == "Amount")
            number(object.shakeAmount, "Amount");
        else if (key == "Radius")
            number(object.shakeRadius, "Radius");
        else if (key == "HasFallOff")
            object.hasFallOff = true;
    }
}

void EffectReader::readExplosion() {
    std::string key;
    while (word(key) && key != "}") {
        if (key == "Damage")
            number(object.explosionDamage, "Damage");
        else if (key == "Radius")
            number(object.explosionRadius, "Radius");
        else if (key == "Force")
            number(object.explosionForce, "Force");
        else if (key == "ShrapnelDamage")
            number(object.shrapnelDamage, "ShrapnelDamage");
    }
}

void EffectReader::readBreakApart() {
    // Type 1 is "Dynamic" in readPhysicsType(). This one description serves every piece of the
    // block.
    PhysicsNodeDesc desc(1);
    desc.setDensity(defaultEffectDensity);
    std::string key;
    while (word(key) && key != "}") {
        if (key == "Force")
            number(object.breakForce, "Force");
        else if (key == "Piece")
            readPiece(desc);
    }
}

// One Piece block may name several meshes, and each becomes its own entry in object.pieces. The
// closing brace is consumed here, so the BreakApart loop that called it carries on with its own
// keys.
void EffectReader::readPiece(const PhysicsNodeDesc& desc) {
    std::uint32_t type = 0, shape = meshShapeBox;
    float pieceDensity = density;
    float life = -1.0f;
    // Marks where this block's pieces begin, so the loop at the end leaves those of earlier blocks
    // alone.
    const std::uint32_t first = object.pieces.count;
    std::string key;
    while (word(key) && key != "}") {
        if (key == "PhysicsType") {
            // The shape is used when a mesh is created, so it applies only to Mesh keys that
            // follow it in the block; a mesh named earlier is built as a box.
            readPhysicsTypeAndShape(in, type, shape); // only the shape counts: pieces are dynamic
        } else if (key == "Mesh") {
            const std::string mesh = fileName("Piece Mesh");
            if (mesh.empty())
                continue;
            // Each mesh gets a fresh copy, so nothing done to it during creation can reach the
            // next piece.
            PhysicsNodeDesc pieceDesc(desc);
            if (Ref<MeshObject> piece = MeshObject::create(mesh, static_cast<std::uint16_t>(shape), pieceDesc);
                piece.isValid())
                object.pieces.append(EffectPiece{piece, -1.0f, false});
        } else if (key == "Density") {
            number(pieceDensity, "Density"); // read; the block's body keeps its density
        } else if (key == "Life") {
            number(life, "Life");
        }
    }
    // Life may stand after the meshes, so it is filled in once the block is read. With 3 pieces
    // already present and two meshes here, entries 3 and 4 get this life and 0 to 2 keep theirs.
    for (std::uint32_t i = first; i < object.pieces.count; ++i)
        object.pieces[i].life = life;
}

} // namespace

// Logs and returns false if the file won't open. An empty file still opens with success; it is
// parse() that turns it down.
bool EffectFileText::open(const std::string& fileName) {
    FileReadStream file(fileName);
    if (!file.isOpen()) {
        errorLog.write("Cannot open effect file ", fileName, "\n");
        return false;
    }
    name = fileName;
    readStringInto(file, text);
    file.close();
    return true;
}

// Always sets type: 0, 1 or 2 for the three known words, matched exactly, and 0 with a warning for
// anything else, including a missing word at the end of the text.
void readPhysicsType(std::istream& in, std::uint32_t& type) {
    std::string word;
    readToken(in, word);
    if (word == "Static") {
        type = 0;
    } else if (word == "Dynamic") {
        type = 1;
    } else if (word == "Kinematic") {
        type = 2;
    } else {
        type = 0;
        warningLog.write("WARNING: invalid PhysicsType '", word, "' specified in effect file. Using 'Static'\n");
    }
}

void readPhysicsShape(std::istream& in, std::uint32_t& shape) {
    std::string word;
    readToken(in, word);
    static const char* const names[] = {"Convex", "Mesh", "Box", "Capsule", "Sphere"};
    // The shape number is the place in the list plus one, so "Box" at index 2 gives 3. Reordering
    // the names would change the shape that existing files get.
    for (std::uint32_t i = 0; i < 5; ++i) {
        if (word == names[i]) {
            shape = i + 1;
            return;
        }
    }
    shape = meshShapeSphere;
    warningLog.write("WARNING: invalid PhysicsShape '", word, "' specified in effect file. Using 'Sphere'\n");
}

// Both words are always consumed. In "PhysicsType Dynamic Density 10" the word "Density" is taken
// as the shape, which falls back to Sphere with a warning, and the "10" left over matches no key.
void readPhysicsTypeAndShape(std::istream& in, std::uint32_t& type, std::uint32_t& shape) {
    readPhysicsType(in, type);
    readPhysicsShape(in, shape);
}

// Only looks in the cache and never reads from disk; a miss gives a null handle.
Ref<EffectFileText> EffectObject::findText(const std::string& fileName) {
    auto found = textCache().find(fileName);
    return found == textCache().end() ? Ref<EffectFileText>() : found->second;
}

// Returns the cached text or reads the file and caches it. A file that can't be opened is not
// remembered, so the next call tries the disk again.
Ref<EffectFileText> EffectObject::readText(const std::string& fileName) {
    if (Ref<EffectFileText> cached = findText(fileName); cached.isValid())
        return cached;
    Ref<EffectFileText> text(new EffectFileText);
    if (!text->open(fileName))
        return {};
    textCache()[fileName] = text;
    return text;
}

// Drops the cache's own handles; a text that someone else still holds a handle to lives on.
void EffectObject::clearTextCache() {
    textCache().clear();
}

// With caching off the text cache is neither consulted nor filled, so the file is read afresh each
// time. Returns a null handle if the path is refused, the file can't be opened or parse() fails.
Ref<EffectObject> EffectObject::createFromFile(const std::string& fileName, bool caching) {
    if (!checkContentPath(fileName, "an effect object"))
        return {};
    Ref<EffectFileText> text = caching ? findText(fileName) : Ref<EffectFileText>();
    if (text.isNull()) {
        text = Ref<EffectFileText>(new EffectFileText);
        if (!text->open(fileName))
            return {};
    }
    Ref<EffectObject> object(new EffectObject);
    // On failure the half-made object is deleted here, before it is given its handle and before
    // its text can enter the cache.
    if (!object->parse(text, caching)) {
        object.deleteObject();
        return {};
    }
    object->setHandle(object);
    if (caching)
        textCache()[fileName] = text;
    return object;
}

bool EffectObject::parse(const Ref<EffectFileText>& text, bool caching) {
    if (text.isNull() || text->text.empty())
        return false;
    // Set before the reader runs, because its error lines quote this name.
    effectFile = text->name;
    playAllSounds = false;
    EffectReader reader(*this, text->text, caching);
    reader.readAll();

    // The mesh and its body.
    if (!reader.meshName.empty()) {
        PhysicsNodeDesc desc(static_cast<std::int32_t>(reader.physicsType));
        desc.setDensity(reader.density);
        MeshObject::init(reader.meshName, static_cast<std::uint16_t>(reader.physicsShape), desc);
    }
    // The skeleton, and the lasers' bones on it.
    if (mInstance.isValid() && !reader.skeletonName.empty()) {
        skeleton = getSkeleton(reader.skeletonName);
        if (skeleton.isValid()) {
            // There is no step in the loop header: i moves on only when a laser is kept. After a
            // removal it must stay, or the laser swapped into the slot would be skipped.
            for (std::uint32_t i = 0; i < lasers.count;) {
                EffectLaser& laser = lasers[i];
                if (laser.boneName.empty()) {
                    ++i;
                    continue;
                }
                const std::int16_t bone = findBoneIndex(skeleton, laser.boneName);
                if (bone >= 0) {
                    debugLog.write("found bone ", laser.boneName, "\t", static_cast<int>(bone), "\n");
                    laser.boneIndex = bone;
                    // An empty name marks the laser as settled, with boneIndex now holding the
                    // answer.
                    laser.boneName.clear();
                    ++i;
                    continue;
                }
                // Logged before the removal, since laser refers to the very slot that is about to
                // be overwritten.
                errorLog.write("EffectObject failed to attach LAZER-BEEM to bone ", laser.boneName, "\n");
                // The last laser takes its place and is examined next.
                lasers.removeSwap(i);
            }
        }
    }
    // The animated mesh: without its animator there is no skinned model.
    if (mInstance.isValid() && !reader.animationName.empty() && skeleton.isValid()) {
        animator = KeyFrameAnimator::create(reader.animationName);
        if (animator.isValid()) {
            animator->setSpeed(reader.animationSpeed);
            animator->setLooping(reader.animationLoop);
            skinnedModel = SkinnedModel::create(mMeshes.high, skeleton, mMeshes.low);
        }
        if (skinnedModel.isValid()) {
            skinnedModel->mixer.addChannel(animator);
            // Copied by value because the next line replaces mInstance, and the skinned model's
            // instance has to take over the mesh's place in the world.
            const Matrix4 placement = mInstance->world;
            mInstance = skinnedModel->instance;
            mInstance->world = placement;
            // The world matrix was written directly, so the bounding sphere stored for the old
            // placement must be marked as out of date.
            mInstance->flags |= MeshInstance::worldSphereStale;
            // A zero time step brings the model up to date without moving the animation forward.
            skinnedModel->update(0.0f, true);
        } else {
            warningLog.write("Effect file ", effectFile, ": animation \"", reader.animationName,
                             "\" not loaded; the mesh stays still\n");
        }
    }
    // Without a mesh: a small static body that neither collides nor stops
    // rays, so the object still has a place in the physics scene.
    if (mInstance.isNull()) {
        PhysicsNodeDesc desc(0);
        desc.addSphere(0.5f, Vector4(0.0f, 0.0f, 0.0f, 1.0f), 0, false);
        // The node is touched only after a successful init; the radius below is set either way and
        // matches the sphere's 0.5.
        if (PhysicsObject::init(desc)) {
            getPhysicsNode()->setCollisionEnabled(false);
            getPhysicsNode()->setRaycastEnabled(false);
        }
        radius = 0.5f;
    }
    // Comes last because the animation step may have swapped mInstance; the impostor has to show
    // the final instance and not the one it replaced.
    if (mImpostor.isValid() && mInstance.isValid()) {
        mImpostor->parts.clear();
        mImpostor->parts.push_back(mInstance);
    }
    return true;
}

} // namespace zv
