#include "ai/FireActions.h"

#include "ai/AiBrain.h"
#include "character/Character.h"
#include "core/Stream.h"
#include "world/Object.h"

namespace zv {

// ---- fire ----

void FireAction::init(const ActionInit& init) {
    settings = recordOf<FireInit>(init);
    target = settings.target;
}

bool FireAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    for (std::uint8_t f : {settings.reloadWhenEmpty, settings.zeroFlag, settings.oneShotOneKill, wasAiming})
        writeFlag(out, f);
    return true;
}

bool FireAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readFlag(in, settings.reloadWhenEmpty) &&
           readFlag(in, settings.zeroFlag) && readFlag(in, settings.oneShotOneKill) &&
           readFlag(in, wasAiming);
}

// ---- grenade ----

bool GrenadeAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    return true;
}

bool GrenadeAction::read(FileReadStream& in) {
    return readObjectRef(in, target);
}

} // namespace zv
