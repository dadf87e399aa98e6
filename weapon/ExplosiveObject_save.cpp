// An explosive in flight in a saved game: its record, and the explosive made
// again from it, so that after a load it flies on and goes off.

#include <cmath>

#include "character/NPC.h"
#include "character/Player.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "weapon/ExplosiveObject.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

bool cutShort(FileReadStream& in) {
    errorLog.write("Explosive: ", in.name(), ": file ends inside an explosive's record\n");
    return false;
}

bool isFinite(const Vector4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// A single NaN or infinity in the pose, the two vectors or the two fuse values fails the whole
// record, before createFromLevel gets as far as init or setTransform.
bool isFinite(const ExplosiveRecord& r) {
    for (float f : r.pose.M)
        if (!std::isfinite(f))
            return false;
    return isFinite(r.velocity) && isFinite(r.spin) && std::isfinite(r.fuse) && std::isfinite(r.fuseClock);
}

Vector4 toVector(const NxVec3& v) {
    return Vector4(v.x, v.y, v.z, 0.0f);
}

} // namespace

// Matches by the description's address, not its contents, so an equal copy held outside the cache
// gives an empty name. isSavable turns away an explosive whose descFile is empty.
std::string cachedGrenadeDescFile(const GrenadeDesc& description) {
    for (const auto& [name, handle] : grenadeDescCache.entries())
        if (handle.get() == &description)
            return name;
    return {};
}

bool readExplosiveRecord(FileReadStream& in, ExplosiveRecord& r) {
    // The fields must be read in exactly the order writeExplosiveRecord puts them out. The chain
    // stops at the first short read, so on failure r may be half filled and must not be used. The
    // pose is 16 floats of 4 bytes, hence 64.
    if (!readStringInto(in, r.descFile) || in.read(r.pose.M, 64) != 64 || !readValue(in, r.velocity) ||
        !readValue(in, r.spin) || !readValue(in, r.fuse) || !readValue(in, r.fuseClock) ||
        !readValue(in, r.frameCount) || !readValue(in, r.flags) || !readValue(in, r.teams))
        return cutShort(in);
    return true;
}

bool writeExplosiveRecord(FileWriteStream& out, const ExplosiveRecord& r) {
    writeString(out, r.descFile);
    bool ok = out.write(r.pose.M, 64) == 64;
    // The write stands to the left of && so that it still happens after an earlier one has failed;
    // ok only remembers the failure.
    ok = writeValue(out, r.velocity) && ok;
    ok = writeValue(out, r.spin) && ok;
    ok = writeValue(out, r.fuse) && ok;
    ok = writeValue(out, r.fuseClock) && ok;
    ok = writeValue(out, r.frameCount) && ok;
    ok = writeValue(out, r.flags) && ok;
    return writeValue(out, r.teams) && ok;
}

bool ExplosiveObject::isSavable() const {
    // One that has gone off waits only for the level to take it away.
    return armed && !descFile.empty() && getLifetime() != 0.0f && !isDeleteFlagged();
}

bool ExplosiveObject::writeLevel(FileWriteStream& out) {
    // The base part goes first because createFromLevel reads it back through Object::init before
    // it reads the record.
    bool ok = Object::writeLevel(out);
    ExplosiveRecord r;
    r.descFile = descFile;
    r.pose = settledPose(storedPose());
    NxActor* actor = mNode.isValid() ? mNode->getActor() : nullptr;
    r.velocity = actor ? toVector(actor->getLinearVelocity()) : Vector4();
    // A spin still waiting for an actor wins over the actor's own, so an explosive saved again
    // before its spin was applied does not lose it. Without an actor the velocity is stored as
    // zero.
    r.spin = hasPendingSpin || !actor ? pendingSpin : toVector(actor->getAngularVelocity());
    r.fuse = desc.fuse;
    r.fuseClock = fuseClock;
    r.frameCount = frameCount;
    // Each bit here is unpacked by hand in createFromLevel, so a new flag needs a line in both
    // places.
    r.flags = static_cast<std::uint8_t>(
        (armed ? ExplosiveRecord::armedBit : 0) | (touched ? ExplosiveRecord::touchedBit : 0) |
        (damage.fromPlayer ? ExplosiveRecord::playerBit : 0) |
        (damage.hitsPlatforms ? ExplosiveRecord::platformsBit : 0) | (damage.killAtOnce ? ExplosiveRecord::killBit : 0));
    r.teams = damage.attackerTeams;
    return writeExplosiveRecord(out, r) && ok;
}

