// Character impostor libraries rendered from the demo character's body and
// animations, cached on disk through the compressed-texture cache and read
// back on the next run; the start frames draw each library's first picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "anim/AnimLogic.h"
#include "anim/KeyFrameResource.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "core/Startup.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "scene/Impostor.h"
#include "scene/ImpostorLibrary.h"
#include "tests/render/gl/GLRecorder.h"
#include "tests/support/FirstDraw.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using zv::Ref;

const std::string colourCache = "base/character/impostorcache/soldier_impostor.tgac";
const std::string normalCache = "base/character/impostorcache/soldier_impostor_normals.tgac";

class ImpostorLibraryGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        zv::setGLDriverInfo(nullptr);
        // The shaders from the source tree, the body, its material and
        // animations from the build's content; the cache is this folder's.
        const fs::path source = fs::path(CINDERVALE_TEST_DATA) / "../../data/base";
        const fs::path built = fs::path(CINDERVALE_BUILD_DIR) / "base";
        fs::create_directories("base/character");
        fs::create_directory_symlink(source / "shaders", "base/shaders");
        fs::create_directory_symlink(built / "texturelib", "base/texturelib");
        fs::create_directory_symlink(built / "character/anim", "base/character/anim");
        for (const char* file : {"character.mesh", "character.rig"})
            if (fs::exists(built / "character" / file))
                fs::create_symlink(built / "character" / file, fs::path("base/character") / file);
        folder.write("base/character/soldier.alogic", "Using base/character/anim\n"
                                                      "Layer {\n"
                                                      "    S Idle { Default Anim idle.anim ImpostorFPS 4 }\n"
                                                      "    S Walk { Anim walk.anim ImpostorFPS 2 }\n"
                                                      "    S Still { Anim idle.anim }\n"
                                                      "}\n");
        description.name = "base/character/soldier.guy";
        description.meshes = {"base/character/character.mesh"};
        description.skeleton = "base/character/anim/character.skel";
        description.animationLogic = "base/character/soldier.alogic";
        compressionWas = zv::Texture::isCompressionEnabled();
        cacheWas = zv::textureCacheEnabled;
        zv::Texture::setCompressionEnabled(true);
        zv::textureCacheEnabled = true;
        zv::releaseImpostors();
        zv::initImpostors();
    }
    void TearDown() override {
        zv::releaseImpostors();
        zv::Material::unbindAll();
        zv::ShaderProgram::unbind();
        zv::AnimLogic::clearCache();
        zv::Mesh::clearCache();
        zv::Skeleton::clearCache();
        zv::KeyFrameResource::clearCache();
        zv::SkinnedModel::clearScratch();
        zv::clearMaterialCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        zv::forgetBoundTextures();
        zv::releaseRenderGlobals();
        zv::Texture::setCompressionEnabled(compressionWas);
        zv::textureCacheEnabled = cacheWas;
    }
    // The same body under another name without a substitute: a library of
    // its own beside the soldier's.
    Ref<zv::CharacterImpostor> setupScout() {
        zv::ImpostorDescription scout = description;
        scout.name = "base/character/scout.guy";
        scout.meshes = {"./base/character/character.mesh"};
        return zv::setupCharacterImpostor(scout, nullptr);
    }
    // A later run: nothing of the library is left in memory.
    void forgetLibraries() {
        zv::releaseImpostors();
        zv::clearTextureCache();
        zv::initImpostors();
    }

    zv::test::GLTestContext gl;
    zv::test::TestFolder folder{"impostorlib", true};
    zv::ImpostorDescription description;
    bool compressionWas = true;
    bool cacheWas = true;
};

