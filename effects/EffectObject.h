#pragma once
// Effect objects: scripted effects placed in a level (kind 21) or made by
// game code from an ".eff" file.
//
// An effect object does nothing until it is started: by the activate event,
// by joining the level when its file says InitiallyActive, or by event 109
// naming one of its secondary animations. Every start repeats the one-off
// part: it places its particle systems as particle objects, starts its
// particle effect as placed objects, plays one of its sounds (or all of
// them), rattles the view of a player near enough, sets off a blast with 40
// shrapnel rays, and throws its pieces into the level. While it is active it
// runs its animation and its laser beams with their lights and end effects.
// The deactivate event stops the lasers and the animation; what a start put
// into the level (particle objects, sound objects, pieces) lives on by its
// own rules.
//
//     zv::Ref<zv::EffectObject> boom = zv::EffectObject::createFromFile("base/effect/mine.eff", true);
//     if (boom) {
//         boom->setTransform(where);
//         boom->addToLevel();                      // InitiallyActive starts it here
//         boom->postEvent(zv::Ref<zv::Event>(new zv::Event));   // or later, on a trigger
//     }
//
// The ".eff" format (EffectObject_parse.cpp): blank-separated words, //
// and /* */ comments, case-sensitive keys, blocks from a key to "}":
//
//     InitiallyActive  OneShot  PlayAllSounds  MarkTerrain  AnimLoop
//     Mesh base/prop/barrel.mesh   PhysicsType Dynamic Box   Density 22
//     Skeleton x.skel  Animation x.anim  AnimSpeed 1  SecondaryAnimation name x.anim
//     Particle { File base/particle/smoke.part Offset 0 1 0 }
//     ParticleEffect base/particle/fire.pfx
//     Sound { File base/sound/boom.wav Radius 100 Gain 1 Volume 500 Loop Unfiltered Priority High }
//     CameraShake 2      Shake { Amount 2 Radius 20 HasFallOff }
//     Explosion { Damage 50 Radius 10 Force 1 ShrapnelDamage 100 }
//     BreakApart { Force 5 Piece { PhysicsType Dynamic Box Mesh a.mesh Life 3 } }
//     LandingZone 4 (or Inaccuracy 4)
//     Laser { Bone b Width 1 Range 500 Dir 0 0 1 Offset 0 0 0 Color 1 0 0 1
//             StartEffect s.pfx EndEffect e.pfx FlareOverExtend 1 SpeckleWidth 1
//             LightRadius 5 LightIntensity 2 StartLight EndLight }
//
// Unknown words are ignored. A number that does not read ends the file with
// an error line; what came before is kept. Every file name must lie under
// "base/" (others are refused with an error line). The text of each file is
// read once per level and kept by name until the level is unloaded.
//
// Level record (after the object head): the matrix (16 x f32,
// orthonormalised), the effect file name (zero-terminated). Saved state
// (instead of the object state): u8 active, u8 animated, and when animated
// the playing secondary animation's name (zero-terminated, empty for the
// main one) and its time (f32); the animated byte is read from version 99.
//
// The laser beams' geometry (start, end, colour, widths) is kept per laser
// and handed each frame to the laser's render node, made when the beam is
// first drawn; its lights and end effects are drawn with it. Main thread
// only.

#include <cstdint>
#include <map>
#include <string>

#include "anim/Animator.h"
#include "core/Array.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "weapon/LaserNode.h"
#include "world/MeshObject.h"

namespace zv {

class Light;
class PEffect;
class Pose;
class PSystem;
class SkinnedModel;
class SoundEffect;
class SoundObject;
struct PEffectInstance;

// The beam's settings and its ends this frame, for the laser render node.
struct EffectBeam {
    Vector4 start;
    Vector4 end;
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float width = 1.0f;
    float range = 500.0f;
    float flareOverExtend = 1.0f;
    float speckleWidth = 1.0f;
};

struct EffectLaser {
    std::string boneName;
    std::int16_t boneIndex = -1;
    EffectBeam beam;
    // The beam's render node, made when the beam is first drawn.
    Ref<LaserNode> node;
    Vector4 Dir{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4 Offset{0.0f, 0.0f, 0.0f, 1.0f};
    Ref<Light> startLight;
    Ref<Light> endLight;
    Ref<PEffect> startEffect;
    Ref<PEffect> endEffect;
    Ref<PEffectInstance> startInstance;
    Ref<PEffectInstance> endInstance;
};

struct EffectPiece {
    Ref<MeshObject> object;
    float life = -1.0f;
    bool launched = false;
};

struct EffectParticle {
    Ref<PSystem> system;
    Vector4 offset{0.0f, 0.0f, 0.0f, 0.0f};
};

// The text of one effect file.
struct EffectFileText {
    std::string name;
    std::string text;
    // Reads the whole file; false, with "Cannot open effect file" and the
    // name on the error channel, when it cannot be opened.
    bool open(const std::string& fileName);
};

// The physics words of PhysicsType: a body kind (Static 0, Dynamic 1,
// Kinematic 2; others 0 with a warning) and a shape (Convex 1, Mesh 2, Box
// 3, Capsule 4, Sphere 5; others 5 with a warning).
void readPhysicsTypeAndShape(std::istream& in, std::uint32_t& type, std::uint32_t& shape);
void readPhysicsType(std::istream& in, std::uint32_t& type);
void readPhysicsShape(std::istream& in, std::uint32_t& shape);

class EffectObject : public MeshObject {
public:
    static constexpr ObjectKind kind = 21;
    // Shrapnel rays of an explosion.
    static constexpr int shrapnelRays = 40;

