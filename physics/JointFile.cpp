/*
 * Reads text blocks into physics joint descriptions, keeps the parsed files in a cache keyed by
 * name, and hands the descriptions to skeleton bones. Parsing picks a description class by the
 * block's keyword, and one reader per class then takes keys up to the closing brace, converting
 * angles to the radians the SDK expects. D6 descriptions start from the joint console variables,
 * and the keys of the block are written over them. Descriptions made here also own an optional
 * axes record, which is found again by a cast from the plain SDK type. Reference counts keep a
 * description alive after its file or the cache lets go.
 */
#include "physics/JointFile.h"

#include <cstdlib>
#include <sstream>

#include "anim/Pose.h"
#include "anim/Skeleton.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"

namespace zv {

namespace {

constexpr float degreesToRadians = 3.1415927f / 180.0f;

// The axes record of a description read from a file lives as long as the
// description, whichever holder (file, skeleton, joint) lets go last.
struct JointAxesOwner {
    // Null until an "Axes" key is read, so a description without one costs no allocation and the
    // delete does nothing.
    JointAxes* axes = nullptr;
    virtual ~JointAxesOwner() { delete axes; }
};

// The SDK description and the owner are sibling bases, so a dynamic_cast from NxJointDesc crosses
// over to the owner, and gives null for a description made elsewhere. Both bases must stay public,
// as a struct's are by default, or that cast fails.
template <class D> struct FileJointDesc final : D, JointAxesOwner {};

// The key is the name exactly as the caller spelled it, so two spellings of one path make two
// entries with separate descriptions.
std::map<std::string, Ref<JointConstraintFile>> jointFileCache;

// One signed axis number: 1, 2, 3 name x, y, z, negative numbers the negated
// axes, 0 is x. Anything beyond z is refused: x is used.
void readAxis(std::int32_t n, std::int32_t& index, std::int32_t& sign, const std::string& fileName) {
    // Set before the range check, so a refused number keeps its sign: 5 becomes x and -5 becomes
    // negated x.
    sign = n < 0 ? -1 : 1;
    // Widened to 64 bits first, because the lowest 32-bit value has no positive counterpart and
    // negating it in 32 bits would overflow.
    std::int64_t magnitude = n < 0 ? -static_cast<std::int64_t>(n) : n;
    if (magnitude > 3) {
        warningLog.write("Joint constraint file \"", fileName, "\": axis ", n,
                         " is not one of 1, 2, 3; x used\n");
        index = 0;
        return;
    }
    // For example -3 arrives here as magnitude 3 and gives index 2 with sign -1, the negated z
    // axis.
    index = magnitude == 0 ? 0 : static_cast<std::int32_t>(magnitude - 1);
}

// Only descriptions the file reader made can own an axes record; for any
// other the values are read and dropped.
void readAxes(NxJointDesc& desc, std::istream& in, const std::string& fileName) {
    // Both numbers are taken from the stream before the owner is looked up, so the next key is
    // read from the right place even when the values are dropped.
    std::int32_t a = 0, b = 0;
    skipWhitespaceAndComments(in) >> a;
    skipWhitespaceAndComments(in) >> b;
    auto* owner = dynamic_cast<JointAxesOwner*>(&desc);
    if (!owner) {
        warningLog.write("Joint constraint file \"", fileName,
                         "\": axes ignored on a description not read from a file\n");
        return;
    }
    // A second "Axes" key in the same block reuses the record instead of leaking the first.
    if (!owner->axes)
        owner->axes = new JointAxes;
    // The user data is a plain view of the record the owner holds. Whoever deletes or replaces the
    // record must update this pointer as well.
    desc.userData = owner->axes;
    JointAxes& axes = *owner->axes;
    // Back to the defaults first, so nothing of an earlier "Axes" key survives in the reused
    // record.
    axes = JointAxes();
    readAxis(a, axes.axisIndex, axes.axisSign, fileName);
    readAxis(b, axes.normalIndex, axes.normalSign, fileName);
}

// An unreadable number gives 0 and leaves the stream failed. Further reads then extract nothing
// and return the 0 set here, until nextKey sees the failure and clears it.
float readValue(std::istream& in) {
    float value = 0.0f;
    skipWhitespaceAndComments(in) >> value;
    return value;
}

// Skips to the block's opening brace; false at the end of the text.
bool openBlock(std::istream& in) {
    std::string token;
    while (readToken(in, token))
        if (token == "{")
            return true;
    return false;
}

// The next key of the block; false at "}" or the end of the text. A number
// that could not be read ends the block: the rest of it up to "}" is
// skipped, so the next block is read as usual.
bool nextKey(std::istream& in, std::string& key, const std::string& fileName = {}) {
    // The failure is noticed one step late: it belongs to the value of the previous key, which is
    // why key must still hold that name on entry. With "Swing1Limit ? Swing2Locked }" the limit
    // becomes 0, the warning names Swing1Limit, and Swing2Locked is skipped with the rest. Running
    // out of text is not reported here, since the end-of-file flag is set then.
    if (in.fail() && !in.eof()) {
        // Must come before the skipping below, as a failed stream would yield no more tokens.
        in.clear();
        warningLog.write("Joint constraint file \"", fileName, "\": unreadable number after \"", key,
                         "\", the rest of the block is skipped\n");
        std::string skipped;
        while (readToken(in, skipped) && skipped != "}") {
        }
        key.clear();
        return false;
    }
    key.clear();
    if (!readToken(in, key) || key.empty() || key == "}")
        return false;
    return true;
}

// Starting values for D6 joints. The twist and swing limit angles are in degrees here and turn
// into radians when they are applied.
struct JointVariables {
    bool collide = false;
    bool twistLimit = true;
    float twistAngle = 1.0f;
    float twistSpring = 0.0f;
    float twistDamp = 0.0f;
    bool swingLimit = true;
    float swingAngle = 1.0f;
    float swingRest = 0.0f;
    float swingSpring = 0.0f;
    float swingDamp = 0.0f;
    bool project = false;
    float projectDist = 0.1f;
    float projectAngle = 0.087f;
};
// One set shared by the whole program. The console is given the addresses of these members, so the
// object has to have static lifetime.
JointVariables jointVariables;

// Runs its body once, on the first D6 description, and the static handles then last until exit. A
// later console change reaches a description when applyJointOverrides next runs on it; those
// already filled in keep their values.
void bindJointVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    JointVariables& v = jointVariables;
    static auto collide = bindConsoleVariable("joint.collide", &v.collide);
    static auto twistLimit = bindConsoleVariable("joint.twist.limit", &v.twistLimit);
    static auto twistAngle = bindConsoleVariable("joint.twist.angle", &v.twistAngle);
    static auto swingLimit = bindConsoleVariable("joint.swing.limit", &v.swingLimit);
    static auto swingAngle = bindConsoleVariable("joint.swing.angle", &v.swingAngle);
    static auto project = bindConsoleVariable("joint.project", &v.project);
    static auto projectDist = bindConsoleVariable("joint.project.dist", &v.projectDist);
    static auto swingDamp = bindConsoleVariable("joint.swing.damp", &v.swingDamp);
    static auto swingRest = bindConsoleVariable("joint.swing.rest", &v.swingRest);
    static auto twistDamp = bindConsoleVariable("joint.twist.damp", &v.twistDamp);
    static auto twistSpring = bindConsoleVariable("joint.twist.spring", &v.twistSpring);
    static auto swingSpring = bindConsoleVariable("joint.swing.spring", &v.swingSpring);
    static auto projectAngle = bindConsoleVariable("joint.project.angle", &v.projectAngle);
}

} // namespace

