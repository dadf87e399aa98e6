#pragma once
// What the ragdoll harnesses and the seed maker share: in-memory files for a
// ragdoll level record to name, a three-bone skeleton "ragdoll/body.skel"
// and the sample crate as its mesh "ragdoll/body.mesh" and as the mesh of
// the arrow a saved ragdoll may carry.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "core/Stream.h"
#include "weapon/ArrowObject.h"

namespace fuzz {

inline std::string ragdollSkeletonBytes() {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeValue(out, std::uint32_t(0));
    zv::writeValue(out, std::uint16_t(3));
    const char* names[3] = {"SpineBase", "Head", "LeftKnee"};
    const float heights[3] = {2.0f, 1.5f, -1.0f};
    const std::uint32_t parents[3] = {0xffffffffu, 0, 0};
    for (int i = 0; i < 3; ++i) {
        zv::writeString(out, names[i]);
        const float position[3] = {0.0f, heights[i], 0.0f};
        const float rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        zv::writeValue(out, position);
        zv::writeValue(out, rotation);
        zv::writeValue(out, parents[i]);
    }
    return std::string(bytes.begin(), bytes.end());
}

inline void addRagdollFiles(MemoryFiles& files, const char* crateMesh) {
    std::ifstream sample(crateMesh, std::ios::binary);
    files.files["ragdoll/body.mesh"].assign(std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>());
    files.files[zv::arrowMeshFile] = files.files["ragdoll/body.mesh"];
    files.files["ragdoll/body.skel"] = ragdollSkeletonBytes();
    files.files["base/texturelib/default_mtl.mat"] = "MadeOf Wood\n";
}

} // namespace fuzz
