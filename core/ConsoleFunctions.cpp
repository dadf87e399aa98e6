/*
 * Carries out the built-in commands, most of which work on the shared consoleVariables map. Each
 * execute returns its reply as text, failures included, and the console appends that reply to the
 * scroll-back with a line end, so replies here need none of their own. The clear and functions
 * commands instead act on the console they were built with; they hold it by reference, so that
 * console must outlive them.
 */
#include "core/ConsoleFunctions.h"

#include "core/ConsoleVariable.h"
#include "core/Stream.h"

namespace zv {

namespace {

std::string invalidVariable(std::string_view name) {
    std::string reply = "Invalid variable '";
    reply.append(name);
    reply += '\'';
    return reply;
}

std::string showVariable(std::string_view name, const ConsoleVariableBase& variable) {
    std::string text(name);
    text += '=';
    text += variable.valueString();
    text += "   default: ";
    text += variable.defaultString();
    return text;
}

// The names of the map that begin with the prefix (all for an empty one),
// joined by line ends.
template <class Map> std::string listNames(const Map& map, const std::string& prefix) {
    std::string reply;
    // The map is ordered, so matching names stand together: lower_bound finds the first and the
    // loop stops at the first name that does not match. No match gives an empty reply.
    for (auto it = map.lower_bound(std::string_view(prefix));
         it != map.end() && it->first.starts_with(prefix); ++it) {
        // The separator goes before the second and later names, so the list does not end in a line
        // end that the console would double.
        if (!reply.empty())
            reply += '\n';
        reply += it->first;
    }
    return reply;
}

// Shared by both dump commands; the caller supplies the usage text that answers an empty path. The
// whole dump is built in memory and written with one call, so a single count tells whether all of
// it was taken.
std::string dumpVariables(const std::string& path, bool changedOnly, const char* usage) {
    if (path.empty())
        return usage;
    FileWriteStream file(path);
    if (!file.isOpen())
        return "Failed to open file '" + path + "'";
    std::string text;
    for (const auto& [name, variable] : consoleVariables) {
        // Entries without a variable are passed over before isDefault is called on them.
        if (variable.isNull() || (changedOnly && variable->isDefault()))
            continue;
        text += name;
        text += '=';
        text += variable->valueString();
        text += "\tdefault: ";
        text += variable->defaultString();
        text += '\n';
    }
    const int size = static_cast<int>(text.size());
    const bool written = file.write(text.data(), size) == size;
    // close stands on the left of the test so that it runs even after a short write, and a failure
    // that shows up at closing is reported as well.
    if (file.close() != 0 || !written)
        return "Failed to write file '" + path + "'";
    return "File saved";
}

} // namespace

std::string CVarSetFunction::execute(const std::string& arguments) {
    // The first blank separates name and value: "time.scale 2" sets time.scale from "2", while
    // "time.scale" alone shows it. The value keeps any further blanks, and setFromString decides
    // what to make of them.
    const std::size_t blank = arguments.find(' ');
    if (blank == std::string::npos) {
        ConsoleVariableBase* variable = findConsoleVariable(arguments);
        return variable ? showVariable(arguments, *variable) : invalidVariable(arguments);
    }
    const std::string_view name = std::string_view(arguments).substr(0, blank);
    ConsoleVariableBase* variable = findConsoleVariable(name);
    if (!variable)
        return invalidVariable(name);
    // An empty value changes nothing; a value of the wrong kind ("set
    // time.scale fast") changes nothing either and is answered with the usage.
    const std::string_view value = std::string_view(arguments).substr(blank + 1);
    if (value.find_first_not_of(' ') == std::string_view::npos)
        return {};
    if (!variable->setFromString(value))
        return "Usage: set [varname] [value]";
    // Success is silent; the console adds just its line end.
    return {};
}

std::string CVarSetFunction::help() {
    return "Sets the value of a console variable.\nUsage: set [varname] [value]";
}

std::string CVarGetFunction::execute(const std::string& arguments) {
    // Caught here so that a bare "get" is answered with the format instead of an invalid variable
    // with an empty name.
    if (arguments.empty())
        return "Invalid command. Proper format: get [variable]";
    // The whole argument text is the name, so a trailing blank counts as part of it.
    ConsoleVariableBase* variable = findConsoleVariable(arguments);
    return variable ? showVariable(arguments, *variable) : invalidVariable(arguments);
}

std::string CVarGetFunction::help() {
    return "Prints the value of a console variable.\nUsage: get [varname]";
}

std::string ListVarsFunction::execute(const std::string& arguments) {
    // The argument text is used as the prefix unchanged, so a bare "vars" passes an empty one and
    // lists everything.
    return listNames(consoleVariables, arguments);
}

std::string ListVarsFunction::help() {
    return "Lists all console variables or all console variables beginning with a given substring (example: "
           "\"vars ai.\" lists variables that start with \"ai.\").\nUsage: vars [string] or vars";
}

std::string ClearFunction::execute(const std::string&) {
    // One line end is left, and the console adds another after the empty reply, so the scroll-back
    // holds two afterwards. Replies of calls queued behind this one are appended after that and
    // stay visible.
    mConsole.setOutput("\n");
    return {};
}

std::string ClearFunction::help() {
    return "Clears the console.\nUsage: clear";
}

std::string PrintFunction::execute(const std::string& arguments) {
    // Help texts arrive here as arguments through the console's queue, so returning them unchanged
    // keeps their line ends.
    return arguments;
}

std::string PrintFunction::help() {
    return "Prints a text string to the console.\nUsage: print [string]";
}

std::string ListFunctionsFunction::execute(const std::string& arguments) {
    // Lists the names as registered at the time the call runs, including functions added by other
    // parts.
    return listNames(mConsole.functions(), arguments);
}

std::string ListFunctionsFunction::help() {
    return "Lists all console functions or all console functions beginning with a given substring (example: "
           "\"functions ai.\" lists functions that start with \"ai.\").\nUsage: functions [string] or "
           "functions";
}

std::string ResetVarsFunction::execute(const std::string&) {
    // Resets the values in place; the map keeps its entries, so names and listings are unaffected.
    for (auto& [name, variable] : consoleVariables)
        if (variable.isValid())
            variable->reset();
    return "All variables reset to default values";
}

std::string ResetVarsFunction::help() {
    return "Resets all console variables to their hard-coded defaults.";
}

std::string DumpVarsFunction::execute(const std::string& arguments) {
    return dumpVariables(arguments, false, "Invalid command. Proper format: dump-vars [filepath]");
}

std::string DumpVarsFunction::help() {
    return "Dumps all console variables, their values, and default values to a file.\nUsage: vars.dump [file "
           "path]";
}

std::string DumpChangedVarsFunction::execute(const std::string& arguments) {
    // With true, variables for which isDefault holds are left out; if none has changed, the text
    // is empty and the file is still opened and reported as saved.
    return dumpVariables(arguments, true, "Invalid command. Proper format: dump-changed-vars [filepath]");
}

std::string DumpChangedVarsFunction::help() {
    return "Dumps the values and defaults of any console variables that have changed to a file (checks "
           "current "
           "values against default values).\nUsage: vars.dump-changed [file path]";
}

std::string FrameBenchmarkFunction::execute(const std::string&) {
    // A fixed reply; no measurement is made.
    return "Framebenchmark is disabled in this build";
}

std::string FrameBenchmarkFunction::help() {
    return "Performs a framebenchmark of the current scene.\nUsage: framebenchmark";
}

// Called from the Console constructor, so it takes the console as a parameter. Each function goes
// straight into a Ref that the console stores. The clear and functions commands receive this same
// console, which lets a separately created one clear and list itself and not the program's.
void registerBuiltinConsoleFunctions(Console& console) {
    console.registerFunction("set", Ref<Function>(new CVarSetFunction));
    console.registerFunction("get", Ref<Function>(new CVarGetFunction));
    console.registerFunction("vars", Ref<Function>(new ListVarsFunction));
    console.registerFunction("clear", Ref<Function>(new ClearFunction(console)));
    console.registerFunction("print", Ref<Function>(new PrintFunction));
    console.registerFunction("functions", Ref<Function>(new ListFunctionsFunction(console)));
    console.registerFunction("vars.reset", Ref<Function>(new ResetVarsFunction));
    console.registerFunction("vars.dump", Ref<Function>(new DumpVarsFunction));
    console.registerFunction("vars.dump-changed", Ref<Function>(new DumpChangedVarsFunction));
    console.registerFunction("framebenchmark", Ref<Function>(new FrameBenchmarkFunction));
}

} // namespace zv