Ref<ExplosiveObject> ExplosiveObject::createFromLevel(FileReadStream& in) {
    Ref<ExplosiveObject> explosive(new ExplosiveObject);
    ExplosiveRecord r;
    // If either read fails, the position in the stream can no longer be relied on, so the failure
    // is marked for the level instead of being treated as one bad explosive.
    if (!explosive->Object::init(in) || !readExplosiveRecord(in, r)) {
        explosive.deleteObject();
        markLevelRecordUnreadable();
        return {};
    }
    // Read through: whatever is wrong now leaves this explosive out and the
    // rest of the save loads.
    const std::string name = printableName(explosive->getName());
    Ref<GrenadeDesc> description;
    // Both kinds of bad record leave description null, so the one test below handles them
    // together. That test also keeps init from being handed a null description.
    if (!isFinite(r)) {
        errorLog.write("Explosive: ", in.name(), ": ", name,
                       " has a pose, velocity or fuse that is not a number; left out\n");
    } else {
        if (isSafeGuyName(r.descFile))
            description = grenadeDescCache.get(r.descFile, true);
        if (description.isNull())
            errorLog.write("Explosive: ", in.name(), ": ", name, " names the description '",
                           printableName(r.descFile), "', which cannot be loaded; left out\n");
    }
    if (description.isNull() || !explosive->init(*description, r.velocity)) {
        explosive.deleteObject();
        return {};
    }
    Matrix4 pose = r.pose;
    explosive->repairStoredPose(in, pose);
    explosive->setTransform(pose);
    // The spin is only parked here; onAddedToLevel hands it over once there is an actor. These
    // saved values are set after init so that init cannot overwrite them.
    explosive->pendingSpin = r.spin;
    explosive->hasPendingSpin = true;
    explosive->desc.fuse = r.fuse;
    explosive->fuseClock = r.fuseClock;
    explosive->frameCount = r.frameCount;
    // Armed as it was, without a second trail: the save keeps the trail's
    // particles and their glue.
    explosive->armed = (r.flags & ExplosiveRecord::armedBit) != 0;
    explosive->touched = (r.flags & ExplosiveRecord::touchedBit) != 0;
    explosive->setPlayerThrown((r.flags & ExplosiveRecord::playerBit) != 0);
    explosive->damage.hitsPlatforms = (r.flags & ExplosiveRecord::platformsBit) ? 1 : 0;
    explosive->damage.killAtOnce = (r.flags & ExplosiveRecord::killBit) ? 1 : 0;
    explosive->damage.attackerTeams = r.teams;
    explosive->setHandle(explosive);
    return explosive;
}

void ExplosiveObject::onAddedToLevel() {
    MeshObject::onAddedToLevel();
    // The flag is cleared only when the spin has really been applied. With no actor yet it stays
    // set, and writeLevel would save the parked value.
    if (hasPendingSpin && mNode.isValid() && mNode->getActor()) {
        setAngularVelocity(pendingSpin);
        hasPendingSpin = false;
    }
}

void ExplosiveObject::resolveReferences() {
    MeshObject::resolveReferences();
    // The record holds only a bit saying that the player threw it, not who the attacker was, so
    // the pointer is filled in here. An attacker that is already set is kept.
    if (damage.fromPlayer && !damage.attacker)
        damage.attacker = Player::current();
}

} // namespace zv
