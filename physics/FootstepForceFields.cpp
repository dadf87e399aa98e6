/*
 * Keeps a pool of physics force fields and lends them to footsteps until the next reset. Loading
 * reads a collection and instantiates it repeatedly, and the notify callbacks sort the new fields
 * into the shared state: the first for the player, the later ones for everyone else. Placing moves
 * a field to the foot and turns it on; resetting turns the placed fields off and starts the pool
 * again from its first slot. Loading has to come first, since placing does nothing without a
 * player field.
 */
#include "physics/FootstepForceFields.h"

#include <vector>

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsWorld.h"

namespace zv {

bool apexPlayerFeetFF = false;

namespace {

FootstepFieldState state;
// Kept between calls, so a repeated load skips the file; while it is null, the next load tries the
// file again.
NXU::NxuPhysicsCollection* collection = nullptr;
Forcefield::FFUserNotify notifySink;

// One instance for the player and one for each of the 99 slots in npcFields. A larger number needs
// a larger array, and fieldCount is a byte that ends at 255.
constexpr int instantiations = 100;

// Only the translation of the pose is replaced, so the field keeps its rotation. The fluid type
// set here is what resetFootstepForceFields later turns back to no interaction.
void place(NxForceField& field, const Vector4& position) {
    NxMat34 pose = field.getPose();
    pose.t = NxVec3(position.x, position.y, position.z);
    field.setPose(pose);
    field.setFluidType(NX_FF_TYPE_OTHER);
    field.setKernelConstant(field.getKernelConstant());
    const NxVec3 origin;
    NxVec3 force, torque;
    field.samplePoints(1, &origin, &force, &torque);
}

} // namespace

namespace Forcefield {

NxScene* FFUserNotify::NXU_preNotifyScene(std::uint32_t, const char*) {
    return physicsScene();
}

// Runs inside instantiateCollection, so loadFootstepForceFields has to store the spawn position
// before that call.
bool FFUserNotify::NXU_preNotifyForceField(NxForceFieldDesc& desc, const char*) {
    desc.pose.t = NxVec3(state.spawnPosition[0], state.spawnPosition[1], state.spawnPosition[2]);
    desc.group = NVX_FOOTSTEP_FF_GROUP;
    return true;
}

void FFUserNotify::NXU_notifyForceField(NxForceField* field, const char*) {
    if (!state.playerField) {
        state.playerField = field;
        return;
    }
    // A collection of more than one field would overrun the pool: the
    // extra fields are let go.
    const int slot = state.fieldCount - 1;
    // fieldCount still counts only the instances finished before this one: the second instance
    // arrives with 1 and takes slot 0, the hundredth arrives with 99 and takes slot 98. A second
    // field in the first instance would get slot -1 and be released.
    if (slot >= 0 && slot < 99 && !state.npcFields[slot])
        state.npcFields[slot] = field;
    else
        NxReleaseForceField(*field);
}

void FFUserNotify::NXU_errorMessage(bool isError, const char* text) {
    if (isError)
        errorLog.write("NxuStream ERROR: ", text ? text : "");
    else
        warningLog.write("NxuStream WARNING: ", text ? text : "");
}

} // namespace Forcefield

const FootstepFieldState& footstepFieldState() {
    return state;
}

void loadFootstepForceFields(const Vector4& position) {
    static auto playerFeet = bindConsoleVariable("apex.playerFeetFF", &apexPlayerFeetFF);
    if (!collection) {
        NXU::setErrorReport(&notifySink);
        FileReadStream file("base/apex/footstep.pff");
        std::vector<std::uint8_t> bytes;
        if (file.isOpen()) {
            bytes.resize(static_cast<std::size_t>(file.size()));
            // A short read empties the buffer, so the loader gets zero bytes instead of half a
            // file.
            if (!bytes.empty() && file.read(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
                bytes.clear();
            collection = NXU::loadCollection("cvl_apex_footsteps", NXU::FT_XML, bytes.data(),
                                             static_cast<std::uint32_t>(bytes.size()));
        }
        if (collection)
            debugLog.write("Footstep force field file loaded successfully!\n");
        else
            errorLog.write("PhysX: Could not load footstep force field file.\n");
        state.collectionLoaded = collection != nullptr;
    }
    // The player's field doubles as the sign that the pool exists, so loading again does not
    // instantiate a second set.
    if (!state.playerField && collection && physicsSdk()) {
        debugLog.write("Creating footstep force field for player\n");
        for (int i = 0; i < instantiations; ++i) {
            state.spawnPosition[0] = position.x;
            state.spawnPosition[1] = position.y;
            state.spawnPosition[2] = position.z;
            if (NXU::instantiateCollection(collection, *physicsSdk(), nullptr, nullptr, &notifySink))
                ++state.fieldCount;
            else
                errorLog.write("PhysX (physics): Force Field instantiation failed!\n");
        }
    }
    state.resetPending = true;
}

void placeFootstepForceField(const Vector4& position, bool isPlayer) {
    if (!state.playerField)
        return;
    // One instance belongs to the player, hence the + 1: with a fieldCount of 100, 99 footsteps of
    // others are served between two resets and further ones are ignored.
    if (isPlayer) {
        if (apexPlayerFeetFF)
            place(*state.playerField, position);
    } else if (state.fieldsUsed + 1 < state.fieldCount) {
        if (NxForceField* field = state.npcFields[state.fieldsUsed])
            place(*field, position);
        // Counted even when the slot is empty, so the next footstep moves on to the following
        // slot.
        ++state.fieldsUsed;
    }
    state.resetPending = true;
}

void resetFootstepForceFields() {
    if (!state.resetPending)
        return;
    if (state.playerField && apexPlayerFeetFF)
        state.playerField->setFluidType(NX_FF_TYPE_NO_INTERACTION);
    for (int i = 0; i < state.fieldsUsed && i < 99; ++i)
        if (state.npcFields[i])
            state.npcFields[i]->setFluidType(NX_FF_TYPE_NO_INTERACTION);
    state.resetPending = false;
    state.fieldsUsed = 0;
}

// Clearing the player's field and the counters lets a later load build the pool again, with slots
// filled from 0.
void releaseFootstepForceFields() {
    if (state.playerField)
        NxReleaseForceField(*state.playerField);
    state.playerField = nullptr;
    for (NxForceField*& field : state.npcFields) {
        if (field)
            NxReleaseForceField(*field);
        field = nullptr;
    }
    state.fieldCount = 0;
    state.fieldsUsed = 0;
    state.resetPending = false;
    if (collection)
        NXU::releaseCollection(collection);
    collection = nullptr;
    state.collectionLoaded = false;
}

} // namespace zv
