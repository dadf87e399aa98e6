/*
 * Loads and saves emitter assets, creates actors from them and runs the sprites those actors
 * throw. Each scene step moves and ages the live sprites, drops the expired ones and then spawns
 * new ones, while emit adds bursts between steps. The renderable copies the live sprites into a
 * sprite buffer when updated and draws that buffer when dispatched. The module lists its assets
 * and actors; actors point back to their asset, so they are released before it.
 */
#include "platform/ApexEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t maxSets = 64;
constexpr std::uint32_t maxSetName = 64;
constexpr std::uint32_t maxBurst = 1024;

} // namespace

// Clears out first and then fills it as it reads, so after a false return it may hold some of the
// sets and is not to be used. The text in fault names the check that failed.
bool NxReadEmitterAsset(const NxStream& stream, NxEmitterAssetData& out, std::string& fault) {
    out = NxEmitterAssetData();
    char head[4] = {};
    stream.readBuffer(head, 4);
    if (!stream.isGood() || std::memcmp(head, "ZVEA", 4) != 0) {
        fault = "not an emitter asset (wrong magic)";
        return false;
    }
    if (stream.readDword() != 1 || !stream.isGood()) {
        fault = "unknown version";
        return false;
    }
    // The count is checked before the resize, so a damaged file cannot ask for a huge array. Zero
    // is refused because createActor and step read sets[0] without a test.
    std::uint32_t count = stream.readDword();
    if (!stream.isGood() || count == 0 || count > maxSets) {
        fault = "bad set count";
        return false;
    }
    out.sets.resize(count);
    for (NxEmitterSet& set : out.sets) {
        std::uint32_t length = stream.readDword();
        if (!stream.isGood() || length > maxSetName) {
            fault = "bad set name length";
            return false;
        }
        set.name.resize(length);
        if (length)
            stream.readBuffer(set.name.data(), length);
        set.spritesPerBurst = stream.readDword();
        set.speed = stream.readFloat();
        set.life = stream.readFloat();
        set.rate = stream.readFloat();
        if (!stream.isGood()) {
            fault = "file ends inside a set";
            return false;
        }
        // The range tests are written as negated comparisons so that NaN, which fails every
        // comparison, is refused too. Upper bounds are exclusive: a speed of 9999 passes, 10000
        // does not.
        if (set.spritesPerBurst > maxBurst || !(set.speed >= 0.0f && set.speed < 1e4f) ||
            !(set.life >= 0.0f && set.life < 1e3f) || !(set.rate >= 0.0f && set.rate < 1e5f)) {
            fault = "set values out of range";
            return false;
        }
    }
    return true;
}

// Writes the fields in the order the reader takes them. No limit is checked here, so the caller
// keeps to the reader's: it would refuse zero sets or a name of 65 bytes.
void NxWriteEmitterAsset(const NxEmitterAssetData& data, std::vector<std::uint8_t>& out) {
    NxMemoryStream stream;
    stream.storeBuffer("ZVEA", 4);
    stream.storeDword(1);
    stream.storeDword(static_cast<std::uint32_t>(data.sets.size()));
    for (const NxEmitterSet& set : data.sets) {
        stream.storeDword(static_cast<std::uint32_t>(set.name.size()));
        stream.storeBuffer(set.name.data(), static_cast<std::uint32_t>(set.name.size()));
        stream.storeDword(set.spritesPerBurst);
        stream.storeFloat(set.speed);
        stream.storeFloat(set.life);
        stream.storeFloat(set.rate);
    }
    out = stream.bytes();
}

// ---- Renderable ----

class EmitterRenderable : public NxApexRenderable {
public:
    explicit EmitterRenderable(NxEmitterActor& actor) : mActor(actor) {}
    ~EmitterRenderable() override {
        // Without a manager nothing was ever created. Otherwise the resource goes first, because
        // it refers to the sprite buffer.
        if (!mManager)
            return;
        if (mResource)
            mManager->releaseResource(mResource);
        if (mSprites)
            mManager->releaseSpriteBuffer(mSprites);
    }

