/*
 * Answers the destruction layer's requests for named things. The namespace string picks a branch:
 * asset namespaces open the named file as an ApexStream and hand it to the SDK or one of its
 * modules, which builds the asset from it, while number namespaces look the name up and pack the
 * result into the returned pointer. An answer therefore has meaning only together with its
 * namespace, and releaseResource goes by the same strings to tell assets from the rest. A stream
 * lives just as long as the call that builds the asset.
 */
#include "physics/ApexResources.h"

#include <cstring>

#include "core/LogChannel.h"
#include "physics/CollisionGroups.h"
#include "platform/ApexDestructible.h"
#include "platform/ApexEmitter.h"
#include "render/Material.h"

namespace zv {

namespace {

struct GroupName {
    const char* name;
    int group;
};

// Two rows, NVX_WIDGET_GROUP and GroundEmitterRaycastGroup, share number 8, so a name leads to one
// number but not the reverse. No row has group 0, and requestResource depends on that: a 0 packed
// into a pointer would read there as a failed request.
const GroupName groupNames[] = {
    {"NVX_OBJECT_GROUP", NVX_OBJECT_GROUP},
    {"NVX_TRIGGER_GROUP", NVX_TRIGGER_GROUP},
    {"NVX_ROOM_GROUP", NVX_ROOM_GROUP},
    {"NVX_PLAYER_GROUP", NVX_PLAYER_GROUP},
    {"NVX_NPC_GROUP", NVX_NPC_GROUP},
    {"NVX_WATER_GROUP", NVX_WATER_GROUP},
    {"NVX_TREE_GROUP", NVX_TREE_GROUP},
    {"NVX_WIDGET_GROUP", NVX_WIDGET_GROUP},
    {"GroundEmitterRaycastGroup", GroundEmitterRaycastGroup},
    {"NVX_THROWN_OBJECT_GROUP", NVX_THROWN_OBJECT_GROUP},
    {"NVX_RAGDOLL_GROUP", NVX_RAGDOLL_GROUP},
    {"NVX_SELECTION_GROUP", NVX_SELECTION_GROUP},
    {"NVX_ITEM_GROUP", NVX_ITEM_GROUP},
    {"NVX_SOLID_BLOCKER_GROUP", NVX_SOLID_BLOCKER_GROUP},
    {"NVX_CHARACTER_BLOCKER_GROUP", NVX_CHARACTER_BLOCKER_GROUP},
    {"NVX_NPC_BLOCKER_GROUP", NVX_NPC_BLOCKER_GROUP},
    {"NVX_VIS_BLOCKER_GROUP", NVX_VIS_BLOCKER_GROUP},
    {"NVX_BULLET_BLOCKER_GROUP", NVX_BULLET_BLOCKER_GROUP},
    {"NVX_PLAYER_BLOCKER_GROUP", NVX_PLAYER_BLOCKER_GROUP},
    {"NVX_ARROW_GROUP", NVX_ARROW_GROUP},
    {"NVX_BUILDING_EDIT_GROUP", NVX_BUILDING_EDIT_GROUP},
    {"NVX_PARTICLE_GROUP", NVX_PARTICLE_GROUP},
    {"NVX_GHOST_GROUP", NVX_GHOST_GROUP},
    {"NVX_APEX_EMITTERS_GROUP", NVX_APEX_EMITTERS_GROUP},
    {"NVX_APEX_WEAPON_GROUP", NVX_APEX_WEAPON_GROUP},
    {"NVX_APEX_WIND_GROUP", NVX_APEX_WIND_GROUP},
    {"NVX_FOOTSTEP_FF_GROUP", NVX_FOOTSTEP_FF_GROUP},
    {"NX_APEX_WIND_FLUTTER_GROUP", NX_APEX_WIND_FLUTTER_GROUP},
    {"NVX_APEX_BLOCKER_GROUP", NVX_APEX_BLOCKER_GROUP},
    {"NVX_APEX_SPH_EMITTERS_GROUP", NVX_APEX_SPH_EMITTERS_GROUP},
};

bool is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// Numbers travel through the pointer-sized answer.
void* asResource(std::uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// Null when there is no SDK, otherwise whatever findModule gives. Callers test the result before
// they use it as the module's own type.
NxModule* module(const char* name) {
    NxApexSDK* sdk = NxGetApexSDK();
    return sdk ? sdk->findModule(name) : nullptr;
}

// Opens the stream on the path and lets make build the asset when it is open.
template <class Make> void* fromFile(const std::string& path, Make make) {
    // The stream is a local that closes on return, so make has to finish reading before it returns
    // and must not keep a reference to it.
    ApexStream stream(path.c_str());
    if (!stream.isOpen())
        return nullptr;
    return make(stream);
}

// The name serves both as the file path and as the asset's name; no folder or extension is added,
// unlike for render meshes. The module is looked up first, so no file is opened without it.
void* emitterAsset(const char* name, NxEmitterKind kind) {
    auto* emitters = static_cast<NxModuleEmitter*>(module("Emitter"));
    if (!emitters)
        return nullptr;
    return fromFile(name, [&](ApexStream& s) -> void* { return emitters->createEmitterAsset(s, name, kind); });
}

} // namespace

// Case matters: "NVX_ITEM_GROUP" gives 12 and "nvx_item_group" gives -1, as does a null name.
int findCollisionGroup(const char* name) {
    if (!name)
        return -1;
    for (const GroupName& row : groupNames)
        if (is(row.name, name))
            return row.group;
    return -1;
}

// 0 is a real answer here, so callers must compare with noGroundMaterial and not test for zero.
std::uint32_t findGroundMaterial(const char* name) {
    if (!name)
        return noGroundMaterial;
    if (is(name, "Road"))
        return 0;
    if (is(name, "Forest"))
        return 1;
    if (is(name, "Field"))
        return 2;
    return noGroundMaterial;
}

// ---- Stream ----

ApexStream::ApexStream(const char* fileName) {
    mFile.open(fileName);
}

ApexStream::~ApexStream() {
    mFile.close();
}

bool ApexStream::isOpen() const {
    return mFile.isOpen();
}

// The typed reads all come through here, so the handling of short reads holds for them too. A
// negative count is treated as zero bytes. If 4 bytes are asked for and 1 arrives, the other three
// become zero and isGood turns false; nothing in the class sets it back to true.
void ApexStream::readBuffer(void* buffer, std::uint32_t size) const {
    int got = mFile.read(buffer, static_cast<int>(size));
    if (got < 0)
        got = 0;
    if (static_cast<std::uint32_t>(got) < size) {
        // Past the end the layer reads zeros and sees the stream go bad.
        std::memset(static_cast<char*>(buffer) + got, 0, size - got);
        mGood = false;
    }
}

std::uint8_t ApexStream::readByte() const {
    std::uint8_t b = 0;
    readBuffer(&b, 1);
    return b;
}

std::uint16_t ApexStream::readWord() const {
    std::uint8_t b[2];
    readBuffer(b, 2);
    // The low byte comes first in the file. Building the value with shifts keeps it independent of
    // the machine's byte order: the bytes 34 12 (hex) give 0x1234.
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t ApexStream::readDword() const {
    std::uint8_t b[4];
    readBuffer(b, 4);
    // The top byte is made unsigned before its shift, since 0x80 or more moved up by 24 bits does
    // not fit a signed int.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

float ApexStream::readFloat() const {
    std::uint32_t bits = readDword();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

double ApexStream::readDouble() const {
    std::uint8_t b[8];
    readBuffer(b, 8);
    std::uint64_t bits = 0;
    // Goes from the last byte to the first, so b[7] ends in the top 8 bits and b[0] in the lowest.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | b[i];
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// ---- Named resources ----

namespace APEX {

// All branches but two leave their result in answer, and a null there is logged as a failure at
// the end. The physical material and unknown namespace branches return by themselves.
void* UserNamedResourceHandler::requestResource(const char* nameSpace, const char* name) {
    if (!nameSpace || !name)
        return nullptr;
    // Paths are built to their full length: a long name is looked up as it
    // is, never cut or written past a buffer.
    const std::string apexFolder = "base/apex/";
    void* answer = nullptr;
    NxApexSDK* sdk = NxGetApexSDK();
    if (is(nameSpace, "ApexMaterials")) {
        // The cache keeps the material alive once the handle goes.
        Ref<Material> material = loadMaterial(name, true);
        answer = material.get();
    } else if (is(nameSpace, "ApexRenderMesh")) {
        if (sdk)
            answer = fromFile(apexFolder + name + ".arm",
                              [&](ApexStream& s) -> void* { return sdk->createAsset(s, name); });
    } else if (is(nameSpace, "DestructibleAsset")) {
        if (auto* destructible = static_cast<NxModuleDestructible*>(module("Destructible")))
            answer = fromFile(name, [&](ApexStream& s) -> void* {
                return destructible->createDestructibleAsset(s, name);
            });
    } else if (is(nameSpace, "WindAsset")) {
        // The layer has no wind module: nothing to make.
        answer = nullptr;
    } else if (is(nameSpace, "MeshParticleFactory") || is(nameSpace, "ApexParticleSystem")) {
        // Only with a particles module, which the layer does not have.
        answer = nullptr;
    } else if (is(nameSpace, "GroundEmitterAsset")) {
        answer = emitterAsset(name, NX_EMITTER_GROUND);
    } else if (is(nameSpace, "ImpactEmitterAsset")) {
        answer = emitterAsset(name, NX_EMITTER_IMPACT);
    } else if (is(nameSpace, "ApexEmitterAsset")) {
        answer = emitterAsset(name, NX_EMITTER_SIMPLE);
    } else if (is(nameSpace, "ExplosionAsset")) {
        // Only with an explosion module, which the layer does not have.
        answer = nullptr;
    } else if (is(nameSpace, "NSCollisionGroup")) {
        int group = findCollisionGroup(name);
        // A group that was found is at least 1, so its pointer is not null; -1 leaves answer null
        // and ends in the failure log.
        if (group >= 0)
            answer = asResource(static_cast<std::uintptr_t>(group));
    } else if (is(nameSpace, "NSPhysicalMaterial")) {
        debugLog.write("NRP found physical material: '", name, "'\n");
        // Returns at once because "Road" is 0, which as a pointer is null and would be logged
        // below as a failure. An unknown name comes back as 666.
        return asResource(findGroundMaterial(name));
    } else if (is(nameSpace, "NSCollisionGroupMask")) {
        if (is(name, "GroundEmitterRaycastGroup") || is(name, "GUST_MASK"))
            answer = asResource(8);
    } else {
        errorLog.write("unhandled nameSpace '", nameSpace, "' in UserNamedResourceHandler\n");
        return nullptr;
    }
    if (!answer)
        errorLog.write("Apex requestResource failed on ", nameSpace, "::", name, "! enjoy your infinite loop.\n");
    return answer;
}

void UserNamedResourceHandler::releaseResource(const char* nameSpace, const char*, void* resource) {
    if (!nameSpace || !resource)
        return;
    // Only namespaces answered with assets may reach the cast. A collision group answer such as 12
    // is a number in a pointer, and calling release on it would use address 12 as an object.
    if (is(nameSpace, "ApexRenderMesh") || is(nameSpace, "MeshParticleFactory") ||
        is(nameSpace, "ApexParticleSystem") || is(nameSpace, "DestructibleAsset") ||
        is(nameSpace, "GroundEmitterAsset") || is(nameSpace, "ExplosionAsset"))
        static_cast<NxApexAsset*>(resource)->release();
}

} // namespace APEX
} // namespace zv
