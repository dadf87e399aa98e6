/*
 * Holds a set of objects under one bounding sphere and stands in for them in the level's passes.
 * init reads the trees one after another and then calls computeBounds, which needs their centres
 * and radii. On each visibility pass updateVisible compares the camera distance with a limit and
 * sets mFar, and that flag decides whether the other passes go down to the members or stop at the
 * group. Members are raw pointers owned by the group, and the destructor deletes them through
 * their handles.
 */
#include "world/GroupObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "nature/TreeObject.h"
#include "render/ConvexHull.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

float distance3(const Vector4& a, const Vector4& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

Ref<GroupObject> GroupObject::create() {
    Ref<GroupObject> group(new GroupObject);
    group->setHandle(group);
    return group;
}

// A failed read marks the record unreadable, the same state init checks after a tree fails, so the
// failure carries outward. Deleting the group also deletes the trees it had already taken.
Ref<Object> GroupObject::createFromLevel(FileReadStream& in) {
    Ref<GroupObject> group = create();
    if (!group->init(in)) {
        markLevelRecordUnreadable();
        group.deleteObject();
        return {};
    }
    return group;
}

GroupObject::~GroupObject() {
    for (Object* member : mMembers) {
        Ref<Object> handle = member->getHandle();
        if (handle.get())
            handle.deleteObject();
    }
}

// Moves just the group's recorded position, which updateVisible measures from. The members and the
// bounding centre stay put.
void GroupObject::setPosition(const Vector4& position) {
    mTransform.M[12] = position.x;
    mTransform.M[13] = position.y;
    mTransform.M[14] = position.z;
}

bool GroupObject::addMember(Ref<Object> member) {
    Object* object = member.get();
    if (!object || std::find(mMembers.begin(), mMembers.end(), object) != mMembers.end())
        return false;
    object->setName(std::string());
    if (mMembers.size() == mMembers.capacity())
        mMembers.reserve(mMembers.size() + 32);
    mMembers.push_back(object);
    // setFar tells the trees about changes alone, so a tree joining a group that is already far
    // has to be held here.
    if (mFar)
        if (auto* tree = dynamic_cast<TreeObject*>(object))
            tree->holdTreeSteps(true);
    return true;
}

// A kind word comes before each tree, and the first word that is not treeKind ends the loop. Two
// trees read as 3, tree, 3, tree, end marker; another word in the marker's place fails the whole
// group.
bool GroupObject::init(FileReadStream& in) {
    if (!Object::init(in))
        return false;
    std::uint32_t memberKind = 0;
    if (!readValue(in, memberKind)) {
        errorLog.write("GroupObject: ", in.name(), ": file ends inside a group's record\n");
        return false;
    }
    while (memberKind == treeKind) {
        Ref<Object> tree = createLevelObject(treeKind, in);
        if (tree.isValid()) {
            addMember(tree);
        } else if (lastLevelRecordUnreadable()) {
            // Nothing of the tree's record was placed: what follows cannot be
            // told apart from it.
            errorLog.write("GroupObject: ", in.name(), ": a tree record could not be read\n");
            return false;
        } else {
            // The tree failed but its record was not marked unreadable, so reading goes on with
            // the next kind word. Character 7 rings the terminal bell.
            std::fputc(7, stdout);
        }
        if (!readValue(in, memberKind)) {
            errorLog.write("GroupObject: ", in.name(), ": file ends inside a group's record\n");
            return false;
        }
    }
    if (memberKind != endMarker) {
        errorLog.write("GroupObject encountered an unsupported object type (shit)!\n");
        return false;
    }
    computeBounds();
    return true;
}

// Starts from the pair of members whose spheres span the most, then widens the result where a
// member still sticks out. Take radius 1 at x = 0 and radius 3 at x = 10: the span is 14, giving
// centre 5 and radius 7. The second member reaches 8, so the radius becomes 7.5 and the centre
// moves to 5.5, which just holds both.
void GroupObject::computeBounds() {
    if (mMembers.empty()) {
        centre = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        radius = 10.0f;
        setPosition(centre);
        return;
    }
    std::size_t bestI = 0, bestJ = 0;
    float best = -1.0f;
    for (std::size_t i = 0; i < mMembers.size(); ++i)
        for (std::size_t j = 0; j < mMembers.size(); ++j) {
            // j also runs over i itself, so a lone member spans twice its radius and the group
            // gets exactly that member's sphere.
            const float span = distance3(mMembers[i]->centre, mMembers[j]->centre) + mMembers[i]->radius +
                               mMembers[j]->radius;
            if (span > best) {
                best = span;
                bestI = i;
                bestJ = j;
            }
        }
    const Vector4& a = mMembers[bestI]->centre;
    const Vector4& b = mMembers[bestJ]->centre;
    Vector4 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 1.0f);
    float r = best * 0.5f;
    // Grow towards each member that reaches out: the new sphere just holds
    // the old one and the member's.
    for (const Object* member : mMembers) {
        const float d = distance3(c, member->centre);
        if (d + member->radius <= r)
            continue;
        const float newRadius = (r + d + member->radius) * 0.5f;
        // A member centred on c gives no direction to move in, and the division below would be by
        // zero.
        if (d > 0.0f) {
            const float shift = (newRadius - r) / d;
            c.x += (member->centre.x - c.x) * shift;
            c.y += (member->centre.y - c.y) * shift;
            c.z += (member->centre.z - c.z) * shift;
        }
        r = std::max(newRadius, member->radius);
    }
    centre = c;
    radius = r;
    setPosition(c);
}

