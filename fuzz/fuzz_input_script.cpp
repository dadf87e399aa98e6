// Input scripts ("-inputscript"): the file read into timed steps. The steps
// must come out in time order with key codes the translator knows; console
// lines are not run here.
#include "FuzzSupport.h"

#include "core/InputScript.h"
#include "core/InputTranslator.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("play.script", data, size);
    zv::InputScript script;
    script.load(path);
    double last = 0.0;
    for (const zv::InputScriptStep& step : script.steps()) {
        if (step.time < last)
            __builtin_trap();
        last = step.time;
        // A pad's code carries the pad's index (0-3) in its top byte.
        const std::int32_t code = step.inputCode & 0xFFFFFF, pad = step.inputCode >> 24;
        if (step.kind == zv::InputScriptStep::Key && (code <= 0 || code >= zv::inputCodeCount || pad < 0 || pad > 3))
            __builtin_trap();
        if (step.kind == zv::InputScriptStep::Command && step.command.empty())
            __builtin_trap();
    }
    return 0;
}
