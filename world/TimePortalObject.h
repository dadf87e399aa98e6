#pragma once
// Time portals: the glowing sphere through which the player leaves a level.
//
// A portal opens and closes with an animation (the sphere grows or shrinks,
// its refraction swirl and its light change). While it is open it watches the
// player: when the player's eye comes within its radius a 4.6-second warp
// begins (sounds, a fade, the view rattling); stepping back out while more
// than two seconds remain cancels it; at its end the player's state is
// carried over and the level changes to the portal's destination (or, in an
// action-mode game, the game returns to the menu).
//
// Level portals are opened and closed by events; the destination arrives
// with a next-level event, whose non-empty path opens the portal and whose
// empty path closes it. The time battle makes short-lived enemy portals at
// run time (create, setEnemy, openFor 2 s, deleting themselves once closed).
//
//     state 3 (closing, timer 0) after construction -> 0 closed
//     0 or 3 --open--> 1 opening ("portal.openTime") --> 2 open
//     1 or 2 --close--> 3 closing ("portal.closeTime") --> 0
//
// Level record (kind 26): the physics object's record, then (stream version
// above 95) the enemy flag as one byte. The destination is not stored: it
// arrives by event. Saved state: deleteWhenClosed (byte), state (byte),
// stateTimer (f32), openDuration (f32), destination (zero-terminated); the
// object's own saved state is not written.
//
// Opening starts the open particle effect ("base/effect/portal/open.pfx")
// at the portal; closing cuts it off; a portal loaded open from a saved
// game starts it again. Opening and closing each place an effect object
// ("base/effect/portal.eff", "base/effect/portalclose.eff") at the portal.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "anim/MeshInstance.h"
#include "core/Ref.h"
#include "render/Light.h"
#include "world/PhysicsObject.h"

namespace zv {

class PEffect;
class PortalRefractionModel;
class SoundEffect;

// The portal's console variables, bound on first use.
struct PortalSettings {
    float openTime = 0.7f;     // "portal.openTime"
    float closeTime = 3.0f;    // "portal.closeTime"
    float exponent = 2.5f;     // "portal.exp": the growth curve
    float speedStart = 0.1f;   // "portal.speed.start"
    float speedEnd = 0.5f;     // "portal.speed.end"
    float ampStart = 3.0f;     // "portal.amp.start"
    float ampEnd = 1.0f;       // "portal.amp.end"
    float freqStart = 40.0f;   // "portal.freq.start"
    float freqEnd = 15.0f;     // "portal.freq.end"
};
extern PortalSettings portalSettings;

// Loads the portal's files once and releases them at once, so that later
// loads come from the caches.
void preloadPortalResources();

class TimePortalObject : public PhysicsObject {
public:
    static constexpr ObjectKind kind = 26;
    static constexpr const char* sphereMesh = "base/prop/portal/portalsphere.mesh";
    static constexpr const char* normalMaterial = "base/prop/portal/timeportal.mat";
    static constexpr const char* enemyMaterial = "base/prop/portal/timeportalenemy.mat";
    static constexpr const char* humSoundFile = "base/sound/player/underwater.wav";
    static constexpr const char* enterSoundFile = "base/sound/portal/enter.wav";
    static constexpr const char* exitSoundFile = "base/sound/portal/exit.wav";
    static constexpr const char* teleportSoundFile = "base/sound/portal/teleportout.wav";
    static constexpr const char* openEffectFile = "base/effect/portal/open.pfx";
    static constexpr const char* openingEffectFile = "base/effect/portal.eff";
    static constexpr const char* closingEffectFile = "base/effect/portalclose.eff";
    // The length of the warp, and the mark after which it can no longer be
    // left.
    static constexpr float warpTime = 4.6f;
    static constexpr float pointOfNoReturn = 2.0f;
    // The radius the player's eye must come within, set by setOpening.
    static constexpr float warpRadius = 5.0f;

    enum State : std::uint8_t { closed = 0, opening = 1, open = 2, closing = 3 };

    TimePortalObject();
    ~TimePortalObject() override;

    // The level factory for kind 26: an empty handle when the record cannot
    // be read.
    static Ref<TimePortalObject> createFromLevel(FileReadStream& in);
    // A portal made outside level loading; empty when its sphere cannot be
    // loaded or its body not made.
    static Ref<TimePortalObject> create();

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    void update(float dt) override;
    void lateUpdate() override {}
    void updateVisible(float dt) override { (void)dt; }
    void updateFromPhysics() override;
    void addToVisibleSet(VisibleSet& set) override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    const char* getTypeName() const override { return "TimePortalObject"; }
    bool isSavable() const override { return true; }
    void resolveReferences() override {}
    bool init(FileReadStream& in) override;
    using PhysicsObject::init;

    bool createDefaultPhysics();
    bool setupNode();
    bool loadResources();

    void setEnemy(bool enemy);
    // A non-empty path opens the portal, an empty one closes it.
    void setDestination(const std::string& path);
    // Opens the portal and keeps it open for the seconds given (the opening
    // itself takes "portal.openTime" first).
    void openFor(float seconds);
    // t from 0 (shut) to 1 (open): the sphere's scale and the swirl.
    void setOpening(float t);

    void beginOpening();
    // An effect object of the file at the portal, added to the level.
    void placeEffectObject(const char* file);
    void beginClosing();
    void closeCompletely();

    State getState() const { return static_cast<State>(state); }
    float getStateTimer() const { return stateTimer; }
    float getOpenDuration() const { return openDuration; }
    float getTeleportCountdown() const { return teleportCountdown; }
    const std::string& getDestination() const { return destination; }
    bool isPlayerInside() const { return playerInside; }
    bool isEnemy() const { return enemy; }
    bool deletesWhenClosed() const { return deleteWhenClosed; }
    void setDeleteWhenClosed(bool on) { deleteWhenClosed = on; }
    const Ref<MeshInstance>& getSphere() const { return sphere; }
    const Ref<Light>& getLight() const { return light; }
    PortalRefractionModel* getRefraction() const { return refraction; }
    float getRefractionSpeed() const { return refractionSpeed; }
    const Ref<SoundEffect>& getHumSound() const { return humSound; }
    const Ref<PEffect>& getOpenEffect() const { return openEffect; }

private:
    void updateWarp(float dt);
    void finishWarp();
    void unlockLeavingAchievements();

    // The refraction channel of the sphere's material; not owned.
    PortalRefractionModel* refraction = nullptr;
    Ref<SoundEffect> humSound;
    Ref<SoundEffect> enterSound;
    Ref<SoundEffect> exitSound;
    Ref<SoundEffect> teleportSound;
    Ref<PEffect> openEffect;
    Ref<Light> light;
    bool deleteWhenClosed = false;
    bool playerInside = false;
    bool enemy = false;
    std::uint32_t state = closing;
    Ref<MeshInstance> sphere;
    float stateTimer = 0.0f;
    float openDuration = -1.0f;
    float refractionTime = 0.0f;
    float refractionSpeed = 1.0f;
    float teleportCountdown = 0.0f;
    std::string destination;
};

} // namespace zv
