// The tree passes against the driver with a tree of the kit that draws a
// square: which trees and parts are asked to draw, the uniforms handed to
// the tree code for the pass, the tree's matrix reaching the program, and
// the lit trees of a level's unseen start frames.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "render/ConvexHull.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Texture.h"
#include "scene/Renderer.h"
#include "scene/TreeInstance.h"
#include "scene/VisibleSet.h"
#include "tests/scene/gl/RendererFixture.h"
#include "tests/scene/gl/SceneFixtures.h"

namespace {

using zv::Ref;
using zv::Renderer;
using zv::TreeInstance;

// A tree whose every part is a square of side 0.5 around its origin, and
// which notes what it was asked and whether the pass's uniforms were there.
class SquareTree : public TreeInstance {
public:
    void drawBranches(bool) override {
        ++branches;
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        branchPrograms.push_back(program);
        occlusionHanded = zv::currentTreeUniforms().occlusionScale.isValid();
        square();
    }
    void drawFronds(bool) override {
        ++fronds;
        alphaTestHanded = zv::currentTreeUniforms().alphaTest.isValid();
        square();
    }
    void drawLeafCards(bool fixedLod) override {
        ++cards;
        sights.push_back(zv::currentTreeSight());
        lastFixedLod = fixedLod;
        noteLeafFilters();
        glGetIntegerv(GL_CURRENT_PROGRAM, &cardProgram);
    }
    void drawLeafTriangles(bool fixedLod) override {
        ++triangles;
        lastFixedLod = fixedLod;
        noteLeafFilters();
        glGetIntegerv(GL_CURRENT_PROGRAM, &triangleProgram);
    }
    Ref<zv::Texture> getLeafTexture() const override { return leafTexture; }

    // The leaf texture's filters as the GL holds them while the leaves draw.
    void noteLeafFilters() {
        if (leafTexture.isNull())
            return;
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, leafTexture->getTextureID());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &leafFiltersSeen[0]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &leafFiltersSeen[1]);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    }

    static void square() {
        glBegin(GL_QUADS);
        glMultiTexCoord3f(GL_TEXTURE0, 0, 0, 0);
        glVertex3f(-0.25f, -0.25f, 0);
        glVertex3f(0.25f, -0.25f, 0);
        glVertex3f(0.25f, 0.25f, 0);
        glVertex3f(-0.25f, 0.25f, 0);
        glEnd();
    }

    Ref<zv::Texture> leafTexture;
    GLint leafFiltersSeen[2] = {0, 0};
    // The program bound while the cards and the triangles drew.
    GLint cardProgram = 0, triangleProgram = 0;
    // The program bound at each branch draw.
    std::vector<GLint> branchPrograms;
    int branches = 0, fronds = 0, cards = 0, triangles = 0;
    // The pass's sight at each leaf-card draw.
    std::vector<zv::TreeSight> sights;
    bool occlusionHanded = false, alphaTestHanded = false, lastFixedLod = false;
};

class RendererTreesTest : public zv::test::RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        renderer.visibleSet = renderer.currentSet = &set;
        renderer.shadowSet = &shadowSet;
        renderer.init();
        for (SquareTree* tree : {&left, &right}) {
            tree->parts = {true, true, true, true};
            tree->matrix.setIdentity();
            tree->sphereRadius = 0.4f;
        }
        left.matrix.M[12] = left.sphereCentre.x = -0.5f;
        right.matrix.M[12] = right.sphereCentre.x = 0.5f;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override {
        zv::currentTreeUniforms() = {};
        RendererFixture::TearDown();
    }
    void addBoth() {
        set.trees.push_back({&left, 0});
        set.trees.push_back({&right, 0});
    }

    zv::VisibleSet set, shadowSet;
    SquareTree left, right;
    Renderer renderer;
};

