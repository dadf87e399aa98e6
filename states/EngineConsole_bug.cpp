// The "bug" command: a short report of where and when the player stands,
// kept in base/report/bug.txt and handed to the bug tracker's entry form as
// the comment of a new report, so the tester only describes the fault.
//
// The report travels in a web address. Every byte that is not unreserved in
// a URL is percent-encoded, so a level name with '&', '#' or ';' cannot end
// the comment field or add fields, and the address reaches the browser as
// one argument of xdg-open, started directly with no shell to read it.

#include "states/EngineConsole.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>
#include <thread>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "world/Level.h"

extern char** environ;

namespace zv {

std::string bugTrackerAddress = "http://bugs.cindervale.local/enter_bug.cgi";

namespace {

constexpr const char* reportFile = "base/report/bug.txt";
constexpr const char* dashes = "--------------------------------------------------";
// Whom new reports are assigned to, already encoded.
constexpr const char* assignee = "qa%40cindervale.local";

std::string floatText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

} // namespace

std::string bugReportHeader(BugReportHeader& header, const std::string& levelName, const Vector4& position,
                            std::int64_t utcSeconds) {
    const std::time_t clock = static_cast<std::time_t>(utcSeconds);
    std::tm utc{};
    gmtime_r(&clock, &utc);
    header.date = std::to_string(utc.tm_mon + 1) + "/" + std::to_string(utc.tm_mday) + "/" +
                  std::to_string(utc.tm_year + 1900);
    header.time = std::to_string(utc.tm_hour) + ":" + std::to_string(utc.tm_min);
    header.level = levelName;
    header.location = "<";
    header.location += floatText(position.x);
    header.location += ", ";
    header.location += floatText(position.y);
    header.location += ", ";
    header.location += floatText(position.z);
    header.location += ">";

    std::string text = "Cindervale: Bug Report  (Build: " __DATE__ ")\n";
    text += std::string(dashes) + "\n";
    text += "Report Date: " + header.date + "   -   " + header.time + "\n";
    text += "Level: " + header.level + "\n";
    text += "Location: " + header.location + "\n";
    text += dashes;
    return text;
}

void urlEncodeReport(std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            encoded += ch;
        } else if (c == '\n') {
            encoded += "%0D%0A";
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    text.swap(encoded);
}

bool isWebAddress(const std::string& address) {
    std::size_t start = 0;
    if (address.compare(0, 7, "http://") == 0)
        start = 7;
    else if (address.compare(0, 8, "https://") == 0)
        start = 8;
    else
        return false;
    if (address.size() <= start || address[start] == '/')
        return false;
    for (const char ch : address) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c == 0x7F)
            return false;
    }
    return true;
}

std::string bugTrackerRequest(const std::string& encodedReport) {
    return bugTrackerAddress + "?assigned_to=" + assignee +
           "&blocked=&bug_file_loc=&bug_severity=Minor&bug_status=NEW&comment=" + encodedReport +
           "&component=General&contenttypeentry=&contenttypemethod=autodetect&contenttypeselection=text%2Fplain"
           "&data=&deadline=&dependson=&description=&estimated_time=0.0&form_name=enter_bug"
           "&maketemplate=Remember%20values%20as%20bookmarkable%20template&op_sys=Windows&priority=Low"
           "&product=Game&rep_platform=PC&short_desc=&version=unspecified";
}

bool openWebAddress(const std::string& address) {
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ);
    if (error != 0) {
        errorLog.write("bug report: cannot start xdg-open: ", std::strerror(error), "\n");
        return false;
    }
    // Without a desktop, xdg-open runs the browser itself and returns only
    // when it closes; the game goes on meanwhile and hears of a failure
    // later.
    std::thread([child] {
        int status = 0;
        pid_t done = 0;
        do
            done = waitpid(child, &status, 0);
        while (done < 0 && errno == EINTR);
        if (done == child && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
            errorLog.write("bug report: xdg-open could not open the tracker (status ", status, ")\n");
    }).detach();
    return true;
}

namespace EngineConsole {

std::string BugReportFunction::execute(const std::string&) {
    Ref<Level> level = currentLevel();
    Object* player = level.isValid() ? findLevelPlayer(*level) : nullptr;
    if (!player)
        return "Can't produce bug report with a level!";

    BugReportHeader header;
    std::string report = bugReportHeader(header, level->title, player->getPosition(),
                                         static_cast<std::int64_t>(std::time(nullptr)));
    report += "\nReport Details:";

    FileWriteStream file(reportFile);
    std::string encoded = report;
    urlEncodeReport(encoded);
    bool written = false;
    if (file.isOpen()) {
        const int size = static_cast<int>(encoded.size()) + 1; // the terminating zero byte too
        written = file.write(encoded.c_str(), size) == size;
        written = file.close() == 0 && written;
    }

    if (isWebAddress(bugTrackerAddress))
        openWebAddress(bugTrackerRequest(encoded));
    else
        errorLog.write("bug report: the tracker address \"", bugTrackerAddress,
                       "\" (bug.tracker) is not an http or https address; nothing opened\n");

    if (written)
        return "Bug report produced \"base/report/bug.txt\"";
    return "Bug report - failed to write report file.";
}

} // namespace EngineConsole
} // namespace zv