// Asks the owner and ignores userData, so a pointer that someone else stored in a plain
// description is not mistaken for an axes record. Null means either a description not made by the
// file reader or one without a record.
const JointAxes* getJointAxes(const NxJointDesc& desc) {
    const auto* owner = dynamic_cast<const JointAxesOwner*>(&desc);
    return owner ? owner->axes : nullptr;
}

void clearJointAxes(NxJointDesc& desc) {
    if (auto* owner = dynamic_cast<JointAxesOwner*>(&desc)) {
        delete owner->axes;
        // Without this reset the owner's destructor would delete the record a second time.
        owner->axes = nullptr;
    }
    // Cleared for every description, owner or not. On a file description it would otherwise point
    // at the freed record.
    desc.userData = nullptr;
}

bool applyJointOverrides(NxJointDesc& base) {
    // Both the class and the type tag must say D6 before the fields are touched; anything else is
    // left as it came.
    auto* desc = dynamic_cast<NxD6JointDesc*>(&base);
    if (!desc || base.type != NX_JOINT_D6)
        return true;
    bindJointVariables();
    const JointVariables& v = jointVariables;
    // The base state: no sliding, free turning. The blocks below narrow it, so a limit switched
    // off in the console leaves its axes free.
    desc->xMotion = desc->yMotion = desc->zMotion = NX_D6JOINT_MOTION_LOCKED;
    desc->twistMotion = desc->swing1Motion = desc->swing2Motion = NX_D6JOINT_MOTION_FREE;
    if (v.collide)
        desc->flags |= 1u;
    else
        desc->flags &= ~1u;
    if (v.twistLimit) {
        desc->twistMotion = NX_D6JOINT_MOTION_LIMITED;
        // The twist range is symmetric: an angle of 30 gives about -0.5236 to 0.5236 radians.
        float angle = v.twistAngle * degreesToRadians;
        desc->twistLimit.low.value = -angle;
        desc->twistLimit.high.value = angle;
        for (NxJointLimitSoftDesc* limit : {&desc->twistLimit.low, &desc->twistLimit.high}) {
            limit->restitution = 0.0f;
            limit->spring = v.twistSpring;
            limit->damping = v.twistDamp;
        }
    }
    if (v.swingLimit) {
        desc->swing1Motion = desc->swing2Motion = NX_D6JOINT_MOTION_LIMITED;
        // A swing limit is a single value per axis, unlike the low and high pair of the twist, and
        // both swing axes receive the same numbers.
        for (NxJointLimitSoftDesc* limit : {&desc->swing1Limit, &desc->swing2Limit}) {
            limit->value = v.swingAngle * degreesToRadians;
            limit->restitution = v.swingRest;
            limit->spring = v.swingSpring;
            limit->damping = v.swingDamp;
        }
    }
    if (v.project) {
        desc->projectionMode = NX_JPM_POINT_MINDIST;
        desc->projectionAngle = v.projectAngle * degreesToRadians;
        desc->projectionDistance = v.projectDist;
    } else {
        desc->projectionMode = NX_JPM_NONE;
    }
    return true;
}

