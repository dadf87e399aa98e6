/*
 * Exercises log channels, which format a message from several arguments and send it to every
 * attached stream. One test uses a local channel for the stream list, one opens the process-wide
 * log files in a scratch folder, and one writes from two threads. The global test depends on
 * order: the working folder must change before the files are opened, and opening has an effect
 * just once per process.
 */
#include "core/LogChannel.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace {

using zv::test::readBytes;

// Counts overlapping matches too, since the search resumes one character after the last hit: "aa"
// occurs twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

TEST(LogChannelTest, StreamsAreAddedOnceAndMessagesContinueLines) {
    zv::LogChannel channel;
    std::ostringstream a, b;
    channel.addStream(&a);
    channel.addStream(&a);
    channel.addStream(nullptr);
    channel.addStream(&b);
    // Four calls leave two streams: the repeated pointer and the null one are ignored. A duplicate
    // would otherwise print each message twice.
    EXPECT_EQ(channel.count(), 2u);
    channel.write("Material: cannot load file ", "x.mat", " ", 3, " ", 0.5f);
    channel.write("\n");
    EXPECT_EQ(a.str(), "Material: cannot load file x.mat 3 0.5\n");
    EXPECT_EQ(b.str(), a.str());
    // A file that can't be opened must not leave a dead stream behind, hence the unchanged count
    // below.
    EXPECT_FALSE(channel.openFile("/nonexistent-folder/x.log"));
    EXPECT_EQ(channel.count(), 2u);
}

// The global log files: opened once per process, game_all.log shared.
TEST(LogChannelTest, GlobalFilesOpenOnceAndShareTheAllLog) {
    // The process id keeps test programs running at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("cindervale-logtest-" + std::to_string(::getpid()));
    // A log left by an earlier run must not pass for one opened now.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto old = std::filesystem::current_path();
    // openLogFiles uses relative file names, so the current folder decides where the logs land.
    std::filesystem::current_path(dir);

    // Other tests in this program may have attached streams of their own:
    // compare counts before and after.
    zv::LogChannel* channels[] = {&zv::errorLog, &zv::warningLog, &zv::loadLog, &zv::saveLog, &zv::debugLog};
    unsigned before[5], after[5];
    for (int i = 0; i < 5; ++i)
        before[i] = channels[i]->count();
    zv::openLogFiles();
    // The folder was just emptied, so a missing file means the one-time opening was already used
    // up. The counts below would then show no additions, which is why the test skips instead of
    // failing.
    if (!std::filesystem::exists("game_all.log")) {
        std::filesystem::current_path(old);
        GTEST_SKIP() << "the log files were opened earlier in this process";
    }
    for (int i = 0; i < 5; ++i)
        after[i] = channels[i]->count();
    // Two streams per channel: its own file and the shared game_all.log.
    const unsigned added[] = {2, 2, 2, 0, 2}; // the save channel gets no file
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(after[i] - before[i], added[i]) << "channel " << i;
    zv::openLogFiles(); // a second load step opens nothing
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(channels[i]->count(), after[i]) << "channel " << i;

    zv::errorLog.write("error-marker\n");
    zv::saveLog.write("save-marker\n");
    zv::debugLog.write("debug-marker\n");
    // The channels still have these files open while they are read, so a marker is found only if
    // its write has already been flushed.
    EXPECT_EQ(occurrences(readBytes("game_error.log"), "error-marker"), 1u);
    EXPECT_EQ(occurrences(readBytes("game_all.log"), "error-marker"), 1u);
    EXPECT_EQ(occurrences(readBytes("game_debug.log"), "debug-marker"), 1u);
    EXPECT_EQ(occurrences(readBytes("game_all.log"), "debug-marker"), 1u);
    for (const char* f :
         {"game_error.log", "game_warning.log", "game_load.log", "game_debug.log", "game_all.log"})
        EXPECT_EQ(readBytes(f).find("save-marker"), std::string::npos) << f;

    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

// Messages written from two threads at once never interleave.
TEST(LogChannelTest, ConcurrentMessagesStayWhole) {
    zv::LogChannel channel;
    std::ostringstream out;
    channel.addStream(&out);
    // Each message is built from four arguments; the whole call has to be atomic, not just each
    // piece.
    auto writer = [&](char c) {
        for (int i = 0; i < 2000; ++i)
            channel.write(std::string(20, c), " ", i, "\n");
    };
    std::thread t1(writer, 'a'), t2(writer, 'b');
    t1.join();
    t2.join();
    // Reading waits for both joins because the string stream has no locking of its own.
    std::istringstream in(out.str());
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        // Shortest line: 20 letters, a space and one digit make 22. Stopping here also protects
        // line[0] and substr below.
        ASSERT_GE(line.size(), 22u);
        EXPECT_EQ(line.substr(0, 20), std::string(20, line[0])) << line;
    }
    EXPECT_EQ(lines, 4000);
}

} // namespace
