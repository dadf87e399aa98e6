#include "ai/AttackAction.h"

#include "ai/AiBrain.h"
#include "character/Character.h"
#include "core/Stream.h"
#include "world/Object.h"

namespace zv {

// ---- attack ----

void AttackAction::init(const ActionInit& init) {
    settings = recordOf<AttackInit>(init);
    target = settings.target;
    attackTimer.start();
    if (brain)
        brain->setPendingBark(barkSighting);
}

bool AttackAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    for (std::uint8_t f :
         {settings.fireReplacesAttack, settings.useGrenades, settings.oneShotOneKill, settings.keepTarget})
        writeFlag(out, f);
    writeValue(out, settings.timeLimit);
    writeTimer(out, attackTimer);
    return true;
}

bool AttackAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readFlag(in, settings.fireReplacesAttack) &&
           readFlag(in, settings.useGrenades) && readFlag(in, settings.oneShotOneKill) &&
           readFlag(in, settings.keepTarget) && readValue(in, settings.timeLimit) &&
           readTimer(in, attackTimer);
}

} // namespace zv
