#pragma once
// What the level and object round-trip harnesses serve from memory: the
// sample room mesh as "rooms/hall.mesh" (and as the time portal's sphere),
// the sample crate as "props/crate.mesh" (the mesh objects' and machines'
// parts), the ragdoll files, an empty machine, and default materials without
// shader blocks, so that meshes load on the CPU as without a GL driver.
#include <string>

#include "FuzzSupport.h"
#include "core/Settings.h"
#include "fuzz_ragdoll.h"
#include "physics/PhysicsWorld.h"
#include "render/GLCaps.h"
#include "tools/NoWindow.h"
#include "world/LevelFile.h"
#include "world/MachineObject.h"
#include "world/TimePortalObject.h"

namespace fuzz {

inline void addWorldFiles(MemoryFiles& files, const char* roomMesh, const char* crateMesh) {
    addRagdollFiles(files, crateMesh);
    files.files["rooms/hall.mesh"] = fileText(roomMesh);
    files.files["props/crate.mesh"] = fileText(crateMesh);
    files.files["base/texturelib/default_mtl.mat"] = "MadeOf Wood\n";
    files.files[zv::TimePortalObject::sphereMesh] = files.files["rooms/hall.mesh"];
    files.files[zv::TimePortalObject::normalMaterial] = "MadeOf Wood\n";
    files.files[zv::TimePortalObject::enemyMaterial] = "MadeOf Wood\n";
    zv::ByteArray machine;
    zv::MemWriteStream out(&machine);
    zv::writeMachineFile(out, zv::levelFileVersion, {}, {});
    files.files["machine/empty.mach"].assign(machine.begin(), machine.end());
    files.files["machine/empty.joint"] = "";
}

// The world the round-trip harnesses read into, made once: a silent GL
// driver, the files above as the reading package and a started,
// single-threaded physics world that takes the bodies, so that poses pass
// through it as in the game. The files, for the harness to add to.
inline MemoryFiles& startWorld(const char* roomMesh, const char* crateMesh) {
    static tools::NoDriver driver;
    zv::setGLDriverInfo(&driver);
    static MemoryFiles files;
    addWorldFiles(files, roomMesh, crateMesh);
    zv::setStreamReadArchive(&files);
    zv::physxOptions.threaded = false;
    zv::initPhysics();
    return files;
}

} // namespace fuzz
