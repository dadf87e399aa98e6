// Every material of the content folder the build makes (data/base and the
// content builder's demo materials) loads, each channel's program that exists
// links, and nothing is logged against it (a missing texture is).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/LogChannel.h"
#include "core/Startup.h"
#include "render/Material.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"

namespace {

TEST(ShippedMaterialsTest, EveryMaterialLoadsWithLinkedProgramsAndNoLogLine) {
    zv::test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(CINDERVALE_BUILD_DIR);
    const bool cacheWas = zv::textureCacheEnabled;
    zv::textureCacheEnabled = false;

    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("base/texturelib"))
        if (entry.is_regular_file() && entry.path().extension() == ".mat")
            paths.push_back(entry.path().generic_string());
    std::sort(paths.begin(), paths.end());
    // The defaults, the samples of each channel model and the demo levels'.
    EXPECT_GE(paths.size(), 25u);

    std::vector<int> modelsSeen(5, 0);
    {
        zv::test::LogCapture errors(zv::errorLog), warnings(zv::warningLog);
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            zv::Ref<zv::Material> material = zv::loadMaterial(path, true);
            ASSERT_TRUE(material.isValid());
            // Models whose shaders are not in base/ yet have no program.
            int channels = 0;
            for (int c = 1; c <= 4; ++c) {
                zv::ChannelModel* model = material->getChannel(c);
                if (!model)
                    continue;
                ++channels;
                ++modelsSeen[c];
                if (model->program.isValid()) {
                    EXPECT_TRUE(model->program->isLinked()) << "channel " << c;
                }
            }
            EXPECT_GT(channels, 0);
        }
        EXPECT_EQ(errors.text(), "");
        EXPECT_EQ(warnings.text().find("Material:"), std::string::npos) << warnings.text();
        EXPECT_EQ(warnings.text().find("image"), std::string::npos) << warnings.text();
    }
    for (int c = 1; c <= 4; ++c)
        EXPECT_GT(modelsSeen[c], 0) << "no material draws in channel " << c;

    zv::Material::unbindAll();
    zv::clearMaterialCache();
    zv::clearTextureCache();
    zv::clearShaderCaches();
    zv::textureCacheEnabled = cacheWas;
    std::filesystem::current_path(previous);
}

} // namespace
