#pragma once
// Habits: the behaviours of a particle system (effects/PSystem.h).
//
// A system holds a list of habits and calls each once per update with itself
// and the time step; a habit works directly on the system's per-particle
// arrays: it moves particles, changes their velocity, colour, size, rotation
// or orientation, keeps them around the camera, lets them hit the world, or
// kills them. Each habit names the arrays it needs (its attribute mask,
// OR-ed into the system's flag word when the ".part" file is read) and its
// phase: phase 1 habits set up motion, phase 0 habits change appearance,
// phase 2 habits move; the system runs them in that order.
//
// In a ".part" file a habit is a block: its name, "{", key and value pairs,
// "}". zv::createPHabit makes the habit of a block name with its defaults:
//
//     HabitAlphaFade { FadeInTime 0.5 FadeOutTime 2 LifeTime 4 }
//
// Habits are shared by every clone of a prototype, so what a habit keeps
// between updates (the wind's gust phase, the ray-cast turn, the shot's
// re-aimed direction) is common to all of them; only PhysicsMove, which keeps
// a physics body per particle, is copied per system.
//
// Habit files: PHabit.cpp (base, factory, block reading), PHabit_motion.cpp
// (the motion habits), PHabit_looks.cpp (appearance and lifetime),
// PHabit_world.cpp (the habits that ask the physics scene and the camera).
// Main thread only.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {

class PhysicsNode;
class PSystem;

class PHabit {
public:
    virtual ~PHabit() = default;
    // Result unused by the system; Spin answers true for Spin3D.
    virtual bool update(PSystem& system, float dt);
    virtual std::int32_t getPhase() const { return 0; }
    virtual std::uint32_t getAttributeFlags() const { return 0; }
    virtual const char* getTypeName() const { return "Habit"; }
    // True when the key is the habit's and its values were read.
    virtual bool parseKey(const std::string& key, std::istream& in);
    // The habit's keys as text lines: a tab, the key, a blank and the value
    // (angles in degrees), so that parseBlock reads them back.
    virtual bool writeKeys(std::ostream& out) const;
    virtual bool isSkippableWhenHidden() const { return false; }
    virtual void reset() {}
    // At the closing brace: the block's success.
    virtual bool finishParse() { return true; }
    virtual bool needsOwnCopy() const { return false; }
    virtual bool copyTo(PHabit& target) const;

    // Reads one block from its "{" to its "}"; false (with an error line)
    // when the block does not open with "{", when the text ends inside it,
    // or when finishParse refuses it.
    bool parseBlock(std::istream& in);
};

// The habit whose getTypeName is the name (case-sensitive), with its
// defaults; empty for any other name.
Ref<PHabit> createPHabit(const char* name);
// The handle a cloned system uses: a fresh copy for habits that need their
// own, else the same habit.
Ref<PHabit> clonePHabit(const Ref<PHabit>& habit);
// Every habit block name, "Habit" first.
const std::vector<const char*>& pHabitNames();

class PHabitMove : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::int32_t getPhase() const override { return 2; }
    std::uint32_t getAttributeFlags() const override { return 0x05; }
    const char* getTypeName() const override { return "HabitMove"; }
};

class PHabitDrag : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::int32_t getPhase() const override { return 1; }
    std::uint32_t getAttributeFlags() const override { return 0x24; }
    const char* getTypeName() const override { return "HabitDrag"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    float HalfLife = 1.0f;
};

class PHabitGravity : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::int32_t getPhase() const override { return 1; }
    std::uint32_t getAttributeFlags() const override { return 0x04; }
    const char* getTypeName() const override { return "HabitGravity"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    float Acceleration = -32.15f;
};

class PHabitExplode : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::int32_t getPhase() const override { return 1; }
    std::uint32_t getAttributeFlags() const override { return 0x04; }
    const char* getTypeName() const override { return "HabitExplode"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    float SpeedVariation = 0.0f;
    float Speed = 5.0f;

protected:
    float drawSpeed() const;
};