TEST_F(ImpostorLibraryGLTest, TheFirstRunRendersAndCachesTheNextReadsTheCache) {
    zv::test::LogCapture debug(zv::debugLog);
    const std::uint32_t rendersBefore = zv::getImpostorLibraryRenderCount();
    Ref<zv::CharacterImpostor> first = zv::setupCharacterImpostor(description, nullptr);
    ASSERT_TRUE(first.isValid()) << debug.text();
    EXPECT_EQ(zv::getImpostorLibraryRenderCount() - rendersBefore, 1u);
    const zv::ImpostorLibrary& library = *first->library;

    // The layout the states ask for, and the debug lines that describe it.
    const std::vector<zv::ImpostorStateFrames> states = zv::impostorStatesOf(*first->animLogic);
    ASSERT_EQ(states.size(), 2u); // Idle and Walk; Still has no frames
    const zv::ImpostorLayout layout =
        zv::layoutImpostorFrames(states, first->animLogic->getDefinition()->size(), description.name);
    EXPECT_EQ(library.columns * 32, layout.width);
    EXPECT_EQ(library.rows * 64, layout.height);
    EXPECT_EQ(library.defaultState, first->animLogic->findStateIndex("Idle"));
    EXPECT_LT(library.frameRanges[first->animLogic->findStateIndex("Still")].first, 0);
    std::ostringstream expected;
    expected << "----------------------\n"
             << "Creating impostor lib: base/character/soldier.guy\n"
             << "Using " << layout.total << " frames, on a " << layout.width << "x" << layout.height << " texture\n"
             << (1.0f - static_cast<float>(layout.total * 16384) / static_cast<float>(layout.width * layout.height)) *
                    100.0f
             << "% of that space is wasted.\n"
             << "Done.\n"
             << "----------------------\n";
    EXPECT_EQ(debug.text(), expected.str());

    // The body is in the pictures; the normals are stored at half size.
    ASSERT_TRUE(library.colorTexture.isValid());
    ASSERT_TRUE(library.normalTexture.isValid());
    EXPECT_EQ(library.normalTexture->getWidth(), layout.width / 2);
    EXPECT_EQ(library.normalTexture->getHeight(), layout.height / 2);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(layout.width) * layout.height * 4);
    zv::setActiveTextureUnit(GL_TEXTURE0);
    library.colorTexture->bind();
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::size_t covered = 0;
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 32; ++x)
            covered += pixels[(y * layout.width + x) * 4 + 3] > 128;
    EXPECT_GT(covered, 100u);
    EXPECT_LT(covered, 32u * 64u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    ASSERT_TRUE(fs::exists(colourCache));
    ASSERT_TRUE(fs::exists(normalCache));

    // The next run reads both files and renders nothing.
    forgetLibraries();
    debug.clear();
    Ref<zv::CharacterImpostor> second = zv::setupCharacterImpostor(description, nullptr);
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(zv::getImpostorLibraryRenderCount() - rendersBefore, 1u);
    EXPECT_EQ(debug.text(), "");
    EXPECT_NE(second->library.get(), first->library.get());
    EXPECT_EQ(second->library->colorTexture->getWidth(), layout.width);
    EXPECT_EQ(second->library->normalTexture->getHeight(), layout.height / 2);

    // One file missing: both are rendered and written again.
    fs::remove(normalCache);
    const auto colourTime = fs::last_write_time(colourCache);
    forgetLibraries();
    Ref<zv::CharacterImpostor> third = zv::setupCharacterImpostor(description, nullptr);
    ASSERT_TRUE(third.isValid());
    EXPECT_EQ(zv::getImpostorLibraryRenderCount() - rendersBefore, 2u);
    EXPECT_TRUE(fs::exists(normalCache));
    EXPECT_GE(fs::last_write_time(colourCache), colourTime);
}