TEST_F(RendererTreesTest, OnlyChannelsOneAndTwoSetUpAndDraw) {
    addBoth();
    struct Case {
        int channel;
        bool drawn;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, false}}) {
        left.branches = left.fronds = 0;
        renderer.drawTrees(c.channel, nullptr, true);
        EXPECT_EQ(left.branches, c.drawn ? 1 : 0) << c.channel;
        EXPECT_EQ(left.fronds, c.drawn ? 1 : 0) << c.channel;
    }
    EXPECT_FALSE(renderer.setupTreeProgram(3));
    // The occlusion uniforms were the tree code's during the pass only.
    EXPECT_TRUE(left.occlusionHanded);
    EXPECT_TRUE(zv::currentTreeUniforms().occlusionScale.isNull());
    // Fronds are drawn without culling, and culling is back afterwards.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(RendererTreesTest, EmptyTreeListDrawsNothingAndLeavesTheTreeUniforms) {
    Ref<zv::ShaderUniform> mine(new zv::ShaderUniform);
    zv::currentTreeUniforms() = {mine, mine, mine};
    renderer.drawTrees(2, nullptr, true);
    renderer.drawLeaves(2, nullptr);
    renderer.drawLeaves(1, nullptr);
    renderer.drawTreeShadows(false, true, true, nullptr);
    renderer.drawLeafShadows(true, zv::Vector4(1, 0, 0, 0), zv::Vector4(0, 1, 0, 0), nullptr);
    EXPECT_EQ(zv::currentTreeUniforms().occlusionScale, mine);
    EXPECT_EQ(zv::currentTreeUniforms().occlusionOffset, mine);
    EXPECT_EQ(zv::currentTreeUniforms().alphaTest, mine);
}

// Each card's corners all carry its centre, so the card program reads the
// occlusion map once per corner. Cards drawn with it show what the per-pixel
// lookup shows, and the renderer draws cards with it and leaf meshes (whose
// corners differ) with the per-pixel program.
TEST_F(RendererTreesTest, LeafCardsTakeTheirOcclusionPerCardWithTheSamePicture) {
    addBoth();
    renderer.drawLeaves(2, nullptr);
    ASSERT_TRUE(renderer.leavesPrograms[0].isValid() && renderer.leavesPrograms[1].isValid());
    EXPECT_EQ(GLuint(left.cardProgram), renderer.leavesPrograms[1]->getProgramObject());
    EXPECT_EQ(GLuint(left.triangleProgram), renderer.leavesPrograms[0]->getProgramObject());
    EXPECT_NE(renderer.leavesPrograms[0]->getProgramObject(), renderer.leavesPrograms[1]->getProgramObject());

    // A white leaf picture, and an occlusion map whose values change along
    // x between its texels, so that a lookup anywhere but at the card's
    // centre, or unfiltered, shows.
    GLuint textures[2] = {0, 0};
    glGenTextures(2, textures);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    const std::uint8_t occlusion[4][4] = {{40, 0, 0, 255}, {90, 0, 0, 255}, {160, 0, 0, 255}, {230, 0, 0, 255}};
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_3D, textures[1]);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, occlusion);
    glActiveTexture(GL_TEXTURE0);
    zv::forgetBoundTextures();

    // Two cards of half-width 0.3 about x = -0.5 and x = 0.6 (map x 0.25
    // and 0.8: between texels), drawn as the tree code draws cards: the
    // centre as the position, the corner on unit 1, the bytes (wind and
    // leaf matrix 0) as the secondary colour.
    struct Vertex {
        float position[3], texCoord[2], corner[2];
        std::uint8_t bytes[4];
    };
    std::vector<Vertex> cards;
    for (float centre : {-0.5f, 0.6f})
        for (const auto& c : {std::array<float, 2>{-0.3f, -0.3f}, {0.3f, -0.3f}, {0.3f, 0.3f}, {-0.3f, 0.3f}})
            cards.push_back({{centre, 0.0f, 0.0f}, {0.5f, 0.5f}, {c[0], c[1]}, {0, 0, 0, 0}});
    const auto picture = [&](zv::ShaderProgram& program) {
        program.bind();
        float identities[12 * 16] = {};
        for (int m = 0; m < 12; ++m)
            for (int i = 0; i < 4; ++i)
                identities[m * 16 + i * 5] = 1.0f;
        glUniformMatrix4fv(program.getUniform("windMatrices")->location, 12, GL_FALSE, identities);
        glUniformMatrix4fv(program.getUniform("leafMatrices")->location, 12, GL_FALSE, identities);
        glUniform1i(program.getUniform("diffuseMap")->location, 0);
        glUniform1i(program.getUniform("occlusionMap")->location, 1);
        glUniform1i(program.getUniform("shadowMap")->location, 2);
        glUniform3f(program.getUniform("occlusion_scale")->location, 0.5f, 1.0f, 1.0f);
        glUniform3f(program.getUniform("occlusion_offset")->location, -1.0f, -0.5f, -0.5f);
        glUniform2f(program.getUniform("scatterParams")->location, 0.0f, 1.0f);
        glUniform4f(program.getUniform("light_color")->location, 1.0f, 1.0f, 1.0f, 1.0f);
        glUniform4f(program.getUniform("shadow_color")->location, 0.0f, 0.0f, 0.0f, 1.0f);
        // Wholly lit, whatever the baked shadow says.
        glUniform2f(program.getUniform("shadow_fade")->location, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), cards[0].position);
        glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
        glSecondaryColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), cards[0].bytes);
        for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
            glClientActiveTexture(unit);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), unit == GL_TEXTURE0 ? cards[0].texCoord : cards[0].corner);
        }
        glClientActiveTexture(GL_TEXTURE0);
        glDrawArrays(GL_QUADS, 0, GLsizei(cards.size()));
        glPopClientAttrib();
        std::vector<std::uint8_t> pixels(64 * 64 * 4);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const std::vector<std::uint8_t> perPixel = picture(*renderer.leavesPrograms[0]);
    const std::vector<std::uint8_t> perCard = picture(*renderer.leavesPrograms[1]);
    zv::ShaderProgram::unbind();
    glDeleteTextures(2, textures);
    zv::forgetBoundTextures();

    // The cards show the map filtered at their centres: 65 and 209 of 255.
    const auto red = [](const std::vector<std::uint8_t>& pixels, int x, int y) { return int(pixels[(y * 64 + x) * 4]); };
    EXPECT_NEAR(red(perPixel, 16, 32), 65, 2);
    EXPECT_NEAR(red(perPixel, 51, 32), 209, 2);
    int differing = 0;
    for (std::size_t i = 0; i < perPixel.size(); ++i)
        differing += std::abs(int(perPixel[i]) - int(perCard[i])) > 1;
    EXPECT_EQ(differing, 0);
}

