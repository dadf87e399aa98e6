#pragma once
// Light objects: one dynamic point light placed in the world. Levels place
// them; weapons make short-lived ones (muzzle flashes) that delete
// themselves once the light has shone for its lifetime limit.
//
// The object switches its light on and off on activate and deactivate
// events, fades it out as the camera goes away (full brightness up to about
// 0.82 R, dark from 0.95 R) and leaves it out of the visible set beyond R,
// with R = light radius x cull factor x "lod.lightcullfactor".
//
// Level record (kind 27), after the object head: the light's 100-byte record
// (render/Light.h), u8 on, f32 lifetime limit, an empty string (read and
// ignored), and from version 60 the f32 cull factor (1 before).
//
// Main thread only.

#include "core/Ref.h"
#include "render/Light.h"
#include "world/Object.h"

namespace zv {

class LightObject : public Object {
public:
    static constexpr ObjectKind kind = 27;

    LightObject();
    ~LightObject() override;

    // Null only for a record cut short (logged).
    static Ref<LightObject> createFromLevel(FileReadStream& in);
    // A light with the Light defaults, for run-time lights.
    static Ref<LightObject> create();

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    // Updated every frame; no late update, list 3 or physics list.
    std::uint16_t getListFlags() const override { return 0x8C; }
    Vector4 getPosition() const override;
    void setPosition(const Vector4& position) override;
    void rotateAboutAxis(int, float, bool) override {}
    void scaleAlongAxis(int, float) override {}
    void setVelocity(const Vector4&) override {}
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override;
    void updateLod() override;
    bool hasLevelOfDetail() const override { return true; }
    void update(float dt) override;
    void addToVisibleSet(VisibleSet& set) override;
    void drawDebug() override;
    bool writeLevel(FileWriteStream& out) override;
    bool init(FileReadStream& in) override;
    const char* getTypeName() const override { return "Light"; }
    bool isSavable() const override { return true; }

    // A new light with the defaults replaces the held one.
    void initLight();
    const Ref<Light>& getLight() const { return mLight; }
    bool isOn() const { return mOn; }
    bool isCulled() const { return mCulled; }
    float getLifetimeLimit() const { return mLifetimeLimit; }
    void setLifetimeLimit(float seconds) { mLifetimeLimit = seconds; }
    float getCullFactor() const { return mCullFactor; }
    void setCullFactor(float factor) { mCullFactor = factor; }

private:
    // R of the culling test.
    float cullRadius() const;
    // |camera - light|^2.
    float cameraDistanceSquared() const;

    Ref<Light> mLight;
    bool mCulled = false;
    bool mOn = true;
    float mLifetimeLimit = -1.0f;
    float mCullFactor = 1.0f;
};

} // namespace zv
