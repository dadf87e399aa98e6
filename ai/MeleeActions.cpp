#include "ai/MeleeActions.h"

#include "ai/AiBrain.h"
#include "character/Character.h"
#include "core/Stream.h"
#include "world/Object.h"

namespace zv {

// ---- melee ----

void MeleeAction::init(const ActionInit& init) {
    const MeleeInit r = recordOf<MeleeInit>(init);
    target = r.target;
    once = r.once;
    persist = r.persist;
}

bool MeleeAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    writeFlag(out, once);
    writeFlag(out, persist);
    return true;
}

bool MeleeAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readFlag(in, once) && readFlag(in, persist);
}

// ---- reload ----

void ReloadAction::init(const ActionInit& init) {
    settings = recordOf<ReloadInit>(init);
    threat = settings.target;
}

bool ReloadAction::write(FileWriteStream& out) {
    writeObjectRef(out, threat);
    for (std::uint8_t f : {settings.reload, settings.melee, settings.takeCover})
        writeFlag(out, f);
    writeValue(out, settings.kneelOdds);
    return true;
}

bool ReloadAction::read(FileReadStream& in) {
    return readObjectRef(in, threat) && readFlag(in, settings.reload) && readFlag(in, settings.melee) &&
           readFlag(in, settings.takeCover) && readValue(in, settings.kneelOdds);
}

} // namespace zv