TEST_F(RendererTreesTest, HullCullsTreesBySphere) {
    addBoth();
    zv::convexHull rightHalf; // x >= 0
    rightHalf.addPlane(zv::Vector4(1, 0, 0, 0));
    renderer.drawTrees(2, &rightHalf, false);
    renderer.drawLeaves(2, &rightHalf);
    EXPECT_EQ(left.branches, 0);
    EXPECT_EQ(right.branches, 1);
    EXPECT_EQ(left.fronds + right.fronds, 0);
    EXPECT_EQ(left.cards, 0);
    EXPECT_EQ(right.cards, 1);
    // Leaf triangles are drawn for every tree that has them.
    EXPECT_EQ(left.triangles, 1);
    EXPECT_FALSE(right.lastFixedLod);
}

TEST_F(RendererTreesTest, WithoutABakedShadowMapUnitFiveKeepsItsTexture) {
    addBoth();
    Ref<zv::Texture> mine = zv::createTexture(4, 4, GL_RGBA, true, 2);
    ASSERT_TRUE(mine.isValid() && mine->contextUpload(true));
    zv::setActiveTextureUnit(GL_TEXTURE5);
    mine->bind();
    ASSERT_TRUE(zv::getBakedShadowDepthMap().isNull());
    ASSERT_TRUE(renderer.setupTreeProgram(2));
    glActiveTexture(GL_TEXTURE5);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), mine->getTextureID());
    glActiveTexture(GL_TEXTURE0);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    renderer.drawTrees(2, nullptr, false);
    EXPECT_EQ(left.branches, 1);
    EXPECT_EQ(right.branches, 1);
}

