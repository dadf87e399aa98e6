#pragma once
// Joint constraint files.
//
// A joint constraint file (.joint) names joint descriptions: one block per
// bone of a ragdoll skeleton, or per joint of a machine.
//
//     RevoluteJoint LeftKnee {
//         Limit -120 0        // degrees
//         Axes 1 -3           // joint axis x, normal -z
//     }
//     Joint Spine1 { TwistLimit -20 20  Swing1Limit 30  Swing2Locked }
//
// The keywords "Joint" (D6), "FixedJoint", "RevoluteJoint" and
// "SphericalJoint" start a block; other words between blocks are skipped one
// by one (so a comment there is read as words). Inside a block, comments are
// allowed. A later block of the same name replaces an earlier one.
//
// Files are shared through a cache keyed by file name; characters and
// ragdolls put the descriptions on their skeleton's bones, machines look them
// up by name:
//
//     zv::Ref<zv::JointConstraintFile> file = zv::getJointConstraintFile(name, false);
//     if (file.isValid())
//         file->applyToSkeleton(pose, false);
//
// The descriptions are shared, never copied: every skeleton that uses a file
// refers to the same description objects. Main thread only.

#include <cstdint>
#include <istream>
#include <map>
#include <string>

#include "core/Ref.h"
#include "platform/PhysicsSdk.h"

namespace zv {

class Pose;

// How a joint's frame is laid on its bone: the bone axis (0 x, 1 y, 2 z)
// that becomes the joint axis and the one that becomes its normal, each with
// a sign. Kept in the user-data pointer of a description read with an "Axes"
// key; the description owns it.
struct JointAxes {
    std::int32_t axisIndex = 0;
    std::int32_t normalIndex = 1;
    std::int32_t axisSign = 1;
    std::int32_t normalSign = 1;
};

// The JointAxes of a description read from a joint file; null without one.
const JointAxes* getJointAxes(const NxJointDesc& desc);
// Drops the description's JointAxes record: its joints then take their
// kind's default axes.
void clearJointAxes(NxJointDesc& desc);

class JointConstraintFile {
public:
    JointConstraintFile() = default;
    ~JointConstraintFile();
    JointConstraintFile(const JointConstraintFile&) = delete;
    JointConstraintFile& operator=(const JointConstraintFile&) = delete;

    // Reads the file's blocks into the map (earlier entries stay unless a
    // block replaces them). False for an empty name or a file that cannot
    // be opened (logged on the error and load channels).
    bool load(const std::string& fileName);
    // Empties the map and reads the file again.
    bool reload();
    void clear();
    // The description of that name, or null.
    Ref<NxJointDesc> find(const std::string& name) const;
    // Gives each bone of the pose's skeleton the description named like the
    // bone; with overwrite false a bone that already has one keeps it.
    bool applyToSkeleton(const Ref<Pose>& pose, bool overwrite);

    // Reads blocks from text already in memory; fileName only names the
    // source in warnings.
    void parse(std::istream& in, const std::string& fileName);

    const std::map<std::string, Ref<NxJointDesc>>& joints() const { return mJoints; }
    const std::string& fileName() const { return mFileName; }
    void setFileName(const std::string& name) { mFileName = name; }

private:
    std::map<std::string, Ref<NxJointDesc>> mJoints;
    std::string mFileName;
};

// The cached file of that name. Without createEmpty a file not yet cached is
// read, and one that cannot be read gives null and is not cached; with
// createEmpty a new, empty file of that name is cached without reading.
Ref<JointConstraintFile> getJointConstraintFile(const std::string& name, bool createEmpty);
// Level unload and exit.
void clearJointConstraintFileCache();
std::uint32_t jointConstraintFileCacheSize();

// A new copy of the description, of its own kind; a JointAxes record on the
// source is copied too, so each copy frees its own. Empty for a kind the
// physics layer has no description class for.
Ref<NxJointDesc> cloneJointDesc(const NxJointDesc& desc);

// The joint.* console overrides for D6 descriptions: linear motions locked,
// angular motions free, then the twist and swing limits and projection the
// variables ask for. Other kinds are left alone. Always true.
bool applyJointOverrides(NxJointDesc& desc);

// The block readers: each takes the stream positioned after the block's
// name, skips to "{", applies the keys up to "}" and returns true.
bool readD6JointFields(NxD6JointDesc& desc, std::istream& in, const std::string& fileName);
bool readFixedJointFields(NxFixedJointDesc& desc, std::istream& in);
bool readRevoluteJointFields(NxRevoluteJointDesc& desc, std::istream& in, const std::string& fileName);
bool readSphericalJointFields(NxSphericalJointDesc& desc, std::istream& in, const std::string& fileName);

} // namespace zv
