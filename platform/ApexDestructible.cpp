/*
 * Builds breakable physics objects from a chunked mesh: one body carrying a convex hull per chunk,
 * replaced by a separate body per chunk once damage passes the asset's limit. An asset holds the
 * mesh and makes actors from it, and the module lists both so that they can be found and torn down
 * in order. The cached chunk poses link physics and drawing: creation, fracture() and step() write
 * them, while the renderable, its bounds and radius damage read them. One chunk index serves mesh,
 * shapes, centres, poses, bodies and bones alike, so the order of these must never diverge.
 */
#include "platform/ApexDestructible.h"

#include <algorithm>
#include <cmath>

namespace {

NxVec3 add(const NxVec3& a, const NxVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
NxVec3 sub(const NxVec3& a, const NxVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
NxVec3 scaledVec(const NxVec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float lengthVec(const NxVec3& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
// Multiplies the row-indexed matrix by v as a column, so m[r] dotted with v gives component r of
// the result.
NxVec3 rotate(const NxMat33& m, const NxVec3& v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
// Rotation comes first and translation second, so v is taken in the pose's own frame.
NxVec3 transform(const NxMat34& pose, const NxVec3& v) {
    return add(rotate(pose.M, v), pose.t);
}
NxVec3 cross(const NxVec3& a, const NxVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Chunk to world, from the whole's pose and the chunk centre in its frame.
NxMat34 chunkPose(const NxMat34& whole, const NxVec3& centre) {
    // The rotation is kept as it is and the centre is carried through the pose. With no rotation,
    // a whole at (10, 0, 0) and a centre of (0, 2, 0) put the chunk at (10, 2, 0).
    NxMat34 pose = whole;
    pose.t = transform(whole, centre);
    return pose;
}

} // namespace

// ---- Renderable ----

class DestructibleRenderable : public NxApexRenderable {
public:
    explicit DestructibleRenderable(NxDestructibleActor& actor) : mActor(actor) {}
    ~DestructibleRenderable() override { releaseBuffers(); }

    void updateRenderResources(bool rewriteBuffers) override;
    void dispatchRenderResources(NxUserRenderer& renderer) override {
        if (!mResource)
            return;
        NxApexRenderContext context;
        context.renderResource = mResource;
        renderer.renderResource(context);
    }
    NxBounds3 getBounds() const override;

private:
    void createBuffers();
    void releaseBuffers();

    // Held by reference, so the renderable must not outlive its actor; the actor owns it and
    // resets it first in release().
    NxDestructibleActor& mActor;
    NxUserRenderResourceManager* mManager = nullptr;
    NxUserRenderVertexBuffer* mVertices = nullptr;
    NxUserRenderIndexBuffer* mIndices = nullptr;
    NxUserRenderBoneBuffer* mBones = nullptr;
    NxUserRenderResource* mResource = nullptr;
    // Counts triangle corners, not distinct points, since no vertex is shared between triangles.
    // It sizes both the vertex and the index buffer.
    std::uint32_t mVertexCount = 0;
    // Set once the static vertex and index data have been uploaded; later updates then send just
    // the bone poses unless a rewrite is asked for.
    bool mWritten = false;
    // Set on the first attempt whether or not it succeeds, so a missing manager or a failed
    // resource is not retried on each update.
    bool mTried = false;
};

// Sizes the buffers from the whole mesh and creates them empty; updateRenderResources() fills
// them. If there is no manager, mResource stays null, and that makes the update and dispatch calls
// return early.
void DestructibleRenderable::createBuffers() {
    mTried = true;
    NxApexSDK& sdk = mActor.getAsset().getSdkOf();
    mManager = sdk.getRenderResourceManager();
    if (!mManager)
        return;
    const NxChunkedMeshData& data = mActor.getAsset().getData();
    mVertexCount = 0;
    for (const NxChunkMesh& chunk : data.chunks)
        mVertexCount += static_cast<std::uint32_t>(chunk.triangles.size());
    std::uint32_t chunks = static_cast<std::uint32_t>(data.chunks.size());

    NxUserRenderVertexBufferDesc vertexDesc;
    vertexDesc.maxVerts = mVertexCount;
    vertexDesc.hint = NX_HINT_STATIC;
    // Slots 0, 1 and 9 take positions, normals and the bone index. The writeData calls in
    // updateRenderResources() use the same slot numbers and must change along with these.
    vertexDesc.formats[0] = NX_FORMAT_FLOAT3;
    vertexDesc.formats[1] = NX_FORMAT_FLOAT3;
    vertexDesc.formats[9] = NX_FORMAT_USHORT1;
    mVertices = mManager->createVertexBuffer(vertexDesc);
    NxUserRenderIndexBufferDesc indexDesc;
    indexDesc.maxIndices = mVertexCount;
    // Indices run from 0 to mVertexCount - 1, so 65535 vertices need a highest index of 65534 and
    // still fit 16 bits. The upload tests the same threshold, and the two must agree on the
    // element size.
    indexDesc.format = mVertexCount > 0xFFFF ? NX_INDEX_UINT : NX_INDEX_USHORT;
    mIndices = mManager->createIndexBuffer(indexDesc);
    NxUserRenderBoneBufferDesc boneDesc;
    boneDesc.maxBones = chunks;
    boneDesc.format = 1;
    mBones = mManager->createBoneBuffer(boneDesc);

    NxUserRenderResourceDesc desc;
    if (mVertices)
        desc.vertexBuffers.push_back(mVertices);
    desc.numVerts = mVertexCount;
    desc.indexBuffer = mIndices;
    desc.numIndices = mVertexCount;
    desc.boneBuffer = mBones;
    desc.numBones = chunks;
    if (!data.materialName.empty())
        desc.material = sdk.getNamedResourceProvider()->getResource("ApexMaterials", data.materialName.c_str());
    desc.primitives = NX_PRIM_TRIANGLES;
    mResource = mManager->createResource(desc);
}

// The resource refers to the buffers, so it is released before them. Pointers are nulled
// afterwards, which makes a second call harmless.
void DestructibleRenderable::releaseBuffers() {
    if (!mManager)
        return;
    if (mResource)
        mManager->releaseResource(mResource);
    if (mBones)
        mManager->releaseBoneBuffer(mBones);
    if (mIndices)
        mManager->releaseIndexBuffer(mIndices);
    if (mVertices)
        mManager->releaseVertexBuffer(mVertices);
    mResource = nullptr, mBones = nullptr, mIndices = nullptr, mVertices = nullptr;
}

// Creates the buffers on first use, uploads geometry once or on request, and sends the bone poses
// on each call. Moving chunks therefore costs one matrix per chunk and no vertex rewrite.
void DestructibleRenderable::updateRenderResources(bool rewriteBuffers) {
    if (!mTried)
        createBuffers();
    if (!mResource)
        return;
    if (!mWritten || rewriteBuffers) {
        mWritten = true;
        const NxChunkedMeshData& data = mActor.getAsset().getData();
        const NxVec3 scale = mActor.mDesc.scale;
        std::vector<float> positions, normals;
        std::vector<std::uint16_t> bones;
        positions.reserve(mVertexCount * 3);
        normals.reserve(mVertexCount * 3);
        bones.reserve(mVertexCount);
        for (std::uint32_t c = 0; c < data.chunks.size(); ++c) {
            const NxChunkMesh& chunk = data.chunks[c];
            // Centres were computed from scaled points, so the scale has to be applied before the
            // centre is subtracted. The vertices end up in the chunk's own frame, which its bone
            // pose then places in the world.
            const NxVec3 centre = mActor.mChunkCentres[c];
            for (std::size_t t = 0; t + 2 < chunk.triangles.size(); t += 3) {
                NxVec3 p[3];
                for (int k = 0; k < 3; ++k) {
                    const float* q = &chunk.points[chunk.triangles[t + k] * 3];
                    p[k] = sub(NxVec3(q[0] * scale.x, q[1] * scale.y, q[2] * scale.z), centre);
                }
                // The cross product of two edges gives one flat normal for the whole triangle,
                // with its side set by the winding order. A triangle without area has length zero
                // and takes the up vector, avoiding a division by zero.
                NxVec3 n = cross(sub(p[1], p[0]), sub(p[2], p[0]));
                float len = lengthVec(n);
                n = len > 0.0f ? scaledVec(n, 1.0f / len) : NxVec3(0.0f, 1.0f, 0.0f);
                for (int k = 0; k < 3; ++k) {
                    positions.insert(positions.end(), {p[k].x, p[k].y, p[k].z});
                    normals.insert(normals.end(), {n.x, n.y, n.z});
                    // Each vertex follows exactly one bone, the one with its chunk's index, so
                    // chunks move rigidly.
                    bones.push_back(static_cast<std::uint16_t>(c));
                }
            }
        }
        if (mVertices && mVertexCount) {
            mVertices->writeData(0, positions.data(), 12, 0, mVertexCount);
            mVertices->writeData(1, normals.data(), 12, 0, mVertexCount);
            mVertices->writeData(9, bones.data(), 2, 0, mVertexCount);
        }
        if (mIndices && mVertexCount) {
            if (mVertexCount > 0xFFFF) {
                std::vector<std::uint32_t> indices(mVertexCount);
                // Vertices are already laid out in triangle order, so the index list simply counts
                // upwards.
                for (std::uint32_t i = 0; i < mVertexCount; ++i)
                    indices[i] = i;
                mIndices->writeData(indices.data(), 4, 0, mVertexCount);
            } else {
                std::vector<std::uint16_t> indices(mVertexCount);
                for (std::uint32_t i = 0; i < mVertexCount; ++i)
                    indices[i] = static_cast<std::uint16_t>(i);
                mIndices->writeData(indices.data(), 2, 0, mVertexCount);
            }
        }
    }
    if (mBones) {
        std::uint32_t chunks = mActor.getChunkCount();
        // Twelve floats per chunk, nine for the rotation row by row and three for the translation,
        // which makes the 48-byte stride passed to writeData. Chunk 2 starts at float 24.
        std::vector<float> poses(chunks * 12);
        for (std::uint32_t c = 0; c < chunks; ++c) {
            NxMat34 pose = mActor.getChunkPose(c);
            float* out = &poses[c * 12];
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    out[r * 3 + k] = pose.M.m[r][k];
            out[9] = pose.t.x, out[10] = pose.t.y, out[11] = pose.t.z;
        }
        mBones->writeData(0, poses.data(), 48, 0, chunks);
    }
}

// Carries each chunk point through the same scale, centre and pose steps as drawing does, so the
// box fits the chunks where they are now, also after they have come apart. The cost grows with the
// number of mesh points on every call.
NxBounds3 DestructibleRenderable::getBounds() const {
    NxBounds3 bounds;
    const NxChunkedMeshData& data = mActor.getAsset().getData();
    const NxVec3 scale = mActor.mDesc.scale;
    for (std::uint32_t c = 0; c < data.chunks.size() && c < mActor.getChunkCount(); ++c) {
        NxMat34 pose = mActor.getChunkPose(c);
        const NxChunkMesh& chunk = data.chunks[c];
        for (std::size_t i = 0; i + 2 < chunk.points.size(); i += 3) {
            NxVec3 local = sub(NxVec3(chunk.points[i] * scale.x, chunk.points[i + 1] * scale.y,
                                      chunk.points[i + 2] * scale.z),
                               mActor.mChunkCentres[c]);
            NxVec3 p = transform(pose, local);
            bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y), std::min(bounds.min.z, p.z)};
            bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y), std::max(bounds.max.z, p.z)};
        }
    }
    return bounds;
}

// ---- Asset ----

void NxDestructibleAsset::release() {
    if (mModule)
        std::erase(mModule->mAssets, this);
    // Actors made from it go first: they draw with its data.
    if (mModule) {
        // Works on a copy because actor->release() erases the actor from the module's list, which
        // would invalidate the iteration.
        std::vector<NxDestructibleActor*> actors = mModule->mActors;
        for (NxDestructibleActor* actor : actors)
            if (&actor->getAsset() == this)
                actor->release();
    }
    delete this;
}

// Goes through the module, so mModule must be set before this is called.
NxApexSDK& NxDestructibleAsset::getSdkOf() const {
    return mModule->getSdk();
}

// Cooks one hull per chunk, joins them as shapes of a single body and registers the actor. Returns
// null if a physics scene or SDK is absent, the scene is not writable, a hull fails or the body
// cannot be created.
NxDestructibleActor* NxDestructibleAsset::createDestructibleActor(const NxDestructibleActorDesc& desc,
                                                                  NxApexScene& apexScene) {
    NxScene* scene = apexScene.getPhysXScene();
    NxPhysicsSDK* sdk = getSdkOf().getPhysXSDK();
    if (!scene || !sdk || !scene->isWritable())
        return nullptr;
    auto* actor = new NxDestructibleActor;
    actor->mAsset = this;
    actor->mScene = &apexScene;
    actor->mDesc = desc;
    // The stored template drops the caller's shape and body pointers, as it is used again in
    // fracture(), long after the caller's objects may be gone. Both are filled in afresh for each
    // body created.
    actor->mDesc.actorDescTemplate.shapes.clear();
    actor->mDesc.actorDescTemplate.body = nullptr;

    // Each chunk's hull around its own centre, so that a broken-off chunk
    // turns about its middle.
    std::vector<NxConvexShapeDesc> shapes(mData.chunks.size(), desc.shapeDescTemplate);
    for (std::size_t c = 0; c < mData.chunks.size(); ++c) {
        const NxChunkMesh& chunk = mData.chunks[c];
        NxVec3 centre;
        std::size_t n = chunk.points.size() / 3;
        for (std::size_t i = 0; i < n; ++i)
            centre = add(centre, NxVec3(chunk.points[i * 3] * desc.scale.x, chunk.points[i * 3 + 1] * desc.scale.y,
                                        chunk.points[i * 3 + 2] * desc.scale.z));
        // The centre is the plain average of the scaled points. Two points at x 0 and 2 with a
        // scale of 2 become 0 and 4, giving a centre of 2 and hull points at -2 and 2.
        centre = scaledVec(centre, 1.0f / static_cast<float>(n));
        actor->mChunkCentres.push_back(centre);
        NxConvexMeshDesc meshDesc;
        for (std::size_t i = 0; i < n; ++i) {
            meshDesc.points.push_back(chunk.points[i * 3] * desc.scale.x - centre.x);
            meshDesc.points.push_back(chunk.points[i * 3 + 1] * desc.scale.y - centre.y);
            meshDesc.points.push_back(chunk.points[i * 3 + 2] * desc.scale.z - centre.z);
        }
        std::vector<std::uint8_t> cooked;
        NxConvexMesh* mesh = nullptr;
        if (NxCookConvexMesh(meshDesc, cooked))
            mesh = sdk->createConvexMesh(cooked.data(), cooked.size());
        if (!mesh) {
            getSdkOf().report(NXE_INVALID_PARAMETER, "destructible '" + mName + "': chunk " + std::to_string(c) +
                                                         " is flat or degenerate");
            // The actor is not yet listed in the module or stepped by the scene, so handing back
            // the hulls made so far and deleting it undoes everything.
            for (NxConvexMesh* made : actor->mMeshes)
                sdk->releaseConvexMesh(*made);
            delete actor;
            return nullptr;
        }
        shapes[c].meshData = mesh;
        shapes[c].localPose = NxMat34();
        // The hull points are relative to the centre, so the shape is moved back out by it to sit
        // in its place within the whole.
        shapes[c].localPose.t = centre;
        shapes[c].userData = nullptr;
        actor->mMeshes.push_back(mesh);
        actor->mChunkPoses.push_back(chunkPose(desc.globalPose, centre));
    }
    actor->mChunkActors.assign(mData.chunks.size(), nullptr);

    NxActorDesc whole = actor->mDesc.actorDescTemplate;
    whole.globalPose = desc.globalPose;
    // Shapes are added in chunk order, which lets findChunk() treat a shape's position in the body
    // as its chunk index. The pointers stay valid because the vector was sized up front and does
    // not grow.
    for (NxConvexShapeDesc& shape : shapes)
        whole.shapes.push_back(&shape);
    NxBodyDesc body = desc.bodyDescTemplate;
    if (desc.dynamic) {
        whole.body = &body;
        // A dynamic body needs a mass, so a template without a positive density falls back to 1.
        if (whole.density <= 0.0f)
            whole.density = 1.0f;
    } else {
        // A body-less actor is static in PhysX; it can still be damaged and then breaks into
        // dynamic chunks.
        whole.body = nullptr;
        whole.density = 0.0f;
    }
    actor->mWhole = scene->createActor(whole);
    if (!actor->mWhole) {
        for (NxConvexMesh* made : actor->mMeshes)
            sdk->releaseConvexMesh(*made);
        delete actor;
        return nullptr;
    }
    // Registration comes last, so neither the module nor the scene sees an actor whose
    // construction failed.
    mModule->mActors.push_back(actor);
    apexScene.addSteppable(actor);
    return actor;
}

// ---- Actor ----

NxDestructibleActor::~NxDestructibleActor() = default;

// Created on first request and owned by the actor, so the returned pointer dies with release().
NxApexRenderable* NxDestructibleActor::getRenderable() {
    if (!mRenderable)
        mRenderable = std::make_unique<DestructibleRenderable>(*this);
    return mRenderable.get();
}

// Hands the whole and the loose chunks back to the physics scene, if there is one, and clears the
// pointers in either case. Calling it twice is harmless.
void NxDestructibleActor::releaseBodies() {
    NxScene* scene = mScene ? mScene->getPhysXScene() : nullptr;
    if (scene) {
        if (mWhole)
            scene->releaseActor(*mWhole);
        for (NxActor* chunk : mChunkActors)
            if (chunk)
                scene->releaseActor(*chunk);
    }
    mWhole = nullptr;
    std::fill(mChunkActors.begin(), mChunkActors.end(), nullptr);
}

// Tears down in dependency order: the renderable, the bodies, the registrations and last the
// hulls. The object deletes itself, so the caller must not touch it afterwards.
void NxDestructibleActor::release() {
    mRenderable.reset();
    releaseBodies();
    if (mScene)
        mScene->removeSteppable(this);
    if (mAsset && mAsset->mModule)
        std::erase(mAsset->mModule->mActors, this);
    // The hulls go once no shape uses them.
    if (mAsset)
        if (NxPhysicsSDK* sdk = mAsset->getSdkOf().getPhysXSDK())
            for (NxConvexMesh* mesh : mMeshes)
                sdk->releaseConvexMesh(*mesh);
    mMeshes.clear();
    delete this;
}

void NxDestructibleActor::detachScene() {
    // The scene goes before the physics scene under it: the bodies and
    // hulls are handed back now, while it exists.
    releaseBodies();
    if (NxPhysicsSDK* sdk = mAsset->getSdkOf().getPhysXSDK())
        for (NxConvexMesh* mesh : mMeshes)
            sdk->releaseConvexMesh(*mesh);
    // Emptying the list keeps a later release() from handing the same hulls back a second time.
    mMeshes.clear();
    // With no scene, a later release() skips the bodies and the steppable list, and damage can no
    // longer fracture the actor or push its chunks.
    mScene = nullptr;
}

// Until fracture, each valid index gives the same whole body. Afterwards the result may be null
// even for a valid index, if the chunk's body failed to be created or was removed for straying too
// far.
NxActor* NxDestructibleActor::getChunkActor(std::uint32_t chunk) const {
    if (chunk >= mChunkActors.size())
        return nullptr;
    return mFractured ? mChunkActors[chunk] : mWhole;
}

// Returns the cached pose, so a moving chunk is reported where it was at the last step. An index
// out of range gives a default pose.
NxMat34 NxDestructibleActor::getChunkPose(std::uint32_t chunk) const {
    return chunk < mChunkPoses.size() ? mChunkPoses[chunk] : NxMat34();
}

// A missing or static whole counts as resting. After fracture, chunks without a body are passed
// over, and one that is awake is enough to return false.
bool NxDestructibleActor::isAtRest() const {
    if (!mFractured)
        return !mWhole || !mWhole->isDynamic() || mWhole->isSleeping();
    for (NxActor* chunk : mChunkActors)
        if (chunk && !chunk->isSleeping())
            return false;
    return true;
}

// Maps a shape to its chunk in either state: by the shape's position within the whole, or by which
// loose body owns it. Returns -1 for a null shape or one belonging to something else.
int NxDestructibleActor::findChunk(const NxShape* shape) const {
    if (!shape)
        return -1;
    if (mWhole && &shape->getActor() == mWhole) {
        NxShape* const* shapes = mWhole->getShapes();
        for (std::uint32_t i = 0; i < mWhole->getNbShapes(); ++i)
            if (shapes[i] == shape)
                return static_cast<int>(i);
        return -1;
    }
    for (std::size_t c = 0; c < mChunkActors.size(); ++c)
        if (mChunkActors[c] && &shape->getActor() == mChunkActors[c])
            return static_cast<int>(c);
    return -1;
}

// Before fracture, a hit adds to or replaces the stored damage and may break the whole; chunkIndex
// plays no part. After fracture, the damage amount merely has to be positive, and the momentum
// pushes the chunk named by chunkIndex.
void NxDestructibleActor::applyDamage(float damage, float momentum, const NxVec3& position,
                                      const NxVec3& direction, int chunkIndex) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // damage.
    if (!(damage > 0.0f))
        return;
    const NxDestructibleParameters& params = mDesc.destructibleParameters;
    if (params.damageCap > 0.0f)
        damage = std::min(damage, params.damageCap);
    if (mFractured) {
        // A loose chunk is only pushed.
        if (chunkIndex >= 0 && static_cast<std::size_t>(chunkIndex) < mChunkActors.size() &&
            mChunkActors[chunkIndex] && mScene && mScene->getPhysXScene()->isWritable())
            mChunkActors[chunkIndex]->addForceAtPos(scaledVec(direction, momentum * params.momentumToImpulse), position,
                                                    NX_IMPULSE);
        return;
    }
    // With a limit of 50, two hits of 30 break the actor on the second one if damage accumulates
    // (60 > 50). Without the flag each hit stands alone, and 30 never breaks it. Damage equal to
    // the limit does not break it either.
    mDamage = (params.flags & NX_DESTRUCTIBLE_ACCUMULATE_DAMAGE) ? mDamage + damage : damage;
    if (mDamage > mAsset->getDamageLimit())
        fracture(position, momentum, &direction);
}

void NxDestructibleActor::applyRadiusDamage(float damage, float momentum, const NxVec3& position, float radius,
                                            bool falloff) {
    if (!(damage > 0.0f) || !(radius > 0.0f))
        return;
    // Distance to the nearest chunk centre decides what reaches the actor.
    float nearest = 3.4028235e38f;
    // Distances run to chunk centres, not surfaces. With no chunks, the starting value stays in
    // place and the radius test below ends the call.
    for (const NxMat34& pose : mChunkPoses)
        nearest = std::min(nearest, lengthVec(sub(pose.t, position)));
    if (nearest > radius)
        return;
    // Falloff is linear from full damage at a chunk centre to nothing at the radius: damage 100,
    // radius 4 and nearest centre at 1 give 75. The cap further down applies to this reduced
    // amount.
    float amount = falloff ? damage * (1.0f - nearest / radius) : damage;
    const NxDestructibleParameters& params = mDesc.destructibleParameters;
    if (mFractured) {
        if (!mScene || !mScene->getPhysXScene()->isWritable())
            return;
        for (std::size_t c = 0; c < mChunkActors.size(); ++c) {
            if (!mChunkActors[c])
                continue;
            // Loose chunks are pushed straight away from the blast. Falloff does not weaken this
            // push; a chunk within the radius gets the full impulse, and one centred exactly on
            // the blast goes up.
            NxVec3 away = sub(mChunkPoses[c].t, position);
            float len = lengthVec(away);
            if (len > radius)
                continue;
            away = len > 0.0f ? scaledVec(away, 1.0f / len) : NxVec3(0.0f, 1.0f, 0.0f);
            mChunkActors[c]->addForce(scaledVec(away, momentum * params.momentumToImpulse), NX_IMPULSE);
        }
        return;
    }
    if (params.damageCap > 0.0f)
        amount = std::min(amount, params.damageCap);
    mDamage = (params.flags & NX_DESTRUCTIBLE_ACCUMULATE_DAMAGE) ? mDamage + amount : amount;
    // A null direction tells fracture() to throw the chunks outwards from the position instead of
    // all one way.
    if (mDamage > mAsset->getDamageLimit())
        fracture(position, momentum, nullptr);
}

// Swaps the whole for one dynamic body per chunk at the same places. If it returns early, the
// stored damage remains, so with accumulation the next damaging hit tries again.
void NxDestructibleActor::fracture(const NxVec3& position, float momentum, const NxVec3* direction) {
    NxScene* scene = mScene ? mScene->getPhysXScene() : nullptr;
    if (!scene || !scene->isWritable() || !mWhole)
        return;
    const NxDestructibleParameters& params = mDesc.destructibleParameters;
    // Fewer than two depth entries means there is nothing to forbid breaking; otherwise the flag
    // on entry 1 decides.
    bool breakable = params.depthParameters.size() < 2 ||
                     (params.depthParameters[1].flags & NX_DESTRUCTIBLE_DEPTH_BREAKABLE) != 0;
    if (!breakable)
        return;
    // Pose, velocity and shape settings are all read from the whole before it is released, since
    // its shapes go with it.
    NxMat34 wholePose = mWhole->getGlobalPose();
    NxVec3 linear = mWhole->isDynamic() ? mWhole->getLinearVelocity() : NxVec3();
    std::vector<NxConvexShapeDesc> shapes(mChunkPoses.size());
    NxShape* const* wholeShapes = mWhole->getShapes();
    for (std::uint32_t c = 0; c < mChunkPoses.size() && c < mWhole->getNbShapes(); ++c)
        wholeShapes[c]->saveToDesc(shapes[c]);
    scene->releaseActor(*mWhole);
    mWhole = nullptr;
    mFractured = true;

    NxBodyDesc body = mDesc.bodyDescTemplate;
    for (std::size_t c = 0; c < mChunkPoses.size(); ++c) {
        NxActorDesc desc = mDesc.actorDescTemplate;
        desc.shapes.clear();
        // Each new body sits at its chunk's centre, so the offset the shape had inside the whole
        // must be cleared or it would be applied twice.
        shapes[c].localPose = NxMat34();
        desc.shapes.push_back(&shapes[c]);
        desc.globalPose = chunkPose(wholePose, mChunkCentres[c]);
        desc.body = &body;
        // The density falls back to 1 as it does for the whole and is then scaled: density 2 with
        // a massScale of 0.5 gives 1.
        desc.density = (desc.density > 0.0f ? desc.density : 1.0f) * params.massScale;
        NxActor* chunk = scene->createActor(desc);
        mChunkActors[c] = chunk;
        // Stored at once, so that drawing is right before the next step. It is set even if the
        // body could not be created, and such a chunk then stays at this pose.
        mChunkPoses[c] = desc.globalPose;
        if (!chunk)
            continue;
        NxVec3 away = direction ? *direction : sub(desc.globalPose.t, position);
        float len = lengthVec(away);
        away = len > 0.0f ? scaledVec(away, 1.0f / len) : NxVec3(0.0f, 1.0f, 0.0f);
        // An impulse divided by mass is a change of speed, added to the motion the whole had:
        // momentum 10, factor 1 and mass 2 add 5. The lower bound on mass avoids dividing by zero.
        NxVec3 velocity = add(linear, scaledVec(away, momentum * params.momentumToImpulse / std::max(chunk->getMass(), 1e-3f)));
        float speed = lengthVec(velocity);
        if (params.maxChunkSpeed > 0.0f && speed > params.maxChunkSpeed)
            velocity = scaledVec(velocity, params.maxChunkSpeed / speed);
        chunk->setLinearVelocity(velocity);
    }
}

// Copies body poses into the cache after the simulation has moved them. A static whole is skipped,
// as the poses set at creation still hold.
void NxDestructibleActor::step(float) {
    if (!mFractured) {
        if (mWhole && mWhole->isDynamic()) {
            NxMat34 pose = mWhole->getGlobalPose();
            for (std::size_t c = 0; c < mChunkPoses.size(); ++c)
                mChunkPoses[c] = chunkPose(pose, mChunkCentres[c]);
        }
        return;
    }
    const float limit = mDesc.destructibleParameters.debrisMaxSeparation;
    for (std::size_t c = 0; c < mChunkActors.size(); ++c) {
        NxActor* chunk = mChunkActors[c];
        if (!chunk)
            continue;
        mChunkPoses[c] = chunk->getGlobalPose();
        // Separation is measured from the pose the actor was created with. A limit of zero or less
        // turns the removal off.
        if (limit > 0.0f && lengthVec(sub(mChunkPoses[c].t, mDesc.globalPose.t)) > limit && mScene &&
            mScene->getPhysXScene()->isWritable()) {
            mScene->getPhysXScene()->releaseActor(*chunk);
            // The slot is cleared rather than erased so that the later chunks keep their indices;
            // the hull stays in mMeshes until the actor lets go of it.
            mChunkActors[c] = nullptr;
        }
    }
}

// ---- Module ----

NxModuleDestructible::~NxModuleDestructible() {
    // Each release() takes the object out of the list, which is what ends these loops. Actors go
    // before assets because they reach the module and SDK through their asset.
    while (!mActors.empty())
        mActors.back()->release();
    while (!mAssets.empty())
        mAssets.back()->release();
}

// Reads the mesh from the stream and lists the asset only once that has worked. On failure the
// reader's message is reported along with the name, and null is returned. A null name is treated
// as empty.
NxDestructibleAsset* NxModuleDestructible::createDestructibleAsset(NxStream& stream, const char* name) {
    auto* asset = new NxDestructibleAsset;
    std::string fault;
    if (!NxReadChunkedMesh(stream, "ZVDA", asset->mData, fault)) {
        getSdk().report(NXE_INVALID_PARAMETER, std::string("destructible asset '") + (name ? name : "") + "': " + fault);
        delete asset;
        return nullptr;
    }
    asset->mName = name ? name : "";
    asset->mModule = this;
    mAssets.push_back(asset);
    return asset;
}

// Asks each actor in turn, so the cost grows with the number of actors and their chunks.
// chunkIndex may be null, and it is left untouched when no actor owns the shape.
NxDestructibleActor* NxModuleDestructible::getDestructibleAndChunk(const NxShape* shape, int* chunkIndex) const {
    for (NxDestructibleActor* actor : mActors) {
        int chunk = actor->findChunk(shape);
        if (chunk >= 0) {
            if (chunkIndex)
                *chunkIndex = chunk;
            return actor;
        }
    }
    return nullptr;
}
