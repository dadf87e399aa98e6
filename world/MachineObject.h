#pragma once
// Machines: assemblies of mesh objects (the parts) held together by physics
// joints, placed as one.
//
// A machine is authored as a machine file (".mach", under base/machine/) and
// a companion joint file of the same name ending in ".joint" whose blocks
// "0", "1", ... describe the joints. Loading leaves every part frozen and
// still until the machine is activated; the parts then move under physics
// and the joints hold them together.
//
//     zv::Ref<zv::MachineObject> wagon = zv::MachineObject::create("base/machine/wagon.mach");
//     if (wagon) { wagon->setTransform(placement); wagon->addToLevel(); }
//
// Machine file (little-endian): u32 version (the data version of the part
// records), u32 part count, part records (u32 part id, u32 kind 4, a mesh
// object level record), u32 joint count, joint records (u32 joint number,
// u32 first and second part id, two frames of 16 f32 in each part's own
// space). Part id 0 and unknown ids stand for the world.
//
// Level record (kind 35): the object head, the machine file name
// zero-terminated, the placement (16 f32). Saved state: the object state,
// u8 active, then per part a presence byte and, when 1, the part's state,
// its physics node record, linear and angular velocity (3 f32 each) and its
// world pose (16 f32).
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "physics/Joint.h"
#include "world/Object.h"

namespace zv {

class MeshObject;

// The companion joint file of a machine file: the name without its last four
// characters, plus "joint" (".mach" pairs with ".joint").
std::string machineJointFileName(const std::string& machineFileName);

// Reads a machine file, appending the parts and joints it makes. False when
// the file cannot be opened, holds a part of another kind than mesh, or ends
// inside a record (each logged); a missing joint file is logged and the parts
// load without joints.
bool readMachineFile(const std::string& name, std::vector<Ref<Object>>& parts, std::vector<Ref<Joint>>& joints);

// One joint record of a machine file.
struct MachineJointRecord {
    std::uint32_t number = 0;
    std::uint32_t part0 = 0;
    std::uint32_t part1 = 0;
    Matrix4 frame0;
    Matrix4 frame1;
};

// Writes a machine file: each part as (id, mesh object) written with its
// level record at the given version. Tools and tests author machines this
// way; the game only reads them.
bool writeMachineFile(FileWriteStream& out, std::uint32_t version,
                      const std::vector<std::pair<std::uint32_t, MeshObject*>>& parts,
                      const std::vector<MachineJointRecord>& joints);

// Every joint any machine has made; kept until the program exits, so the
// console variable "rebuild" can rebuild them all.
std::vector<Ref<Joint>>& machineJoints();

class MachineObject : public Object {
public:
    static constexpr ObjectKind kind = 35;

    MachineObject();
    ~MachineObject() override;

    static Ref<MachineObject> createFromLevel(FileReadStream& in);
    static Ref<MachineObject> create(const std::string& machineFileName);

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    Vector4 getPosition() const override;
    void setPosition(const Vector4& position) override;
    void rotateAboutAxis(int axis, float angle, bool worldAxes) override;
    void scaleAlongAxis(int, float) override {}
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override { return mTransform; }
    void setVelocity(const Vector4&) override {}
    void update(float dt) override;
    void addToLevel() override;
    void removeFromLevel() override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    const char* getTypeName() const override { return "Machine"; }
    bool isSavable() const override { return true; }
    bool init(FileReadStream& in) override;

    // Loads the parts and joints of the file; parts end frozen and still.
    virtual bool load(const std::string& machineFileName);
    void computeBounds();

    const std::string& getFileName() const { return mFileName; }
    const std::vector<Ref<Joint>>& getJoints() const { return mJoints; }
    const std::vector<Ref<Object>>& getParts() const { return mParts; }
    const std::vector<Matrix4>& getPartFrames() const { return mPartFrames; }
    bool isActive() const { return mActive; }

private:
    std::string mFileName;
    std::vector<Ref<Joint>> mJoints;
    std::vector<Ref<Object>> mParts;
    std::vector<Matrix4> mPartFrames;
    Matrix4 mTransform;
    bool mActive = false;
};

} // namespace zv
