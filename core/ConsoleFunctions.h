#pragma once
// The console's own functions: reading, setting, listing, resetting and
// dumping console variables, listing functions, printing and clearing the
// scroll-back. The console registers them when it is created; every other
// console function is registered by the part that owns it.
//
// A variable is shown as "name=value   default: default". The dump files
// hold one line per variable in name order, "name=value\tdefault: default".

#include <string>

#include "core/Console.h"

namespace zv {

// "set name value" sets a variable from text; "set name" shows it.
class CVarSetFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

// "get name" shows a variable with its default.
class CVarGetFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

// "vars [prefix]" lists variable names.
class ListVarsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

// Empties the scroll-back of its console.
class ClearFunction : public Function {
public:
    explicit ClearFunction(Console& console) : mConsole(console) {}
    std::string execute(const std::string& arguments) override;
    std::string help() override;

private:
    Console& mConsole;
};

// Replies with its argument text; the console shows help texts through it.
class PrintFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

// "functions [prefix]" lists the function names of its console.
class ListFunctionsFunction : public Function {
public:
    explicit ListFunctionsFunction(Console& console) : mConsole(console) {}
    std::string execute(const std::string& arguments) override;
    std::string help() override;

private:
    Console& mConsole;
};

class ResetVarsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

// "vars.dump path": every variable to a text file.
class DumpVarsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

// "vars.dump-changed path": the variables that differ from their defaults.
class DumpChangedVarsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class FrameBenchmarkFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

// Registers the ten functions above into the console, in their order.
void registerBuiltinConsoleFunctions(Console& console);

} // namespace zv
