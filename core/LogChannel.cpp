/*
 * Delivers each message to every stream attached to a channel while one process-wide mutex is
 * held. A channel keeps raw pointers to the streams it writes to and, apart from them, the files
 * it owns; an owned file stands in both lists. A list of live channels lets a dying channel remove
 * its files from the others before closing them. The mutex is not recursive, so code that holds
 * lock() must not write to, open or attach anything on a channel.
 */
#include "core/LogChannel.h"

#include <algorithm>

namespace zv {

// Constructed in this order at static initialisation, destroyed in reverse.
LogChannel errorLog;
LogChannel warningLog;
LogChannel loadLog;
LogChannel saveLog;
LogChannel debugLog;

namespace {
// Every live channel, so that a channel that closes its files can detach them
// from the channels that share them (game_all.log is owned by the load
// channel and shared by three others).
std::vector<LogChannel*>& liveChannels() {
    // Allocated and not freed, so the list still exists when channels in this or another
    // translation unit are destroyed at exit.
    static auto* channels = new std::vector<LogChannel*>();
    return *channels;
}
} // namespace

LogChannel::LogChannel()
    : mStreams(std::make_unique<std::vector<std::ostream*>>()),
      mFiles(std::make_unique<std::vector<std::unique_ptr<std::ofstream>>>()) {
    std::lock_guard<std::mutex> guard(lock());
    liveChannels().push_back(this);
}

LogChannel::~LogChannel() {
    std::lock_guard<std::mutex> guard(lock());
    auto& channels = liveChannels();
    // This channel leaves the list first, so the loop below visits only the others. At exit the
    // load channel goes before the warning and error channels, which would otherwise keep pointers
    // to its closed game_all.log.
    channels.erase(std::remove(channels.begin(), channels.end(), this), channels.end());
    for (auto& file : *mFiles) {
        for (LogChannel* other : channels) {
            auto& s = *other->mStreams;
            s.erase(std::remove(s.begin(), s.end(), file.get()), s.end());
        }
        file->close();
    }
    mFiles->clear();
    mStreams->clear();
}

unsigned LogChannel::count() const {
    return static_cast<unsigned>(mStreams->size());
}

std::ostream& LogChannel::stream(unsigned i) const {
    return *(*mStreams)[i];
}

void LogChannel::flush(unsigned i) {
    (*mStreams)[i]->flush();
}

bool LogChannel::openFile(const std::string& fileName) {
    auto file = std::make_unique<std::ofstream>(fileName, std::ios::out | std::ios::trunc);
    if (!file->is_open())
        return false;
    std::lock_guard<std::mutex> guard(lock());
    // The raw pointer is taken before the move, which leaves file null.
    mStreams->push_back(file.get());
    mFiles->push_back(std::move(file));
    return true;
}

void LogChannel::addStream(std::ostream* stream) {
    if (!stream)
        return;
    std::lock_guard<std::mutex> guard(lock());
    if (std::find(mStreams->begin(), mStreams->end(), stream) != mStreams->end())
        return;
    mStreams->push_back(stream);
}

void LogChannel::removeStream(std::ostream* stream) {
    std::lock_guard<std::mutex> guard(lock());
    auto it = std::find(mStreams->begin(), mStreams->end(), stream);
    if (it != mStreams->end())
        mStreams->erase(it);
}

void LogChannel::writeText(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock());
    for (std::ostream* s : *mStreams) {
        s->write(text.data(), static_cast<std::streamsize>(text.size()));
        s->flush();
    }
}

std::mutex& LogChannel::lock() {
    // Never destroyed: channels in other translation units may write during
    // static initialisation and destruction.
    static auto* mutex = new std::mutex();
    return *mutex;
}

void openLogFiles() {
    static bool opened = false;
    if (opened)
        return;
    opened = true;
    loadLog.openFile("game_load.log");
    debugLog.openFile("game_debug.log");
    errorLog.openFile("game_error.log");
    warningLog.openFile("game_warning.log");
    loadLog.openFile("game_all.log");
    // With no stream, count() - 1 would wrap round to the largest unsigned value.
    if (loadLog.count() == 0)
        return;
    std::ostream* all = &loadLog.stream(loadLog.count() - 1);
    debugLog.addStream(all);
    warningLog.addStream(all);
    errorLog.addStream(all);
}

} // namespace zv
