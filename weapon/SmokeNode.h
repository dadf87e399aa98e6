#pragma once
// The wisp of smoke that curls up from a gun's muzzle after firing.
//
// The weapon makes one node, feeds it every frame while the smoke lives and
// hands it to the visible set:
//
//     zv::Ref<zv::SmokeNode> smoke(new zv::SmokeNode);
//     smoke->restart(muzzle);                  // a shot finds the trail dead
//     smoke->intensity = 0.8f;                 // each frame, fading in or out
//     smoke->trackEmitter(muzzle, 10.0f * dt);
//     smoke->update(dt);
//     set.addRenderNode(smoke.get());
//
// A fixed ring of 32 particles rises from the muzzle, drifts in a turbulence
// field and is pulled into a chain by springs between neighbours; the chain
// is drawn as one camera-facing textured ribbon. A particle at the end of
// its life is born again at the muzzle, so the ribbon always starts at the
// gun. Particles that move fast and links that stretch far fade out, so a
// jump of the muzzle draws no streak.
//
// Console variables (bound on first use): "smoke.life", "smoke.vel",
// "smoke.mindt", "smoke.maxdt", "smoke.accel", "smoke.turb", "smoke.drag",
// "smoke.spring", "smoke.width", "smoke.maxlength" (squared), "smoke.debug"
// and "smoke.color.r" / ".g" / ".b" / ".a". Texture
// "base/weapon/shared/smokeCol.tga". Main thread only; no allocation after
// construction.

#include <cstdint>

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "scene/RenderNode.h"

namespace zv {

class Texture;

struct SmokeParticle {
    float life = 0.0f;
    float age = 0.0f;
    float width = 1.0f;
    float alpha = 0.0f;
    // Squared distance to the preceding particle of the chain.
    float segment = 0.0f;
    Vector4 position;
    // The position as of the end of the last update: what is drawn.
    Vector4 drawn;
    Vector4 velocity;
    // Unit direction towards the chain neighbour.
    Vector4 direction{0.0f, 1.0f, 0.0f, 0.0f};

    // Born again with the fraction f of its life already gone, at opacity
    // (1 - f) * strength, rising from the origin.
    void respawn(float f, float strength);
};

struct SmokeSettings {
    float life = 1.8f;
    float velocity = 0.5f;
    float minStep = 0.01f;
    float maxStep = 0.1f;
    float acceleration = 3.0f;
    float turbulence = 8.0f;
    float drag = 1.7f;
    float spring = 0.02f;
    float width = 0.18f;
    float maxLength = 0.25f;
    bool debug = false;
    Vector4 colour{0.38f, 0.42f, 0.52f, 0.3f};
};
// The console's smoke values, bound on the first call.
SmokeSettings& smokeSettings();

// How a gun's trail lives after a shot: "smoke" (a weapon made while it is
// off never smokes), "smoke.starttime" seconds of fade-in, then "smoke.time"
// seconds of fade-out. Shared by every weapon that smokes; bound on the first
// call.
struct GunSmokeTiming {
    bool enabled = true;  // "smoke"
    float fadeOut = 5.0f; // "smoke.time"
    float fadeIn = 2.0f;  // "smoke.starttime"
};
GunSmokeTiming& gunSmokeTiming();

// One frame of a trail's fade: while fade-in time is left it runs down and
// the intensity climbs from 0 to 1, then the fade-out time runs down and the
// intensity falls back to 0. 0 or less: the trail has nothing to show this
// frame. A phase without length is skipped rather than divided by.
float stepGunSmoke(float& fadeInLeft, float& fadeOutLeft, float dt);

class SmokeNode : public RenderNode {
public:
    static constexpr std::uint32_t particleCount = 32;
    static constexpr const char* texturePath = "base/weapon/shared/smokeCol.tga";

    SmokeNode();
    ~SmokeNode() override;

    void draw() override;
    // The simulation; dt is clamped to ["smoke.mindt", "smoke.maxdt"].
    virtual void update(float dt);
    // Every particle moves to p; the emitter too.
    void restart(const Vector4& p);
    // The muzzle moved to p over step seconds (the owner passes 10 x the
    // frame time, so the particles take a tenth of the muzzle's speed).
    void trackEmitter(const Vector4& p, float step);
    // The ribbon's polygons for the camera, with their colours; the side
    // vectors of the particles are recomputed.
    void emitPolygons(const Matrix4& camera, NodeVertexSink& sink);

    Array<SmokeParticle> particles;
    float phase = 0.0f;
    // The particle born last: the ribbon's end at the muzzle.
    std::uint32_t head = 0;
    Vector4 emitterPosition{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 emitterVelocity{0.0f, 0.0f, 0.0f, 0.0f};
    // 0..1, set by the owner each frame.
    float intensity = 0.0f;
    Ref<Texture> texture;

private:
    void drawDebug() const;
    float drawnAlpha(std::uint32_t i) const;
    void drawSegment(std::uint32_t e, std::uint32_t p, float alphaE, float alphaP, NodeVertexSink& sink) const;

    // Per particle, recomputed while drawing.
    Vector4 mSides[particleCount];
};

} // namespace zv
