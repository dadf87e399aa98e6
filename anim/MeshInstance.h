#pragma once
// A placed copy of a mesh for the renderer: a high-detail and a low-detail
// mesh (often the same), the world placement and the instance flags.
//
// Only what the animated models and the mesh objects need so far: the two
// meshes, the flag word, the world and previous matrices and the world
// sphere. Main thread only.

#include <cstdint>

#include "anim/Mesh.h"
#include "core/Matrix.h"
#include "core/Ref.h"

namespace zv {

class MeshInstance {
public:
    // Flag bits.
    static constexpr std::uint32_t roomGeometry = 1;
    static constexpr std::uint32_t useLowMesh = 2;
    static constexpr std::uint32_t worldSphereStale = 4;
    static constexpr std::uint32_t noVelocity = 8;

    // Null without a high mesh; a missing low mesh is the high one.
    static Ref<MeshInstance> create(const Ref<Mesh>& high, const Ref<Mesh>& low) {
        if (high.isNull())
            return {};
        Ref<MeshInstance> instance(new MeshInstance);
        instance->mHigh = high;
        instance->mLow = low.isValid() ? low : high;
        const Vector4& centre = high->getSphereCentre();
        instance->mLocalCentre = Vector4(centre.x, centre.y, centre.z, 0.0f);
        instance->mSphere.radius = high->getSphereRadius();
        return instance;
    }

    // The high mesh's bounding sphere placed by the world matrix, computed
    // again on the first request after a move. The radius is the mesh's own:
    // a scaled matrix does not change it.
    struct WorldSphere {
        Vector4 centre{0.0f, 0.0f, 0.0f, 1.0f};
        float radius = 1.0f;
    };
    const WorldSphere& getWorldSphere() {
        if (flags & worldSphereStale) {
            mSphere.centre = Vector4::transformed(world, Vector4(mLocalCentre.x, mLocalCentre.y, mLocalCentre.z, 1.0f));
            mSphere.centre.w = 1.0f;
            flags &= ~worldSphereStale;
        }
        return mSphere;
    }
    // Takes the high mesh's bounds again (the mesh's sphere changes with
    // them) and returns the world sphere from the new centre and radius.
    const WorldSphere& updateBounds() {
        mHigh->computeBounds();
        const Vector4& centre = mHigh->getSphereCentre();
        mLocalCentre = Vector4(centre.x, centre.y, centre.z, 0.0f);
        mSphere.radius = mHigh->getSphereRadius();
        flags |= worldSphereStale;
        return getWorldSphere();
    }
    // A move by the owner: the world sphere is stale. The previous matrix is
    // the one the renderer last drew with, however often the owner moved.
    void moveTo(const Matrix4& matrix) {
        world = matrix;
        flags |= worldSphereStale;
    }

    // Bounds kept by the owner in world space (a ragdoll, whose vertices are
    // skinned into the world): the sphere as given, no local offset.
    void setWorldSphere(const Vector4& centre, float radius) {
        mLocalCentre = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        mSphere.centre = centre;
        mSphere.radius = radius;
        flags &= ~worldSphereStale;
    }

    // The low-detail mesh while useLowMesh is set, else the high one.
    const Ref<Mesh>& getMesh() const { return (flags & useLowMesh) ? mLow : mHigh; }
    const Ref<Mesh>& getHighMesh() const { return mHigh; }
    const Ref<Mesh>& getLowMesh() const { return mLow; }

    Matrix4 world;
    // The world matrix the motion-blur pass last drew the instance with.
    Matrix4 previousWorld;
    std::uint32_t flags = worldSphereStale;

private:
    Ref<Mesh> mHigh;
    Ref<Mesh> mLow;
    Vector4 mLocalCentre{0.0f, 0.0f, 0.0f, 0.0f};
    WorldSphere mSphere;
};

} // namespace zv
