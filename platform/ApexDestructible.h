#pragma once
// The destructible module of the destruction layer (platform/Apex.h).
//
// An asset is a set of convex chunks cut from one mesh beforehand (the asset
// file, see platform/Apex.h). Its actor starts whole: one rigid body holding
// every chunk as a convex shape, static unless the description asks for a
// dynamic one. Damage adds up on the actor; once it exceeds the asset's
// damage limit the actor fractures: the whole body is released and every
// chunk becomes a dynamic rigid body of its own at the place it had, pushed
// away from the damage point by the damage momentum, and left to come to
// rest. The actor draws its chunks through one render resource whose bones
// are the chunks' poses.

#include "platform/Apex.h"

class NxModuleDestructible;
class NxDestructibleActor;

// Destruction parameters. The first six values in order.
struct NxDestructibleDepthParameters {
    std::uint32_t flags = 0;
};
enum NxDestructibleDepthFlag : std::uint32_t {
    // Chunks at this depth break off when the actor fractures.
    NX_DESTRUCTIBLE_DEPTH_BREAKABLE = 1u << 0,
};
enum NxDestructibleFlag : std::uint32_t {
    // Damage adds up over hits; without it each hit is compared on its own.
    NX_DESTRUCTIBLE_ACCUMULATE_DAMAGE = 1u << 0,
    // Radius damage reaches every chunk inside the radius, not only the whole.
    NX_DESTRUCTIBLE_RADIUS_REACHES_CHUNKS = 1u << 5,
};
struct NxDestructibleParameters {
    float damageCap = 0.0f;          // the most one hit adds (0: no cap)
    float forceToDamage = 0.0f;      // contact force turned into damage (0: none)
    float maxChunkSpeed = 0.0f;      // chunks fly apart no faster (0: no limit)
    float momentumToImpulse = 1.0f;  // impulse per unit of damage momentum
    float massScale = 1.0f;          // chunk masses scale
    float debrisMaxSeparation = 0.0f; // chunks farther from the origin are dropped (0: never)
    std::uint32_t flags = 0;
    // Depth 0 the whole, depth 1 the chunks.
    std::vector<NxDestructibleDepthParameters> depthParameters{{0}, {NX_DESTRUCTIBLE_DEPTH_BREAKABLE}};
};

struct NxDestructibleActorDesc {
    NxMat34 globalPose;
    NxVec3 scale{1.0f, 1.0f, 1.0f};
    bool dynamic = false;
    NxDestructibleParameters destructibleParameters;
    // Group and flags of every chunk's convex shape.
    NxConvexShapeDesc shapeDescTemplate;
    // Density and user data of every body.
    NxActorDesc actorDescTemplate;
    NxBodyDesc bodyDescTemplate;
};

class NxDestructibleAsset : public NxApexAsset {
public:
    void release() override;
    const NxDestructibleParameters& getDefaultDestructibleParameters() const { return mDefaults; }
    std::uint32_t getChunkCount() const { return static_cast<std::uint32_t>(mData.chunks.size()); }
    float getDamageLimit() const { return mData.damageLimit; }
    const NxChunkedMeshData& getData() const { return mData; }
    NxApexSDK& getSdkOf() const;
    // Null when the scene cannot take the chunks.
    NxDestructibleActor* createDestructibleActor(const NxDestructibleActorDesc& desc, NxApexScene& scene);

private:
    friend class NxModuleDestructible;
    friend class NxDestructibleActor;
    NxDestructibleAsset() = default;
    NxModuleDestructible* mModule = nullptr;
    NxChunkedMeshData mData;
    NxDestructibleParameters mDefaults;
};

class NxDestructibleActor : public NxApexActor, private NxApexScene::Steppable {
public:
    void release() override;
    NxApexRenderable* getRenderable() override;

    // Damage at a point; chunk -1 is the whole. Momentum pushes chunks that
    // break off along direction.
    void applyDamage(float damage, float momentum, const NxVec3& position, const NxVec3& direction,
                     int chunkIndex = -1);
    // Damage from a blast; falloff scales it down linearly to 0 at the radius.
    void applyRadiusDamage(float damage, float momentum, const NxVec3& position, float radius, bool falloff);

    bool isFractured() const { return mFractured; }
    float getDamage() const { return mDamage; }
    std::uint32_t getChunkCount() const { return static_cast<std::uint32_t>(mChunkPoses.size()); }
    // The whole body before the fracture, the chunk's own body after it (null
    // once dropped).
    NxActor* getChunkActor(std::uint32_t chunk) const;
    NxMat34 getChunkPose(std::uint32_t chunk) const;
    // True when every chunk body sleeps (or there are none).
    bool isAtRest() const;
    NxDestructibleAsset& getAsset() const { return *mAsset; }
    // Which chunk owns the shape; -1 when not one of this actor's.
    int findChunk(const NxShape* shape) const;

private:
    friend class NxDestructibleAsset;
    friend class DestructibleRenderable;
    NxDestructibleActor() = default;
    ~NxDestructibleActor() override;
    void step(float dt) override;
    void detachScene() override;
    void fracture(const NxVec3& position, float momentum, const NxVec3* direction);
    void releaseBodies();

    NxDestructibleAsset* mAsset = nullptr;
    NxApexScene* mScene = nullptr;
    NxDestructibleActorDesc mDesc;
    NxActor* mWhole = nullptr;
    std::vector<NxActor*> mChunkActors;
    std::vector<NxMat34> mChunkPoses; // chunk to world, scale excluded
    std::vector<NxVec3> mChunkCentres; // in the asset's frame
    std::vector<NxConvexMesh*> mMeshes; // one hull per chunk, the actor's own
    float mDamage = 0.0f;
    bool mFractured = false;
    std::unique_ptr<NxApexRenderable> mRenderable;
};

class NxModuleDestructible : public NxModule {
public:
    ~NxModuleDestructible() override;
    const char* getName() const override { return "Destructible"; }
    // Null (reported on the SDK's output stream) when the stream is not a
    // destructible asset.
    NxDestructibleAsset* createDestructibleAsset(NxStream& stream, const char* name);
    // The destructible actor owning the shape and its chunk; null when none.
    NxDestructibleActor* getDestructibleAndChunk(const NxShape* shape, int* chunkIndex) const;
    const std::vector<NxDestructibleActor*>& getActors() const { return mActors; }

private:
    friend class NxDestructibleAsset;
    friend class NxDestructibleActor;
    std::vector<NxDestructibleAsset*> mAssets;
    std::vector<NxDestructibleActor*> mActors;
};
