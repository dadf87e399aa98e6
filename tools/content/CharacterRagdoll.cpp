#include "tools/content/CharacterRagdoll.h"

#include <cstdint>
#include <vector>

#include "tools/CharacterSkeleton.h"
#include "tools/ChunkArrays.h"
#include "tools/content/Units.h"

namespace content {

using tools::copyOut;

// The character's ragdoll: one box chunk per bone of the skeleton, wrapping
// the flesh that bone carries, every vertex skinned to it. The game boxes
// four fifths of each chunk's bounds, so neighbours that are not joined to
// each other (the torso pieces two apart, the thighs, the neck and the
// collar bones) never start inside one another.

namespace {

using cindervale::character::boneCount;
using cindervale::character::bones;

struct Flesh {
    const char* bone;
    float lo[3], hi[3];
};

// Model space of the bind pose: y up, facing +z, the left side at +x. The
// right side mirrors the left.
constexpr Flesh leftAndMiddle[] = {
    {"pelvis", {-0.17f, 0.88f, -0.12f}, {0.17f, 1.10f, 0.12f}},
    {"spine", {-0.18f, 1.10f, -0.11f}, {0.18f, 1.25f, 0.11f}},
    {"spine1", {-0.19f, 1.25f, -0.11f}, {0.19f, 1.40f, 0.11f}},
    {"chest", {-0.19f, 1.40f, -0.11f}, {0.19f, 1.55f, 0.11f}},
    {"neck", {-0.055f, 1.55f, -0.055f}, {0.055f, 1.65f, 0.07f}},
    {"head", {-0.10f, 1.61f, -0.09f}, {0.10f, 1.86f, 0.14f}},
    {"l_clavicle", {0.03f, 1.43f, -0.07f}, {0.20f, 1.57f, 0.07f}},
    {"l_upperarm", {0.20f, 1.44f, -0.06f}, {0.48f, 1.56f, 0.06f}},
    {"l_forearm", {0.48f, 1.455f, -0.045f}, {0.73f, 1.545f, 0.045f}},
    {"l_hand", {0.73f, 1.465f, -0.035f}, {0.84f, 1.535f, 0.035f}},
    {"l_thigh", {0.02f, 0.50f, -0.08f}, {0.18f, 0.97f, 0.08f}},
    {"l_calf", {0.042f, 0.10f, -0.058f}, {0.158f, 0.50f, 0.058f}},
    {"l_foot", {0.055f, 0.0f, -0.09f}, {0.145f, 0.10f, 0.12f}},
    {"l_toe", {0.06f, 0.0f, 0.12f}, {0.14f, 0.06f, 0.20f}},
};

int boneIndex(const std::string& name) {
    for (int i = 0; i < boneCount; ++i)
        if (name == bones[i].name)
            return i;
    return -1;
}

// The flesh bounds of every bone, by bone index; false when a bone has none.
bool fleshOfBones(std::vector<Flesh>& out) {
    out.assign(static_cast<std::size_t>(boneCount), Flesh{nullptr, {0, 0, 0}, {0, 0, 0}});
    for (const Flesh& f : leftAndMiddle) {
        const int b = boneIndex(f.bone);
        if (b < 0)
            return false;
        out[static_cast<std::size_t>(b)] = f;
        if (f.bone[0] != 'l' || f.bone[1] != '_')
            continue;
        const int r = boneIndex(std::string("r_") + (f.bone + 2));
        if (r < 0)
            return false;
        Flesh& m = out[static_cast<std::size_t>(r)];
        m = f;
        m.bone = bones[r].name;
        m.lo[0] = -f.hi[0];
        m.hi[0] = -f.lo[0];
    }
    for (const Flesh& f : out)
        if (!f.bone)
            return false;
    return true;
}

} // namespace

zv::Ref<zv::Mesh> characterRagdoll() {
    std::vector<Flesh> flesh;
    if (!fleshOfBones(flesh))
        return {};
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    for (int b = 0; b < boneCount; ++b) {
        if (b > 0)
            mesh->addChunk();
        zv::MeshChunk& c = mesh->chunk(static_cast<std::uint32_t>(b));
        const Flesh& f = flesh[static_cast<std::size_t>(b)];
        c.name = f.bone;
        std::vector<float> p;
        for (int i = 0; i < 8; ++i) {
            p.push_back(units((i & 1) ? f.hi[0] : f.lo[0]));
            p.push_back(units((i & 2) ? f.hi[1] : f.lo[1]));
            p.push_back(units((i & 4) ? f.hi[2] : f.lo[2]));
        }
        // Twelve triangles, each turned outwards.
        const std::vector<std::uint32_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        c.vertexCount = 8;
        c.positions = copyOut(p);
        c.indexCount = static_cast<std::uint32_t>(indices.size());
        c.indices = copyOut(indices);
        c.boneInfluences = 1;
        c.boneIndices = copyOut(std::vector<std::int32_t>(8, b));
        c.boneWeights = copyOut(std::vector<float>(8, 1.0f));
    }
    mesh->computeBounds();
    return mesh;
}

// How each bone hangs on its parent: the knees and elbows are hinges (the
// knee about the body's side axis, the elbow of the outstretched arm about
// the up axis), every other bone a ball joint. The root has none.
std::string characterJointText() {
    std::string text = "// The character's ragdoll joints, one per bone below the pelvis.\n";
    for (int b = 0; b < boneCount; ++b) {
        if (bones[b].parent < 0)
            continue;
        const std::string name = bones[b].name;
        if (name.find("calf") != std::string::npos)
            text += "RevoluteJoint " + name + " { Axes 1 2 }\n";
        else if (name.find("forearm") != std::string::npos)
            text += "RevoluteJoint " + name + " { Axes 2 1 }\n";
        else
            text += "SphericalJoint " + name + " { }\n";
    }
    return text;
}

} // namespace content
