#pragma once
// Character controllers of the rigid-body physics layer: the manager, the
// box controller and its description, sweep hits and the hit reports.
// Included by platform/PhysicsSdk.h, whose declarations it uses.

#include <cstdint>
#include <vector>

#include "platform/PhysicsSdk.h"

// ---- Character controllers ----

// What every character controller offers the manager; the controllers
// themselves live with the characters.
class NxController {
public:
    virtual ~NxController() = default;
    // Actors were added to or removed from the scene: drop cached contacts.
    virtual void reportSceneChanged() = 0;
    // The manager's per-fetch update.
    virtual void update() {}
    // Adds the controller's debug lines.
    virtual void collectDebugData(NxDebugRenderable&) {}
};

class NxControllerManager {
public:
    std::uint32_t getNbControllers() const { return static_cast<std::uint32_t>(mControllers.size()); }
    NxController* getController(std::uint32_t index) const {
        return index < mControllers.size() ? mControllers[index] : nullptr;
    }
    // The manager owns the controllers it holds. Null when the scene cannot
    // take the controller's actor.
    NxBoxController* createController(NxScene* scene, const NxBoxControllerDesc& desc);
    // The box controller whose actor this is; null for any other actor.
    NxBoxController* findController(const NxActor* actor) const;
    void addController(NxController* controller);
    void releaseController(NxController& controller);
    void purgeControllers();
    void updateControllers();
    NxDebugRenderable& getDebugData();
    void resetDebugData() { mDebug.clear(); }
    ~NxControllerManager();

private:
    friend NxControllerManager* NxCreateControllerManager(NxUserAllocator* allocator);
    NxControllerManager() = default;
    std::vector<NxController*> mControllers;
    NxDebugRenderable mDebug;
};

NxControllerManager* NxCreateControllerManager(NxUserAllocator* allocator);

struct NxSweepQueryHit {
    float t = 1.0f; // fraction of the motion travelled
    NxShape* hitShape = nullptr;
    NxVec3 point;
    NxVec3 normal;
};

// The box character controller: an upright box that moves by sweeps,
// sliding along walls, climbing steps up to its step offset, standing on
// slopes up to its slope limit and keeping its skin width from everything it
// touches. Its kinematic actor lets others collide with it and ray casts
// find it.
enum NxControllerFlag : std::uint32_t {
    NXCC_COLLISION_SIDES = 1u << 0,
    NXCC_COLLISION_UP = 1u << 1,
    NXCC_COLLISION_DOWN = 1u << 2,
};
enum NxControllerAction { NX_ACTION_NONE, NX_ACTION_PUSH };
enum NxCCTInteractionFlag { NXIF_INTERACTION_INCLUDE, NXIF_INTERACTION_EXCLUDE, NXIF_INTERACTION_USE_FILTER };

class NxBoxController;

struct NxExtendedVec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
struct NxControllerShapeHit {
    NxBoxController* controller = nullptr;
    NxShape* shape = nullptr;
    NxExtendedVec3 worldPos;
    NxVec3 worldNormal;
    NxVec3 dir; // unit motion direction
    float length = 0.0f;
};
struct NxControllersHit {
    NxBoxController* controller = nullptr;
    NxBoxController* other = nullptr;
};

class NxUserControllerHitReport {
public:
    virtual ~NxUserControllerHitReport() = default;
    virtual NxControllerAction onShapeHit(const NxControllerShapeHit& hit) = 0;
    virtual NxControllerAction onControllerHit(const NxControllersHit& hit) = 0;
};

struct NxBoxControllerDesc {
    NxExtendedVec3 position;
    NxVec3 extents{0.5f, 1.0f, 0.5f}; // half extents
    float slopeLimit = 0.707f;        // cosine of the steepest walkable slope
    float skinWidth = 0.1f;
    float stepOffset = 0.5f;
    int upDirection = 1; // y
    NxUserControllerHitReport* callback = nullptr;
    void* userData = nullptr;
    NxCCTInteractionFlag interactionFlag = NXIF_INTERACTION_INCLUDE;
};

class NxBoxController : public NxController {
public:
    ~NxBoxController() override;
    // Moves by disp against the shapes of activeGroups; collisionFlags gets
    // the NXCC_ flags of what stopped it. Moves shorter than minDist end the
    // sliding. Sharpness (0-1) smooths the vertical part of the filtered
    // position (1: no smoothing).
    void move(const NxVec3& disp, std::uint32_t activeGroups, float minDist, std::uint32_t& collisionFlags,
              float sharpness = 1.0f);
    bool setPosition(const NxExtendedVec3& position);
    const NxExtendedVec3& getPosition() const { return mPosition; }
    const NxExtendedVec3& getFilteredPosition() const { return mFiltered; }
    NxActor* getActor() const { return mActor; }
    const NxVec3& getExtents() const { return mExtents; }
    bool setExtents(const NxVec3& extents);
    void setStepOffset(float offset) { mStepOffset = offset; }
    float getStepOffset() const { return mStepOffset; }
    float getSkinWidth() const { return mSkin; }
    void setCollision(bool enabled) { mCollision = enabled; }
    void setInteraction(NxCCTInteractionFlag flag) { mInteraction = flag; }
    NxCCTInteractionFlag getInteraction() const { return mInteraction; }
    void* getUserData() const { return mUserData; }
    void reportSceneChanged() override {}

private:
    friend class NxControllerManager;
    NxBoxController() = default;
    // One pass of sliding; the distance moved.
    void slide(NxVec3 motion, std::uint32_t groups, float minDist, int maxIterations, bool sides,
               std::uint32_t& flags, NxVec3* lastNormal);
    // Tells the hit callback; touched gets the other controller when the
    // hit shape is one. Answers the callback's action.
    NxControllerAction report(const NxSweepQueryHit& hit, const NxVec3& dir, float length,
                              NxBoxController** touched);
    // Moves another controller out of the way; true when it moved.
    bool pushController(NxBoxController& other, NxVec3 push, std::uint32_t groups);
    bool walkableUnder(const NxSweepQueryHit& contact, std::uint32_t activeGroups) const;
    NxSweepQueryHit mLastDownHit;
    NxScene* mScene = nullptr;
    NxControllerManager* mManager = nullptr;
    NxActor* mActor = nullptr;
    NxExtendedVec3 mPosition, mFiltered;
    NxVec3 mExtents;
    float mSlopeLimit = 0.707f;
    float mSkin = 0.1f;
    float mStepOffset = 0.5f;
    bool mCollision = true;
    NxCCTInteractionFlag mInteraction = NXIF_INTERACTION_INCLUDE;
    NxUserControllerHitReport* mCallback = nullptr;
    void* mUserData = nullptr;
};

void NxReleaseControllerManager(NxControllerManager* manager);
