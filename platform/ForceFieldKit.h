#pragma once
// Force fields and stored physics collections.
//
// A force field is a posed volume that pushes fluid particles; fluids are not
// simulated by the physics layer, so a field keeps its settings (pose,
// collision group, fluid interaction, kernel constant) and answers samples
// with its kernel constant, and moves nothing.
//
// A collection is a stored set of force-field descriptions, loaded from
// memory and instantiated any number of times; each instantiation asks the
// program's notification sink for the scene, lets it change every field
// description before the field is made, and tells it of every field made.
//
// Collection file (".pff"), little-endian: "ZVFF", u32 version 1, u32 field
// count (1-64), then per field 12 f32 of pose (3x3 rotation row by row, then
// the translation), 3 f32 kernel constant, 3 f32 half extents of its box.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/PhysicsSdk.h"

enum NxForceFieldFluidType : std::uint32_t {
    NX_FF_TYPE_OTHER = 0,
    NX_FF_TYPE_GRAVITATIONAL = 1,
    NX_FF_TYPE_NO_INTERACTION = 2,
};

struct NxForceFieldDesc {
    NxMat34 pose;
    std::uint16_t group = 0;
    std::uint32_t fluidType = NX_FF_TYPE_OTHER;
    NxVec3 kernelConstant;
    NxVec3 extents{1.0f, 1.0f, 1.0f};
};

class NxForceField {
public:
    NxMat34 getPose() const { return mDesc.pose; }
    void setPose(const NxMat34& pose) { mDesc.pose = pose; }
    std::uint16_t getGroup() const { return mDesc.group; }
    std::uint32_t getFluidType() const { return mDesc.fluidType; }
    void setFluidType(std::uint32_t type) { mDesc.fluidType = type; }
    NxVec3 getKernelConstant() const { return mDesc.kernelConstant; }
    void setKernelConstant(const NxVec3& constant) { mDesc.kernelConstant = constant; }
    const NxVec3& getExtents() const { return mDesc.extents; }
    // Force and torque at each point: the kernel constant inside the field's
    // box, zero outside.
    void samplePoints(std::uint32_t count, const NxVec3* points, NxVec3* forces, NxVec3* torques) const;
    NxScene* getScene() const { return mScene; }

private:
    friend NxForceField* NxCreateForceField(NxScene* scene, const NxForceFieldDesc& desc);
    friend void NxReleaseForceField(NxForceField& field);
    NxForceField() = default;
    NxForceFieldDesc mDesc;
    NxScene* mScene = nullptr;
};

// Fields belong to a scene by name only: they go with NxReleaseForceField or
// NxReleaseAllForceFields.
NxForceField* NxCreateForceField(NxScene* scene, const NxForceFieldDesc& desc);
void NxReleaseForceField(NxForceField& field);
// The fields not released yet.
std::uint32_t NxGetForceFieldCount();

namespace NXU {

class NxuPhysicsCollection;

// What an instantiation reports; the defaults create nothing of their own
// and accept everything.
class NXU_userNotify {
public:
    virtual ~NXU_userNotify() = default;
    // The scene the collection goes into; null leaves it without one.
    virtual NxScene* NXU_preNotifyScene(std::uint32_t sceneNumber, const char* userProperties) {
        (void)sceneNumber, (void)userProperties;
        return nullptr;
    }
    // False skips this field.
    virtual bool NXU_preNotifyForceField(NxForceFieldDesc& desc, const char* userProperties) {
        (void)desc, (void)userProperties;
        return true;
    }
    virtual void NXU_notifyForceField(NxForceField* field, const char* userProperties) {
        (void)field, (void)userProperties;
    }
};

class NXU_errorReport {
public:
    virtual ~NXU_errorReport() = default;
    virtual void NXU_errorMessage(bool isError, const char* text) { (void)isError, (void)text; }
};

enum NXU_FileType : std::uint32_t { FT_BINARY = 0, FT_XML = 1, FT_COLLADA = 2 };

// Parses the collection from memory; null (reported to the error sink when
// one is set) when the bytes are not one.
NxuPhysicsCollection* loadCollection(const char* collectionId, NXU_FileType type, const void* memory,
                                     std::uint32_t size);
// Makes the collection's fields; false when nothing could be made.
bool instantiateCollection(NxuPhysicsCollection* collection, NxPhysicsSDK& sdk, NxScene* scene,
                           const NxMat34* rootPose, NXU_userNotify* notify);
void releaseCollection(NxuPhysicsCollection* collection);
void setErrorReport(NXU_errorReport* report);

// The collection's field descriptions (tests and tools).
const std::vector<NxForceFieldDesc>& collectionFields(const NxuPhysicsCollection& collection);
// Writes the collection file of these descriptions.
void writeCollection(const std::vector<NxForceFieldDesc>& fields, std::vector<std::uint8_t>& out);

} // namespace NXU
