// "load-post" and "save-post" on the global post-effect settings.

#include "states/EngineConsolePost.h"

#include <gtest/gtest.h>

#include "render/PostEffectSettings.h"
#include "render/RenderOptions.h"
#include "tests/support/TestFolder.h"

namespace {

// Runs the post commands by name on a console of its own. The settings they change are global, so
// they are reset on both sides of a test and no value leaks into the next.
class EngineConsolePostTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::EngineConsole::registerPostFunctions(console);
        zv::renderOptions.postEffects = zv::PostEffectSettings();
        zv::clearPostEffectSettings();
    }
    void TearDown() override {
        zv::renderOptions.postEffects = zv::PostEffectSettings();
        zv::clearPostEffectSettings();
    }
    std::string run(const std::string& name, const std::string& arguments) {
        // EXPECT_NE records a missing command but carries on, so the pointer is tested again
        // before use. ASSERT_NE is no option here, since it cannot return from a function that
        // yields a value.
        zv::Function* f = console.findFunction(name);
        EXPECT_NE(f, nullptr) << name;
        return f ? f->execute(arguments) : std::string();
    }
    zv::test::TestFolder folder{"postconsole", true};
    zv::Console console;
};

TEST_F(EngineConsolePostTest, LoadAndSaveTheGlobalRecord) {
    EXPECT_EQ(console.findFunction("load-post")->help(),
              "load global post render effects options from a .post file.");
    EXPECT_EQ(console.findFunction("save-post")->help(),
              "Save the global post render effect settings to a .post file (active player post "
              "effects are ignored).");

    // Four numbers fill the four places of saturation, so the 0.5 lands at index 3.
    folder.write("moody.post", "saturation 0 0 0 0.5");
    EXPECT_EQ(run("load-post", "moody.post"), "Loaded post effect file");
    EXPECT_EQ(zv::renderOptions.postEffects.saturation[3], 0.5f);
    EXPECT_EQ(zv::renderOptions.postEffects.name, "moody.post");

    EXPECT_EQ(run("save-post", "copy.post"), "Saved post effect file to \"copy.post\"");
    // Reading the copy into a fresh record checks what the file holds; the global record has the
    // value anyway.
    zv::PostEffectSettings back;
    ASSERT_TRUE(back.load("copy.post"));
    EXPECT_EQ(back.saturation[3], 0.5f);
    // Saving does not create the folders of the path.
    EXPECT_EQ(run("save-post", "no/folder/x.post"), "Couldn't save post effect file to \"no/folder/x.post\"");
}

TEST_F(EngineConsolePostTest, LoadTakesThePathAsTyped) {
    // Neither a folder nor an extension is supplied for the user: "sunset" fails although this
    // file exists, and only the full path loads it, even without ".post".
    folder.write("base/post/sunset", "bloomGamma 5");
    const std::vector<std::pair<std::string, std::string>> table = {
        {"", "Couldn't load post effect file from \"\""},
        {"sunset", "Couldn't load post effect file from \"sunset\""},
        {"base/post/sunset", "Loaded post effect file"},
    };
    for (const auto& [argument, reply] : table)
        EXPECT_EQ(run("load-post", argument), reply) << argument;
    EXPECT_EQ(zv::renderOptions.postEffects.bloomGamma, 5.0f);
}

} // namespace
