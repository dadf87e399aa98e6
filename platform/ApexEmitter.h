#pragma once
// The emitter module of the destruction layer (platform/Apex.h).
//
// Emitter assets hold named sets; each set says how many sprites a burst
// throws, how fast, how long they live and, for steady emitters, how many
// come per second. An impact emitter throws one burst of a set where it is
// told to; a ground emitter keeps sprites coming on the ground around its
// position, the set chosen by the ground material there (set index = the
// material, none for 666); a simple emitter streams its first set from its
// pose while its rate range is above 0. Sprites fall under gravity and die
// at the end of their life; the actor writes the live ones (position, life)
// into one sprite buffer of its render resource.

#include "platform/Apex.h"

class NxModuleEmitter;

struct NxEmitterSet {
    std::string name;
    std::uint32_t spritesPerBurst = 0;
    float speed = 0.0f;
    float life = 0.0f;
    float rate = 0.0f;
};

// What an emitter asset's file holds.
struct NxEmitterAssetData {
    std::vector<NxEmitterSet> sets;
};
bool NxReadEmitterAsset(const NxStream& stream, NxEmitterAssetData& out, std::string& fault);
void NxWriteEmitterAsset(const NxEmitterAssetData& data, std::vector<std::uint8_t>& out);

enum NxEmitterKind : std::uint32_t { NX_EMITTER_IMPACT = 0, NX_EMITTER_GROUND = 1, NX_EMITTER_SIMPLE = 2 };

class NxEmitterActor;

class NxEmitterAsset : public NxApexAsset {
public:
    void release() override;
    NxEmitterKind getKind() const { return mKind; }
    const NxEmitterAssetData& getData() const { return mData; }
    // The index of the set of that name (exact); -1 when none.
    int getSetIndex(const char* name) const;
    NxApexSDK& getSdkOf() const;
    // Impact and simple emitters need no description beyond the pose.
    NxEmitterActor* createActor(NxApexScene& scene, const NxMat34& pose,
                                NxMaterialLookupCallback* lookup = nullptr);

private:
    friend class NxModuleEmitter;
    friend class NxEmitterActor;
    NxEmitterAsset() = default;
    NxModuleEmitter* mModule = nullptr;
    NxEmitterKind mKind = NX_EMITTER_IMPACT;
    NxEmitterAssetData mData;
};

class NxEmitterActor : public NxApexActor, private NxApexScene::Steppable {
public:
    static constexpr std::uint32_t maxSprites = 4096;
    static constexpr float gravity = 32.15f;

    void release() override;
    NxApexRenderable* getRenderable() override;

    // One burst of the set at the position; the two vectors give the
    // surface normal (first) and the incoming direction (second). A set
    // outside the asset throws nothing.
    void emit(const NxVec3& position, const NxVec3& normal, const NxVec3& incoming, int set);
    void setPosition(const NxVec3& position) { mPose.t = position; }
    const NxVec3& getPosition() const { return mPose.t; }
    // Steady emission per second between the two (simple emitters).
    void setRateRange(float low, float high) { mRateLow = low, mRateHigh = high; }
    float getRateHigh() const { return mRateHigh; }
    // Half side of the square around the position that a ground emitter
    // covers.
    void setRadius(float radius) { mRadius = radius; }
    std::uint32_t getLiveSprites() const { return static_cast<std::uint32_t>(mSprites.size()); }
    NxEmitterAsset& getAsset() const { return *mAsset; }

    struct Sprite {
        NxVec3 position, velocity;
        float life = 0.0f;
    };
    const std::vector<Sprite>& getSprites() const { return mSprites; }

private:
    friend class NxEmitterAsset;
    friend class EmitterRenderable;
    NxEmitterActor() = default;
    ~NxEmitterActor() override;
    void step(float dt) override;
    void detachScene() override { mScene = nullptr; }
    void spawn(const NxVec3& position, const NxVec3& direction, float speed, float life);
    float random();

    NxEmitterAsset* mAsset = nullptr;
    NxApexScene* mScene = nullptr;
    NxMat34 mPose;
    NxMaterialLookupCallback* mLookup = nullptr;
    float mRateLow = 0.0f, mRateHigh = 0.0f;
    float mRadius = 10.0f;
    float mCarry = 0.0f;
    std::uint32_t mSeed = 12345u;
    std::vector<Sprite> mSprites;
    std::unique_ptr<NxApexRenderable> mRenderable;
};

class NxModuleEmitter : public NxModule {
public:
    ~NxModuleEmitter() override;
    const char* getName() const override { return "Emitter"; }
    // Null (reported on the SDK's output stream) when the stream is not an
    // emitter asset.
    NxEmitterAsset* createEmitterAsset(NxStream& stream, const char* name, NxEmitterKind kind);

private:
    friend class NxEmitterAsset;
    friend class NxEmitterActor;
    std::vector<NxEmitterAsset*> mAssets;
    std::vector<NxEmitterActor*> mActors;
};
