// Mesh object level records (kind 4), in both stored forms: the first input
// byte is the stream's data version (6 and below the old physics-object
// form, above it the shape kind and a shapeless description).
//
// The record's mesh comes from a small package in memory: "props/crate.mesh"
// (the sample crate, without its rig) and a default material without shader
// blocks, so the mesh loads on the CPU as without a GL driver. A started,
// single-threaded physics world takes the bodies.
#include <fstream>
#include <iterator>

#include "FuzzSupport.h"
#include "anim/Mesh.h"
#include "core/Settings.h"
#include "physics/PhysicsWorld.h"
#include "render/GLCaps.h"
#include "world/MeshObject.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    std::ifstream sample(CINDERVALE_FUZZ_CRATE_MESH, std::ios::binary);
    files.files["props/crate.mesh"].assign(std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>());
    files.files["base/texturelib/default_mtl.mat"] = "MadeOf Wood\n";
    zv::physxOptions.threaded = false;
    zv::initPhysics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readRecordAndWriteBack(data, size, [](zv::MemReadStream& in) { return zv::MeshObject::createFromLevel(in); });
    // Every mesh name the record gave stays cached (as missing) otherwise.
    zv::Mesh::clearCache();
    return 0;
}
