// The demo particle systems the build writes under base/particle/demo/: each
// loads without a word of complaint, runs, and together they use every draw
// mode and most habits.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/LogChannel.h"
#include "effects/PHabit.h"
#include "effects/PSystem.h"
#include "render/Material.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoParticles, EverySystemLoadsRunsAndTogetherTheyCoverTheDrawModes) {
    zv::test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    const fs::path previous = fs::current_path();
    // The working directory must be the build directory, since the folder and the load paths below
    // are relative to it.
    fs::current_path(CINDERVALE_BUILD_DIR);
    zv::Texture::setCompressionEnabled(false);

    std::set<std::int32_t> modes;
    std::set<std::string> habits;
    int systems = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("base/particle/demo")) {
        if (entry.path().extension() != ".part")
            continue;
        const std::string path = "base/particle/demo/" + entry.path().filename().string();
        SCOPED_TRACE(path);
        // Fresh captures for each file tie a message to the path in the trace.
        zv::test::LogCapture errors(zv::errorLog);
        zv::test::LogCapture warnings(zv::warningLog);
        const zv::Ref<zv::PSystem> system = zv::PSystem::load(path, true);
        ASSERT_TRUE(system.isValid());
        EXPECT_EQ(errors.text(), "");
        EXPECT_EQ(warnings.text(), "");
        ++systems;
        modes.insert(system->drawMode);
        for (const zv::Ref<zv::PHabit>& habit : system->habits)
            habits.insert(habit->getTypeName());
        system->reset();
        system->activate();
        // The peak over 30 steps of 0.1, 3 seconds, is kept, because a system may have no live
        // particle at its last step.
        std::uint32_t most = 0;
        for (int step = 0; step < 30; ++step) {
            system->update(0.1f, true);
            most = std::max(most, system->alive);
        }
        EXPECT_GT(most, 0u);
    }
    EXPECT_GE(systems, 5);
    // The sets must be equal, so a draw mode beyond these four fails the test as a missing one
    // does.
    EXPECT_EQ(modes, (std::set<std::int32_t>{zv::DrawBillboard, zv::DrawCrossSprite, zv::DrawFlatSprite,
                                             zv::DrawMesh}));
    // A set of type names counts a habit once, however many systems use it.
    EXPECT_GE(habits.size(), 14u);

    // The caches are emptied while the GL context still lives, as context is destroyed only when
    // the test body ends.
    zv::clearParticleCache();
    zv::clearMaterialCache();
    zv::clearTextureCache();
    zv::clearShaderCaches();
    zv::Texture::setCompressionEnabled(true);
    fs::current_path(previous);
}

} // namespace