// No key means anything for a fixed joint, but the block still has to be consumed: otherwise its
// words would be taken by parse as words between blocks.
bool readFixedJointFields(NxFixedJointDesc&, std::istream& in) {
    if (!openBlock(in))
        return true;
    std::string key;
    while (nextKey(in, key)) {
    }
    return true;
}

bool readD6JointFields(NxD6JointDesc& desc, std::istream& in, const std::string& fileName) {
    // Runs before the block is read, so the console values act as defaults and a key in the file
    // wins over them.
    if (!applyJointOverrides(desc))
        return false;
    desc.flags = 0;
    if (!openBlock(in))
        return true;
    std::string key;
    while (nextKey(in, key, fileName)) {
        if (key == "Axes") {
            readAxes(desc, in, fileName);
        } else if (key == "TwistLimit") {
            // Each twist key with a number switches the axis to limited, even when it sets just
            // the damping. The angles then stay as the overrides left them: with the default
            // variables, a block holding only TwistDamping is limited to one degree either way.
            // Between a limit key and TwistLocked the later one in the block decides.
            desc.twistMotion = NX_D6JOINT_MOTION_LIMITED;
            // Low and high are read in separate statements because the order in the file matters:
            // "TwistLimit -20 20" puts -20 in low.
            desc.twistLimit.low.value = readValue(in) * degreesToRadians;
            desc.twistLimit.high.value = readValue(in) * degreesToRadians;
        } else if (key == "TwistRestitution") {
            desc.twistMotion = NX_D6JOINT_MOTION_LIMITED;
            desc.twistLimit.low.restitution = readValue(in);
            desc.twistLimit.high.restitution = readValue(in);
        } else if (key == "TwistDamping") {
            desc.twistMotion = NX_D6JOINT_MOTION_LIMITED;
            desc.twistLimit.low.damping = readValue(in);
            desc.twistLimit.high.damping = readValue(in);
        } else if (key == "TwistSpring") {
            desc.twistMotion = NX_D6JOINT_MOTION_LIMITED;
            desc.twistLimit.low.spring = readValue(in);
            desc.twistLimit.high.spring = readValue(in);
        } else if (key == "TwistLocked") {
            desc.twistMotion = NX_D6JOINT_MOTION_LOCKED;
        } else if (key == "Swing1Limit" || key == "Swing2Limit") {
            // Character 5 is the digit after "Swing", so one branch serves both axes.
            bool first = key[5] == '1';
            (first ? desc.swing1Motion : desc.swing2Motion) = NX_D6JOINT_MOTION_LIMITED;
            (first ? desc.swing1Limit : desc.swing2Limit).value = readValue(in) * degreesToRadians;
        } else if (key == "Swing1Restitution" || key == "Swing2Restitution") {
            bool first = key[5] == '1';
            (first ? desc.swing1Motion : desc.swing2Motion) = NX_D6JOINT_MOTION_LIMITED;
            (first ? desc.swing1Limit : desc.swing2Limit).restitution = readValue(in);
        } else if (key == "Swing1Damping" || key == "Swing2Damping") {
            bool first = key[5] == '1';
            (first ? desc.swing1Motion : desc.swing2Motion) = NX_D6JOINT_MOTION_LIMITED;
            (first ? desc.swing1Limit : desc.swing2Limit).damping = readValue(in);
        } else if (key == "Swing1Spring" || key == "Swing2Spring") {
            bool first = key[5] == '1';
            (first ? desc.swing1Motion : desc.swing2Motion) = NX_D6JOINT_MOTION_LIMITED;
            (first ? desc.swing1Limit : desc.swing2Limit).spring = readValue(in);
        } else if (key == "Swing1Locked") {
            desc.swing1Motion = NX_D6JOINT_MOTION_LOCKED;
        } else if (key == "Swing2Locked") {
            desc.swing2Motion = NX_D6JOINT_MOTION_LOCKED;
        } else if (key == "ProjectionAngle") {
            desc.projectionAngle = readValue(in) * degreesToRadians;
            // Naming either projection value is what turns projection on, whatever the console
            // variable says.
            desc.projectionMode = NX_JPM_POINT_MINDIST;
        } else if (key == "ProjectionDistance") {
            desc.projectionDistance = readValue(in);
            desc.projectionMode = NX_JPM_POINT_MINDIST;
        }
    }
    return true;
}

