/*
 * Builds an assembly of mesh parts and physics joints from a machine file and its joint file, then
 * moves, saves and restores it as one object. load fills mParts and mJoints through
 * readMachineFile and records each part's pose in mPartFrames, which runs parallel to mParts.
 * setTransform places the parts from those frames and then rebuilds the joints, so load has to
 * come first. Events and level membership are passed on to the parts, while update drops lost
 * parts and refreshes bounds and joints. Joints are also kept in a list shared by all machines,
 * through which one console variable can rebuild them.
 */
#include "world/MachineObject.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "physics/JointFile.h"
#include "physics/PhysicsNode.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/MeshObject.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

// Smallest records: a part is at least its id and kind, a joint its three
// numbers and two frames. Counts beyond what the file can hold are faults.
constexpr int partRecordMinimum = 8;
// Three 4-byte numbers and two frames of 16 floats make 140 bytes, so 279 bytes left can hold only
// one joint.
constexpr int jointRecordSize = 12 + 2 * 64;

// Shared by all machines: the console variable sets it, and the next machine to update acts on it
// and clears it.
bool rebuildAllJoints = false;

// Stops at the first failed read, which leaves the earlier elements of m already overwritten.
bool readMatrix(FileReadStream& in, Matrix4& m) {
    for (float& value : m.M)
        if (!readValue(in, value))
            return false;
    return true;
}

// Goes on writing after a failure, but the result stays false.
bool writeMatrix(FileWriteStream& out, const Matrix4& m) {
    bool ok = true;
    for (float value : m.M)
        ok = writeValue(out, value) && ok;
    return ok;
}

bool machineFault(const std::string& name, const char* fault) {
    errorLog.write("Machine: ", name, ": ", fault, "\n");
    return false;
}

// The cast gives null both for an empty reference and for an object without physics, so callers
// need to test only the node.
Ref<PhysicsNode> nodeOf(const Ref<Object>& object) {
    auto* physical = dynamic_cast<PhysicsObject*>(object.get());
    return physical ? physical->getPhysicsNode() : Ref<PhysicsNode>();
}

void stopNode(const Ref<Object>& part) {
    if (Ref<PhysicsNode> node = nodeOf(part); node.isValid()) {
        node->clearQueuedForces();
        node->stopMotion();
    }
}

// A part dropped from a saved game must leave no pointer behind in any list,
// whatever list flags it has now.
void removeFromEveryList(Object& part) {
    part.removeFromLevel();
    Level* level = currentLevelPointer();
    if (!level)
        return;
    // Counting down means a removal does not make the loop skip an entry, and the test before the
    // decrement ends the loop at once on an empty list.
    for (Array<Object*>* list : {&level->updateList, &level->lateUpdateList, &level->visibleUpdateList,
                                 &level->physicsList, &level->everywhereList, &level->awakeList,
                                 &level->lodList})
        for (std::uint32_t i = list->size(); i-- > 0;)
            if ((*list)[i] == &part)
                list->removeSwap(i);
    for (std::uint32_t i = level->allObjects.size(); i-- > 0;)
        if (level->allObjects[i].get() == &part)
            level->allObjects.removeSwap(i);
}

} // namespace

std::string machineJointFileName(const std::string& machineFileName) {
    // "wagon.mach" has 10 characters, so 6 are kept and "wagon." becomes "wagon.joint". A name
    // shorter than four characters gives just "joint".
    const std::size_t keep = machineFileName.size() >= 4 ? machineFileName.size() - 4 : 0;
    return machineFileName.substr(0, keep) + "joint";
}

// load appends to this list and the destructor does not take joints out of it, so users have to
// test isValid before touching one.
std::vector<Ref<Joint>>& machineJoints() {
    static std::vector<Ref<Joint>> joints;
    return joints;
}

