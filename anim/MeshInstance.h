#pragma once
// A placed copy of a mesh for the renderer: a high-detail and a low-detail
// mesh (often the same), the world placement and the instance flags.
//
// Only what the animated models and the renderer need so far: the two
// meshes, the flag word, the world matrix and last frame's. Main thread only.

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
        return instance;
    }

    // The low-detail mesh while useLowMesh is set, else the high one.
    const Ref<Mesh>& getMesh() const { return (flags & useLowMesh) ? mLow : mHigh; }
    const Ref<Mesh>& getHighMesh() const { return mHigh; }
    const Ref<Mesh>& getLowMesh() const { return mLow; }

    Matrix4 world;
    // The world matrix the motion-blur pass last drew the instance with.
    Matrix4 previousWorld;
    std::uint32_t flags = 0;

private:
    Ref<Mesh> mHigh;
    Ref<Mesh> mLow;
};

} // namespace zv