bool readRevoluteJointFields(NxRevoluteJointDesc& desc, std::istream& in, const std::string& fileName) {
    // Flags and projection start switched off, so a limit, spring or projection is active only if
    // the block names one of its keys.
    desc.flags = 0;
    desc.projectionMode = NX_JPM_NONE;
    if (!openBlock(in))
        return true;
    std::string key;
    while (nextKey(in, key, fileName)) {
        if (key == "Limit") {
            desc.limit.low.value = readValue(in) * degreesToRadians;
            desc.limit.high.value = readValue(in) * degreesToRadians;
            desc.flags |= NX_RJF_LIMIT_ENABLED;
        } else if (key == "Axes") {
            readAxes(desc, in, fileName);
        } else if (key == "Spring") {
            desc.spring.spring = readValue(in);
            desc.flags |= NX_RJF_SPRING_ENABLED;
        } else if (key == "SpringTarget") {
            desc.spring.targetValue = readValue(in) * degreesToRadians;
            // The target or the damping alone is enough to enable the spring; the values not named
            // keep what the description was constructed with.
            desc.flags |= NX_RJF_SPRING_ENABLED;
        } else if (key == "SpringDamping") {
            desc.spring.damper = readValue(in);
            desc.flags |= NX_RJF_SPRING_ENABLED;
        } else if (key == "ProjAngle") {
            // Radians in the file, unlike every other angle.
            desc.projectionAngle = readValue(in);
            desc.projectionMode = NX_JPM_POINT_MINDIST;
        } else if (key == "ProjDist") {
            desc.projectionDistance = readValue(in);
            desc.projectionMode = NX_JPM_POINT_MINDIST;
        }
    }
    return true;
}

