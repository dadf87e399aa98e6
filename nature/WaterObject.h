#pragma once
// Water objects: a level's bodies of water.
//
// A zv::WaterObject is an axis-aligned box whose top face is the water
// surface. It owns a WaterSurface built from a water settings file, places
// it, gives itself a physics trigger box of the water's size (objects that
// enter or leave are told, and splash, float and sink by their own code),
// turns bullet hits into ripples, lets its level move smoothly to a new
// height ("flood") and hands its surface to the visible set.
//
// Level record (kind 5), after the object head: the settings file path
// (zero-terminated), then little-endian f32 position x, surface height y,
// z, width (along x), depth (along z), height (of the volume below the
// surface), and three stored floats kept as they are. A record whose
// settings file cannot be loaded is read past (its 36 bytes skipped) and
// makes no object.
//
// Main thread only.

#include "core/Ref.h"
#include "nature/WaterSurface.h"
#include "world/TriggerObject.h"

namespace zv {

class WaterObject : public TriggerObject {
public:
    static constexpr ObjectKind kind = 5;

    static Ref<Object> createFromLevel(FileReadStream& in);

    ~WaterObject() override;

    ObjectKind getKind() const override { return kind; }
    // Updated every frame: the level moves and the surface animates.
    std::uint16_t getListFlags() const override { return 5; }
    // Axis 0 widens the surface, 1 deepens the volume, 2 lengthens it.
    void scaleAlongAxis(int axis, float amount) override;
    void update(float dt) override;
    void updateFromPhysics() override;
    void addToVisibleSet(VisibleSet& set) override;
    void drawDebug() override;
    // A hit leaves a ripple of 2.5 where it struck.
    void applyDamage(DamageInfo& damage, void* extra) override;
    bool writeLevel(FileWriteStream& out) override;
    const char* getTypeName() const override { return "Water"; }
    bool init(FileReadStream& in) override;
    using TriggerObject::init;
    void onEnter(NxShape& other) override;
    void onLeave(NxShape& other) override;
    void onStay(NxShape&) override {}

    // Attaches the surface and builds the trigger box; false without a
    // surface or when the physics node cannot be made.
    virtual bool setSurface(const Ref<WaterSurface>& surface);

    const Ref<WaterSurface>& getSurface() const { return mSurface; }
    float getLevel() const { return mLevel; }
    float getTargetLevel() const { return mTargetLevel; }
    // The height the surface moves to, 1 % of the gap each update.
    void setTargetLevel(float height) { mTargetLevel = height; }

    float storedA = 28.329f;
    float storedB = 0.0f;
    float storedBNext = 0.0f;
    float storedC = 0.0f;
    float storedCNext = 0.0f;

private:
    Ref<WaterSurface> mSurface;
    float mLevel = 0.0f;
    float mTargetLevel = 0.0f;
};

// The surface of a water object, null for any other object: entering and
// leaving bodies make their splashes on it.
WaterSurface* waterSurfaceOf(Object& water);

} // namespace zv
