#include "ai/RetreatAction.h"

#include "ai/AiBrain.h"
#include "character/Character.h"
#include "core/Stream.h"
#include "world/Object.h"

namespace zv {

// ---- retreat: nothing saved ----

void RetreatAction::init(const ActionInit& init) {
    const RetreatInit r = recordOf<RetreatInit>(init);
    timeLimit = r.timeLimit;
    expiry = r.expiry;
    retry = r.retry;
    threat = r.target;
}

} // namespace zv