bool readSphericalJointFields(NxSphericalJointDesc& desc, std::istream& in, const std::string& fileName) {
    desc.flags = 0;
    desc.projectionMode = NX_JPM_NONE;
    if (!openBlock(in))
        return true;
    std::string key;
    // Reads one number into a spring, with field 0 for the strength, 1 for the target angle in
    // degrees and 2 for the damping, and enables that spring. Three springs with three keys each
    // go through it.
    auto spring = [&](NxSpringDesc& s, std::uint32_t flag, int field) {
        float value = readValue(in);
        if (field == 0)
            s.spring = value;
        else if (field == 1)
            s.targetValue = value * degreesToRadians;
        else
            s.damper = value;
        desc.flags |= flag;
    };
    while (nextKey(in, key, fileName)) {
        if (key == "Axes") {
            readAxes(desc, in, fileName);
        } else if (key == "TwistLimit") {
            desc.twistLimit.low.value = readValue(in) * degreesToRadians;
            desc.twistLimit.high.value = readValue(in) * degreesToRadians;
            desc.flags |= NX_SJF_TWIST_LIMIT_ENABLED;
        } else if (key == "twistRest") {
            // Unlike the D6 keys, restitution and hardness do not enable the limit: that takes the
            // TwistLimit or SwingLimit key. Keys are compared with case, so these two need their
            // small first letter.
            desc.twistLimit.low.restitution = readValue(in);
            desc.twistLimit.high.restitution = readValue(in);
        } else if (key == "twistHardness") {
            desc.twistLimit.low.hardness = readValue(in);
            desc.twistLimit.high.hardness = readValue(in);
        } else if (key == "SwingLimit") {
            desc.swingLimit.value = readValue(in) * degreesToRadians;
            desc.flags |= NX_SJF_SWING_LIMIT_ENABLED;
        } else if (key == "SwingRest") {
            desc.swingLimit.restitution = readValue(in);
        } else if (key == "SwingHardness") {
            desc.swingLimit.hardness = readValue(in);
        } else if (key == "TwistSpring") {
            spring(desc.twistSpring, NX_SJF_TWIST_SPRING_ENABLED, 0);
        } else if (key == "TwistSpringTarget") {
            spring(desc.twistSpring, NX_SJF_TWIST_SPRING_ENABLED, 1);
        } else if (key == "TwistSpringDamping") {
            spring(desc.twistSpring, NX_SJF_TWIST_SPRING_ENABLED, 2);
        } else if (key == "SwingSpring") {
            spring(desc.swingSpring, NX_SJF_SWING_SPRING_ENABLED, 0);
        } else if (key == "SwingSpringTarget") {
            spring(desc.swingSpring, NX_SJF_SWING_SPRING_ENABLED, 1);
        } else if (key == "SwingSpringDamping") {
            spring(desc.swingSpring, NX_SJF_SWING_SPRING_ENABLED, 2);
        } else if (key == "JointSpring") {
            spring(desc.jointSpring, NX_SJF_JOINT_SPRING_ENABLED, 0);
        } else if (key == "JointSpringTarget") {
            spring(desc.jointSpring, NX_SJF_JOINT_SPRING_ENABLED, 1);
        } else if (key == "JointSpringDamping") {
            spring(desc.jointSpring, NX_SJF_JOINT_SPRING_ENABLED, 2);
        } else if (key == "ProjDist") {
            desc.projectionDistance = readValue(in);
            desc.projectionMode = NX_JPM_LINEAR_MINDIST;
        }
    }
    return true;
}

