#pragma once
// Console variables.
//
// Almost every tunable number of the engine is a plain program variable with
// its default written in the code. Binding it to a name lets the console read
// it, set it from text, reset it to its default and dump it, while the owner
// keeps reading its own variable directly every frame:
//
//     static float avoidDistance = 2.5f;
//     static auto avoidVar = zv::bindConsoleVariable("ai.avoid", &avoidDistance);
//
// The default is whatever the variable holds when it is bound. Binding is done
// once per process, at the first run of the using function (a function-local
// static handle), and survives a restart from the console.
//
// The console reaches a variable in three ways: by exact name
// (findConsoleVariable), by walking zv::consoleVariables in name order
// (listing, dumping, completion), or through the handle its binding returned.
// Binding a name that is already bound replaces the map's entry: only the
// latest binding is reachable by name, while the earlier one keeps its value
// and its own handle.
//
// Value texts use the standard stream formatting: floats and doubles with 6
// significant digits ("0.1", "100", "1e-05", "1e+06"), bools as "1"/"0",
// strings as their first word. Setting from text takes the leading number or
// word and keeps the value when there is none (the "set" function then
// replies with its usage); a bool accepts only 0 and 1.
//
// Main thread only.

#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/Ref.h"

namespace zv {

class ConsoleVariableBase {
public:
    virtual ~ConsoleVariableBase() = default;
    // Writes the default back into the bound variable.
    virtual void reset() = 0;
    // Exact comparison of the bound variable with the default.
    virtual bool isDefault() const = 0;
    // Parses the text into the bound variable; false, with the value kept,
    // when the text does not begin with a value of the variable's type.
    virtual bool setFromString(std::string_view text) = 0;
    virtual std::string valueString() const = 0;
    virtual std::string defaultString() const = 0;
};

// The value types a console variable can bind.
template <class T>
concept ConsoleValue = std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, int> ||
    std::is_same_v<T, unsigned int> || std::is_same_v<T, bool> || std::is_same_v<T, std::string>;

// Text forms shared by every value type (also used by the console's dump).
std::string consoleValueText(float value);
std::string consoleValueText(double value);
std::string consoleValueText(int value);
std::string consoleValueText(unsigned int value);
std::string consoleValueText(bool value);
std::string consoleValueText(const std::string& value);
// Parses text into value with the stream rules above; false (value
// unchanged) when the text does not begin with a value of that type.
bool parseConsoleValue(std::string_view text, float& value);
bool parseConsoleValue(std::string_view text, double& value);
bool parseConsoleValue(std::string_view text, int& value);
bool parseConsoleValue(std::string_view text, unsigned int& value);
bool parseConsoleValue(std::string_view text, bool& value);
bool parseConsoleValue(std::string_view text, std::string& value);

template <ConsoleValue T> class ConsoleVariable final : public ConsoleVariableBase {
public:
    // target is owned by the binding code and must outlive the variable.
    explicit ConsoleVariable(T* target) : target(target), defaultValue(*target) {}

    void reset() override { *target = defaultValue; }
    bool isDefault() const override { return *target == defaultValue; }
    bool setFromString(std::string_view text) override { return parseConsoleValue(text, *target); }
    std::string valueString() const override { return consoleValueText(*target); }
    std::string defaultString() const override { return consoleValueText(defaultValue); }

    T* target;
    T defaultValue;
};

// Every bound variable by name, ordered byte-wise ("ai.avoid" before
// "ai.debug" before "ai.debug.anim"; upper case before lower case).
using ConsoleVariableMap = std::map<std::string, Ref<ConsoleVariableBase>, std::less<>>;
extern ConsoleVariableMap consoleVariables;

// Binds name to the variable and returns a handle to the new console
// variable; the map keeps another share. A null pointer registers nothing and
// gives a null handle. An earlier binding of the same name is dropped from the
// map (its own handles keep it alive).
template <ConsoleValue T> Ref<ConsoleVariable<T>> bindConsoleVariable(std::string_view name, T* variable) {
    if (!variable)
        return {};
    Ref<ConsoleVariable<T>> handle(new ConsoleVariable<T>(variable));
    auto it = consoleVariables.find(name);
    if (it != consoleVariables.end())
        it->second = handle;
    else
        consoleVariables.emplace(std::string(name), handle);
    return handle;
}

// The variable bound under exactly that name, or null.
ConsoleVariableBase* findConsoleVariable(std::string_view name);

} // namespace zv
