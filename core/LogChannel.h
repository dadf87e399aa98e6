#pragma once
// Log channels.
//
// Every part of the engine reports through five global channels: error,
// warning, load, save and debug. A channel is a fan-out over output streams:
// a message goes, in the same words, to every stream attached to it and each
// stream is flushed at once. The channel adds nothing of its own (no time
// stamp, prefix or line end); by convention a message names the part that
// writes it ("Material: cannot load file ...") and ends with "\n".
//
//     zv::errorLog.write("Material: cannot load file ", name, "\n");
//
// The level-package reader thread writes to the load and error channels while
// the main thread may be writing too, so write() formats the whole message
// first and then puts it out under one process-wide lock: two messages never
// interleave, even on the shared game_all.log.
//
// The log files are opened by zv::openLogFiles (the first game state's load
// step); before that every channel is empty and a write costs one format.

#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace zv {

class LogChannel {
public:
    LogChannel();
    ~LogChannel();
    LogChannel(const LogChannel&) = delete;
    LogChannel& operator=(const LogChannel&) = delete;

    unsigned count() const;
    std::ostream& stream(unsigned i) const;
    void flush(unsigned i);

    // Opens (truncating) a file relative to the working directory and owns
    // it. False when it cannot be opened; the channel is then unchanged.
    bool openFile(const std::string& fileName);
    // Attaches a stream someone else owns. Null or already attached: ignored.
    void addStream(std::ostream* stream);
    // Detaches a stream attached with addStream (tests that listen to a
    // global channel for a while). A stream not attached is ignored.
    void removeStream(std::ostream* stream);

    // Writes one message, made of the pieces in order with ordinary stream
    // insertion, to every stream and flushes each.
    template <class... Pieces> void write(const Pieces&... pieces) {
        if (mStreams->empty())
            return;
        std::ostringstream text;
        (text << ... << pieces);
        writeText(text.str());
    }
    void writeText(const std::string& text);

    // The lock every channel writes under; tests and the package reader use it
    // to read the streams consistently.
    static std::mutex& lock();

private:
    std::unique_ptr<std::vector<std::ostream*>> mStreams;
    std::unique_ptr<std::vector<std::unique_ptr<std::ofstream>>> mFiles;
};

extern LogChannel errorLog;
extern LogChannel warningLog;
extern LogChannel loadLog;
extern LogChannel saveLog;
extern LogChannel debugLog;

// Opens game_load.log, game_debug.log, game_error.log, game_warning.log and
// the shared game_all.log once per process; later calls (a restart from the
// console included) do nothing. Files that cannot be created are skipped.
void openLogFiles();

} // namespace zv