// Parts and joints are appended as they are made, so the vectors may hold some even when the
// result is false. The caller has to dispose of them; a machine does so in its destructor.
bool readMachineFile(const std::string& name, std::vector<Ref<Object>>& parts, std::vector<Ref<Joint>>& joints) {
    FileReadStream in;
    if (!in.open(name)) {
        errorLog.write("failed to open machine file '", name, "'\n");
        return false;
    }
    std::uint32_t version = 0;
    if (!readValue(in, version))
        return machineFault(name, "file ends inside its header");
    // Has to be set before the first part is read, because the mesh records are laid out for this
    // data version.
    in.setVersion(static_cast<int>(version));

    const std::string jointName = machineJointFileName(name);
    Ref<JointConstraintFile> jointFile = getJointConstraintFile(jointName, false);
    if (jointFile.isNull())
        // The machine is still built from its parts, only without joints.
        errorLog.write("failed to open joint file '", jointName, "\n");

    // Joint records name their ends by part id, so the nodes are kept by id while the parts are
    // read. An empty node stands for the world.
    std::map<std::uint32_t, Ref<PhysicsNode>> nodes;
    nodes[0] = Ref<PhysicsNode>();
    std::uint32_t partCount = 0;
    if (!readValue(in, partCount))
        return machineFault(name, "file ends before the part count");
    // Dividing the bytes left, rather than multiplying the count, cannot overflow: with 80 bytes
    // left, 11 parts are refused.
    if (partCount > static_cast<std::uint32_t>(in.bytesLeft() / partRecordMinimum))
        return machineFault(name, "part count is larger than the file");
    for (std::uint32_t i = 0; i < partCount; ++i) {
        std::uint32_t id = 0, kind = 0;
        if (!readValue(in, id) || !readValue(in, kind))
            return machineFault(name, "file ends inside a part record");
        // Part records carry no length, so one of another kind cannot be stepped over and reading
        // has to end.
        if (kind != static_cast<std::uint32_t>(MeshObject::kind)) {
            errorLog.write("unknown object of type ", kind, "!\n");
            return false;
        }
        Ref<MeshObject> part = MeshObject::createFromLevel(in);
        if (part.isNull())
            continue;
        nodes[id] = part->getPhysicsNode();
        parts.push_back(Ref<Object>(part));
    }

    std::uint32_t jointCount = 0;
    if (!readValue(in, jointCount))
        return machineFault(name, "file ends before the joint count");
    if (jointCount > static_cast<std::uint32_t>(in.bytesLeft() / jointRecordSize))
        return machineFault(name, "joint count is larger than the file");
    for (std::uint32_t i = 0; i < jointCount; ++i) {
        MachineJointRecord record;
        if (!readValue(in, record.number) || !readValue(in, record.part0) || !readValue(in, record.part1) ||
            !readMatrix(in, record.frame0) || !readMatrix(in, record.frame1))
            return machineFault(name, "file ends inside a joint record");
        // The test comes after the whole record has been read, so the stream stays in step even
        // when no joint is made.
        if (jointFile.isNull())
            continue;
        // The joint number as decimal text is the block name, so number 3 looks up "3". A number
        // without a block is skipped.
        Ref<NxJointDesc> desc = jointFile->find(std::to_string(record.number));
        if (desc.isNull())
            continue;
        // The file's own description is changed, for every later user of it:
        // joined parts never collide, and the kind's default axes hold.
        desc->jointFlags = NX_JF_VISUALIZATION;
        clearJointAxes(*desc);
        // An id that is not in the map gives an empty node, just as id 0 does, so that end is tied
        // to the world.
        auto nodeFor = [&nodes](std::uint32_t id) {
            auto it = nodes.find(id);
            return it != nodes.end() ? it->second : Ref<PhysicsNode>();
        };
        Ref<Joint> joint = Joint::create(*desc, nodeFor(record.part0), nodeFor(record.part1));
        if (joint.isNull()) {
            errorLog.write("failed to create joint on read!\n");
            continue;
        }
        joint->setLocalFrames(record.frame0, record.frame1);
        joints.push_back(joint);
    }
    in.close();
    return true;
}

// Writes the layout that readMachineFile reads, so the two have to change together. A failed write
// does not end the loops; ok remembers it for the result.
bool writeMachineFile(FileWriteStream& out, std::uint32_t version,
                      const std::vector<std::pair<std::uint32_t, MeshObject*>>& parts,
                      const std::vector<MachineJointRecord>& joints) {
    out.setVersion(static_cast<int>(version));
    bool ok = writeValue(out, version) && writeValue(out, static_cast<std::uint32_t>(parts.size()));
    for (const auto& [id, part] : parts) {
        ok = writeValue(out, id) && ok;
        ok = writeValue(out, static_cast<std::uint32_t>(MeshObject::kind)) && ok;
        ok = part->writeLevel(out) && ok;
    }
    ok = writeValue(out, static_cast<std::uint32_t>(joints.size())) && ok;
    for (const MachineJointRecord& joint : joints) {
        ok = writeValue(out, joint.number) && writeValue(out, joint.part0) && writeValue(out, joint.part1) && ok;
        ok = writeMatrix(out, joint.frame0) && writeMatrix(out, joint.frame1) && ok;
    }
    return ok;
}

