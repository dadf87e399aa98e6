/*
 * Console commands that steer the program as a whole: leaving or restarting it, loading and
 * unloading levels, recording a level into a package, and moving between kernel states. Each
 * command does its work through the kernel singleton or the level globals and answers with a line
 * of text. Those that change state check their input first, so a mistyped name leaves the current
 * state running. Where a level is unloaded, the switch to another kernel state follows at once.
 */
#include "states/GameConsole.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "gui/MomMenu.h"
#include "states/LoadingState.h"
#include "world/Level.h"
#include "world/World.h"

namespace zv::GameConsole {

namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Called after a push or a pop, so the size shown is the one the kernel reports once the call has
// been made.
std::string stackSizeReply() {
    const std::string reply =
        "done, stack size is now " + std::to_string(velk::Kernel::instance()->stack().size());
    std::cout << reply << std::endl;
    return reply;
}

// Whether the package file can be written, without leaving a file behind: a
// zero-length package beside a level reads as no package at all, and one
// that exists keeps its contents.
bool packageWritable(const std::string& path) {
    std::error_code error;
    // Must be asked before the file is opened, because opening creates it. Append mode is what
    // keeps the contents of an existing package; a plain write mode would empty it.
    const bool existed = std::filesystem::exists(path, error);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file)
        return false;
    std::fclose(file);
    if (!existed)
        std::filesystem::remove(path, error);
    return true;
}

} // namespace

std::string ExitFunction::execute(const std::string&) {
    velk::Kernel::instance()->quit(0);
    return "exiting...";
}

std::string ExitFunction::help() {
    return "Exits the app with memory clean-up.";
}

std::string RestartFunction::execute(const std::string&) {
    // Differs from a normal exit only in the code passed to quit, so the two numbers must stay
    // distinct.
    velk::Kernel::instance()->quit(2);
    return "restarting...";
}

std::string RestartFunction::help() {
    return "Restarts the app entirely.";
}

std::string LoadLevelFunction::execute(const std::string& arguments) {
    // Leaving the current level this way completes it, as a level change does.
    if (Level* level = currentLevelPointer())
        momMenu.completeLevel(level->filePath, true);
    // The path is tried as typed and then under base/level/, so "a.hab" can also stand for
    // base/level/a.hab.
    if (LoadingState::startLevel(arguments))
        return "Loading file " + quoted(arguments);
    const std::string underLevels = "base/level/" + arguments;
    if (LoadingState::startLevel(underLevels))
        return "Loading file " + quoted(underLevels);
    return "Invalid file path " + quoted(arguments);
}

std::string LoadLevelFunction::help() {
    return "Load a level!";
}

std::string UnloadLevelFunction::execute(const std::string&) {
    // The level goes first, then the menu state takes over. The input translator may not exist,
    // hence the test before its reset.
    unloadLevel(true);
    velk::Kernel::instance()->switchTo("MenuState");
    if (InputTranslator* input = getInputTranslator())
        input->reset();
    return "Ok, here goes nothin'";
}

std::string CreateCageFunction::execute(const std::string& arguments) {
    // The extensions are added here: "base/level/a" gives base/level/a.hab and base/level/a.cage,
    // while an argument that already ends in ".hab" would get it twice.
    const std::string level = arguments + ".hab";
    const std::string package = arguments + ".cage";
    // The level must open before anything is unloaded or created.
    {
        FileReadStream in(level);
        if (!in.isOpen())
            return "Failed to open the hab file";
    }
    if (!packageWritable(package))
        return "Failed to create a cage: " + package;
    unloadLevel(true);
    // The level name and the recording flags have to be in place before the switch to the loading
    // state, which starts the load they are meant for.
    levelToLoad = level;
    // Recording stays on for this one load, unless "-makecage" asked for it
    // for every load.
    if (!makeCage) {
        makeCage = true;
        makeCageOnce = true;
    }
    velk::Kernel::instance()->switchTo("LoadingState");
    return "Created a cage: " + package;
}

std::string CreateCageFunction::help() {
    return "Type level path, and no extention: base/path/levelname";
}

std::string JumpStateFunction::execute(const std::string& arguments) {
    if (arguments.empty())
        return "must provide a kernel state name";
    velk::Kernel* kernel = velk::Kernel::instance();
    // The name is looked up first, so an unknown one is answered with a message and never reaches
    // switchTo.
    if (!kernel->findState(arguments))
        return "no kernel state by that name";
    kernel->switchTo(arguments);
    std::cout << "done" << std::endl;
    return "done";
}

std::string PushStateFunction::execute(const std::string& arguments) {
    if (arguments.empty())
        return "must provide a kernel state name";
    velk::Kernel* kernel = velk::Kernel::instance();
    if (!kernel->findState(arguments))
        return "no kernel state by that name";
    // Push puts the named state on the kernel's stack, whereas jump-state switches to it;
    // pop-state is the counterpart of this command.
    kernel->push(arguments);
    return stackSizeReply();
}

std::string PopStateFunction::execute(const std::string&) {
    velk::Kernel::instance()->pop();
    return stackSizeReply();
}

void registerFunctions(Console& console) {
    console.registerFunction("exit", Ref<Function>(new ExitFunction));
    console.registerFunction("restart", Ref<Function>(new RestartFunction));
    console.registerFunction("quit", Ref<Function>(new ExitFunction));
    console.registerFunction("load", Ref<Function>(new LoadLevelFunction));
    console.registerFunction("unload", Ref<Function>(new UnloadLevelFunction));
    console.registerFunction("create-cage", Ref<Function>(new CreateCageFunction));
    console.registerFunction("jump-state", Ref<Function>(new JumpStateFunction));
    console.registerFunction("push-state", Ref<Function>(new PushStateFunction));
    console.registerFunction("pop-state", Ref<Function>(new PopStateFunction));
}

} // namespace zv::GameConsole
