// The bug report: its header, the encoding that keeps a level name inside
// the comment field, the report file and the hand-over to xdg-open.

#include "states/EngineConsole.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "core/LogChannel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"
#include "world/Object.h"
#include "world/World.h"

namespace {

// Just enough of an object to pass for the player: its kind is playerObjectKind and it keeps the
// last position it was given. Transforms are dropped and always read back as a default matrix, so
// nothing here may depend on them.
class FakePlayer : public zv::Object {
public:
    zv::ObjectKind getKind() const override { return zv::playerObjectKind; }
    zv::Vector4 getPosition() const override { return mPosition; }
    void setPosition(const zv::Vector4& p) override { mPosition = p; }
    void setTransform(const zv::Matrix4&) override {}
    zv::Matrix4 getTransform() const override { return {}; }

private:
    zv::Vector4 mPosition;
};

// The rule above and below the header lines, 50 hyphens. The parentheses matter: with braces the
// string would be built from a list of two characters, code 50 and the hyphen, giving "2-".
const std::string dashes(50, '-');

// The text of a file another process writes, once it is there (up to 10 s).
std::string waitForFile(const std::string& path) {
    // Existence is the only signal, so the writer has to make the file appear complete. When the
    // turns run out the read is still attempted, and the caller's comparison reports the failure.
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return zv::test::readBytes(path);
}

TEST(BugReportText, HeaderLinesForAGivenTimeAndPosition) {
    // Filled in by the call alongside the returned text, so the fields and the layout can be
    // checked separately.
    zv::BugReportHeader header;
    // 4 July 2009, 00:05 UTC.
    const std::string text =
        zv::bugReportHeader(header, "Depot", zv::Vector4(1.5f, -2.0f, 100.0f, 1.0f), 1246665900);
    // Month first, and no leading zeros in the date or the time: five past midnight reads "0:5".
    EXPECT_EQ(header.date, "7/4/2009");
    EXPECT_EQ(header.time, "0:5");
    EXPECT_EQ(header.level, "Depot");
    // Three of the four components are printed; the fourth, 1.0, is left out. Whole numbers lose
    // their decimals, so -2.0f reads "-2".
    EXPECT_EQ(header.location, "<1.5, -2, 100>");
    // The build date is the game's own compile date, which need not be this
    // test's (a build may run past midnight): any date of that form will do.
    const std::string head = "Cindervale: Bug Report  (Build: ";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    // Only the length of __DATE__ is used here: the standard form "Mmm dd yyyy" is always 11
    // characters.
    const std::string built = text.substr(head.size(), std::strlen(__DATE__));
    // The first character of the day may be a space, because __DATE__ pads days below 10 that way,
    // as in "Jul  4 2009".
    EXPECT_TRUE(std::regex_match(built, std::regex("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}"))) << built;
    // The date just cut out goes back into the expected text, so the remainder can still be
    // compared exactly.
    const std::string expected = head + built + ")\n" + dashes +
                                 "\nReport Date: 7/4/2009   -   0:5\nLevel: Depot\nLocation: <1.5, -2, 100>\n" +
                                 dashes;
    EXPECT_EQ(text, expected);

    std::string encoded = text + "\nReport Details:";
    // Works in place. Each line feed in the text becomes the pair %0D%0A, which is why the encoded
    // lines below end in both.
    zv::urlEncodeReport(encoded);
    EXPECT_NE(encoded.find("Location%3A%20%3C1.5%2C%20-2%2C%20100%3E%0D%0A"), std::string::npos) << encoded;
    // Hyphens pass through unencoded, so the rule of dashes is the same before and after encoding.
    const std::string tail = dashes + "%0D%0AReport%20Details%3A";
    EXPECT_EQ(encoded.substr(encoded.size() - tail.size()), tail);
}

// Letters, digits and "-._~" pass unchanged; other bytes become a percent sign and two upper-case
// hex digits. Encoding goes byte by byte, so a two-byte UTF-8 letter gives two codes. A line feed
// is the exception with two codes for one byte, while a lone carriage return stays a single %0D.
TEST(BugReportText, EveryByteOutsideTheUnreservedSetIsEncoded) {
    const struct {
        // A std::string and not a character pointer, so that a row can hold a zero byte: "a\0b" is
        // built with its length 3 and has to come out as "a%00b" instead of ending at the zero.
        std::string text;
        std::string encoded;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b:c/d<e>f,g\nh", "a%20b%3Ac%2Fd%3Ce%3Ef%2Cg%0D%0Ah"},
        {"&;$%#=?+", "%26%3B%24%25%23%3D%3F%2B"},
        {"\"'`|\\()*!", "%22%27%60%7C%5C%28%29%2A%21"},
        {"\r\t", "%0D%09"},
        {"\xC3\xA9\xFF", "%C3%A9%FF"},
        {std::string("a\0b", 3), "a%00b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        zv::urlEncodeReport(text);
        EXPECT_EQ(text, c.encoded) << c.text;
    }
}

TEST(BugReportText, OnlyHttpAndHttpsTrackersAreOpened) {
    const struct {
        const char* address;
        bool accepted;
    } cases[] = {{"http://bugs.example/enter_bug.cgi", true},
                 {"https://bugs.example/enter_bug.cgi", true},
                 {"http://", false},
                 {"http:///x", false},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"HTTP://bugs.example/", false},
                 {"-http://x", false},
                 {"http://bugs example/", false},
                 {"http://bugs.example/\n", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(zv::isWebAddress(c.address), c.accepted) << c.address;
}

// A level with a player, a report folder and a fake xdg-open first on PATH
// that records the arguments it was given.
class BugReportCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        level = zv::createLevel();
        // addToLevel takes no level as an argument, so the current level is set before the player
        // is added.
        zv::setCurrentLevel(level);
        player = zv::Ref<FakePlayer>(new FakePlayer);
        player->setHandle(player);
        player->setPosition(zv::Vector4(1.5f, -2.0f, 100.0f, 1.0f));
        player->addToLevel();

        // The command does not create this folder; when it is absent, writing the report fails.
        std::filesystem::create_directories("base/report");
        const std::string bin = folder.path("bin");
        writeFakeOpener(0);
        // getenv returns null for an unset variable, which a std::string must not be built from.
        // The copy is also needed because setenv may invalidate the pointer.
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The fake's folder comes first so that it is found before any installed xdg-open. The old
        // entries stay because the script itself needs mv.
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
        oldTracker = zv::bugTrackerAddress;
    }
    // PATH, the tracker address and the current level outlive the fixture, so they are put back
    // for whatever test runs next.
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        zv::bugTrackerAddress = oldTracker;
        zv::unloadLevel(false);
        player.deleteObject();
    }

