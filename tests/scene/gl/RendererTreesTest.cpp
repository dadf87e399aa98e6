// The tree passes against the driver with a tree of the kit that draws a
// square: which trees and parts are asked to draw, the uniforms handed to
// the tree code for the pass, and the tree's matrix reaching the program.

#include <cmath>
#include <utility>

#include "render/ConvexHull.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "scene/Renderer.h"
#include "scene/TreeInstance.h"
#include "scene/VisibleSet.h"
#include "tests/scene/gl/RendererFixture.h"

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
        lastFixedLod = fixedLod;
        noteLeafFilters();
    }
    void drawLeafTriangles(bool fixedLod) override {
        ++triangles;
        lastFixedLod = fixedLod;
        noteLeafFilters();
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
    int branches = 0, fronds = 0, cards = 0, triangles = 0;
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

} // namespace
