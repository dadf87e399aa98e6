// Water object level records (kind 5): the first input byte is the stream's
// data version. The settings file the seeds name is served from memory (our
// writer's text); a started, single-threaded physics world takes the
// trigger boxes. What was read is written back.
#include "FuzzSupport.h"
#include "core/Settings.h"
#include "nature/WaterObject.h"
#include "physics/PhysicsWorld.h"
#include "render/GLCaps.h"
#include "tools/content/NatureFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    files.files["base/water/pond/pond.water"] = content::waterSettingsText(content::pondWater());
    zv::physxOptions.threaded = false;
    zv::initPhysics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readRecordAndWriteBack(data, size, [](zv::MemReadStream& in) { return zv::WaterObject::createFromLevel(in); });
    return 0;
}