    EffectObject();
    ~EffectObject() override;

    // Read from a level record; empty when the record, its file or its text
    // cannot be read.
    static Ref<EffectObject> createFromLevel(FileReadStream& in);
    // Built from the file (its text cached when caching), its own handle
    // set, neither placed nor added; empty when the file cannot be read.
    static Ref<EffectObject> createFromFile(const std::string& fileName, bool caching);
    // The cached text of the file; empty when the cache has none.
    static Ref<EffectFileText> findText(const std::string& fileName);
    // The cached text of the file, or the file read and cached; empty when
    // it cannot be opened.
    static Ref<EffectFileText> readText(const std::string& fileName);
    // Empties the text cache (level unload).
    static void clearTextCache();

    // Builds the object from the text; false for an empty text.
    virtual bool parse(const Ref<EffectFileText>& text, bool caching);

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    // The mesh object's lists, always with the per-frame update: a static
    // or mesh-less effect still runs its lasers, animation and pieces.
    std::uint16_t getListFlags() const override {
        return static_cast<std::uint16_t>(MeshObject::getListFlags() & ~listFlagNoUpdate);
    }
    void setPosition(const Vector4& position) override;
    void setTransform(const Matrix4& transform) override;
    void updateLod() override;
    void update(float dt) override;
    void addToLevel() override;
    void addToVisibleSet(VisibleSet& set) override;
    // The laser's render node, made on first use, with the beam's ends and
    // settings of this frame.
    static LaserNode* beamNode(EffectLaser& laser);
    void drawDebug() override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    const char* getTypeName() const override { return "Effect"; }
    bool init(FileReadStream& in) override;
    using MeshObject::init;

    void activate();
    void deactivate();
    // Ends the running copies of every laser's start and end effects and
    // starts new ones.
    void restartLasers();
    void trackLoopingSound(const Ref<SoundObject>& sound);

    Array<EffectLaser> lasers;
    std::map<std::string, Ref<Animator>> secondaryAnimations;
    Array<EffectPiece> pieces;
    Array<EffectParticle> particles;
    Array<Ref<SoundEffect>> sounds;
    Ref<PEffect> particleEffect;
    Ref<Pose> skeleton;
    Ref<Animator> animator;
    Ref<SkinnedModel> skinnedModel;
    bool oneShot = false;
    bool playAllSounds = false;
    bool active = false;
    bool initiallyActive = false;
    bool hasFallOff = false;
    float shakeAmount = 0.0f;
    float shakeRadius = 20.0f;
    float explosionRadius = -1.0f;
    float explosionDamage = 50.0f;
    float shrapnelDamage = 100.0f;
    float breakForce = 0.0f;
    float landingZone = 0.0f;
    float explosionForce = 1.0f;
    std::string effectFile;
    bool markTerrain = false;
    Array<Ref<SoundObject>> loopingSounds;
    // The finished animation hides the mesh until the next start.
    bool hidden = false;

private:
    // The start point: the position scattered over the landing zone and
    // dropped onto the static ground below.
    Vector4 startPoint();
    void placeParticles(const Vector4& at);
    void playSounds(const Vector4& at);
    void shakeView(const Vector4& at);
    void explode(const Vector4& at);
    void launchPieces();
    void updatePieces(float dt);
    void updateLasers(float dt);
    // Ends both running copies of the laser's effects.
    static void endLaserCopies(EffectLaser& laser);
    void showMainAnimation();
};

} // namespace zv