TEST_F(RendererTreesTest, ShadowPassesDrawTheRightSetAtEachTreesPlace) {
    shadowSet.trees.push_back({&right, 0});
    set.trees.push_back({&left, 0});
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.drawTreeShadows(true, true, true, nullptr);
    glFinish();
    EXPECT_EQ(left.branches, 0);
    EXPECT_EQ(right.branches, 1);
    EXPECT_EQ(right.fronds, 1);
    EXPECT_TRUE(right.alphaTestHanded);
    EXPECT_TRUE(zv::currentTreeUniforms().alphaTest.isNull());
    // The square stands where the tree's matrix put it: depth 0.5 at x = +0.5
    // (pixel 48), untouched at x = -0.5 (pixel 16).
    float depth[2] = {0, 0};
    glReadPixels(48, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[0]);
    glReadPixels(16, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[1]);
    EXPECT_NEAR(depth[0], 0.5f, 0.01f);
    EXPECT_EQ(depth[1], 1.0f);

    renderer.drawLeafShadows(true, zv::Vector4(1, 0, 0, 0), zv::Vector4(0, 1, 0, 0), nullptr);
    EXPECT_EQ(right.cards, 1);
    EXPECT_TRUE(right.lastFixedLod);
    zv::ShaderProgram::unbind();
}

TEST_F(RendererTreesTest, TheBakedShadowMapCutsLeavesOutNearestAndGivesTheFiltersBack) {
    addBoth();
    Ref<zv::Texture> leaves = zv::createTexture(4, 4, GL_RGBA, true, 2);
    ASSERT_TRUE(leaves.isValid() && leaves->contextUpload(true));
    leaves->setFilters(GL_LINEAR, GL_LINEAR);
    left.leafTexture = leaves;
    auto seenAndKept = [&](const char* pass) {
        EXPECT_EQ(leaves->getMinFilter(), GLuint(GL_LINEAR)) << pass;
        EXPECT_EQ(leaves->getMagFilter(), GLuint(GL_LINEAR)) << pass;
        GLint kept[2] = {0, 0};
        glBindTexture(GL_TEXTURE_2D, leaves->getTextureID());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &kept[0]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &kept[1]);
        glBindTexture(GL_TEXTURE_2D, 0);
        zv::forgetBoundTextures();
        EXPECT_EQ(kept[0], GL_LINEAR) << pass;
        EXPECT_EQ(kept[1], GL_LINEAR) << pass;
        const GLint seen[2] = {left.leafFiltersSeen[0], left.leafFiltersSeen[1]};
        left.leafFiltersSeen[0] = left.leafFiltersSeen[1] = 0;
        return std::pair<GLint, GLint>(seen[0], seen[1]);
    };

    // The main view's leaves and the dynamic shadow's keep the texture's
    // own filters while they draw.
    renderer.drawLeaves(2, nullptr);
    EXPECT_EQ(seenAndKept("leaves"), std::make_pair(GLint(GL_LINEAR), GLint(GL_LINEAR)));
    renderer.drawLeafShadows(false, zv::Vector4(1, 0, 0, 0), zv::Vector4(0, 1, 0, 0), nullptr);
    EXPECT_EQ(seenAndKept("leaf shadows"), std::make_pair(GLint(GL_LINEAR), GLint(GL_LINEAR)));

    // The baked map samples them nearest, card and triangle alike, and the
    // right tree without a leaf texture draws as before.
    const int cardsBefore = right.cards;
    ASSERT_TRUE(renderer.renderStaticShadowMap(set, zv::Vector4(-4, -4, -4, 1), zv::Vector4(4, 4, 4, 1), 64));
    EXPECT_EQ(seenAndKept("baked"), std::make_pair(GLint(GL_NEAREST), GLint(GL_NEAREST)));
    EXPECT_EQ(right.cards, cardsBefore + 1);
    zv::setBakedShadowMap({});
    zv::setBakedShadowDepthMap({});
    zv::ShaderProgram::unbind();
}

