/*
 * Runs layering::check on small source trees on disk and compares the messages it returns. The
 * fixture writes a tree that obeys the order before each test; a test then checks it as it stands,
 * adds files to it or judges it by other rules. Since the check reads only text, a line or two per
 * file is enough and nothing in the tree is compiled.
 */
#include "LayeringCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// By position platform is 0, core 1, render 2, anim 3 and scene 4; the three game folders all
// count as 5. The expected messages below follow from these numbers.
const layering::Rules rules{{"platform", "core", "render", "anim", "scene"},
                            {"states", "gui", "world"}};

// A small source tree written per test and removed after it.
class LayeringCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's trees.
        root = fs::temp_directory_path() / ("layering_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same name may have left, as a stray file could
        // add faults.
        fs::remove_all(root);
        // Together these files use the allowed cases: a standard header, a lower layer, the own
        // folder, the GL loader inside render/GL.h, SDL inside platform, and game folders that
        // include each other. Some named headers, such as gui/Gui.h, are not written, because an
        // include is judged by its path and not by whether the file exists.
        write("core/Ref.h", "#pragma once\n#include <cstdint>\n");
        write("render/Texture.h", "#include \"core/Ref.h\"\n#include \"render/GL.h\"\n");
        write("render/GL.h", "#include <epoxy/gl.h>\n");
        write("anim/Mesh.h", "#include \"render/Texture.h\"\n");
        write("scene/Room.h", "#include \"anim/Mesh.h\"\n#include \"scene/Portal.h\"\n");
        write("states/GameState.cpp", "#include \"scene/Room.h\"\n#include \"world/Level.h\"\n");
        write("world/Level.h", "#include \"states/GameState.h\"\n#include \"gui/Gui.h\"\n");
        write("platform/SdlWindow.cpp", "#include <SDL.h>\n");
        write("core/CMakeLists.txt", "cindervale_library(core platform Threads::Threads)\n");
        write("scene/CMakeLists.txt", "cindervale_library(scene anim render core)\n");
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const std::string& path, const std::string& text) {
        // An output stream does not create missing folders, so they must exist before the file is
        // opened.
        fs::create_directories((root / path).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // check reads it. An existing file is replaced.
        std::ofstream(root / path) << text;
    }

    std::vector<std::string> faults() const { return layering::check(root, rules); }

    fs::path root;
};

TEST_F(LayeringCheckTest, ATreeThatRunsWithTheOrderHasNoFaults) {
    EXPECT_EQ(faults(), std::vector<std::string>{});
}

// Each wrong line, written into the good tree, is reported once with its file
// and line.
TEST_F(LayeringCheckTest, EveryKindOfWrongIncludeIsReported) {
    struct Case {
        const char* file;
        const char* text;
        const char* expected;
    };
    // None of these paths may belong to the tree SetUp writes: the loop removes each file
    // afterwards, and a shared path would take a good file away from the later cases.
    const Case cases[] = {
        {"core/Console.cpp", "#include \"core/Ref.h\"\n#include \"render/GL.h\"\n",
         "core/Console.cpp:2: \"render/GL.h\" runs against the order: core may not use render"},
        {"render/Light.cpp", "#include \"scene/Room.h\"\n",
         "render/Light.cpp:1: \"scene/Room.h\" runs against the order: render may not use "
         "scene"},
        {"anim/Pose.h", "#include \"states/GameState.h\"\n",
         "anim/Pose.h:1: \"states/GameState.h\" runs against the order: anim may not use the game"},
        {"core/Kernel.cpp", "#  include \"world/Level.h\"\n",
         "core/Kernel.cpp:1: \"world/Level.h\" runs against the order: core may not use the game"},
        {"render/Shader.cpp", "#include \"tests/support/Fake.h\"\n",
         "render/Shader.cpp:1: \"tests/support/Fake.h\" is not library code"},
        {"core/Input.cpp", "#include <SDL2/SDL.h>\n",
         "core/Input.cpp:1: <SDL2/SDL.h> belongs behind platform/"},
        {"render/Texture.cpp", "#include <epoxy/gl.h>\n",
         "render/Texture.cpp:1: <epoxy/gl.h> is reached through render/GL.h"},
        {"anim/CMakeLists.txt", "cindervale_library(anim render scene core)\n",
         "anim/CMakeLists.txt: anim links scene, which is not below it"},
        {"render/CMakeLists.txt", "target_link_libraries(x \"$<LINK_GROUP:RESCAN,a,b>\")\n",
         "render/CMakeLists.txt: links libraries as a group"},
        {"core/Settings.h", "#include \"states/Preferences.h\"\n",
         "core/Settings.h:1: \"states/Preferences.h\" runs against the order: core may not use the game"},
        {"render/scene/Room.cpp", "#include \"render/Texture.h\"\n",
         "render/scene: sources in a folder nested inside the library render"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, c.text);
        // Comparing the whole vector also shows that the wrong line sets off no second fault.
        EXPECT_EQ(faults(), std::vector<std::string>{c.expected});
        // Restores the good tree for the next case. A folder made for the case stays behind, but
        // an empty one holds no sources and gives no fault.
        fs::remove(root / c.file);
    }
}

// The old places of the game states and the scene renderer, inside the
// foundation and the renderer, no longer pass for libraries.
TEST_F(LayeringCheckTest, ALibraryFolderNestedInAnotherIsAFault) {
    // core/states is never written to disk, yet its fault is expected, since check() judges a
    // folder's name before it looks for the folder. render/scene is reported twice: for its name,
    // and as a subfolder with sources when render is walked.
    const layering::Rules nested{{"platform", "core", "render", "anim", "render/scene"}, {"core/states"}};
    write("render/scene/Room.h", "#include \"anim/Mesh.h\"\n");
    const std::vector<std::string> found = layering::check(root, nested);
    EXPECT_NE(std::find(found.begin(), found.end(), "render/scene: a library's folder is not top-level"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), "core/states: a library's folder is not top-level"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), "render/scene: sources in a folder nested inside the library render"),
              found.end());
}

// The new file sits in layer 5, so targets in platform (0), scene (4) and the other game folders
// (5) are all at or below it.
TEST_F(LayeringCheckTest, TheGameMayUseTheWholeEngineAndItself) {
    write("gui/Menu.cpp", "#include \"platform/SdlWindow.h\"\n#include \"scene/Room.h\"\n"
                          "#include \"world/Level.h\"\n#include \"states/GameState.h\"\n");
    EXPECT_TRUE(faults().empty());
}

} // namespace