// A driver that draws on the CPU gets its textures uncompressed: the sheets
// are cached as the pictures themselves, and the next run reads those.
TEST_F(ImpostorLibraryGLTest, WithCompressionOffTheSheetsAreCachedAsPictures) {
    zv::Texture::setCompressionEnabled(false);
    const std::uint32_t rendersBefore = zv::getImpostorLibraryRenderCount();
    Ref<zv::CharacterImpostor> first = zv::setupCharacterImpostor(description, nullptr);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(zv::getImpostorLibraryRenderCount() - rendersBefore, 1u);
    const std::string colourPicture = colourCache.substr(0, colourCache.size() - 1);
    const std::string normalPicture = normalCache.substr(0, normalCache.size() - 1);
    ASSERT_TRUE(fs::exists(colourPicture));
    ASSERT_TRUE(fs::exists(normalPicture));
    EXPECT_FALSE(fs::exists(colourCache));
    const auto pixelsOf = [](zv::Texture& texture, GLenum format, std::size_t channels) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(texture.getWidth()) * texture.getHeight() * channels);
        zv::setActiveTextureUnit(GL_TEXTURE0);
        texture.bind();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const std::vector<std::uint8_t> colour = pixelsOf(*first->library->colorTexture, GL_RGBA, 4);
    const std::vector<std::uint8_t> normals = pixelsOf(*first->library->normalTexture, GL_RGB, 3);
    // The sheet holds drawn figures on a clear ground, so matching it below
    // is more than two blank sheets agreeing.
    std::size_t covered = 0;
    for (std::size_t i = 3; i < colour.size(); i += 4)
        covered += colour[i] != 0;
    EXPECT_GT(covered, 0u) << "nothing was drawn into the sheet";
    EXPECT_LT(covered, colour.size() / 4) << "the sheet has no clear ground around its figures";

    forgetLibraries();
    Ref<zv::CharacterImpostor> second = zv::setupCharacterImpostor(description, nullptr);
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(zv::getImpostorLibraryRenderCount() - rendersBefore, 1u);
    ASSERT_EQ(second->library->colorTexture->getWidth(), first->library->colorTexture->getWidth());
    ASSERT_EQ(second->library->normalTexture->getHeight(), first->library->normalTexture->getHeight());
    EXPECT_TRUE(pixelsOf(*second->library->colorTexture, GL_RGBA, 4) == colour);
    EXPECT_TRUE(pixelsOf(*second->library->normalTexture, GL_RGB, 3) == normals);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ImpostorLibraryGLTest, ACacheOfAnotherLayoutIsRenderedAgain) {
    ASSERT_TRUE(zv::setupCharacterImpostor(description, nullptr).isValid());
    ASSERT_TRUE(fs::exists(colourCache));
    // The animations now ask for many more frames: the cached sheet is too
    // small for them.
    folder.write("base/character/soldier.alogic", "Using base/character/anim\n"
                                                  "Layer { S Idle { Default Anim idle.anim ImpostorFPS 60 } }\n");
    zv::AnimLogic::clearCache();
    forgetLibraries();
    zv::test::LogCapture warnings(zv::warningLog);
    const std::uint32_t before = zv::getImpostorLibraryRenderCount();
    Ref<zv::CharacterImpostor> again = zv::setupCharacterImpostor(description, nullptr);
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(zv::getImpostorLibraryRenderCount() - before, 1u);
    EXPECT_TRUE(warnings.contains("soldier_impostor")) << warnings.text();
    const zv::ImpostorLibrary& library = *again->library;
    EXPECT_EQ(library.colorTexture->getWidth(), library.columns * 32);
}

TEST_F(ImpostorLibraryGLTest, ModelsShareALibraryAndCharactersPickFramesFromIt) {
    Ref<zv::CharacterImpostor> first = zv::setupCharacterImpostor(description, nullptr);
    ASSERT_TRUE(first.isValid());
    const std::uint32_t before = zv::getImpostorLibraryRenderCount();

    // Another description with the same body shares the library.
    zv::ImpostorDescription officer = description;
    officer.name = "base/character/officer.guy";
    Ref<zv::CharacterImpostor> shared = zv::setupCharacterImpostor(officer, nullptr);
    ASSERT_TRUE(shared.isValid());
    EXPECT_EQ(shared->library.get(), first->library.get());
    // A body under another name borrows it through the substitute.
    zv::ImpostorDescription medic = officer;
    medic.meshes = {"./base/character/character.mesh"};
    medic.impostorSubstitute = "base/character/character.mesh";
    Ref<zv::CharacterImpostor> borrowed = zv::setupCharacterImpostor(medic, nullptr);
    ASSERT_TRUE(borrowed.isValid());
    EXPECT_EQ(borrowed->library.get(), first->library.get());
    EXPECT_EQ(zv::getImpostorLibraryRenderCount(), before);

    // A character's own model, logic and body: its impostor shows its frames
    // and is drawn from the library's textures.
    zv::ImpostorCharacter character{first->body, first->model, first->animLogic, {}};
    Ref<zv::Impostor> impostor = zv::createImpostor({first->body}, zv::Impostor::characterKind);
    ASSERT_TRUE(impostor.isValid());
    impostor->setCharacterImpostor(description, &character);
    ASSERT_TRUE(impostor->character.isValid());
    EXPECT_EQ(impostor->character->model.get(), first->model.get());
    float rect[4];
    EXPECT_TRUE(impostor->character->getFrameRect(zv::Vector4(0, 0, 50, 1), rect));
    EXPECT_EQ(impostor->character->getColorTexture().get(), first->library->colorTexture.get());

    // Drawn on the screen, lit by nothing but present: the square covers
    // the middle of the view.
    impostor->setBoundingSphere(zv::Vector4(0, 0, 0, 1), 1.0f);
    impostor->setActive(true);
    impostor->setVisible(true);
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    zv::setCameraPosition(zv::Vector4(0, 0, 5, 1));
    zv::drawImpostors(true);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    impostor.deleteObject();
}

