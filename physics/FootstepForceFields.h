#pragma once
// Footstep force fields: small fields dropped where characters put their
// feet, so that fluid particles (splashes, dust) are pushed for one step.
//
// At physics start the collection base/apex/footstep.pff is loaded and
// instantiated 100 times: the first field is the player's, the others a pool
// for everyone else. A footstep moves a field to the foot and lets it act on
// fluids; after the next fetch every placed field stops acting again. The
// player's own footsteps use its field only with "apex.playerFeetFF" on.
//
// Main thread only; the state is unlocked.

#include <cstdint>

#include "core/Vector.h"
#include "platform/ForceFieldKit.h"

namespace zv {

void loadFootstepForceFields(const Vector4& position);
void placeFootstepForceField(const Vector4& position, bool isPlayer);
void resetFootstepForceFields();
void releaseFootstepForceFields();

namespace Forcefield {

// Puts instantiated fields into the world's scene, at the spawn position
// and in the footstep group, and keeps them; reports the kit's errors and
// warnings on the log channels.
class FFUserNotify : public NXU::NXU_userNotify, public NXU::NXU_errorReport {
public:
    NxScene* NXU_preNotifyScene(std::uint32_t sceneNumber, const char* userProperties) override;
    bool NXU_preNotifyForceField(NxForceFieldDesc& desc, const char* userProperties) override;
    void NXU_notifyForceField(NxForceField* field, const char* userProperties) override;
    void NXU_errorMessage(bool isError, const char* text) override;
};

} // namespace Forcefield

// The pool as it stands (tests and the debug display).
struct FootstepFieldState {
    NxForceField* playerField = nullptr;
    NxForceField* npcFields[99] = {};
    std::uint8_t fieldCount = 0;
    std::uint8_t fieldsUsed = 0;
    bool resetPending = false;
    float spawnPosition[3] = {};
    bool collectionLoaded = false;
};
const FootstepFieldState& footstepFieldState();
// "apex.playerFeetFF".
extern bool apexPlayerFeetFF;

} // namespace zv