    void updateRenderResources(bool) override {
        // Render objects are made on the first update. The flag is set before the attempt, so a
        // failure is not repeated on every later update.
        if (!mTried) {
            mTried = true;
            mManager = mActor.getAsset().getSdkOf().getRenderResourceManager();
            if (!mManager)
                return;
            NxUserRenderSpriteBufferDesc desc;
            desc.maxSprites = NxEmitterActor::maxSprites;
            desc.hint = NX_HINT_DYNAMIC;
            // Slots 3 and 6 are the ones the writes below address: three floats of position and
            // one float of life.
            desc.formats[3] = NX_FORMAT_FLOAT3;
            desc.formats[6] = NX_FORMAT_FLOAT1;
            mSprites = mManager->createSpriteBuffer(desc);
            NxUserRenderResourceDesc resource;
            resource.spriteBuffer = mSprites;
            resource.primitives = NX_PRIM_POINT_SPRITES;
            mResource = mManager->createResource(resource);
        }
        if (!mResource || !mSprites)
            return;
        const auto& sprites = mActor.getSprites();
        std::uint32_t count = static_cast<std::uint32_t>(sprites.size());
        // Set even when the count is 0, so the resource does not keep the range of an earlier
        // update.
        mResource->setSpriteRange(0, count);
        if (count == 0)
            return;
        // Both arrays are tightly packed, hence the strides of 12 and 4 bytes below. Sprite 2, for
        // example, fills positions 6 to 8 and life 2.
        std::vector<float> positions(count * 3), lives(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            positions[i * 3] = sprites[i].position.x;
            positions[i * 3 + 1] = sprites[i].position.y;
            positions[i * 3 + 2] = sprites[i].position.z;
            lives[i] = sprites[i].life;
        }
        // Life first: the position write places only sprites that live.
        mSprites->writeData(6, lives.data(), 4, 0, count);
        mSprites->writeData(3, positions.data(), 12, 0, count);
    }
    void dispatchRenderResources(NxUserRenderer& renderer) override {
        if (!mResource || mActor.getSprites().empty())
            return;
        NxApexRenderContext context;
        context.renderResource = mResource;
        renderer.renderResource(context);
    }
    NxBounds3 getBounds() const override {
        // With no live sprites the default box is returned unchanged. The box encloses sprite
        // centres only.
        NxBounds3 bounds;
        for (const auto& sprite : mActor.getSprites()) {
            const NxVec3& p = sprite.position;
            bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y), std::min(bounds.min.z, p.z)};
            bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y), std::max(bounds.max.z, p.z)};
        }
        return bounds;
    }

private:
    NxEmitterActor& mActor;
    NxUserRenderResourceManager* mManager = nullptr;
    NxUserRenderSpriteBuffer* mSprites = nullptr;
    NxUserRenderResource* mResource = nullptr;
    bool mTried = false;
};

// ---- Asset ----

void NxEmitterAsset::release() {
    if (mModule) {
        std::erase(mModule->mAssets, this);
        // Works on a copy because each actor's release erases it from the module's list, which
        // would invalidate a loop over that list.
        std::vector<NxEmitterActor*> actors = mModule->mActors;
        for (NxEmitterActor* actor : actors)
            if (&actor->getAsset() == this)
                actor->release();
    }
    delete this;
}

NxApexSDK& NxEmitterAsset::getSdkOf() const {
    return mModule->getSdk();
}

int NxEmitterAsset::getSetIndex(const char* name) const {
    if (!name)
        return -1;
    // When two sets share a name, the lower index wins.
    for (std::size_t i = 0; i < mData.sets.size(); ++i)
        if (mData.sets[i].name == name)
            return static_cast<int>(i);
    return -1;
}

NxEmitterActor* NxEmitterAsset::createActor(NxApexScene& scene, const NxMat34& pose,
                                            NxMaterialLookupCallback* lookup) {
    if (mKind == NX_EMITTER_GROUND && !lookup)
        return nullptr;
    auto* actor = new NxEmitterActor;
    actor->mAsset = this;
    actor->mScene = &scene;
    actor->mPose = pose;
    actor->mLookup = lookup;
    // A ground emitter runs at the first set's rate whatever material its sprites land on. Other
    // kinds start at rate 0 and stream nothing until setRateRange is called.
    if (mKind == NX_EMITTER_GROUND)
        actor->mRateLow = actor->mRateHigh = mData.sets[0].rate;
    mModule->mActors.push_back(actor);
    scene.addSteppable(actor);
    return actor;
}

// ---- Actor ----

NxEmitterActor::~NxEmitterActor() = default;

NxApexRenderable* NxEmitterActor::getRenderable() {
    if (!mRenderable)
        mRenderable = std::make_unique<EmitterRenderable>(*this);
    return mRenderable.get();
}

void NxEmitterActor::release() {
    // The renderable holds a reference to this actor, so it goes first. The scene pointer is null
    // once the scene has detached itself, and then there is nothing to unregister from.
    mRenderable.reset();
    if (mScene)
        mScene->removeSteppable(this);
    if (mAsset && mAsset->mModule)
        std::erase(mAsset->mModule->mActors, this);
    delete this;
}

// A linear congruential generator that wraps at 32 bits. The upper 24 bits, which a float holds
// exactly, are scaled to 0 up to but not including 1. Every actor starts from the same seed, so
// its sequence repeats from run to run; the first value is about 0.0204.
float NxEmitterActor::random() {
    mSeed = mSeed * 1664525u + 1013904223u;
    return static_cast<float>(mSeed >> 8) * (1.0f / 16777216.0f);
}