TEST_F(ImpostorLibraryGLTest, CharactersOfOneLibraryShareABatchAndAChangeStartsANewOne) {
    Ref<zv::CharacterImpostor> soldier = zv::setupCharacterImpostor(description, nullptr);
    ASSERT_TRUE(soldier.isValid());
    Ref<zv::CharacterImpostor> other = setupScout();
    ASSERT_TRUE(other.isValid());
    ASSERT_NE(other->library.get(), soldier->library.get());

    // Drawn in list order: soldier, soldier, scout, soldier.
    std::vector<Ref<zv::Impostor>> crowd;
    for (const Ref<zv::CharacterImpostor>& state : {soldier, soldier, other, soldier}) {
        Ref<zv::Impostor> impostor = zv::createImpostor({state->body}, zv::Impostor::characterKind);
        ASSERT_TRUE(impostor.isValid());
        impostor->character = state;
        impostor->setBoundingSphere(zv::Vector4(static_cast<float>(crowd.size()), 0, 0, 1), 1.0f);
        impostor->setActive(true);
        impostor->setVisible(true);
        crowd.push_back(impostor);
    }
    zv::setCameraPosition(zv::Vector4(0, 0, 50, 1));
    zv::forgetBoundTextures();
    std::vector<std::string> binds;
    {
        zv::test::GLRecorder recorder;
        zv::drawImpostors(true);
        binds = recorder.callsTo("glBindTexture");
    }
    const auto count = [&](const Ref<zv::Texture>& texture) {
        const std::string call = "glBindTexture(" + std::to_string(GL_TEXTURE_2D) + "," +
                                  std::to_string(texture->getTextureID()) + ")";
        return std::count(binds.begin(), binds.end(), call);
    };
    EXPECT_EQ(count(soldier->library->colorTexture), 2);
    EXPECT_EQ(count(soldier->library->normalTexture), 2);
    EXPECT_EQ(count(other->library->colorTexture), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (Ref<zv::Impostor>& impostor : crowd)
        impostor.deleteObject();
}

// The driver makes the characters' program for each picture sheet at its
// first draw: the unseen start frames draw every library made so far (the
// level's load makes those of the characters it may bring in) before any
// character is far enough away to show as a picture. With no impostor at
// all, the warm-up binds both sheets of each library and sends one square
// of no size for each, besides the far objects' one; not a pixel changes.
TEST_F(ImpostorLibraryGLTest, TheStartFramesDrawEveryLibrarysFirstPicture) {
    Ref<zv::CharacterImpostor> soldier = zv::setupCharacterImpostor(description, nullptr);
    ASSERT_TRUE(soldier.isValid());
    Ref<zv::CharacterImpostor> other = setupScout();
    ASSERT_TRUE(other.isValid());
    ASSERT_NE(other->library.get(), soldier->library.get());
    ASSERT_EQ(zv::getCharacterImpostors().count, 0u);

    const GLuint square = zv::test::emptySquarePrimitives();
    ASSERT_GT(square, 0u);
    glViewport(0, 0, 64, 64);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<std::uint8_t> before(64 * 64 * 4), after(64 * 64 * 4);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, before.data());
    zv::setCameraPosition(zv::Vector4(0, 0, 50, 1));
    zv::forgetBoundTextures();
    std::vector<std::string> binds;
    GLuint sent = 0;
    {
        zv::test::GLRecorder recorder;
        sent = zv::test::primitivesSent([] { zv::drawImpostors(false, true); });
        binds = recorder.callsTo("glBindTexture");
    }
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, after.data());
    const auto bound = [&](const Ref<zv::Texture>& texture) {
        const std::string call = "glBindTexture(" + std::to_string(GL_TEXTURE_2D) + "," +
                                  std::to_string(texture->getTextureID()) + ")";
        return std::count(binds.begin(), binds.end(), call);
    };
    for (const Ref<zv::CharacterImpostor>& state : {soldier, other}) {
        EXPECT_EQ(bound(state->library->colorTexture), 1);
        EXPECT_EQ(bound(state->library->normalTexture), 1);
    }
    EXPECT_EQ(sent, 3 * square);
    EXPECT_TRUE(after == before) << "the warm-up changed the picture";
    // Without the warm-up, no impostor draws nothing.
    EXPECT_EQ(zv::test::primitivesSent([] { zv::drawImpostors(false); }), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
