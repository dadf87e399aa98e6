// Binding files: ActionMap::readBindings and the controls list (reading,
// writing, pad texts and key capture).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "InputTranslations.h"
#include "core/Action.h"
#include "core/ControlsList.h"
#include "core/InputTranslator.h"
#include "core/KeyNames.h"
#include "core/LogChannel.h"
#include "core/PadOption.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using zv::ActionMap;
using zv::ControlsList;
using zv::FilteredAction;
using zv::KeyBinding;
using zv::Ref;

// The macro comes from the build and names the test data folder; the tests read these files and
// write their own elsewhere.
const std::string dataFolder = std::string(CINDERVALE_TEST_DATA) + "/input/";

using zv::test::readBytes;

// A folder of its own for the files a test writes.
class TempFolder {
public:
    // The process id in the name keeps test processes that run side by side out of each other's
    // files.
    TempFolder() : mPath(fs::temp_directory_path() / ("cindervale-bindings-" + std::to_string(getpid()))) {
        fs::create_directories(mPath);
    }
    // Removes the folder with everything in it, so the next test of this process starts with an
    // empty one under the same name.
    ~TempFolder() { fs::remove_all(mPath); }
    std::string file(const std::string& name, const std::string& content) const {
        std::string path = (mPath / name).string();
        // Binary mode keeps \r\n and \n as the test wrote them. The unnamed stream closes at the
        // end of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string path(const std::string& name) const { return (mPath / name).string(); }

private:
    fs::path mPath;
};

// The player's map: 37 actions, the view and stick axes filtered.
void buildPlayerMap(ActionMap& map) {
    // The position in the list is the action's id, so the order must match the id tests below:
    // sprintFire is 15, horzView to vertTurn are 17 to 20, move and strafe 33 and 34.
    static const char* const names[] = {
        "forward",        "back",        "left",        "right",        "jump",
        "duck",           "fire",        "reload",      "switchWeapon", "dropWeapon",
        "nextWeaponMode", "nextGrenade", "fireGrenade", "interact",     "aim",
        "sprintFire",     "fly",         "horzView",    "vertView",     "horzTurn",
        "vertTurn",       "sprint",      "walk",        "melee",        "bayonet",
        "viewObjectives", "advance",     "regroup",     "leanLeft",     "leanRight",
        "viewMap",        "useHealth",   "fireMarble",  "move",         "strafe",
        "chooseChasers",  "menu"};
    map.resize(37);
    for (int id = 0; id < 37; ++id) {
        bool filtered = id == 15 || (id >= 17 && id <= 20) || id == 33 || id == 34;
        if (filtered)
            map.setAction(id, names[id], Ref<zv::Action>(new FilteredAction(id)));
        else
            map.addAction(id, names[id]);
    }
}

// The play map: 21 ids, 19 actions.
void buildPlayMap(ActionMap& map) {
    static const char* const names[] = {"console",     "exit",        "freezeFrustum", "changeCamera",
                                        "saveCameras", "loadCameras", "cameraInput",   "explosion",
                                        "badGuy",      "continue",    "battle",        "pickGuy",
                                        "formation",   "placeObject", "quickSave",     "quickLoad",
                                        "screenshot",  "speedTime",   "slowTime"};
    // Ids 19 and 20 stay without an action, so reading also has to cope with empty slots.
    map.resize(21);
    for (int id = 0; id < 19; ++id)
        map.addAction(id, names[id]);
}

float scaleOf(const ActionMap& map, const char* name) {
    // Works for filtered actions only: for a plain one the cast gives null, and the call through
    // it would be undefined.
    return dynamic_cast<FilteredAction*>(map.findByName(name).get())->getScale();
}

class KeyBindingFileTest : public ::testing::Test {
protected:
    // The gamepad switch is global and files with an xboxController line change it, so it is
    // turned off before and after each test.
    void SetUp() override { zv::setGamepadEnabled(false); }
    void TearDown() override { zv::setGamepadEnabled(false); }
    TempFolder temp;
};

// --- ActionMap::readBindings -------------------------------------------------

TEST_F(KeyBindingFileTest, PlayerMapTakesEveryLineAndTheViewSettings) {
    ActionMap player;
    buildPlayerMap(player);
    // The second argument tells whether earlier bindings stay: false drops them, true adds to
    // them.
    player.readBindings(dataFolder + "controls.cfg", false);

    EXPECT_EQ(player.findByCode(1), player.findByName("fire"));
    // Several lines may name the same action; both of the codes lead to chooseChasers.
    EXPECT_EQ(player.findByCode(zv::keyCodeOfName("wheelUp")), player.findByName("chooseChasers"));
    EXPECT_EQ(player.findByCode(zv::keyCodeOfName("]")), player.findByName("chooseChasers"));
    EXPECT_EQ(player.findByCode(31), player.findByName("move"));
    EXPECT_TRUE(player.findByCode(52).isNull());              // exit is not the player's
    EXPECT_EQ(player.findByName("melee")->getInputCode(), 2); // the last line's key

    // lookSpeed 2 with invertPitch 1.
    EXPECT_FLOAT_EQ(player.getLookSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(scaleOf(player, "horzView"), 2.0f);
    EXPECT_FLOAT_EQ(scaleOf(player, "vertView"), -2.0f);
    EXPECT_FLOAT_EQ(scaleOf(player, "horzTurn"), 2.0f);
    EXPECT_FLOAT_EQ(scaleOf(player, "vertTurn"), -2.0f);
    // Move is a filtered action too, but the look speed scales only the view and turn axes, so it
    // stays at 1.
    EXPECT_FLOAT_EQ(scaleOf(player, "move"), 1.0f);
    // Smoothing: yaw to horzView, pitch to vertView.
    EXPECT_FLOAT_EQ(dynamic_cast<FilteredAction*>(player.findByName("horzView").get())->getHalfLife(), 0.02f);
    EXPECT_FLOAT_EQ(dynamic_cast<FilteredAction*>(player.findByName("vertView").get())->getHalfLife(),
                    0.012f);
}

TEST_F(KeyBindingFileTest, PlayMapTakesOnlyItsOwnActions) {
    ActionMap play;
    buildPlayMap(play);
    // The same file serves both maps. A line whose action this map does not have is passed over,
    // which is why w and the left mouse button stay unbound here.
    play.readBindings(dataFolder + "controls.cfg", false);
    EXPECT_EQ(play.findByCode(90), play.findByName("console"));
    EXPECT_EQ(play.findByCode(52), play.findByName("exit"));
    EXPECT_EQ(play.findByCode(155), play.findByName("screenshot"));
    EXPECT_EQ(play.findByCode(148), play.findByName("quickSave"));
    EXPECT_EQ(play.findByCode(152), play.findByName("quickLoad"));
    EXPECT_EQ(play.findByCode(93), play.findByName("continue"));
    EXPECT_EQ(play.findByCode(98), play.findByName("explosion"));
    EXPECT_TRUE(play.findByCode(113).isNull()); // w: the player's forward
    EXPECT_TRUE(play.findByCode(1).isNull());
    // The settings are read even though this map has no view actions to scale.
    EXPECT_FLOAT_EQ(play.getLookSpeed(), 2.0f);
}

TEST_F(KeyBindingFileTest, SeveralLinesKeepOrDropEarlierBindings) {
    ActionMap player;
    buildPlayerMap(player);
    std::string three = temp.file("three.cfg", "fire a\r\nfire b\r\nfire c\r\n");
    std::string other = temp.file("other.cfg", "jump space\r\nxboxController 1\r\n");
    player.readBindings(three, false);
    for (const char* key : {"a", "b", "c"})
        EXPECT_EQ(player.findByCode(zv::keyCodeOfName(key)), player.findByName("fire")) << key;

    // True keeps what three.cfg bound, so a (code 91) and space (code 53) both work afterwards.
    player.readBindings(other, true);
    EXPECT_TRUE(player.findByCode(91).isValid());
    EXPECT_TRUE(player.findByCode(53).isValid());
    EXPECT_TRUE(zv::isGamepadEnabled());

    player.readBindings(temp.path("missing.cfg"), false); // changes nothing
    // The file is opened before old bindings are dropped, so a missing file leaves them even with
    // false.
    EXPECT_TRUE(player.findByCode(91).isValid());
    player.readBindings(temp.path("THREE.CFG"), false); // the data's case may differ
    // THREE.CFG opened three.cfg, and false dropped the binding of space that other.cfg had made.
    EXPECT_TRUE(player.findByCode(53).isNull());
    player.readBindings(other, true);
    EXPECT_TRUE(player.findByCode(91).isValid());

    player.readBindings(other, false);
    EXPECT_TRUE(player.findByCode(91).isNull());
    EXPECT_TRUE(player.findByCode(53).isValid());
    // Dropping bindings clears the map's lookup from code to action, not the code stored in the
    // action: 93 is c, the last of the three lines.
    EXPECT_EQ(player.findByName("fire")->getInputCode(), 93); // the action keeps its last code
}

TEST_F(KeyBindingFileTest, ReadingStopsAtTheFirstMissingValue) {
    struct Case {
        const char* text;
        bool fireBound;
        bool jumpBound;
        float horzScale;
    };
    // What was read before the break stays in force, and what follows is lost. In the second case
    // fire is bound, the unreadable speed stops reading, and jump stays unbound although its own
    // line is complete.
    const Case cases[] = {
        {"fire leftMouse\njump", true, false, 1.0f},                      // key name missing
        {"fire leftMouse\nlookSpeed abc\njump space", true, false, 0.5f}, // seen, unreadable: old speed
        {"lookSpeed 3\nfire leftMouse\nsmoothYaw", true, false, 3.0f},
        {"fire", false, false, 1.0f},
        {"", false, false, 1.0f},
    };
    for (const Case& c : cases) {
        // A new map per case starts at scale 1 with nothing bound, so the expected values do not
        // depend on the order of the cases.
        ActionMap player;
        buildPlayerMap(player);
        std::string path = temp.file("cut.cfg", c.text);
        // The case with the unreadable speed needs an earlier speed to fall back on. The 0.5 set
        // here is the scale it expects afterwards.
        if (std::string(c.text).find("abc") != std::string::npos) {
            std::string first = temp.file("speed.cfg", "lookSpeed 0.5");
            player.readBindings(first, false);
        }
        player.readBindings(path, false);
        EXPECT_EQ(player.findByCode(1).isValid(), c.fireBound) << c.text;
        EXPECT_EQ(player.findByCode(53).isValid(), c.jumpBound) << c.text;
        EXPECT_FLOAT_EQ(scaleOf(player, "horzView"), c.horzScale) << c.text;
    }
}

TEST_F(KeyBindingFileTest, InversionWithoutLookSpeedOnlyFlipsTheSign) {
    ActionMap player;
    buildPlayerMap(player);
    player.readBindings(temp.file("speed.cfg", "lookSpeed -1.5 invertYaw 0"), false);
    // The minus sign of the speed is dropped: direction comes from the inversion settings alone,
    // so -1.5 without inversion gives 1.5.
    EXPECT_FLOAT_EQ(scaleOf(player, "horzTurn"), 1.5f);
    player.readBindings(temp.file("invert.cfg", "invertYaw yes"), false);
    // This file has no lookSpeed, so the size 1.5 carries over and only the sign changes. The word
    // yes counts as switched on, and the vertical axis keeps its sign because pitch was not
    // inverted.
    EXPECT_FLOAT_EQ(scaleOf(player, "horzTurn"), -1.5f);
    EXPECT_FLOAT_EQ(scaleOf(player, "vertTurn"), 1.5f);
}

TEST_F(KeyBindingFileTest, UnknownKeyIsSkippedWithADebugLine) {
    // The threadsafe style starts the test program anew for the child, so the stream added to
    // debugLog and the exit stay out of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = temp.file("unknown.cfg", "fire LeftMouse\nnoSuchAction Q\njump space\n");
    // The child exits with 0 if space was still bound after the bad line and fire has no code
    // (-1). Key names match by case, so LeftMouse is unknown. The anchors in the pattern demand a
    // single line of output, so the unknown action on the second line must be skipped silently.
    EXPECT_EXIT(
        {
            zv::debugLog.addStream(&std::cerr);
            ActionMap player;
            buildPlayerMap(player);
            player.readBindings(path, false);
            std::exit(player.findByCode(53).isValid() && player.findByName("fire")->getInputCode() == -1 ? 0
                                                                                                         : 1);
        },
        ::testing::ExitedWithCode(0), "^can't find key 'LeftMouse'\n$");
}

// --- the controls list -------------------------------------------------------

struct FakeControls : zv::KeyBindingControls {
    void setButtonColour(const zv::Colour& c) override { colour = c; }
    void setButtonPulse(float p) override { pulse = p; }
    // Keeps the pointer, not the text, so tests can tell by address whether the second key or the
    // pad text is on show.
    void showSecondKey(const std::u16string* text, const zv::Colour& c) override {
        secondKey = text;
        secondKeyColour = c;
    }
    zv::Colour colour{};
    // The list sends -1 when a row stops pulsing, so a row that never pulsed looks the same as one
    // that has stopped.
    float pulse = -1.0f;
    const std::u16string* secondKey = nullptr;
    zv::Colour secondKeyColour{};
};

// Stands in for the page's window: it records the description of each row and hands back a fake
// control that starts with the row's colour and second key. The window owns the controls and the
// list just points at them, so the window has to outlive the list.
struct FakeWindow : zv::ControlsWindow {
    zv::KeyBindingControls* addBindingRow(const zv::KeyBindingRowDesc& row) override {
        descs.push_back(row);
        // Held through pointers, so the address returned for one row stays good when the vector
        // grows.
        controls.push_back(std::make_unique<FakeControls>());
        controls.back()->colour = row.buttonColour;
        controls.back()->secondKey = row.key2Text;
        return controls.back().get();
    }
    std::vector<zv::KeyBindingRowDesc> descs;
    std::vector<std::unique_ptr<FakeControls>> controls;
};

// The controls page's rows (without the developer rows).
void buildPage(ControlsList& list, FakeWindow& window) {
    // Fixed rows reserve keys and appear without a window or control. Exit comes third, and a
    // later test finds it as fixedRows()[2].
    list.addFixedRow("horzView", "mouseXAxis", "");
    list.addFixedRow("vertView", "mouseYAxis", "");
    list.addFixedRow("exit", "esc", "");
    struct Row {
        const char* action;
        const char* key1;
        const char* key2;
    };
    // Key rows with their default keys. These 19 and the 5 axis rows below make the 24 rows the
    // tests count; menu and console start without a key.
    const Row keys[] = {
        {"forward", "w", ""},
        {"sprint", "lshift", ""},
        {"back", "s", ""},
        {"jump", "space", ""},
        {"left", "a", ""},
        {"duck", "lctrl", ""},
        {"right", "d", ""},
        {"fire", "leftMouse", ""},
        {"switchWeapon", "[", "wheelDown"},
        {"aim", "rightMouse", ""},
        {"chooseChasers", "]", "wheelUp"},
        {"reload", "r", ""},
        {"fireGrenade", "g", ""},
        {"interact", "e", ""},
        {"melee", "f", "middleMouse"},
        {"viewMap", "tab", ""},
        {"screenshot", "f12", ""},
        {"menu", "", ""},
        {"console", "", ""},
    };
    for (const Row& r : keys)
        list.addRow(&window, r.action, u"label", r.key1, r.key2, true, false);
    // The last two flags are swapped compared with the key rows. They decide what a capture
    // accepts: a key row takes keys and buttons, an axis row takes a pad axis.
    for (const char* axis : {"move", "vertTurn", "strafe", "horzTurn", "sprintFire"})
        list.addRow(&window, axis, u"label", "", "", false, true);
}

class ControlsListTest : public KeyBindingFileTest {
protected:
    void SetUp() override {
        KeyBindingFileTest::SetUp();
        // Capture reads its events through the installed translator, so the fixture's own one is
        // put in place before the page is built.
        zv::setInputTranslator(&input);
        buildPage(list, window);
    }
    void TearDown() override {
        // Ends any capture, so the next case starts without a remembered row.
        list.onRowClicked(zv::CallbackParams{});
        // The first call after a click only clears the skip flag; the second one gets to the
        // capture step itself.
        list.captureKey();
        list.captureKey();
        // The translator is a member of the fixture, so it is taken out here rather than passed to
        // deleteInputTranslator, which would delete it.
        zv::setInputTranslator(nullptr);
        KeyBindingFileTest::TearDown();
    }

    Ref<KeyBinding> row(const char* action) { return list.findRow(action); }
    FakeControls& controlsOf(const char* action) {
        // The cast holds because FakeWindow made the controls of these rows. It does not suit a
        // row without a control.
        return *static_cast<FakeControls*>(row(action)->controls);
    }

    // Clicks a row (that frame's capture only clears the skip flag).
    void click(const char* action) {
        EXPECT_TRUE(list.onRowClicked(zv::CallbackParams{&list, row(action)}));
        // Empties the list so that no event from before the click reaches the capture.
        input.pump();
        EXPECT_FALSE(list.captureKey());
    }
    // One frame of input, then the capture step.
    bool frame(std::initializer_list<zv::InputEvent> events) {
        // Events last one frame: pump clears the previous ones, then the new ones go in, in the
        // order given. That order matters, since a capture can end at one event and leave the
        // later ones unread.
        input.pump();
        for (const zv::InputEvent& e : events)
            input.pushEvent(e);
        return list.captureKey();
    }

    // The order matters on destruction: the list goes first, then the window whose controls it
    // points at, then the translator.
    zv::InputTranslator input;
    FakeWindow window;
    ControlsList list;
};

TEST_F(ControlsListTest, RowsAreBuiltOnceWithTheirControls) {
    // Fixed rows are kept in a list of their own and are not counted here.
    EXPECT_EQ(list.rows().size(), 24u);
    EXPECT_EQ(window.descs.size(), 24u);
    // An action has one row; a second one with the same name is refused and gets no control.
    // Without a window no row is made either.
    EXPECT_TRUE(list.addRow(&window, "jump", u"again", "j", "", true, false).isNull());
    EXPECT_TRUE(list.addRow(nullptr, "newRow", u"label", "j", "", true, false).isNull());
    Ref<KeyBinding> narrow = list.addRowNarrow(&window, "fly", "fly", "z", "", true, false);
    ASSERT_TRUE(narrow.isValid());
    EXPECT_EQ(narrow->label, u"fly");

    const zv::KeyBindingRowDesc& d = window.descs.front();
    EXPECT_STREQ(d.idleImage, "base/interface/menu/smallbutton_idle.tga");
    EXPECT_STREQ(d.focusImage, "base/interface/menu/smallbutton_mouseover.tga");
    EXPECT_EQ(d.buttonColour, (zv::Colour{0.9f, 0.6f, 0.32f, 0.5f}));
    EXPECT_EQ(d.keyTextColour, (zv::Colour{0.95f, 0.95f, 0.75f, 1.0f}));
    // The description carries the list and the row along, which is what a click hands back to
    // onRowClicked.
    EXPECT_EQ(d.params.list, &list);
    // The window gets the address of the row's text, so a changed key shows without a new
    // description.
    EXPECT_EQ(d.key1Text, &d.params.row->key1Text);

    Ref<KeyBinding> jump = row("jump");
    EXPECT_EQ(jump->key1Text, u"Space bar");
    EXPECT_EQ(row("fire")->key1Text, u"Left Mouse");
    EXPECT_EQ(row("switchWeapon")->key2, "wheelDown");
}

TEST_F(ControlsListTest, FixedRowsTakeTheirKeysAway) {
    list.addFixedRow("pause", "[", "e");
    // Both reserved keys leave the rows that had them. Switch weapon loses key 1, so wheelDown
    // moves up from second place; interact had only e and ends up empty.
    EXPECT_EQ(row("switchWeapon")->key1, "wheelDown");
    EXPECT_TRUE(row("switchWeapon")->key2.empty());
    EXPECT_TRUE(row("interact")->key1.empty());

    row("jump")->setKey("j", true);
    // Defaults return as the rows were built, including the keys the fixed row had just taken
    // away.
    list.restoreDefaults();
    EXPECT_EQ(row("jump")->key1, "space");
    EXPECT_EQ(row("switchWeapon")->key1, "[");
    EXPECT_EQ(row("switchWeapon")->key2, "wheelDown");
}

TEST_F(ControlsListTest, SetKeyKeepsTheLastTwo) {
    struct Case {
        std::vector<std::string> keys;
        std::string key1;
        std::string key2;
    };
    // A third key pushes out the oldest: a, b, then c leaves b and c. A key set twice is held
    // once, so a, b, b drops a and leaves b alone.
    const Case cases[] = {
        {{"a", "b", "c"}, "b", "c"},
        {{"leftMouse", "leftMouse"}, "leftMouse", ""},
        {{"a"}, "a", ""},
        {{"a", "b"}, "a", "b"},
        {{"a", "b", "b"}, "b", ""},
    };
    for (const Case& c : cases) {
        KeyBinding r("fire", u"", true, false);
        for (const std::string& k : c.keys)
            r.setKey(k, false);
        EXPECT_EQ(r.key1, c.key1);
        EXPECT_EQ(r.key2, c.key2);
        // The shown text has to follow when a key moves from second to first place.
        EXPECT_EQ(r.key1Text, zv::keyDisplayText(c.key1));
    }

    // Pad inputs read as the pad in use.
    KeyBinding pad("jump", u"", true, false);
    // True replaces the row's keys, false adds one behind them.
    pad.setKey("joy0_btn0", true);
    EXPECT_EQ(pad.key1Text, u"Gamepad 0");
    zv::setGamepadEnabled(true);
    pad.setKey("joy0_btn4", false);
    // Key 1 was set while the gamepad was off and read Gamepad 0. Adding key 2 rebuilds both
    // texts, so it now shows the pad's own name.
    EXPECT_EQ(pad.key1Text, u"A Button");
    EXPECT_EQ(pad.key2Text, u"Left Bumper");
    pad.setKey("space", true);
    EXPECT_EQ(pad.key1Text, u"Space bar");
}

TEST_F(ControlsListTest, WrittenFileHasTheExactLayout) {
    ControlsList fresh;
    FakeWindow w;
    fresh.addRow(&w, "aim", u"", "rightMouse", "", true, false);
    // The name is longer than the 20-column field, so a single space has to separate it from the
    // key; without one the file could not be read back.
    fresh.addRow(&w, "aVeryLongActionNameOf25ch", u"", "a", "f12", true, false);
    fresh.addRow(&w, "console", u"", "", "", true, false);
    fresh.addFixedRow("exit", "esc", "");
    fresh.addFixedRow("horzView", "mouseXAxis", "");
    std::string path = temp.path("controls.cfg");
    ASSERT_TRUE(fresh.write(path));
    EXPECT_EQ(std::string("aVeryLongActionNameOf25ch").size(), 25u);
    // Rows come in name order, with capitals first, so aVery... precedes aim although aim was
    // added first. A row with two keys takes two lines, console without a key takes none, and the
    // fixed rows follow in the order they were added. Action names fill 20 columns and the
    // settings 15.
    EXPECT_EQ(readBytes(path), "aVeryLongActionNameOf25ch a\r\n"
                              "aVeryLongActionNameOf25ch f12\r\n"
                              "aim                 rightMouse\r\n"
                              "exit                esc\r\n"
                              "horzView            mouseXAxis\r\n"
                              "xboxController 0\r\n"
                              "invertPitch    0\r\n"
                              "invertYaw      0\r\n"
                              "smoothPitch    0\r\n"
                              "smoothYaw      0\r\n"
                              "lookSpeed      0.5\r\n");

    zv::setGamepadEnabled(true);
    fresh.invertYaw = true;
    fresh.smoothPitch = 0.012f;
    fresh.lookSpeed = 1.0f;
    ASSERT_TRUE(fresh.write(path));
    std::string text = readBytes(path);
    // Numbers are written in their shortest form, 1 rather than 1.0, and switches as 0 or 1.
    EXPECT_NE(text.find("xboxController 1\r\ninvertPitch    0\r\ninvertYaw      1\r\n"
                        "smoothPitch    0.012\r\nsmoothYaw      0\r\nlookSpeed      1\r\n"),
              std::string::npos);
}

TEST_F(ControlsListTest, WriteReportsFilesThatCannotBeWritten) {
    // Writing does not create missing folders.
    EXPECT_FALSE(list.write(temp.path("no/such/folder/controls.cfg")));
    EXPECT_FALSE(list.write(""));
    if (fs::exists("/dev/full")) { // the bytes only fail when flushed
        // This device opens normally and refuses the data later, so write() has to check the
        // stream after flushing and not just after opening. The device does not exist on every
        // system, hence the check above.
        EXPECT_FALSE(list.write("/dev/full"));
    }
}

TEST_F(ControlsListTest, WriteThenReadRoundTrips) {
    // False adds the pad button as key 2 behind space, so the action is written on two lines and
    // both must return in the same order.
    row("jump")->setKey("joy0_btn0", false);
    row("move")->setKey("joy0_axis1", true);
    // A key without a name is written as a tilde and its code, and that form has to survive
    // reading too.
    row("menu")->setKey("~139", true); // captured insert key: no name
    list.invertPitch = true;
    list.smoothPitch = 0.012f;
    list.smoothYaw = 0.25f;
    list.lookSpeed = 1.75f;
    zv::setGamepadEnabled(true);
    std::string path = temp.path("controls.cfg");
    ASSERT_TRUE(list.write(path));

    ControlsList back;
    FakeWindow w;
    buildPage(back, w);
    // Fills the pad texts first; the binding file read next holds none, and the pad column checked
    // below shows them.
    back.readPadBindings(dataFolder + "controlsGamepad.cfg");
    ASSERT_TRUE(back.read(path));
    for (const auto& [name, r] : list.rows()) {
        EXPECT_EQ(back.findRow(name)->key1, r->key1) << name;
        EXPECT_EQ(back.findRow(name)->key2, r->key2) << name;
    }
    EXPECT_TRUE(back.invertPitch);
    EXPECT_FALSE(back.invertYaw);
    // The file has no line for this switch; reading sets it because a smoothing value is above 0.
    EXPECT_TRUE(back.smoothing);
    EXPECT_FLOAT_EQ(back.smoothPitch, 0.012f);
    EXPECT_FLOAT_EQ(back.smoothYaw, 0.25f);
    EXPECT_FLOAT_EQ(back.lookSpeed, 1.75f);
    EXPECT_TRUE(zv::isGamepadEnabled());
    EXPECT_EQ(back.findRow("jump")->key2Text, u"A Button");
    // The pad option shows the pad column.
    auto* jumpControls = static_cast<FakeControls*>(back.findRow("jump")->controls);
    // Reading xboxController 1 switches the list to pad mode, so the second column points at the
    // pad text instead of key 2.
    EXPECT_EQ(jumpControls->secondKey, &back.findRow("jump")->padText);
    EXPECT_EQ(jumpControls->secondKeyColour, (zv::Colour{1.0f, 0.8f, 0.45f, 1.0f}));

    // The play map reads the same file.
    ActionMap player;
    buildPlayerMap(player);
    player.readBindings(path, false);
    // Code 10 is joy0_btn0, button 0 of the first pad, which jump got as its second key.
    EXPECT_EQ(player.findByCode(10), player.findByName("jump"));
    // Look speed 1.75 with inverted pitch gives the negative scale.
    EXPECT_FLOAT_EQ(scaleOf(player, "vertView"), -1.75f);
}

TEST_F(ControlsListTest, ReadingACutFileKeepsWhatCameBefore) {
    std::string full = readBytes(dataFolder + "controls.cfg");
    // Cut inside the action lines, inside a setting's value and just before
    // the last value.
    for (size_t cut :
         {full.find("fire ") + 8, full.find("reload"), full.find("lookSpeed") + 9, full.size() - 2}) {
        // Set again for each cut, as an earlier round may have read another speed from the file.
        list.lookSpeed = 0.5f;
        std::string path = temp.file("cut.cfg", full.substr(0, cut));
        ASSERT_TRUE(list.read(path)) << cut;
        EXPECT_EQ(row("aim")->key1, "rightMouse") << cut;
        // The key stands after the 20-column name, so a cut more than 25 bytes past the start of
        // the line leaves the whole line in.
        bool sawReload = cut > full.find("reload") + 25;
        // Reading clears the rows first, so a row the cut file no longer reaches is empty and does
        // not keep its default r.
        EXPECT_EQ(row("reload")->key1, sawReload ? "r" : "") << cut;
        // The last cut takes two bytes off the end and the speed still reads as 2. The cut
        // straight after the word lookSpeed leaves no value, so 0.5 stays.
        EXPECT_FLOAT_EQ(list.lookSpeed, cut == full.size() - 2 ? 2.0f : 0.5f) << cut;
    }
    // Here nothing is cleared: the rows are emptied only once the file has opened.
    EXPECT_FALSE(list.read(temp.path("missing.cfg")));
    EXPECT_EQ(row("aim")->key1, "rightMouse");
}

TEST_F(ControlsListTest, ReadSkipsCommentsAndForeignLines) {
    std::string path = temp.file("mixed.cfg", "// the player's keys\r\n"
                                              "fire a /* first */ fire b\r\n"
                                              "fire c\r\n"
                                              "exit q\r\n"
                                              "noSuchRow x\r\n"
                                              "aim leftMouse aim leftMouse\r\n"
                                              "smoothYaw 0.5 invertYaw 2\r\n");
    list.smoothPitch = 0.0f;
    ASSERT_TRUE(list.read(path));
    // Three keys came in, a and b from one line and c from the next, and the last two stay. Pairs
    // are read word by word, so line ends and comments between them do not matter.
    EXPECT_EQ(row("fire")->key1, "b");
    EXPECT_EQ(row("fire")->key2, "c");
    EXPECT_EQ(row("aim")->key1, "leftMouse");
    // The same key given twice fills one place.
    EXPECT_TRUE(row("aim")->key2.empty());
    EXPECT_TRUE(row("jump")->key1.empty()); // cleared: not in the file
    // A line for a fixed row is ignored, so a file cannot move exit away from esc.
    EXPECT_EQ(list.fixedRows()[2]->key1, "esc");
    // A value other than 0 counts as on.
    EXPECT_TRUE(list.invertYaw);
    // One smoothing value is enough: pitch is 0 and yaw 0.5.
    EXPECT_TRUE(list.smoothing);
}

TEST_F(ControlsListTest, PadBindingsGiveTheXboxNames) {
    EXPECT_FALSE(list.readPadBindings(temp.path("missing.cfg")));
    // Must be gone afterwards even though the file's key for forward gives no text, which shows
    // that the old texts are cleared first.
    row("forward")->padText = u"stale";
    ASSERT_TRUE(list.readPadBindings(dataFolder + "controlsGamepad.cfg"));
    EXPECT_EQ(row("jump")->padText, u"A Button");
    EXPECT_EQ(row("aim")->padText, u"Left Bumper");
    EXPECT_EQ(row("sprintFire")->padText, u"L/R-Trigger");
    EXPECT_EQ(row("horzTurn")->padText, u"R-Stick Horz");
    EXPECT_EQ(row("switchWeapon")->padText, u"D-pad Up");
    EXPECT_EQ(row("duck")->padText, u"");              // the table has no text for it
    EXPECT_EQ(row("console")->padText, u"Gamepad 12"); // beyond the 360 layout
    EXPECT_TRUE(row("forward")->padText.empty());      // joy0_btn99 has no code
    EXPECT_FALSE(zv::isGamepadEnabled());              // the settings lines are skipped
    EXPECT_FLOAT_EQ(list.lookSpeed, 0.5f);

    list.setPadMode(true);
    // Compared by address: the mode switch changes which of the row's texts the control shows, and
    // leaves the bindings alone.
    EXPECT_EQ(controlsOf("jump").secondKey, &row("jump")->padText);
    list.setPadMode(false);
    EXPECT_EQ(controlsOf("jump").secondKey, &row("jump")->key2Text);
    EXPECT_EQ(controlsOf("jump").secondKeyColour, (zv::Colour{0.95f, 0.95f, 0.75f, 1.0f}));
}

TEST_F(ControlsListTest, CapturedKeyLeavesTheOtherRows) {
    // Gives interact a second key, so the capture below also shows that q moves up once e is
    // taken.
    row("interact")->setKey("q", false); // interact: e, q
    EXPECT_FALSE(list.captureKey());     // nothing waits
    click("jump");
    // Waiting: the row pulses; a half-pressed key and motion do nothing.
    EXPECT_TRUE(frame({{6, 3.0f}, {95, 0.5f}}));
    EXPECT_EQ(controlsOf("jump").pulse, 0.5f);
    EXPECT_TRUE(frame({{95, 1.0f}}));
    EXPECT_TRUE(list.waitingRow().isNull());
    EXPECT_EQ(controlsOf("jump").pulse, -1.0f);
    EXPECT_EQ(row("jump")->key1, "space");
    // Jump keeps space and gets e as its second key, since a captured key is added like setKey
    // with false.
    EXPECT_EQ(row("jump")->key2, "e");
    EXPECT_EQ(row("interact")->key1, "q");
    EXPECT_TRUE(row("interact")->key2.empty());
    // The frame that took the key still returned true; from the next call on nothing waits.
    EXPECT_FALSE(list.captureKey());

    // In pad mode the key replaces key 1.
    list.padMode = true;
    click("fire");
    // Button codes of the first pad start at 10, so code 15 is button 5.
    EXPECT_TRUE(frame({{zv::padInputCode(15, 0), 1.0f}}));
    EXPECT_EQ(row("fire")->key1, "joy0_btn5");
    EXPECT_TRUE(row("fire")->key2.empty());
}

TEST_F(ControlsListTest, AxisRowsTakeOnlyFirmAxes) {
    click("move");
    // Three events that must not bind: an axis moved too little, a key on an axis row, and a full
    // push on an axis of pad 1.
    EXPECT_TRUE(frame({{31, 0.2f}, {95, 1.0f}, {zv::padInputCode(31, 1), -1.0f}}));
    EXPECT_TRUE(list.waitingRow().isValid());
    // The size of the deflection counts, not its sign, so -0.6 is firm enough. Axis codes start at
    // 30, which makes 31 axis 1.
    EXPECT_TRUE(frame({{31, -0.6f}}));
    EXPECT_TRUE(list.waitingRow().isNull());
    EXPECT_EQ(row("move")->key1, "joy0_axis1");
    EXPECT_EQ(row("move")->key1Text, u"Axis 1");

    // A key row passes over axes of the first pad.
    click("jump");
    EXPECT_TRUE(frame({{30, 1.0f}, {zv::padInputCode(13, 0), 1.0f}}));
    // Axis code 30 was passed over although it came first and at full value; code 13 is button 3
    // and became the second key.
    EXPECT_EQ(row("jump")->key2, "joy0_btn3");
}

TEST_F(ControlsListTest, EscapeAndReservedKeysEndWithoutChange) {
    click("reload");
    // Another colour on the button shows that ending the capture really sets the normal one again.
    controlsOf("reload").colour = {1.0f, 1.0f, 1.0f, 1.0f};
    // Escape (52) ends the capture even with value 0, that is on its release, and the f key behind
    // it is no longer read.
    EXPECT_TRUE(frame({{95, 0.5f}, {52, 0.0f}, {96, 1.0f}}));
    EXPECT_TRUE(list.waitingRow().isNull());
    EXPECT_EQ(row("reload")->key1, "r");
    EXPECT_TRUE(row("reload")->key2.empty());
    EXPECT_EQ(controlsOf("reload").colour, (zv::Colour{0.9f, 0.6f, 0.32f, 0.5f}));
    EXPECT_EQ(controlsOf("reload").pulse, -1.0f);

    list.addFixedRow("pause", "p", "");
    click("reload");
    // A key held by a fixed row cannot be bound. It ends the capture instead of being skipped,
    // otherwise f, the next event, would be taken from melee.
    EXPECT_TRUE(frame({{106, 1.0f}, {96, 1.0f}})); // p, then f
    EXPECT_TRUE(list.waitingRow().isNull());
    EXPECT_EQ(row("reload")->key1, "r");
    EXPECT_EQ(row("melee")->key1, "f");
}

TEST_F(ControlsListTest, TheChoosingClickIsNotTheNewKey) {
    click("aim");
    // First frame: the button that clicked is released and ignored.
    EXPECT_TRUE(frame({{1, 1.0f}}));
    EXPECT_TRUE(list.waitingRow().isValid());
    // The press of the test and, behind it, a release that captureKey added, so the rest of the
    // game does not see the button as still held.
    ASSERT_EQ(input.eventCount(), 2);
    EXPECT_EQ(input.event(1).inputCode, 1);
    EXPECT_EQ(input.event(1).value, 0.0f);
    // Later frames take it.
    EXPECT_TRUE(frame({{1, 1.0f}}));
    EXPECT_EQ(row("aim")->key1, "rightMouse");
    // Added behind rightMouse, the key aim already had.
    EXPECT_EQ(row("aim")->key2, "leftMouse");
    EXPECT_TRUE(row("fire")->key1.empty()); // taken from fire
}

} // namespace