    // Records its argument, then the count of its arguments (the file the
    // tests wait for), and exits with the code.
    void writeFakeOpener(int code) {
        // The order inside the script carries the tests: the argument is written first, then the
        // count under a temporary name, and mv makes count.txt appear whole. Once it exists,
        // argument.txt is finished too. The exit comes last, so a failing opener still leaves both
        // files.
        const std::string path = folder.write(
            "bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + folder.path("argument.txt") + "'\necho $# > '" +
                                folder.path("count.tmp") + "'\nmv '" + folder.path("count.tmp") + "' '" +
                                folder.path("count.txt") + "'\nexit " + std::to_string(code) + "\n");
        // A script can be started by name only if it has execute permission.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    zv::test::TestFolder folder{"bugreport", true};
    zv::Ref<zv::Level> level;
    zv::Ref<FakePlayer> player;
    std::string oldPath;
    std::string oldTracker;
};

TEST_F(BugReportCommandTest, WritesTheFileAndOpensOneEncodedAddress) {
    // "&" would end a field of the address, while ";", "&" and "$(...)" would make a shell run the
    // touch commands and leave pwned1 or pwned2 behind.
    level->title = "a&b;c$d x;touch pwned1 & $(touch pwned2)";
    EXPECT_EQ(zv::EngineConsole::BugReportFunction().execute("ignored"),
              "Bug report produced \"base/report/bug.txt\"");

    const std::string file = zv::test::readBytes("base/report/bug.txt");
    ASSERT_FALSE(file.empty());
    // The file ends with one zero byte, which is taken off before the text is compared with the
    // address; the check below makes sure no other zero lies inside.
    EXPECT_EQ(file.back(), '\0');
    const std::string encoded = file.substr(0, file.size() - 1);
    EXPECT_EQ(encoded.find('\0'), std::string::npos);
    EXPECT_NE(encoded.find("Level%3A%20a%26b%3Bc%24d%20x%3Btouch%20pwned1%20%26%20%24%28touch%20pwned2%29%0D%0A"),
              std::string::npos)
        << encoded;
    EXPECT_NE(encoded.find("Location%3A%20%3C1.5%2C%20-2%2C%20100%3E%0D%0A"), std::string::npos);

    // Waiting has to come before argument.txt is read. The "1" shows that the whole address
    // arrived as a single argument, unsplit at the spaces of the title.
    EXPECT_EQ(waitForFile(folder.path("count.txt")), "1\n");
    const std::string argument = zv::test::readBytes(folder.path("argument.txt"));
    EXPECT_EQ(argument, zv::bugTrackerRequest(encoded));
    // rfind with start position 0 can match only at the beginning, so this is a test for a prefix.
    EXPECT_EQ(argument.rfind(zv::bugTrackerAddress + "?assigned_to=", 0), 0u);
    // Finding the complete report between two field separators proves that the "&" in the title
    // did not cut the comment short.
    EXPECT_NE(argument.find("&comment=" + encoded + "&component=General&"), std::string::npos);
    // No shell ever saw the level name.
    EXPECT_FALSE(std::filesystem::exists("pwned1"));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
}

TEST_F(BugReportCommandTest, AMissingFolderFailsTheFileButNotTheRequest) {
    std::filesystem::remove_all("base/report");
    // The reply reports the file's failure, yet the opener is still started with its one argument.
    EXPECT_EQ(zv::EngineConsole::BugReportFunction().execute(""), "Bug report - failed to write report file.");
    EXPECT_EQ(waitForFile(folder.path("count.txt")), "1\n");
}

TEST_F(BugReportCommandTest, AFailedStartIsLogged) {
    // PATH now holds a single folder without xdg-open, so the start itself fails. The report file
    // is written all the same and the reply does not change; the log alone tells of the failure.
    setenv("PATH", folder.path("nowhere").c_str(), 1);
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_EQ(zv::EngineConsole::BugReportFunction().execute(""), "Bug report produced \"base/report/bug.txt\"");
    EXPECT_TRUE(errors.contains("bug report: cannot start xdg-open")) << errors.text();
}

TEST_F(BugReportCommandTest, AnOpenerThatFailsIsLoggedWhenItEnds) {
    // Replaces the script from SetUp. It starts normally and ends with code 3, so the failure
    // becomes known only after execute may have returned.
    writeFakeOpener(3);
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_EQ(zv::EngineConsole::BugReportFunction().execute(""), "Bug report produced \"base/report/bug.txt\"");
    bool logged = false;
    for (int i = 0; i < 1000 && !logged; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The message can arrive from another thread, so the captured text is read under the log's
        // lock. The lock is released at the end of each turn, and the sleep comes before it is
        // taken, which leaves the writer room to get in.
        std::lock_guard<std::mutex> hold(zv::LogChannel::lock());
        logged = errors.contains("bug report: xdg-open could not open the tracker");
    }
    EXPECT_TRUE(logged);
}

TEST_F(BugReportCommandTest, ATrackerThatIsNoWebAddressIsNotOpened) {
    // Refusing the address concerns the opener alone: the report file is still produced and the
    // reply is the usual one.
    zv::bugTrackerAddress = "file:///etc/passwd";
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_EQ(zv::EngineConsole::BugReportFunction().execute(""), "Bug report produced \"base/report/bug.txt\"");
    EXPECT_FALSE(std::filesystem::exists(folder.path("count.txt")));
    EXPECT_TRUE(errors.contains("is not an http or https address")) << errors.text();
}

} // namespace