class PHabitShoot : public PHabitExplode {
public:
    bool update(PSystem& system, float dt) override;
    const char* getTypeName() const override { return "HabitShoot"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;
    void reset() override;

    Vector4 Direction{0.0f, 0.0f, 1.0f, 0.0f};
    // Degrees.
    float Angle = 0.0f;
    Vector4 OrientationDirection{0.0f, 1.0f, 0.0f, 0.0f};
    float OrientationAngle = 0.0f;
};

class PHabitAlphaFade : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::uint32_t getAttributeFlags() const override { return 0x30; }
    const char* getTypeName() const override { return "HabitAlphaFade"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    float FadeInTime = 4.0f;
    float FadeOutTime = 3.0f;
    float LifeTime = 10.0f;
    bool KillOnFinished = true;

protected:
    // LifeTime raised to cover both fades; returns the start of the fade out.
    float fadeOutStart();
};

class PHabitColorFade : public PHabitAlphaFade {
public:
    bool update(PSystem& system, float dt) override;
    const char* getTypeName() const override { return "HabitColorFade"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    Vector4 PrimaryColor{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 SecondaryColor{1.0f, 1.0f, 1.0f, 0.0f};
    // The colours as bytes (component x 255, truncated).
    std::uint8_t primary[3] = {0, 0, 0};
    std::uint8_t secondary[3] = {255, 255, 255};
};

class PHabitSpin : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::uint32_t getAttributeFlags() const override { return 0x140; }
    const char* getTypeName() const override { return "HabitSpin"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    // Radians per second (the file gives degrees).
    float Speed = 1.0f;
    float SpeedVariation = 0.0f;
};

class PHabitSpin3D : public PHabitSpin {
public:
    bool update(PSystem& system, float dt) override;
    std::int32_t getPhase() const override { return 1; }
    std::uint32_t getAttributeFlags() const override { return 0x2140; }
    const char* getTypeName() const override { return "HabitSpin3D"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    Vector4 Axis{0.0f, 0.0f, 1.0f, 0.0f};
    float AxisVariance = 0.0f;
};

class PHabitGrow : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::uint32_t getAttributeFlags() const override { return 0x28; }
    const char* getTypeName() const override { return "HabitGrow"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    float InitialSize = 1.0f;
    float FinalSize = 2.0f;
    float GrowLength = 1.0f;
};

class PHabitSplash : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    const char* getTypeName() const override { return "HabitSplash"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    float MaxHeight = 2.0f;
    float FinalWidth = 1.0f;
    float StartWidth = 0.1f;
};

class PHabitFlash : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::int32_t getPhase() const override { return 1; }
    const char* getTypeName() const override { return "HabitFlash"; }
};

class PHabitWind : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::int32_t getPhase() const override { return 1; }
    std::uint32_t getAttributeFlags() const override { return 0x24; }
    const char* getTypeName() const override { return "HabitWind"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    Vector4 Direction{1.0f, 0.0f, 0.0f, 0.0f};
    Vector4 UpdraftDirection{0.0f, 1.0f, 0.0f, 0.0f};
    float Strength = 4.0f;
    float GustStrength = 1.8f;
    float GustTiming = 5.0f;
    float UpdraftTiming = 10.0f;
    float UpdraftStrength = 1.0f;
    // Never reset.
    float gustPhase = 0.0f;
};

class PHabitRandomSpawn : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::int32_t getPhase() const override { return 1; }
    std::uint32_t getAttributeFlags() const override { return Speed > 0.0f ? 0x05 : 0x01; }
    const char* getTypeName() const override { return "HabitRandomSpawn"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    float Radius = 1.0f;
    float Speed = 0.0f;
    std::int32_t Dimensions[3] = {1, 1, 1};
};

class PHabitOcclusion : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::uint32_t getAttributeFlags() const override { return 0x210; }
    const char* getTypeName() const override { return "HabitOcclusion"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;
    bool isSkippableWhenHidden() const override { return true; }

    std::int32_t Passes = 1;
    float DirectExp = 3.0f;
    float DirectMult = 1.0f;
    float AmbientMult = 1.0f;
    bool Ambient = false;
    bool Direct = false;
};

class PHabitVacillate : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::uint32_t getAttributeFlags() const override { return 0x24; }
    const char* getTypeName() const override { return "HabitVacillate"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    float HalfLife = 1.0f;
    float Wiggle = 1.0f;
};

class PHabitRaycastMove : public PHabitMove {
public:
    bool update(PSystem& system, float dt) override;
    const char* getTypeName() const override { return "HabitRaycastMove"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    std::int32_t Interleave = 10;
    bool DieOnImpact = false;
    std::int32_t turn = 0;
};

class PHabitRainSpawn : public PHabit {
public:
    bool update(PSystem& system, float dt) override;
    std::int32_t getPhase() const override { return 2; }
    std::uint32_t getAttributeFlags() const override { return 0x01; }
    const char* getTypeName() const override { return "HabitRainSpawn"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    float Radius = 25.0f;
    bool Ceiling = false;
};

class PHabitPhysicsMove : public PHabitMove {
public:
    PHabitPhysicsMove();
    ~PHabitPhysicsMove() override;
    bool update(PSystem& system, float dt) override;
    std::uint32_t getAttributeFlags() const override { return 0x200D; }
    const char* getTypeName() const override { return "HabitPhysicsMove"; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;
    bool finishParse() override;
    bool needsOwnCopy() const override { return true; }
    bool copyTo(PHabit& target) const override;

    bool ParticleCollision = false;
    bool Rotation = false;
    bool Gravity = false;
    bool Kinematic = true;
    bool Raytracable = false;
    float radiusFactor = 0.6f;
    // One node per particle slot.
    std::vector<Ref<PhysicsNode>> nodes;
};

} // namespace zv