// Leaf cards are asked for nearest first: in the frame from the eye, in the
// baked shadow along the sun; outside a pass there is no sight.
TEST_F(RendererTreesTest, LeafCardsAreAskedForAlongTheEyesLineAndTheSuns) {
    addBoth();
    const zv::Vector4 eye(0.3f, 1.5f, 4.0f, 1.0f);
    zv::setCameraPosition(eye);
    zv::setLightDirection(zv::Vector4(0.2f, -1.0f, 0.4f, 0.0f));
    const zv::Vector4 sun = *zv::getLightDirection();
    zv::RenderOptions options;
    options.post = false;
    renderer.render(options);
    ASSERT_FALSE(left.sights.empty()) << "the frame drew no leaf cards";
    for (const zv::TreeSight& sight : left.sights) {
        EXPECT_EQ(sight.kind, zv::TreeSight::Kind::fromPoint);
        EXPECT_EQ(sight.eye.x, eye.x);
        EXPECT_EQ(sight.eye.y, eye.y);
        EXPECT_EQ(sight.eye.z, eye.z);
    }
    const zv::Vector4 towards = zv::treeSightTowards(left.sights[0], left.sphereCentre);
    EXPECT_FLOAT_EQ(towards.x, left.sphereCentre.x - eye.x);
    EXPECT_FLOAT_EQ(towards.z, left.sphereCentre.z - eye.z);
    EXPECT_EQ(zv::currentTreeSight().kind, zv::TreeSight::Kind::none);

    left.sights.clear();
    ASSERT_TRUE(renderer.renderStaticShadowMap(set, zv::Vector4(-4, -4, -4, 1), zv::Vector4(4, 4, 4, 1), 64));
    ASSERT_EQ(left.sights.size(), 1u);
    EXPECT_EQ(left.sights[0].kind, zv::TreeSight::Kind::alongDirection);
    const zv::Vector4 along = zv::treeSightTowards(left.sights[0], left.sphereCentre);
    EXPECT_FLOAT_EQ(along.x, sun.x);
    EXPECT_FLOAT_EQ(along.y, sun.y);
    EXPECT_FLOAT_EQ(along.z, sun.z);
    EXPECT_EQ(zv::currentTreeSight().kind, zv::TreeSight::Kind::none);
    zv::setBakedShadowMap({});
    zv::setBakedShadowDepthMap({});
    zv::setCameraPosition(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    zv::setLightDirection(zv::Vector4(0.0f, -1.0f, 0.0f, 0.0f));
}

// The driver makes a program's code for each tree's state at its first
// draw: a level's unseen start frames light every tree in view, not only
// those their stand-in light reaches, so that no tree's first muzzle flash
// waits for it. Two trees 30 units from the eye, beyond the stand-in's
// reach: neither shown frame around the warm-up lights them (no light is
// on), the warm-up's frame does, each tree at least once.
TEST_F(RendererTreesTest, TheUnseenStartFramesLightEveryTreeInView) {
    addBoth();
    zv::test::placeCamera(30.0f);
    zv::RenderOptions options;
    options.post = false;
    renderer.warmShadowSwitch();
    std::vector<std::array<int, 2>> lit;
    for (int frame = 0; frame < 3; ++frame) {
        left.branchPrograms.clear();
        right.branchPrograms.clear();
        renderer.render(options);
        ASSERT_TRUE(renderer.barkDirectProgram.isValid());
        const GLint direct = static_cast<GLint>(renderer.barkDirectProgram->getProgramObject());
        lit.push_back({static_cast<int>(std::count(left.branchPrograms.begin(), left.branchPrograms.end(), direct)),
                       static_cast<int>(std::count(right.branchPrograms.begin(), right.branchPrograms.end(), direct))});
        // Every frame draws both trees in the environment's light.
        EXPECT_FALSE(left.branchPrograms.empty()) << "frame " << frame;
        EXPECT_FALSE(right.branchPrograms.empty()) << "frame " << frame;
    }
    EXPECT_FALSE(renderer.shadowWarmUpPending());
    EXPECT_EQ(lit[0], (std::array<int, 2>{0, 0}));
    EXPECT_GE(lit[1][0], 1) << "the warm-up left the left tree unlit";
    EXPECT_GE(lit[1][1], 1) << "the warm-up left the right tree unlit";
    EXPECT_EQ(lit[2], (std::array<int, 2>{0, 0}));
    EXPECT_TRUE(set.lights.empty()) << "the stand-in light stayed in the set";
    zv::ShaderProgram::unbind();
}

} // namespace