// Members are skipped once the group has been far for two passes running. The first pass after it
// turns far still updates them, so they can settle on a level for the new distance.
void GroupObject::updateLod() {
    if (!(mFar && mWasFar))
        for (Object* member : mMembers)
            member->updateLod();
    mWasFar = mFar;
}

// Near members update themselves on each call. Far members are handed the group's own visibility,
// and just when it has changed since the last call.
void GroupObject::updateVisible(float dt) {
    const std::int32_t count = getVisibility();
    if (mFar) {
        if (count != mLastVisibleCount)
            for (Object* member : mMembers) {
                member->visibility = count;
                member->visibleFrame = worldFrameCount;
                member->updateVisible(dt);
            }
    } else {
        for (Object* member : mMembers)
            member->updateVisible(dt);
    }
    mLastVisibleCount = count;
    const Vector4* camera = getCameraPosition();
    const Vector4 eye = camera ? *camera : Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector4 at = getPosition();
    const float dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
    const float scale = levelOfDetail.global;
    // The limit is squared to match the squared distance: a factor of 1 gives 500 units, a factor
    // of 2 gives 1000. Since the flag is set last, the branch above still worked with the previous
    // one.
    setFar(dx * dx + dy * dy + dz * dz > farDistanceSquared * scale * scale);
}

void GroupObject::setFar(bool far) {
    // The trees of a far group are stepped only when it hands them their
    // visibility: their steps are held.
    if (far != mFar)
        for (Object* member : mMembers)
            if (auto* tree = dynamic_cast<TreeObject*>(member))
                tree->holdTreeSteps(far);
    mFar = far;
}

// Visibility 1 means partly in view, the one case where members need their own test. Negative
// results from classifySphere are raised to 0 first.
void GroupObject::cullMembers(const frustum& view) {
    if (mFar || getVisibility() != 1)
        return;
    for (Object* member : mMembers) {
        const int c = view.classifySphere(member->centre, member->radius);
        member->raiseVisibility(std::max(c, 0));
    }
}

// At visibility 2 the members go in without a look at their own visibility, since cullMembers does
// not test them in that case.
void GroupObject::addToVisibleSet(VisibleSet& set) {
    const std::int32_t count = getVisibility();
    if (mFar || count <= 0)
        return;
    for (Object* member : mMembers)
        if (count == 2 || member->getVisibility() > 0)
            member->addToVisibleSet(set);
}

void GroupObject::addMembersToVisibleSet(VisibleSet& set) {
    for (Object* member : mMembers)
        member->addToVisibleSet(set);
}

bool GroupObject::writeLevel(FileWriteStream& out) {
    Object::writeLevel(out);
    for (Object* member : mMembers) {
        // init accepts no kind but trees, so another member written here would make the group
        // unreadable.
        if (member->getKind() != treeKind)
            continue;
        writeValue(out, std::uint32_t(treeKind));
        member->writeLevel(out);
    }
    writeValue(out, endMarker);
    return true;
}

// An empty group has no member to offer and returns its own handle with a warning.
Ref<Object> GroupObject::copyHandle() const {
    if (mMembers.empty()) {
        warningLog.write("Empty group returned as target object\n");
        return getHandle();
    }
    return mMembers.front()->getHandle();
}

Array<Ref<Object>> GroupObject::getTargets() const {
    Array<Ref<Object>> targets;
    for (Object* member : mMembers)
        targets.append(member->getHandle());
    return targets;
}

} // namespace zv