MachineObject::MachineObject() {
    makeUniqueName();
}

// Joints go first, because they are tied to the nodes of the parts.
MachineObject::~MachineObject() {
    for (Ref<Joint>& joint : mJoints)
        joint.deleteObject();
    for (Ref<Object>& part : mParts)
        if (part.isValid())
            part.deleteObject();
}

Ref<MachineObject> MachineObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<MachineObject>(in);
}

// Gives an empty reference when the file cannot be loaded. The handle is set here because it needs
// a reference to the finished machine.
Ref<MachineObject> MachineObject::create(const std::string& machineFileName) {
    Ref<MachineObject> machine(new MachineObject);
    if (!machine->load(machineFileName))
        return {};
    machine->setHandle(machine);
    return machine;
}

// Expects a machine without parts, since readMachineFile adds to the vectors it is given. The
// machine starts inactive.
bool MachineObject::load(const std::string& name) {
    mActive = false;
    loadLog.write("Loading machine from file \"", name, "\"\n");
    if (!readMachineFile(name, mParts, mJoints))
        return false;
    // The poses as they come from the file serve as frames relative to the machine. They have to
    // be taken before setTransform moves the parts, or the placement would be applied twice.
    mPartFrames.resize(mParts.size());
    for (std::size_t i = 0; i < mParts.size(); ++i)
        mPartFrames[i] = mParts[i]->getTransform();
    for (Ref<Object>& part : mParts) {
        // The machine's own record stands for its parts in level files.
        part->setPersistent(false);
        // Forces and motion are cleared before freezing, so nothing left over from loading moves
        // the part later. Parts without a dynamic node are left as they are.
        Ref<PhysicsNode> node = nodeOf(part);
        if (node.isValid() && node->isDynamic()) {
            node->setEnabled(true);
            node->clearQueuedForces();
            node->stopMotion();
            node->setFrozen(true);
        }
    }
    computeBounds();
    for (Ref<Joint>& joint : mJoints) {
        joint->refresh();
        machineJoints().push_back(joint);
    }
    // Set only after a successful load; writeLevel stores this name so that init can load the same
    // machine again.
    mFileName = name;
    return true;
}

