// A level body loads the environment it names, or the default one, and
// publishes it; a level read without a GL context keeps only the name.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Stream.h"
#include "render/Environment.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/SuiteGLContext.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

using zv::Ref;

class LevelEnvironmentTest : public zv::test::SuiteGLContext<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(context->ok()) << context->error();
        // The sky program's shaders are found from the game's folder.
        std::filesystem::create_directories(folder.path("base"));
        std::filesystem::create_directory_symlink(
            std::filesystem::absolute(std::string(CINDERVALE_TEST_DATA) + "/../../data/base/shaders"),
            folder.path("base/shaders"));
        folder.write("base/sky/matrix/environment.env", "FogDensity 0.004");
        folder.write("base/sky/dusk/environment.env", "FogDensity 0.002 LightDirection 0 -2 0");
    }
    void TearDown() override {
        zv::unloadLevel(false);
        zv::clearEnvironmentCache();
        zv::clearShaderCaches();
        zv::clearTextureCache();
        zv::releaseRenderGlobals();
    }
    // A level body naming the environment, read into a new current level.
    Ref<zv::Level> reloaded(const std::string& environmentName) {
        Ref<zv::Level> written = zv::createLevel();
        written->environmentName = environmentName;
        zv::ByteArray bytes;
        {
            zv::MemWriteStream out(&bytes);
            EXPECT_TRUE(written->write(out, false));
        }
        Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        zv::MemReadStream in(&bytes);
        EXPECT_TRUE(level->load(in, false, nullptr));
        return level;
    }

    zv::test::TestFolder folder{"level-environment", true};
};

TEST_F(LevelEnvironmentTest, TheNamedEnvironmentIsLoadedAndPublished) {
    Ref<zv::Level> level = reloaded("base/sky/dusk/environment.env");
    ASSERT_TRUE(level->environment.isValid());
    EXPECT_EQ(level->environment->name, "base/sky/dusk/environment.env");
    EXPECT_FLOAT_EQ(zv::getFogDensity(), 0.002f);
    // A sun straight down: a unit direction, nothing undefined.
    EXPECT_FLOAT_EQ(level->environment->lightDirection.y, -1.0f);
    EXPECT_EQ(level->environment->lightDirection.x, 0.0f);
}

TEST_F(LevelEnvironmentTest, AMissingEnvironmentFallsBackToTheDefault) {
    Ref<zv::Level> level = reloaded("base/sky/gone/environment.env");
    ASSERT_TRUE(level->environment.isValid());
    EXPECT_EQ(level->environment->name, "base/sky/matrix/environment.env");
    EXPECT_FLOAT_EQ(zv::getFogDensity(), 0.004f);
}

} // namespace
