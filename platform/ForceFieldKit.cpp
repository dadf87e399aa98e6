/*
 * Keeps a process-wide list of live force fields, samples them, and turns stored collections into
 * fields. Bytes pass through loadCollection into a list of descriptions, and instantiateCollection
 * makes one field from each description the notification sink accepts. writeCollection produces
 * the same byte layout, so it and loadCollection must change together. Fields outlive the
 * collection they came from, since each one holds its own copy of its description.
 */
#include "platform/ForceFieldKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Built on the first call, so it can be used whatever the order of static initialisation. The list
// holds bare pointers for counting and does not free the fields.
std::vector<NxForceField*>& liveFields() {
    static std::vector<NxForceField*> fields;
    return fields;
}

// Borrowed, not owned: a sink set here must outlive every load that may report to it. While it is
// null, faults show only as a null return.
NXU::NXU_errorReport* errorReport = nullptr;

constexpr std::uint32_t maxFields = 64;

void reportError(const std::string& text) {
    if (errorReport)
        errorReport->NXU_errorMessage(true, text.c_str());
}

} // namespace

// Either output may be null and is then skipped; torques come out zero for every point. The box
// faces count as inside: with an x extent of 2, a local x of 2 or -2 still gets the force.
void NxForceField::samplePoints(std::uint32_t count, const NxVec3* points, NxVec3* forces, NxVec3* torques) const {
    for (std::uint32_t i = 0; i < count; ++i) {
        // The point in the field's frame (rotation rows are its axes).
        NxVec3 d(points[i].x - mDesc.pose.t.x, points[i].y - mDesc.pose.t.y, points[i].z - mDesc.pose.t.z);
        bool inside = true;
        for (int a = 0; a < 3; ++a) {
            const float* row = mDesc.pose.M.m[a];
            float local = row[0] * d.x + row[1] * d.y + row[2] * d.z;
            const float extent = a == 0 ? mDesc.extents.x : a == 1 ? mDesc.extents.y : mDesc.extents.z;
            inside = inside && std::fabs(local) <= extent;
        }
        if (forces)
            forces[i] = inside ? mDesc.kernelConstant : NxVec3();
        if (torques)
            torques[i] = NxVec3();
    }
}

NxForceField* NxCreateForceField(NxScene* scene, const NxForceFieldDesc& desc) {
    auto* field = new NxForceField;
    field->mDesc = desc;
    field->mScene = scene;
    liveFields().push_back(field);
    return field;
}

// Takes only fields made by NxCreateForceField, and each of them once. The pointer leaves the list
// before the object is freed, so the count never includes a dead field.
void NxReleaseForceField(NxForceField& field) {
    std::erase(liveFields(), &field);
    delete &field;
}

std::uint32_t NxGetForceFieldCount() {
    return static_cast<std::uint32_t>(liveFields().size());
}

