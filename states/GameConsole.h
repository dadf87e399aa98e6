#pragma once
// The game's console functions: leaving or restarting the program, loading
// and unloading a level, recording a level package and moving between kernel
// states by name.
//
//     exit, quit          end the run (code 0): "exiting..."
//     restart             start everything again (code 2): "restarting..."
//     load <path>         a level or saved game, as given or under base/level/
//     unload              unload the level and go to the menu
//     create-cage <path>  load base/x/x (no extension) recording x.cage
//     jump-state <name>   switch to a kernel state
//     push-state <name>   push one; pop-state pops the top
//
// Registered by the shared load step of the game states right after the
// engine's functions, replacing those of the same name.

#include <string>

#include "core/Console.h"

namespace zv::GameConsole {

class ExitFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class RestartFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class LoadLevelFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class UnloadLevelFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

// Loads the level base/path/name.hab with package recording on for that load
// only; the loader writes base/path/name.cage as it reads.
class CreateCageFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class JumpStateFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class PushStateFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class PopStateFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

// The nine functions into the console, in the order of the list above.
void registerFunctions(Console& console);

} // namespace zv::GameConsole
