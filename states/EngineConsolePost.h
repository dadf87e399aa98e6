#pragma once
// The console's commands for the global post-effect settings (the colour
// grade of zv::renderOptions):
//
//     load-post <path>   read a settings file into the global record
//     save-post <path>   write the global record to exactly that path
//
// Registered by the shared load step of the game states with the engine's
// other functions, before the game console's.

#include <string>

#include "core/Console.h"

namespace zv::EngineConsole {

class LoadPostFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class SavePostFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

// Registers "load-post" and "save-post" (each replacing an earlier function
// of that name).
void registerPostFunctions(Console& console);

} // namespace zv::EngineConsole
