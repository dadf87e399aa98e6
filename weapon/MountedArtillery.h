#pragma once
// Mounted artillery: the grenade weapons the player operates from a mount
// (the cannon, the howitzer, the trench rocket launcher).
//
// Turning the view swings the barrel after it: the turn is kept as a lag
// (degrees, pitch and yaw) that winds down at the gun file's
// "mountedLookLagDecay" rate while traverse sounds play, louder the larger
// the lag. Shells leave from the barrel's flare point, raised by
// "mountedBarrelAngle". The HUD draws a ruler along the bottom (yaw) and the
// left (pitch) screen edges with a marker for the current aim and fading
// markers for the last two shots, so the player can walk shells onto a
// target.
//
// The player hands the gun the mounted item's placement and pivot when it
// takes the gun:
//
//     gun->setMountMatrix(item->getTransform());
//     gun->setPivot(item->getPivotPoint());
//
// Main thread only.

#include <cstddef>
#include <deque>
#include <string>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "weapon/GrenadeWeapon.h"

namespace zv {

class SoundEffect;
class Texture;

class MountedArtillery : public GrenadeWeapon {
public:
    explicit MountedArtillery(const std::string& descPath);
    ~MountedArtillery() override;

    void look(float dx, float dy) override;
    void addToVisibleSet(VisibleSet& set) override;
    void drawHud() override;
    void readParameters(const Ref<WeaponDesc>& desc) override;
    Matrix4 getFireTransform() const override;
    void update(float dt, bool active) override;
    void placeMesh() override;
    Ref<ExplosiveObject> spawnExplosive(const Ref<GrenadeDesc>& desc) override;

    void setMountMatrix(const Matrix4& matrix) { mountMatrix = matrix; }
    void setPivot(const Vector4& vector) { pivot = vector; }
    void getLookLag(float& pitch, float& yaw) const {
        pitch = pitchLag;
        yaw = yawLag;
    }
    void resetLookLag() { pitchLag = yawLag = 0.0f; }

    // Moves value towards 0 by step; false (value 0) once it gets there.
    static bool approachZero(float& value, float step);

    // The rulers' layout on a screen of that aspect (width / height), in the
    // 2D space of 0 (top) to 1 (bottom): how often each ruler's pattern
    // repeats and how long it is, and where the markers of an aim (x and y in
    // 0 ... 1) sit on them.
    struct RulerLayout {
        float bottomRepeats, bottomLength, bottomLeft;
        float leftRepeats, leftLength, leftTop;
    };
    RulerLayout rulerLayout(float aspect) const;
    // The alpha of the marker of the shot that many shots back (0 the
    // newest).
    static float shotMarkerAlpha(std::size_t age) { return (1.0f - 0.5f * static_cast<float>(age)) * 0.8f; }
    // The centres of the marker on the bottom ruler (x, y) and on the left
    // ruler (z, w).
    Vector4 markerCentres(const RulerLayout& layout, float aspect, const Vector4& marker) const;

    Matrix4 mountMatrix;
    Vector4 pivot;
    float pitchLag = 0.0f;
    float yawLag = 0.0f;
    // Degrees per second.
    float lookLagDecay[2] = {0.0f, 0.0f};
    Matrix4 lagMatrix;
    Ref<Texture> rulerTexture;
    Ref<Texture> tickTexture;
    Ref<SoundEffect> pitchSound;
    Ref<SoundEffect> yawSound;
    // Newest first, at most two.
    std::deque<Vector4> shotMarkers;
    float barrelAngle = 0.0f;
    Vector4 aimMarker;
};

} // namespace zv
