/*
 * Lets the console swap the global post-effect settings for those in a file, or write them out.
 * Both commands work on the one record renderOptions.postEffects, and each takes its whole
 * argument text, unsplit, as the path.
 */
#include "states/EngineConsolePost.h"

#include "core/Stream.h"
#include "render/PostEffectSettings.h"
#include "render/RenderOptions.h"

namespace zv::EngineConsole {

namespace {
// Makes an empty or space-padded path visible in a reply: no argument shows as "".
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}
} // namespace

std::string LoadPostFunction::execute(const std::string& arguments) {
    // The path is tried as typed (a package entry counts); the settings
    // loader's base/post/ fallback is not offered here.
    FileReadStream probe;
    // Failing here returns before the loader runs, so the current settings stay untouched.
    if (!probe.open(arguments))
        return "Couldn't load post effect file from " + quoted(arguments);
    probe.close();
    renderOptions.postEffects.loadByName(arguments);
    return "Loaded post effect file";
}

std::string LoadPostFunction::help() {
    return "load global post render effects options from a .post file.";
}

std::string SavePostFunction::execute(const std::string& arguments) {
    if (renderOptions.postEffects.save(arguments))
        return "Saved post effect file to " + quoted(arguments);
    return "Couldn't save post effect file to " + quoted(arguments);
}

std::string SavePostFunction::help() {
    return "Save the global post render effect settings to a .post file (active player post "
           "effects are ignored).";
}

// Neither function object holds state, so registering again loses nothing.
void registerPostFunctions(Console& console) {
    console.registerFunction("load-post", Ref<Function>(new LoadPostFunction));
    console.registerFunction("save-post", Ref<Function>(new SavePostFunction));
}

} // namespace zv::EngineConsole
