#include "physics/PhysicsReports.h"

#include "core/LogChannel.h"

namespace zv {

NvxLog nvxLog;

void NvxLog::reportError(NxErrorCode code, const char* message, const char*, int) {
    if (code == NXE_DB_WARNING)
        warningLog.write("Physics SDK warning: ", message ? message : "", "\n");
    else
        errorLog.write("Physics SDK error #", static_cast<unsigned>(code), ": ", message ? message : "",
                       "\n");
}

void NvxLog::print(const char* message) {
    debugLog.write(message ? message : "");
}

void ContactReport::onContactNotify(NxContactPair&, std::uint32_t) {}

void TriggerReport::onTrigger(NxShape&, NxShape&, NxTriggerFlag) {}

} // namespace zv