// Takes the box around the parts' bounding spheres, then the sphere around that box. Parts of
// radius 1 at x = 0 and x = 4 give a box from (-1, -1, -1) to (5, 1, 1), so the centre is (2, 0,
// 0) and the radius about 3.32. Without a first part it falls back to radius 1 at the machine's
// position.
void MachineObject::computeBounds() {
    if (mParts.empty() || mParts.front().isNull()) {
        centre = getPosition();
        radius = 1.0f;
        return;
    }
    Vector4 lo = mParts.front()->getPosition(), hi = lo;
    for (const Ref<Object>& part : mParts) {
        if (part.isNull())
            continue;
        const Vector4& c = part->centre;
        const float r = part->radius;
        lo = Vector4(std::min(lo.x, c.x - r), std::min(lo.y, c.y - r), std::min(lo.z, c.z - r), 1.0f);
        hi = Vector4(std::max(hi.x, c.x + r), std::max(hi.y, c.y + r), std::max(hi.z, c.z + r), 1.0f);
    }
    centre = Vector4((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f);
    const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vector4 MachineObject::getPosition() const {
    return mTransform.column(3);
}

// Goes through setTransform so that parts and joints follow, which also stops the parts.
void MachineObject::setPosition(const Vector4& position) {
    mTransform.M[12] = position.x;
    mTransform.M[13] = position.y;
    mTransform.M[14] = position.z;
    setTransform(mTransform);
}

// Places each part from its loaded frame, not from where physics has taken it, so a machine that
// has moved or sagged returns to its authored shape and comes to rest.
void MachineObject::setTransform(const Matrix4& transform) {
    mTransform = transform;
    for (std::size_t i = 0; i < mParts.size(); ++i) {
        if (mParts[i].isNull())
            continue;
        Matrix4 world;
        // The part's frame applies first and the machine's transform second: a frame at (1, 0, 0)
        // under an unrotated machine at (10, 0, 0) lands at (11, 0, 0). Orthonormalizing then
        // removes scale and rounding drift from the axes.
        Matrix4::multiply(world, transform, mPartFrames[i]);
        world.orthonormalize();
        world.orthonormalize();
        mParts[i]->setTransform(world);
        stopNode(mParts[i]);
    }
    // Has to follow the loop over the parts, because joints between two parts may read the new
    // poses from their nodes.
    for (Ref<Joint>& joint : mJoints) {
        const Ref<PhysicsNode> a = joint->getNode(0), b = joint->getNode(1);
        Matrix4 f0 = joint->getLocalFrame(0), f1 = joint->getLocalFrame(1);
        if (a.isNull()) {
            Matrix4::multiply(f0, transform, f0);
            joint->setGlobalFrames(f0, f1);
        } else if (b.isValid() && a->isDynamic() && b->isDynamic()) {
            // Both ends move with their parts.
        } else if (b.isValid()) {
            // At least one of the two parts is not dynamic here. Each local frame is carried into
            // world space by its own part's pose.
            Matrix4::multiply(f0, a->getGlobalPose(), f0);
            Matrix4::multiply(f1, b->getGlobalPose(), f1);
            joint->setGlobalFrames(f0, f1);
        } else {
            Matrix4::multiply(f1, transform, f1);
            joint->setGlobalFrames(f0, f1);
        }
        joint->rebuild();
    }
}

// The angle comes in radians and the matrix turns in degrees, so 1.5707964 becomes 90. Clearing
// the translation keeps a turn about world axes from swinging the machine round the world origin.
void MachineObject::rotateAboutAxis(int axis, float angle, bool worldAxes) {
    const float degrees = angle * 180.0f / 3.1415927f;
    Matrix4 rotation = mTransform;
    rotation.M[12] = rotation.M[13] = rotation.M[14] = 0.0f;
    if (worldAxes) {
        Matrix4 turn;
        turn.rotateAboutAxis(degrees, axis);
        Matrix4::multiply(rotation, turn, rotation);
    } else {
        rotation.rotateAboutAxis(degrees, axis);
    }
    // Only the nine rotation elements are copied back, so the machine keeps its position.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        mTransform.M[i] = rotation.M[i];
    setTransform(mTransform);
}

void MachineObject::update(float dt) {
    (void)dt;
    // A static local, so the variable is bound once, when the first machine updates.
    static auto rebuildVar = bindConsoleVariable("rebuild", &rebuildAllJoints);
    if (rebuildAllJoints) {
        for (Ref<Joint>& joint : machineJoints())
            if (joint.isValid())
                joint->rebuild();
        rebuildAllJoints = false;
    }
    // The last part and its frame fill the gap together, which keeps the two vectors parallel. The
    // index stays put so that the moved part is checked too. This changes the moved part's index,
    // which force events use to address it.
    for (std::size_t i = 0; i < mParts.size();) {
        if (mParts[i].isValid()) {
            ++i;
            continue;
        }
        mParts[i] = mParts.back();
        mPartFrames[i] = mPartFrames.back();
        mParts.pop_back();
        mPartFrames.pop_back();
    }
    // Runs after the lost parts are gone, so the first part is valid whenever there is one, and
    // follows parts that physics has moved.
    computeBounds();
    for (Ref<Joint>& joint : mJoints)
        if (joint.isValid())
            joint->refresh();
}

bool MachineObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventForce) {
        if (const auto* force = dynamic_cast<const ForceEvent*>(event.get())) {
            const std::int32_t id = force->subObjectId;
            // A force aimed at an existing part goes to that part alone and ends here. With a
            // negative, too large or stale index it falls through and reaches every part.
            if (id >= 0 && static_cast<std::size_t>(id) < mParts.size() && mParts[id].isValid())
                return mParts[id]->handleEvent(event, type);
        }
    }
    // Parts are stopped before they receive the activate event, so they start from rest.
    if (type == eventActivate) {
        for (const Ref<Object>& part : mParts)
            stopNode(part);
        mActive = true;
    } else if (type == eventDeactivate) {
        mActive = false;
    }
    // The event is shared with the parts first and moved into the base call last, since it is not
    // to be used after the move.
    for (const Ref<Object>& part : mParts)
        if (part.isValid())
            part->handleEvent(event, type);
    return Object::handleEvent(std::move(event), type);
}

// Parts are entered in the level as objects of their own beside the machine; removeFromLevel takes
// them out the same way.
void MachineObject::addToLevel() {
    Object::addToLevel();
    for (const Ref<Object>& part : mParts)
        if (part.isValid())
            part->addToLevel();
}

void MachineObject::removeFromLevel() {
    Object::removeFromLevel();
    for (const Ref<Object>& part : mParts)
        if (part.isValid())
            part->removeFromLevel();
}

// Stores only the file name and the placement. Part poses are not kept here: init loads the file
// again and places the parts.
bool MachineObject::writeLevel(FileWriteStream& out) {
    bool ok = Object::writeLevel(out);
    writeString(out, mFileName);
    ok = writeMatrix(out, mTransform) && ok;
    return ok;
}