namespace NXU {

// The descriptions stay in file order and as stored: instantiation works on copies, which is what
// lets one collection be used repeatedly.
class NxuPhysicsCollection {
public:
    std::string id;
    std::vector<NxForceFieldDesc> fields;
};

void setErrorReport(NXU_errorReport* report) {
    errorReport = report;
}

const std::vector<NxForceFieldDesc>& collectionFields(const NxuPhysicsCollection& collection) {
    return collection.fields;
}

NxuPhysicsCollection* loadCollection(const char* collectionId, NXU_FileType, const void* memory,
                                     std::uint32_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(memory);
    std::size_t at = 0;
    bool good = memory != nullptr;
    // Bounds-checked read. 'at' never passes 'size', so the subtraction cannot wrap. The first
    // short read clears 'good', and from then on every read yields zeros without moving, so
    // callers may read a whole group and test 'good' once.
    auto take = [&](void* out, std::size_t n) {
        if (!good || n > size - at) {
            good = false;
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, bytes + at, n);
        at += n;
    };
    // Assembles the value byte by byte, so the result does not depend on the machine's byte order:
    // 01 00 00 00 reads as 1.
    auto u32 = [&] {
        std::uint8_t b[4];
        take(b, 4);
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    };
    auto f32 = [&] {
        std::uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    };
    char magic[4] = {};
    take(magic, 4);
    if (!good || std::memcmp(magic, "ZVFF", 4) != 0) {
        reportError("collection is not a force-field collection");
        return nullptr;
    }
    // Bytes that end right after the magic also land here, since the failed read gives 0.
    if (u32() != 1 || !good) {
        reportError("collection has an unknown version");
        return nullptr;
    }
    // The count is bounded before anything is allocated. Each field takes 18 floats, 72 bytes,
    // after a 12-byte header, so a collection of one field is 84 bytes long.
    const std::uint32_t count = u32();
    if (!good || count == 0 || count > maxFields) {
        reportError("collection has a bad field count");
        return nullptr;
    }
    auto* collection = new NxuPhysicsCollection;
    collection->id = collectionId ? collectionId : "";
    for (std::uint32_t i = 0; i < count; ++i) {
        // Group and fluid type are not in the file; they keep the defaults of NxForceFieldDesc.
        NxForceFieldDesc desc;
        for (auto& row : desc.pose.M.m)
            for (float& v : row)
                v = f32();
        // One read per statement: the order of arguments is not fixed.
        for (NxVec3* v : {&desc.pose.t, &desc.kernelConstant, &desc.extents}) {
            v->x = f32();
            v->y = f32();
            v->z = f32();
        }
        // The extents are tested as !(x >= 0), which turns away NaN as well as negative sizes; x <
        // 0 would let NaN through. A zero extent is accepted.
        if (!good || !desc.pose.isFinite() || !std::isfinite(desc.kernelConstant.x) ||
            !std::isfinite(desc.kernelConstant.y) || !std::isfinite(desc.kernelConstant.z) ||
            !(desc.extents.x >= 0.0f) || !(desc.extents.y >= 0.0f) || !(desc.extents.z >= 0.0f)) {
            reportError(good ? "collection holds a field with bad values" : "collection ends inside a field");
            delete collection;
            return nullptr;
        }
        collection->fields.push_back(desc);
    }
    return collection;
}

bool instantiateCollection(NxuPhysicsCollection* collection, NxPhysicsSDK&, NxScene* scene, const NxMat34* rootPose,
                           NXU_userNotify* notify) {
    if (!collection)
        return false;
    // The sink is asked once, before any field. When it answers null the caller's scene is used.
    NxScene* target = notify ? notify->NXU_preNotifyScene(0, nullptr) : scene;
    if (!target)
        target = scene;
    bool made = false;
    // Copied by value on purpose: the root pose and the sink's changes must not reach the stored
    // description, or a second instantiation would start from altered values.
    for (NxForceFieldDesc desc : collection->fields) {
        if (rootPose) {
            // Rotates the stored position by the root's matrix, then adds the root's translation:
            // with no rotation and a root at (10, 0, 0), a field at (1, 2, 3) goes to (11, 2, 3).
            // This comes before the sink's call, so the sink sees the moved position and has the
            // last word.
            NxVec3 t = desc.pose.t;
            const NxMat33& r = rootPose->M;
            desc.pose.t = NxVec3(r.m[0][0] * t.x + r.m[0][1] * t.y + r.m[0][2] * t.z + rootPose->t.x,
                                 r.m[1][0] * t.x + r.m[1][1] * t.y + r.m[1][2] * t.z + rootPose->t.y,
                                 r.m[2][0] * t.x + r.m[2][1] * t.y + r.m[2][2] * t.z + rootPose->t.z);
        }
        if (notify && !notify->NXU_preNotifyForceField(desc, nullptr))
            continue;
        NxForceField* field = NxCreateForceField(target, desc);
        made = true;
        if (notify)
            notify->NXU_notifyForceField(field, nullptr);
    }
    // False also when the sink skipped every field.
    return made;
}

void releaseCollection(NxuPhysicsCollection* collection) {
    delete collection;
}

// Replaces whatever 'out' held. The loader takes 1 to 64 fields, so the list should stay within
// that. The write order below has to match the read order in loadCollection.
void writeCollection(const std::vector<NxForceFieldDesc>& fields, std::vector<std::uint8_t>& out) {
    out.assign({'Z', 'V', 'F', 'F'});
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto putf = [&](float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put(bits);
    };
    put(1);
    put(static_cast<std::uint32_t>(fields.size()));
    for (const NxForceFieldDesc& desc : fields) {
        for (const auto& row : desc.pose.M.m)
            for (float v : row)
                putf(v);
        putf(desc.pose.t.x), putf(desc.pose.t.y), putf(desc.pose.t.z);
        putf(desc.kernelConstant.x), putf(desc.kernelConstant.y), putf(desc.kernelConstant.z);
        putf(desc.extents.x), putf(desc.extents.y), putf(desc.extents.z);
    }
}

} // namespace NXU
