// Machine files: the input is the file "machine/fuzz.mach", read with its
// companion "machine/fuzz.joint" (blocks "0" and "1") from a small package
// in memory that also serves "props/crate.mesh" (the sample crate, without
// its rig) for the mesh parts. A started, single-threaded physics world takes
// the bodies and joints.
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzSupport.h"
#include "anim/Mesh.h"
#include "core/Settings.h"
#include "physics/PhysicsWorld.h"
#include "render/GLCaps.h"
#include "world/MachineObject.h"

namespace {

fuzz::MemoryFiles* gFiles = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    std::ifstream sample(CINDERVALE_FUZZ_CRATE_MESH, std::ios::binary);
    files.files["props/crate.mesh"].assign(std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>());
    files.files["base/texturelib/default_mtl.mat"] = "MadeOf Wood\n";
    files.files["machine/fuzz.joint"] = "RevoluteJoint 0 { Limit -30 30 }\nSphericalJoint 1 { }\n";
    gFiles = &files;
    zv::physxOptions.threaded = false;
    zv::initPhysics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gFiles->files["machine/fuzz.mach"] = fuzz::textOf(data, size);
    std::vector<zv::Ref<zv::Object>> parts;
    std::vector<zv::Ref<zv::Joint>> joints;
    zv::readMachineFile("machine/fuzz.mach", parts, joints);
    for (zv::Ref<zv::Joint>& joint : joints)
        joint.deleteObject();
    for (zv::Ref<zv::Object>& part : parts)
        if (part.isValid())
            part.deleteObject();
    zv::Mesh::clearCache();
    return 0;
}
