#pragma once
// One animated instance: a pose driven by a mixer, the shared mesh it
// deforms and a mesh instance whose meshes are private clones of it.
//
//     zv::Ref<zv::SkinnedModel> model = zv::SkinnedModel::create(mesh, pose, lowMesh);
//     model->mixer.addChannel(idle);
//     model->update(dt, visible);  // advance; refresh the bone palettes when drawn
//
// Drawing skins on the GPU from each chunk's palette matrices, which every
// evaluated update copies from the pose. The CPU skins positions only for a
// bullet-line search (findVerticesInRadius), into one scratch array shared
// by every model, and marks the vertices hit in the instance's own colours.
//
// Main thread only.

#include <cstdint>

#include "anim/AnimMixer.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "core/Matrix.h"
#include "core/Ref.h"

namespace zv {

class SkinnedModel {
public:
    // Null when mesh or pose is empty. The shared meshes drop their CPU
    // arrays the GPU already holds (positions, indices and skin data stay for
    // CPU skinning); the instance draws clones sharing their arrays. A missing
    // low mesh, or the mesh itself, gives one clone used for both details.
    static Ref<SkinnedModel> create(const Ref<Mesh>& mesh, const Ref<Pose>& pose, const Ref<Mesh>& lowMesh);

    SkinnedModel(const SkinnedModel&) = delete;
    SkinnedModel& operator=(const SkinnedModel&) = delete;

    // Advances the mixer; when evaluating, also refreshes the drawn mesh's
    // palette matrices.
    void update(float dt, bool evaluate);
    // After the pose was changed directly (ragdolls).
    void updateSkin();

    Ref<Mesh> getMesh() const { return instance->getMesh(); }
    const Ref<Pose>& getPose() const { return mixer.getPose(); }
    Ref<Pose> getBindPose() const { return mixer.getBindPose(); }

    // Skins the source positions with the current pose and marks (red = 0)
    // the instance's vertices within radius of the ray's line; their count.
    std::uint32_t findVerticesInRadius(const Ray& ray, float radius);

    // Each palette slot of the mesh's chunks gets its bone's skinning matrix
    // (3 x 3 columns and translation) with the bone's world movement since
    // its last world update in the fourth row.
    void updatePaletteMatrices(Mesh& mesh);

    // Weighted sum of 12-float skinning matrices; the first null matrix
    // ends the sum (m0 must be present).
    static void blendMatrices(float out[12], const float* m0, float w0, const float* m1, float w1,
                              const float* m2 = nullptr, float w2 = 0.0f, const float* m3 = nullptr,
                              float w3 = 0.0f);

    // The CPU-skinned positions of the last search: three floats per vertex.
    static const float* scratchData();
    static std::uint32_t scratchCount();
    // Level unload: forgets the positions and keeps the storage.
    static void clearScratch();

    Ref<MeshInstance> instance;
    Ref<Mesh> source;
    AnimMixer mixer;

private:
    explicit SkinnedModel(const Ref<Pose>& pose) : mixer(pose) {}

    void skinSource();
};

} // namespace zv