namespace {

// A copy of a description of kind D; one that carries an axes record gets
// its own copy of the record.
template <class D> Ref<NxJointDesc> cloneAs(const NxJointDesc& source) {
    // The cast to a reference throws std::bad_cast if the source is not a D, so callers check with
    // isKind first.
    const auto& typed = dynamic_cast<const D&>(source);
    const JointAxes* axes = getJointAxes(source);
    if (!axes) {
        auto* copy = new D(typed);
        // The plain class has no owner, so a user pointer copied from the source would have nobody
        // here to answer for it.
        copy->userData = nullptr;
        return Ref<NxJointDesc>(copy);
    }
    auto* copy = new FileJointDesc<D>;
    // Assigns the SDK part alone and leaves the owner base untouched. Copying the whole object
    // would put one record under two owners, and it would be freed twice.
    static_cast<D&>(*copy) = typed;
    copy->axes = new JointAxes(*axes);
    // Has to follow the assignment, which brought over the source's pointer to its own record.
    copy->userData = copy->axes;
    return Ref<NxJointDesc>(copy);
}

template <class D> bool isKind(const NxJointDesc& desc) {
    return dynamic_cast<const D*>(&desc) != nullptr;
}

} // namespace

// The type tag picks the class and isKind confirms it; a description whose tag and class disagree
// gives an empty handle instead of an exception.
Ref<NxJointDesc> cloneJointDesc(const NxJointDesc& desc) {
    // The kinds the physics layer can describe; the others have no
    // description class here.
    switch (desc.type) {
    case NX_JOINT_REVOLUTE:
        return isKind<NxRevoluteJointDesc>(desc) ? cloneAs<NxRevoluteJointDesc>(desc) : Ref<NxJointDesc>();
    case NX_JOINT_SPHERICAL:
        return isKind<NxSphericalJointDesc>(desc) ? cloneAs<NxSphericalJointDesc>(desc) : Ref<NxJointDesc>();
    case NX_JOINT_FIXED:
        return isKind<NxFixedJointDesc>(desc) ? cloneAs<NxFixedJointDesc>(desc) : Ref<NxJointDesc>();
    case NX_JOINT_D6:
        return isKind<NxD6JointDesc>(desc) ? cloneAs<NxD6JointDesc>(desc) : Ref<NxJointDesc>();
    default:
        return {};
    }
}

JointConstraintFile::~JointConstraintFile() {
    clear();
}

void JointConstraintFile::clear() {
    // Each description frees its axes record with its last holder.
    mJoints.clear();
}

