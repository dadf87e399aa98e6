#pragma once
// The developer console.
//
// One console holds the named console functions of the whole program, every
// line entered so far, a scroll-back text and the line being typed. A line
// names a function and gives it an argument text ("set render.sky 0"); the
// function's reply goes to the scroll-back. Lines are not run at once: they
// are queued, and the console's per-frame update runs the queue, which it
// does only while the console is open. A line queued while the console is
// closed therefore runs the next time it is opened.
//
// Other parts register functions into it and run lines through it:
//
//     zv::Console& console = zv::Console::instance();
//     console.registerFunction("flood", zv::Ref<zv::Function>(new FloodFunction));
//     console.setInputLine("flood 12");
//     console.submitInput();
//
// "name?" asks for a function's help text. The console's own functions
// (set, get, vars, clear, print, functions, vars.reset, vars.dump,
// vars.dump-changed, framebenchmark) are registered when it is created.
//
// Typing comes from the frame's input events (core/InputTranslator.h): Tab or
// Right completes a function name (or a variable name after "set "), Up and
// Down walk the history, Enter submits. The game draws it as a translucent
// panel over the top of the screen with the last 44 lines of its scroll-back
// (states/ConsolePanel.h); this class is the text side only.
//
// History and scroll-back grow without limit; the number of line ends in the
// scroll-back is kept as text is added, so drawing never rescans it.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/InputTranslator.h"
#include "core/Ref.h"

namespace zv {

// A console function. It keeps its own state, if any; the console hands it
// the argument text (everything after the first blank of the line) and
// appends its reply and a line end to the scroll-back.
class Function {
public:
    virtual std::string execute(const std::string& arguments) = 0;
    // "No help available on this topic." unless the function has its own.
    virtual std::string help();
    virtual ~Function() = default;
};

struct ConsoleCall {
    std::string arguments;
    Ref<Function> function;
};

class Console {
public:
    // Lines drawn from the end of the scroll-back.
    static constexpr unsigned drawnLines = 44;

    // The console of the program, created on first use with its built-in
    // functions; it lives until the program exits (a restart keeps it).
    static Console& instance();

    // A console of its own (tests); the built-in functions are registered.
    Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool isOpen() const { return mOpen; }
    void setOpen(bool open) { mOpen = open; }

    const std::string& inputLine() const { return mInput; }
    void setInputLine(std::string_view line) { mInput.assign(line); }

    // Stores the function under the name; an earlier one of that name is
    // released and replaced.
    void registerFunction(std::string_view name, const Ref<Function>& function);
    // The function registered under exactly that name, or null.
    Function* findFunction(std::string_view name) const;
    using FunctionMap = std::map<std::string, Ref<Function>, std::less<>>;
    const FunctionMap& functions() const { return mFunctions; }

    // Records the line in the history and queues the call it names: the
    // first word names the function, the rest after the first blank is its
    // argument text. "name?" queues a print of the function's help. False,
    // with an error-log line, when the line names no function.
    bool execute(std::string_view line);
    // Executes the typed line and records it in the scroll-back ("invalid
    // command '...'" when it named no function), then empties it. An empty
    // line does nothing and answers true.
    bool submitInput();

    // Once per frame: while open, handles the frame's key events and runs
    // every queued call, including calls queued by the calls it runs.
    void update();
    // Handles input events as typing (update does this with the frame's
    // events from the input translator).
    void handleKeys(std::span<const InputEvent> events);

    // Tab: lists the names that begin with the typed line (variable names
    // after "set ") and completes the line to their common beginning.
    void complete();
    // Up and Down.
    void historyPrevious();
    void historyNext();

    const std::vector<std::string>& history() const { return mHistory; }
    std::uint32_t historyIndex() const { return mHistoryIndex; }
    const std::vector<ConsoleCall>& queue() const { return mQueue; }
    // Drops the queued calls without running them (a state being entered).
    void clearQueue() { mQueue.clear(); }

    const std::string& output() const { return mOutput; }
    void appendOutput(std::string_view text);
    // Replaces the whole scroll-back (the clear function).
    void setOutput(std::string_view text);
    // Number of line ends in the scroll-back, kept as text is added.
    std::size_t countOutputLines() const { return mOutputLineEnds; }
    // The tail of the scroll-back holding its last count lines (all of it
    // when it has fewer); empty for 0. Valid until the scroll-back changes.
    std::string_view lastOutputLines(unsigned count) const;

    // How far (in 2D units) the text moves down so that a short scroll-back
    // sits at the bottom of the panel, for lines lineHeight apart.
    float textDrop(float lineHeight) const;

private:
    // Appends the call of the function registered as "print".
    void queuePrint(std::string_view text);

    std::vector<std::string> mHistory;
    std::uint32_t mHistoryIndex = 0;
    std::string mOutput;
    std::size_t mOutputLineEnds = 0;
    std::string mInput;
    bool mOpen = false;
    FunctionMap mFunctions;
    std::vector<ConsoleCall> mQueue;
};

} // namespace zv
