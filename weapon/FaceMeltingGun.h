#pragma once
// The face melting gun: a beam gun running on a rechargeable energy store
// instead of ammunition. Every shot is a volley of hit-scan bullets of the
// burning kind (11) traced as any raycast gun's.
//
// From the hip it fires one bullet a shot, at an interval shrinking from
// 0.1 s (store empty) to 0.005 s (a quarter full and more), draining 8 energy
// a second. Aimed past half way (focused) one pull empties the whole store
// into a single shot of up to 150 bullets; a store above 85 % also sets off
// the inferno where the gun points: 500 burning traces ("inferno.samples")
// of "inferno.radius" around the hit point, the fireball and the shot's post
// effect on the player. At rest the store refills, faster the longer it
// rests, and chimes once when full. The heads-up display counts the energy
// in whole units and the gun draws its own round gauge.
//
//     zv::Ref<zv::Weapon> fmg(new zv::FaceMeltingGun);
//
// The beam itself is a render node (zv::MeltingBeamNode): three additive
// textured tubes along the muzzle's -z axis, one more in the motion-blur
// pass. Nothing of the gun is saved: a loaded gun starts with a full store.
//
// Files: FaceMeltingGun.cpp (the gun), FaceMeltingBeam.cpp (the beam).
// Main thread only.

#include "core/Matrix.h"
#include "core/Ref.h"
#include "render/PostEffectSettings.h"
#include "scene/RenderNode.h"
#include "weapon/RaycastWeapon.h"

namespace zv {

class PEffect;
class SoundEffect;
class Texture;
struct BoneModifier;
struct PoseBone;

class MeltingBeamNode : public RenderNode {
public:
    MeltingBeamNode();
    ~MeltingBeamNode() override;

    // Scrolls the tubes' textures.
    void update(float dt);
    void draw() override;
    void drawVelocity() override;

    // One tube's parameters.
    struct Tube {
        float red, green, blue;
        float length, startRadius, endRadius, startAlpha, textureOffset;
    };
    // The three tubes of the beam and the velocity pass's one, from the
    // node's intensity, aim amount and colour.
    void beamTubes(Tube tubes[3]) const;
    Tube velocityTube() const;
    // One tube as 10 rings of 30 four-vertex polygons in the beam matrix's
    // frame (the caller applies beamMatrix).
    static void emitTube(NodeVertexSink& sink, const Tube& tube);
    // GL: the tube through beamMatrix, additive.
    void drawTube(const Tube& tube);

    float scrollA = 0.0f;
    float scrollB = 0.0f;
    Ref<Texture> texture;
    float beamColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 0.0f;
    float aimAmount = 0.0f;
    Matrix4 beamMatrix;
};

class FaceMeltingGun : public RaycastWeapon {
public:
    FaceMeltingGun();
    ~FaceMeltingGun() override;

    void aimIn(bool cancelReload) override;
    void addToVisibleSet(VisibleSet& set) override;
    void drawHud() override;
    WeaponType getType() const override { return weaponFaceMeltingGun; }
    const char* getName() const override { return "FMG Experiment"; }
    const std::u16string& getDisplayName() override;
    void playFireSound(int shots) override;
    void playFireTail() override;
    void update(float dt, bool visible) override;
    void updateFiring(float dt) override;

    // Above 0.5 aimed: the whole store in one shot.
    bool isFocused() const { return getAimFraction() > 0.5f; }
    // The blast where the fire matrix points; false when its ray hits
    // nothing (no blast).
    bool infernoBlast();
    // Angle of the gauge's k-th edge for the fraction p (radians).
    static float gaugeAngle(int k, float p);
    // The number of fill steps the gauge draws for the fraction p.
    static int gaugeSteps(float p);

    Ref<BoneModifier> energyModifier;
    float cylinderAngle = 0.0f;
    float energy = 100.0f;
    float maxEnergy = 100.0f;
    float drainRate = 8.0f;
    float regenRate = 3.0f;
    Ref<RenderNode> beamNode;
    PoseBone* wideMuzzleBone = nullptr;
    PoseBone* focusedMuzzleBone = nullptr;
    Ref<SoundEffect> windUpSound;
    Ref<SoundEffect> focusedBeamSound;
    Ref<SoundEffect> weakFocusedBeamSound;
    Ref<SoundEffect> beamSound;
    Ref<SoundEffect> chargedSound;
    Ref<PEffect> fireballEffect;
    Ref<PostEffectSettings> shotPostEffect;
    Ref<Texture> energyTexture;
    Ref<Texture> energyOutlineTexture;

    MeltingBeamNode& beam() { return *static_cast<MeltingBeamNode*>(beamNode.get()); }
};

} // namespace zv