// Looks for a block keyword, takes the next word as the name and lets the matching reader consume
// the braces. Words that are no keyword fall through the chain and are passed over.
void JointConstraintFile::parse(std::istream& in, const std::string& fileName) {
    std::string token;
    // Between blocks words are taken as they come: comments are not skipped.
    while (in >> token) {
        std::string name;
        if (token == "Joint") {
            in >> name;
            auto* desc = new FileJointDesc<NxD6JointDesc>;
            // Counted from the start, so a description that is not stored in the map is freed at
            // the end of the branch.
            Ref<NxJointDesc> handle(desc);
            if (readD6JointFields(*desc, in, fileName))
                mJoints[name] = handle;
        } else if (token == "FixedJoint") {
            in >> name;
            auto* desc = new FileJointDesc<NxFixedJointDesc>;
            Ref<NxJointDesc> handle(desc);
            readFixedJointFields(*desc, in);
            // Replacing an entry only drops the map's hold on the old description; a bone that
            // already refers to it keeps it.
            mJoints[name] = handle;
        } else if (token == "RevoluteJoint") {
            in >> name;
            auto* desc = new FileJointDesc<NxRevoluteJointDesc>;
            Ref<NxJointDesc> handle(desc);
            readRevoluteJointFields(*desc, in, fileName);
            mJoints[name] = handle;
        } else if (token == "SphericalJoint") {
            in >> name;
            auto* desc = new FileJointDesc<NxSphericalJointDesc>;
            Ref<NxJointDesc> handle(desc);
            readSphericalJointFields(*desc, in, fileName);
            mJoints[name] = handle;
        }
        if (in.fail() && !in.eof()) {
            warningLog.write("Joint constraint file \"", fileName, "\": unreadable value in \"", name,
                             "\", the rest of the file is ignored\n");
            break;
        }
    }
}

bool JointConstraintFile::load(const std::string& fileName) {
    if (fileName.empty())
        return false;
    loadLog.write("Loading joint constraint file \"", fileName, "\" ...\n");
    FileReadStream stream;
    if (!stream.open(fileName)) {
        errorLog.write("Failed to open joint constraint file \"", fileName, "\"\n");
        loadLog.write("Failed to open joint constraint file \"", fileName, "\"\n");
        return false;
    }
    std::istringstream text(readString(stream, 0));
    stream.close();
    // Recorded once the file has been opened, so a failed load leaves the name of the last good
    // one in place for reload.
    mFileName = fileName;
    parse(text, fileName);
    return true;
}

bool JointConstraintFile::reload() {
    // The map is emptied before the file is opened: if that fails, the map stays empty. Skeletons
    // keep the old descriptions until applyToSkeleton is run again.
    clear();
    return load(mFileName);
}

Ref<NxJointDesc> JointConstraintFile::find(const std::string& name) const {
    auto it = mJoints.find(name);
    return it == mJoints.end() ? Ref<NxJointDesc>() : it->second;
}

bool JointConstraintFile::applyToSkeleton(const Ref<Pose>& pose, bool overwrite) {
    if (pose.isNull() || !pose->skeleton())
        return true;
    Skeleton& skeleton = *pose->skeleton();
    std::uint16_t count = pose->boneCount();
    for (std::uint16_t i = 0; i < count; ++i) {
        if (!overwrite && skeleton.getBoneJoint(i).isValid())
            continue;
        // A bone the file does not name gets a null description. With overwrite true this removes
        // the joint it had, so overwriting replaces the skeleton's whole set and does not merge.
        skeleton.setBoneJoint(i, find(skeleton.getBoneName(i)));
    }
    return true;
}

Ref<JointConstraintFile> getJointConstraintFile(const std::string& name, bool createEmpty) {
    // A cached file is returned whatever createEmpty says, so asking for an empty one does not
    // discard entries already there.
    auto it = jointFileCache.find(name);
    if (it != jointFileCache.end())
        return it->second;
    Ref<JointConstraintFile> file(new JointConstraintFile);
    if (createEmpty)
        file->setFileName(name);
    else if (!file->load(name))
        return {};
    jointFileCache[name] = file;
    return file;
}

void clearJointConstraintFileCache() {
    // Only the cache's own references go. A file still held elsewhere lives on, but the next
    // request for its name makes a second object.
    jointFileCache.clear();
}

std::uint32_t jointConstraintFileCacheSize() {
    return static_cast<std::uint32_t>(jointFileCache.size());
}

} // namespace zv
