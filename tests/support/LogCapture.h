/*
 * Lends a log channel its own string stream from construction to destruction, so the channel must
 * outlive the capture.
 */
#pragma once
// Everything written to one log channel while the capture lives.

#include <sstream>
#include <string>

#include "core/LogChannel.h"

namespace zv::test {

class LogCapture {
public:
    explicit LogCapture(LogChannel& channel) : mChannel(channel) { mChannel.addStream(&mText); }
    ~LogCapture() { mChannel.removeStream(&mText); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return mText.str(); }
    bool contains(const std::string& piece) const { return text().find(piece) != std::string::npos; }
    // Drops the text so far; the stream stays attached, so later writes are still captured.
    void clear() { mText.str({}); }

private:
    LogChannel& mChannel;
    std::ostringstream mText;
};

} // namespace zv::test