bool MachineObject::init(FileReadStream& in) {
    Object::init(in);
    std::string name;
    Matrix4 transform;
    if (!readStringInto(in, name) || !readMatrix(in, transform))
        return machineFault(in.name(), "file ends inside a machine's record");
    // The record has been read to its end by now, so a machine file that fails to load does not
    // leave this stream inside it.
    repairStoredPose(in, transform);
    if (!load(name))
        return false;
    // Has to follow load, which creates the parts and takes their frames in unplaced positions.
    setTransform(transform);
    return true;
}

// Neither a part count nor ids are written; readState matches records to parts by position alone.
bool MachineObject::writeState(FileWriteStream& out) {
    if (!Object::writeState(out))
        return false;
    bool ok = writeValue(out, std::uint8_t(mActive ? 1 : 0));
    for (const Ref<Object>& part : mParts) {
        Ref<PhysicsNode> node = nodeOf(part);
        const bool present = part.isValid() && node.isValid();
        ok = writeValue(out, std::uint8_t(present ? 1 : 0)) && ok;
        if (!present)
            continue;
        if (!part->writeState(out))
            return false;
        // The node is enabled while its record and velocities are taken, then put back, so saving
        // does not change the running machine.
        const bool wasEnabled = node->isEnabled();
        node->setEnabled(true);
        node->write(out);
        Vector4 linear, angular;
        if (NxActor* actor = node->getActor(); actor && node->isDynamic()) {
            const NxVec3 l = actor->getLinearVelocity(), a = actor->getAngularVelocity();
            linear = Vector4(l.x, l.y, l.z, 0.0f);
            angular = Vector4(a.x, a.y, a.z, 0.0f);
        }
        // The six numbers are written even without a dynamic actor, so this block has the same
        // length for every present part.
        for (float value : {linear.x, linear.y, linear.z, angular.x, angular.y, angular.z})
            ok = writeValue(out, value) && ok;
        ok = writeMatrix(out, node->getStoredPose()) && ok;
        node->setEnabled(wasEnabled);
    }
    return ok;
}

bool MachineObject::readState(FileReadStream& in) {
    if (!Object::readState(in))
        return false;
    std::uint8_t active = 0;
    if (!readValue(in, active))
        return machineFault(in.name(), "file ends inside a machine's saved state");
    mActive = active != 0;
    // The joints live on in the machine joint list.
    for (Ref<Joint>& joint : mJoints)
        if (joint.isValid())
            joint->rebuild();
    // After this the machine's own loops over mJoints, in setTransform, update and the destructor,
    // no longer reach these joints.
    mJoints.clear();
    for (Ref<Object>& part : mParts) {
        std::uint8_t present = 0;
        if (!readValue(in, present))
            return machineFault(in.name(), "file ends inside a machine's saved state");
        Ref<PhysicsNode> node = nodeOf(part);
        // The part was already lost when the state was saved. It leaves the level's lists before
        // it is deleted, since those hold plain pointers to it.
        if (present != 1) {
            if (part.isValid()) {
                removeFromEveryList(*part);
                part.deleteObject();
            }
            continue;
        }
        // The part's record cannot be read past without the part.
        if (part.isNull() || node.isNull())
            return machineFault(in.name(), "saved state holds a part the machine no longer has");
        if (!part->readState(in) || !node->initFromStream(in))
            return false;
        float v[6];
        Matrix4 pose;
        for (float& value : v)
            if (!readValue(in, value))
                return machineFault(in.name(), "file ends inside a machine's saved state");
        if (!readMatrix(in, pose))
            return machineFault(in.name(), "file ends inside a machine's saved state");
        const bool wasEnabled = node->isEnabled();
        node->setEnabled(true);
        if (NxActor* actor = node->getActor()) {
            actor->setLinearVelocity(NxVec3{v[0], v[1], v[2]});
            actor->setAngularVelocity(NxVec3{v[3], v[4], v[5]});
        }
        node->setEnabled(wasEnabled);
        // The saved pose is a world pose and goes straight to the part, without the machine's
        // transform or the part's frame.
        part->setTransform(pose);
        // Sent to the part directly: the machine's own handleEvent stops every part on activation,
        // which would discard the velocities just restored.
        const std::uint32_t type = mActive ? eventActivate : eventDeactivate;
        part->handleEvent(EventFactory::create(type), type);
    }
    return true;
}

} // namespace zv