void NxEmitterActor::spawn(const NxVec3& position, const NxVec3& direction, float speed, float life) {
    // At the sprite limit new sprites are dropped and the old ones stay. The negated test also
    // turns away a NaN life.
    if (mSprites.size() >= maxSprites || !(life > 0.0f))
        return;
    Sprite sprite;
    sprite.position = position;
    // A cone around the direction.
    NxVec3 jitter(random() - 0.5f, random() - 0.5f, random() - 0.5f);
    // Each component shifts by -0.5 to 0.5 before normalising. For direction (0, 1, 0) y stays at
    // 0.5 or more, so sprites lean at most about 55 degrees from it.
    NxVec3 d(direction.x + jitter.x, direction.y + jitter.y, direction.z + jitter.z);
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 0.0f)
        d = NxVec3(d.x / len, d.y / len, d.z / len);
    sprite.velocity = NxVec3(d.x * speed, d.y * speed, d.z * speed);
    sprite.life = life;
    mSprites.push_back(sprite);
}

void NxEmitterActor::emit(const NxVec3& position, const NxVec3& normal, const NxVec3&, int set) {
    // The sign is tested first, since a negative index would become a huge one in the cast.
    if (set < 0 || static_cast<std::size_t>(set) >= mAsset->getData().sets.size())
        return;
    const NxEmitterSet& s = mAsset->getData().sets[set];
    for (std::uint32_t i = 0; i < s.spritesPerBurst; ++i)
        spawn(position, normal, s.speed, s.life);
}

void NxEmitterActor::step(float dt) {
    if (!(dt > 0.0f))
        return;
    for (Sprite& sprite : mSprites) {
        // Velocity changes before position, so the new speed already counts in this step: from
        // rest with dt 0.1, y speed becomes -3.215 and the sprite drops 0.3215.
        sprite.velocity.y -= gravity * dt;
        sprite.position = NxVec3(sprite.position.x + sprite.velocity.x * dt, sprite.position.y + sprite.velocity.y * dt,
                                 sprite.position.z + sprite.velocity.z * dt);
        sprite.life -= dt;
    }
    // Expired sprites go before new ones are spawned, which frees room under the limit. New
    // sprites first move and age in the next step.
    std::erase_if(mSprites, [](const Sprite& sprite) { return sprite.life <= 0.0f; });

    const NxEmitterAssetData& data = mAsset->getData();
    float rate = mRateLow + (mRateHigh - mRateLow) * random();
    if (!(rate > 0.0f))
        return;
    // The fraction of a sprite left over is carried to the next step. At rate 10 and dt 0.25 the
    // sum is 2.5: two sprites now, 0.5 kept, then three in the next step.
    mCarry += rate * dt;
    // One step spawns at most 256 sprites, and the remainder stays in mCarry for later steps.
    std::uint32_t count = static_cast<std::uint32_t>(std::min(mCarry, 256.0f));
    mCarry -= static_cast<float>(count);
    if (mAsset->getKind() == NX_EMITTER_GROUND && mLookup) {
        std::vector<NxMaterialLookupRequest> requests(count);
        for (NxMaterialLookupRequest& request : requests) {
            // Maps the random value to -1 up to 1, so a radius of 10 covers 10 units either way
            // along x and z, at the actor's own height.
            request.x = mPose.t.x + (random() * 2.0f - 1.0f) * mRadius;
            request.y = mPose.t.y;
            request.z = mPose.t.z + (random() * 2.0f - 1.0f) * mRadius;
        }
        if (count)
            mLookup->lookupMaterials(count, requests.data());
        // The material number is the set index. Numbers beyond the sets, such as 666 when a file
        // holds at most 64, spawn nothing, though their share of mCarry is already spent.
        for (const NxMaterialLookupRequest& request : requests)
            if (request.materialIndex < data.sets.size()) {
                const NxEmitterSet& s = data.sets[request.materialIndex];
                spawn(NxVec3(request.x, request.y, request.z), NxVec3(0.0f, 1.0f, 0.0f), s.speed, s.life);
            }
        return;
    }
    const NxEmitterSet& s = data.sets[0];
    // The second column of the pose's matrix is its own y axis, so turning the pose turns the
    // stream.
    NxVec3 up(mPose.M.m[0][1], mPose.M.m[1][1], mPose.M.m[2][1]);
    for (std::uint32_t i = 0; i < count; ++i)
        spawn(mPose.t, up, s.speed, s.life);
}

// ---- Module ----

NxModuleEmitter::~NxModuleEmitter() {
    // Each release erases the object from its list, which is what ends these loops.
    while (!mActors.empty())
        mActors.back()->release();
    while (!mAssets.empty())
        mAssets.back()->release();
}

NxEmitterAsset* NxModuleEmitter::createEmitterAsset(NxStream& stream, const char* name, NxEmitterKind kind) {
    auto* asset = new NxEmitterAsset;
    std::string fault;
    // The asset joins the module's list only after a successful read, so a failed one can simply
    // be deleted.
    if (!NxReadEmitterAsset(stream, asset->mData, fault)) {
        getSdk().report(NXE_INVALID_PARAMETER, std::string("emitter asset '") + (name ? name : "") + "': " + fault);
        delete asset;
        return nullptr;
    }
    asset->mName = name ? name : "";
    asset->mKind = kind;
    asset->mModule = this;
    mAssets.push_back(asset);
    return asset;
}
