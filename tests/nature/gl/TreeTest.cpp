// Trees loaded in a GL window from tree files in a scratch folder: models
// shared by path and their distances, the occlusion file's first and later
// runs, the level record, the bindings of consecutive trees, the billboard
// upload and the trunk's collision actor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "nature/Nature.h"
#include "nature/TreeModel.h"
#include "nature/TreeObject.h"
#include "nature/TreeWind.h"
#include "physics/PhysicsWorld.h"
#include "render/FrameBuffer.h"
#include "render/GL.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "scene/TreeInstance.h"
#include "tests/support/Bytes.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Poses.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::test::Bytes;
using zv::test::LogCapture;

// A small tree (few leaves keep the occlusion volume quick) with a trunk of
// the given height; no collision object for a height of 0.
std::string treeText(float trunk, int leaves = 12) {
    std::string text = "Seed 3\nTrunkHeight 12\nTrunkRadius 0.5\nBranches 3\nLeaves " + std::to_string(leaves) +
                       "\nMeshClusters 1\nFronds 2\nBranchMap bark\nCompositeMap leaves.tga.tga\n";
    if (trunk > 0.0f)
        text += "Collision 1 0 0 0 0.5 " + std::to_string(trunk) + " 0\n";
    return text;
}

class TreeGL : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        for (const char* name : {"t20", "t50", "t10", "bare", "other"}) {
            const float trunk = name == std::string("t20")   ? 20.0f
                                : name == std::string("t50") ? 50.0f
                                : name == std::string("t10") ? 10.0f
                                : name == std::string("bare") ? 0.0f
                                                              : 30.0f;
            folder.write(std::string("base/tree/") + name + ".spt", treeText(trunk));
        }
        zv::installNaturePasses();
    }
    void TearDown() override {
        zv::clearTreeBillboards();
        zv::clearTreeCache();
        zv::clearTextureCache();
        zv::setCameraPosition(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    }

    // The card program of that name: each leaf card turned to face the eye
    // as the game's are, colourLine setting its colour (or empty), and the
    // fragment program's text.
    zv::Ref<zv::ShaderProgram> cardProgram(const std::string& name, const std::string& colourLine,
                                           const std::string& fragment) {
        const std::string vertex = "base/shaders/" + name + ".vert", pixel = "base/shaders/" + name + ".frag";
        const std::string facing =
            "void main() {\n"
            "    vec4 centre = gl_ModelViewMatrix * gl_Vertex;\n"
            "    gl_Position = gl_ProjectionMatrix * (centre + vec4(gl_MultiTexCoord1.xy, 0.0, 0.0));\n";
        folder.write(vertex, facing + colourLine + "}\n");
        folder.write(pixel, fragment);
        return zv::getShaderProgram(vertex.c_str(), pixel.c_str(), 0);
    }

    // A side x side colour target (with a depth buffer and the depth test
    // when asked), bound with the viewport filling it, and a query counting
    // the fragments drawn into it.
    struct CrownTarget {
        zv::Ref<zv::Texture> colour;
        zv::Ref<zv::FrameBuffer> frame;
        GLuint query = 0;
    };
    static CrownTarget bindCrownTarget(int side, bool depth) {
        CrownTarget target;
        target.colour = zv::createTexture(side, side, GL_RGBA, true, 2);
        EXPECT_TRUE(target.colour->contextUpload(false));
        target.frame = zv::createFrameBuffer(side, side);
        EXPECT_TRUE(target.frame->attachTexture(target.colour, GL_COLOR_ATTACHMENT0_EXT));
        if (depth)
            target.frame->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);
        target.frame->bind();
        glViewport(0, 0, side, side);
        if (depth) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glGenQueriesARB(1, &target.query);
        return target;
    }
    static void releaseCrownTarget(CrownTarget& target) {
        glDeleteQueriesARB(1, &target.query);
        target.frame->unbind();
    }

    // The model's first leaf level drawn whole with the program, the crown
    // seen looking along -z (turned by `turn` degrees about y), its cards in
    // the order `sight`; gives the fragments that passed.
    static GLuint drawCrown(const zv::Ref<zv::ShaderProgram>& program, zv::TreeModel& model, GLuint query,
                            float turn, int sight) {
        zv::TreeLod lod;
        lod.leafLodA = 0;
        lod.leafLodB = -1;
        lod.leafThresholdA = 0.0f;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-20.0, 20.0, -5.0, 35.0, -40.0, 40.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(turn, 0.0f, 1.0f, 0.0f);
        program->bind();
        zv::beginTreeLeaves(zv::treeArrayTextures, false);
        glBeginQueryARB(GL_SAMPLES_PASSED_ARB, query);
        model.drawLeafCards(lod, sight);
        glEndQueryARB(GL_SAMPLES_PASSED_ARB);
        zv::endTreeLeaves();
        zv::ShaderProgram::unbind();
        GLuint passed = 0;
        glGetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &passed);
        return passed;
    }

    zv::test::GLTestContext context{32, 32};
    zv::test::TestFolder folder{"trees", true};
};

TEST_F(TreeGL, ModelsAreSharedByPathAndTakeTheirDistancesFromTheTrunk) {
    const zv::Ref<zv::TreeModel> a = zv::TreeModel::load("base/tree/t20.spt", true);
    ASSERT_TRUE(a.isValid());
    EXPECT_EQ(zv::TreeModel::load("base/tree/t20.spt", true).get(), a.get());
    const zv::Ref<zv::TreeModel> b = zv::TreeModel::load("base/tree/./t20.spt", true);
    ASSERT_TRUE(b.isValid());
    EXPECT_NE(b.get(), a.get());
    EXPECT_NE(b->getId(), a->getId());
    EXPECT_TRUE(a->hasBranches() && a->hasFronds() && a->hasLeafCards() && a->hasLeafMeshes());

    struct Case {
        const char* path;
        float nearDistance, farDistance;
        bool billboards;
    } cases[] = {{"base/tree/t20.spt", 75, 220, true},
                 {"base/tree/t50.spt", 75, 400, true},
                 {"base/tree/t10.spt", 75, 170, true},
                 {"base/tree/bare.spt", 50, 200, true}};
    for (const Case& c : cases) {
        const zv::Ref<zv::TreeModel> model = zv::TreeModel::load(c.path, true);
        ASSERT_TRUE(model.isValid()) << c.path;
        EXPECT_FLOAT_EQ(model->getNearDistance(), c.nearDistance) << c.path;
        EXPECT_FLOAT_EQ(model->getFarDistance(), c.farDistance) << c.path;
        EXPECT_EQ(model->billboardsEnabled(), c.billboards) << c.path;
    }

    // The global detail factor: 1 -> 2 doubles every cached model's
    // distances, back to 1 restores them; unusable ratios change nothing.
    zv::renderOptions.setQuality(2);
    zv::levelOfDetail.global = 2.0f;
    zv::setLodScale(1.0f);
    EXPECT_FLOAT_EQ(a->getNearDistance(), 150.0f);
    EXPECT_FLOAT_EQ(a->getFarDistance(), 440.0f);
    zv::levelOfDetail.global = 1.0f;
    zv::setLodScale(1.0f);
    EXPECT_FLOAT_EQ(a->getNearDistance(), 75.0f);
    EXPECT_FLOAT_EQ(a->getFarDistance(), 220.0f);
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        zv::setTreeLodScale(bad);
        EXPECT_FLOAT_EQ(a->getFarDistance(), 220.0f) << bad;
    }
    zv::TreeLod lod;
    a->computeLod(100.0f * 100.0f, lod);
    EXPECT_GE(lod.branchLod, 0);

    // Without collision objects the sphere comes from the branches' bounds
    // (their middle, their widest horizontal extent), through the transform.
    const zv::Ref<zv::KitTreeInstance> bare = zv::createTreeInstance("base/tree/bare.spt");
    ASSERT_TRUE(bare.isValid());
    zv::Matrix4 moved;
    moved.setIdentity();
    moved.M[12] = 100.0f;
    bare->setTransform(moved);
    zv::Vector4 lo, hi, centre;
    float radius = 0.0f;
    ASSERT_TRUE(bare->getTreeModel()->getBounds(lo, hi));
    bare->getBoundingSphere(centre, radius);
    EXPECT_FLOAT_EQ(centre.x, 100.0f + 0.5f * (lo.x + hi.x));
    EXPECT_FLOAT_EQ(centre.y, 0.5f * (lo.y + hi.y));
    EXPECT_FLOAT_EQ(radius, std::max(hi.x - lo.x, hi.z - lo.z));
    EXPECT_GT(radius, 1.0f);

    // A small trunk never gets billboards.
    folder.write("base/tree/small.spt", "Leaves 4\nCollision 1 0 0 0 0.5 9 0\n");
    const zv::Ref<zv::TreeModel> small = zv::TreeModel::load("base/tree/small.spt", true);
    ASSERT_TRUE(small.isValid());
    EXPECT_FALSE(small->billboardsEnabled());
    EXPECT_TRUE(small->addBillboard(zv::Vector4(0, 0, 0, 1)).isNull());

    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(zv::TreeModel::load("base/tree/none.spt", true).isNull());
    EXPECT_TRUE(errors.contains("SpeedTree cannot load file base/tree/none.spt\n"));
    folder.write("base/tree/broken.spt", "Sides 1\n");
    EXPECT_TRUE(zv::TreeModel::load("base/tree/broken.spt", true).isNull());
    EXPECT_TRUE(errors.contains("base/tree/broken.spt: bad value for Sides\n"));
}

TEST_F(TreeGL, TheOcclusionFileIsWrittenOnceAndRewrittenOnRequest) {
    const std::string occ = "base/tree/t20_occ.tga";
    {
        LogCapture warnings(zv::warningLog);
        const zv::Ref<zv::TreeModel> model = zv::TreeModel::load("base/tree/t20.spt", true);
        ASSERT_TRUE(model.isValid());
        EXPECT_TRUE(warnings.contains("Generating occlusion volume for base/tree/t20.spt\n"));
        std::size_t slices = 0;
        for (std::size_t at = 0; (at = warnings.text().find("slice ", at)) != std::string::npos; ++at)
            ++slices;
        EXPECT_EQ(slices, 16u);
        EXPECT_TRUE(warnings.contains("slice 16/16    \r"));
        ASSERT_TRUE(model->getOcclusionVolume().isValid());
        EXPECT_EQ(model->getOcclusionVolume()->getDepth(), 16);
        EXPECT_GT(model->getOcclusionScale().x, 0.0f);
    }
    // A 16 x 256 image of one 8-bit channel.
    const std::string bytes = zv::test::readBytes(occ);
    ASSERT_GT(bytes.size(), 18u);
    std::uint16_t width = 0, height = 0;
    std::memcpy(&width, bytes.data() + 12, 2);
    std::memcpy(&height, bytes.data() + 14, 2);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 256);
    EXPECT_EQ(static_cast<unsigned char>(bytes[16]), 8);

    // The next level load finds it: no warning, no rewrite.
    zv::clearTreeCache();
    zv::clearTextureCache();
    const auto old = std::filesystem::file_time_type(std::chrono::hours(1));
    std::filesystem::last_write_time(occ, old);
    {
        LogCapture warnings(zv::warningLog);
        ASSERT_TRUE(zv::TreeModel::load("base/tree/t20.spt", true).isValid());
        EXPECT_EQ(warnings.text(), "");
        EXPECT_EQ(std::filesystem::last_write_time(occ), old);
    }
    // "tree-ao" computes and writes it again.
    zv::rebuildTreeOcclusion();
    EXPECT_NE(std::filesystem::last_write_time(occ), old);
    EXPECT_EQ(zv::test::readBytes(occ), bytes);
}

// The content builder ships each tree's occlusion file: it holds the bytes the
// game's first load of that tree writes when the file is missing, so the
// shipped one is what the game would have made for itself.
TEST_F(TreeGL, TheBuiltOcclusionFileIsTheOneTheFirstLoadWrites) {
    const std::string built = std::string(CINDERVALE_BUILD_DIR) + "/base/tree/";
    const std::string shipped = zv::test::readBytes(built + "oak_occ.tga");
    ASSERT_GT(shipped.size(), 18u) << "the content builder wrote no " << built << "oak_occ.tga";
    folder.write("base/tree/oak.spt", zv::test::readBytes(built + "oak.spt"));
    LogCapture warnings(zv::warningLog);
    ASSERT_TRUE(zv::TreeModel::load("base/tree/oak.spt", true).isValid());
    EXPECT_TRUE(warnings.contains("Generating occlusion volume for base/tree/oak.spt\n"));
    EXPECT_TRUE(zv::test::readBytes("base/tree/oak_occ.tga") == shipped);
}

TEST_F(TreeGL, OcclusionFilesGoOnlyInsideBase) {
    folder.write("elsewhere/tree.spt", treeText(20.0f));
    LogCapture errors(zv::errorLog);
    const zv::Ref<zv::TreeModel> model = zv::TreeModel::load("elsewhere/tree.spt", true);
    ASSERT_TRUE(model.isValid());
    // Computed and used, not written.
    EXPECT_TRUE(model->getOcclusionVolume().isValid());
    EXPECT_FALSE(std::filesystem::exists("elsewhere/tree_occ.tga"));
    EXPECT_TRUE(errors.contains("elsewhere/tree.spt: the occlusion volume is not written"));
}

// The head of an object record for a stream version.
Bytes objectHead(int version, const std::string& name) {
    Bytes b;
    b.text(name);
    if (version > 16)
        b.put<std::uint64_t>(42);
    if (version > 47)
        b.text("");
    if (version >= 74)
        b.put<std::uint8_t>(0);
    return b;
}

void putTransform(Bytes& b, float x, float z) {
    for (int k = 0; k < 16; ++k)
        b.put<float>(k == 12 ? x : k == 14 ? z : (k % 5 == 0 ? 1.0f : 0.0f));
}

// A tree object read from the stream; it keeps itself alive (as level
// objects do) until it is destroyed here.
struct ReadTree {
    zv::Ref<zv::Object> handle;
    ~ReadTree() {
        if (handle.isValid())
            handle.deleteObject();
    }
    bool isValid() const { return handle.isValid(); }
    bool isNull() const { return handle.isNull(); }
    zv::TreeObject* operator->() const { return static_cast<zv::TreeObject*>(handle.get()); }
};

ReadTree readTree(zv::MemReadStream& in) {
    return {zv::TreeObject::createFromLevel(in)};
}

TEST_F(TreeGL, LevelRecordsLongPathsAndLegacyBlocks) {
    // A path of exactly 255 characters loads; one of 256 is cut to it, with
    // the error line, and the record after it is read from the right place.
    std::string longPath = "base/tree/";
    longPath += std::string(255 - longPath.size() - 4, 'a') + ".spt";
    ASSERT_EQ(longPath.size(), 255u);
    folder.write(longPath, treeText(20.0f));
    const std::string tooLong = longPath + "x";
    Bytes records = objectHead(105, "first");
    records.text(longPath);
    putTransform(records, 1.0f, 2.0f);
    records.put<std::uint32_t>(0).put<std::uint32_t>(0);
    for (const auto& [name, path] : {std::pair<std::string, std::string>{"second", tooLong},
                                     std::pair<std::string, std::string>{"third", "base/tree/t20.spt"}}) {
        const Bytes head = objectHead(105, name);
        records.data.insert(records.data.end(), head.data.begin(), head.data.end());
        records.text(path);
        putTransform(records, 3.0f, 4.0f);
        records.put<std::uint32_t>(0).put<std::uint32_t>(1).put<std::uint32_t>(2).put<std::uint32_t>(7);
        records.put<std::uint32_t>(9);
    }
    zv::MemReadStream in(&records.data);
    in.setVersion(105);
    LogCapture errors(zv::errorLog);
    const ReadTree first = readTree(in);
    ASSERT_TRUE(first.isValid());
    EXPECT_FALSE(errors.contains("TreeObject::init"));
    const ReadTree second = readTree(in);
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(second->getInstance()->getModelName(), longPath);
    EXPECT_TRUE(errors.contains("TreeObject::init: " + longPath +
                                " is too long a filepath! max length is 256 characters!\n"));
    const ReadTree third = readTree(in);
    ASSERT_TRUE(third.isValid());
    EXPECT_EQ(third->getInstance()->getModelName(), "base/tree/t20.spt");
    EXPECT_FLOAT_EQ(third->getPosition().z, 4.0f);
    EXPECT_EQ(in.tell(), in.size());

    // Old streams: 6-byte (19 ... 51) and 12-byte (18 and before) blocks read
    // the same tree as the current form; the writer writes the current form.
    struct Case {
        int version;
        std::uint32_t itemBytes;
    } cases[] = {{51, 6}, {19, 6}, {18, 12}, {105, 4}};
    for (const Case& c : cases) {
        Bytes b = objectHead(c.version, "old");
        b.text("base/tree/t20.spt");
        putTransform(b, 5.0f, 6.0f);
        if (c.version > 51)
            b.put<std::uint32_t>(0);
        b.put<std::uint32_t>(2).put<std::uint32_t>(1);
        for (std::uint32_t k = 0; k < c.itemBytes; ++k)
            b.put<std::uint8_t>(0xEE);
        b.put<std::uint32_t>(0).put<std::uint32_t>(0x12345678);
        zv::MemReadStream old(&b.data);
        old.setVersion(c.version);
        const ReadTree tree = readTree(old);
        ASSERT_TRUE(tree.isValid()) << c.version;
        EXPECT_FLOAT_EQ(tree->getPosition().x, 5.0f) << c.version;
        std::uint32_t after = 0;
        EXPECT_TRUE(zv::readValue(old, after)) << c.version;
        EXPECT_EQ(after, 0x12345678u) << c.version;
    }

    // Written now and read back: the same record.
    zv::ByteArray written;
    zv::MemWriteStream out(&written);
    out.setVersion(105);
    EXPECT_TRUE(third->writeLevel(out));
    zv::MemReadStream back(&written);
    back.setVersion(105);
    const ReadTree again = readTree(back);
    ASSERT_TRUE(again.isValid());
    EXPECT_FLOAT_EQ(again->getPosition().x, 3.0f);
    EXPECT_EQ(back.tell(), back.size());

    // A legacy count larger than the stream leaves the record unread.
    Bytes huge = objectHead(105, "huge");
    huge.text("base/tree/t20.spt");
    putTransform(huge, 0.0f, 0.0f);
    huge.put<std::uint32_t>(0).put<std::uint32_t>(1).put<std::uint32_t>(0xFFFFFFFFu);
    zv::MemReadStream bad(&huge.data);
    bad.setVersion(105);
    EXPECT_TRUE(readTree(bad).isNull());
}

// A tree keeps a turn nothing moved bit for bit through every save; a pose
// that places nothing sensibly is warned about, naming the file and the
// tree, and made orthonormal once at reading.
TEST_F(TreeGL, PosesAreKeptThroughSavesAndDegenerateOnesRepairedOnce) {
    zv::Matrix4 parallel, flat, projective;
    parallel.M[0] = 0.0f, parallel.M[1] = 1.0f;
    flat.M[10] = 0.0f;
    projective.M[7] = 0.25f;
    const struct {
        const char* what;
        zv::Matrix4 pose;
        bool degenerate;
    } poses[] = {{"skew turn", zv::test::skewTurn(), false},
                 {"parallel axes", parallel, true},
                 {"no third axis", flat, true},
                 {"not affine", projective, true}};
    const auto written = [](const ReadTree& tree) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(105);
        EXPECT_TRUE(tree->writeLevel(out));
        return bytes;
    };
    const auto read = [](const zv::ByteArray& bytes) {
        zv::MemReadStream in(&bytes);
        in.setName("poses.lvl");
        in.setVersion(105);
        return readTree(in);
    };
    for (const auto& pose : poses) {
        SCOPED_TRACE(pose.what);
        Bytes record = objectHead(105, "oak");
        record.text("base/tree/t20.spt");
        for (float value : pose.pose.M)
            record.put<float>(value);
        record.put<std::uint32_t>(0).put<std::uint32_t>(0);
        LogCapture warnings(zv::warningLog);
        const ReadTree tree = read(record.data);
        ASSERT_TRUE(tree.isValid());
        const zv::ByteArray first = written(tree);
        if (pose.degenerate) {
            EXPECT_TRUE(warnings.contains("poses.lvl: oak has a degenerate pose")) << warnings.text();
            EXPECT_FALSE(zv::isDegeneratePose(tree->getTransform()));
        } else {
            EXPECT_FALSE(warnings.contains("degenerate")) << warnings.text();
            const auto* pattern = reinterpret_cast<const std::uint8_t*>(pose.pose.M);
            EXPECT_NE(std::search(first.begin(), first.end(), pattern, pattern + sizeof pose.pose.M),
                      first.end())
                << "the turn is written back as it was read";
        }
        warnings.clear();
        const ReadTree again = read(first);
        ASSERT_TRUE(again.isValid());
        EXPECT_FALSE(warnings.contains("degenerate")) << warnings.text();
        EXPECT_EQ(written(again), first);
    }
}

TEST_F(TreeGL, ConsecutiveTreesOfOneModelBindItsArraysOnce) {
    const zv::Ref<zv::KitTreeInstance> a1 = zv::createTreeInstance("base/tree/t20.spt");
    const zv::Ref<zv::KitTreeInstance> a2 = zv::createTreeInstance("base/tree/t20.spt");
    const zv::Ref<zv::KitTreeInstance> b = zv::createTreeInstance("base/tree/other.spt");
    ASSERT_TRUE(a1.isValid() && a2.isValid() && b.isValid());
    const auto bindsFor = [](std::initializer_list<zv::KitTreeInstance*> trees) {
        zv::beginTreeBranches(zv::treeArrayTextures | zv::treeArrayNormals | zv::treeArrayFrames);
        const std::uint32_t before = zv::treeDrawState().modelBinds;
        for (zv::KitTreeInstance* tree : trees)
            tree->drawBranches(false);
        const std::uint32_t binds = zv::treeDrawState().modelBinds - before;
        zv::endTreeBranches();
        return binds;
    };
    EXPECT_EQ(bindsFor({a1.get(), a2.get()}), 1u);
    EXPECT_EQ(bindsFor({a1.get(), b.get(), a2.get()}), 3u);
    // A negative level draws nothing and binds nothing.
    a1->lod.branchLod = -1;
    EXPECT_EQ(bindsFor({a1.get()}), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Leaves: a level B equal to A is drawn once; with no alpha uniform the
    // fixed-function test carries the threshold, within the bracket only.
    glAlphaFunc(GL_ALWAYS, 0.0f);
    zv::beginTreeLeaves(zv::treeArrayTextures, false);
    a2->lod.leafLodA = a2->lod.leafLodB = 0;
    a2->lod.leafThresholdA = 0.4f;
    a2->drawLeafCards(false);
    EXPECT_FLOAT_EQ(zv::treeDrawState().threshold, 0.4f);
    GLfloat reference = 0.0f;
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_NEAR(reference, 0.4f, 1e-3f);
    zv::endTreeLeaves();
    EXPECT_EQ(zv::treeDrawState().leafModel, -1);
    GLint function = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_EQ(function, GL_ALWAYS);
    EXPECT_EQ(reference, 0.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A crowded crown's leaf cards, seen from each side: the sorted orders draw
// the picture and depths of the stored order, and the order nearest along
// the sight lets fewer pixels through the depth test than the one farthest.
TEST_F(TreeGL, LeafCardsDrawnNearestFirstLeaveTheSamePictureWithFewerPixelsShaded) {
    folder.write("base/tree/crowded.spt", treeText(20.0f, 90));
    const zv::Ref<zv::TreeModel> model = zv::TreeModel::load("base/tree/crowded.spt", true);
    ASSERT_TRUE(model.isValid() && model->hasLeafCards());
    ASSERT_TRUE(model->hasLeafOrders());
    // The cards coloured by their texture coordinates.
    const zv::Ref<zv::ShaderProgram> program =
        cardProgram("cards", "    gl_FrontColor = vec4(gl_MultiTexCoord0.xy, 0.5, 1.0);\n",
                    "void main() { gl_FragColor = gl_Color; }\n");
    ASSERT_TRUE(program.isValid());

    constexpr int side = 96;
    CrownTarget target = bindCrownTarget(side, true);
    struct Frame {
        std::vector<std::uint8_t> pixels;
        std::vector<float> depths;
        GLuint passed = 0;
    };
    const auto draw = [&](float turn, int sight) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Frame frame;
        frame.passed = drawCrown(program, *model, target.query, turn, sight);
        frame.pixels.resize(side * side * 4);
        frame.depths.resize(side * side);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
        glReadPixels(0, 0, side, side, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depths.data());
        return frame;
    };
    for (const float turn : {0.0f, 90.0f, 180.0f}) {
        // The eye looks along -z of the view; in the model that is the view's
        // -z turned back.
        const float radians = turn * 3.14159265f / 180.0f;
        const zv::Vector4 along(std::sin(radians), 0.0f, -std::cos(radians), 0.0f);
        const int nearest = zv::nearestLeafSight(along);
        const int farthest = zv::nearestLeafSight(along * -1.0f);
        const Frame stored = draw(turn, -1);
        const Frame near = draw(turn, nearest);
        const Frame far = draw(turn, farthest);
        const long covered =
            std::count_if(stored.depths.begin(), stored.depths.end(), [](float d) { return d < 1.0f; });
        ASSERT_GT(covered, side * side / 20) << "the crown covers almost nothing at " << turn;
        EXPECT_EQ(near.pixels, stored.pixels) << turn;
        EXPECT_EQ(far.pixels, stored.pixels) << turn;
        EXPECT_EQ(near.depths, stored.depths) << turn;
        EXPECT_EQ(far.depths, stored.depths) << turn;
        EXPECT_LT(near.passed, far.passed) << turn;
        EXPECT_LE(near.passed, stored.passed) << turn;
    }
    releaseCrownTarget(target);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A 64 x 32 leaf atlas (8 x 4 cells of 8 texels) as a 32-bit TGA: each
// cell opaque only in its middle 4 x 4 texels, or opaque all over.
std::string leafAtlas(bool middleOnly) {
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 64;
    tga[14] = 32;
    tga[16] = 32;
    tga[17] = 8;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x % 8 >= 2 && x % 8 < 6 && y % 8 >= 2 && y % 8 < 6;
            const char alpha = !middleOnly || inside ? '\xff' : '\0';
            tga += std::string{'\x40', '\x80', '\x40', alpha};
        }
    return tga;
}

// A model whose leaf picture shows only in the middle of its cells has its
// cards cut as it loads: drawn whole (no alpha test), they cover little more
// than half of what the same tree's cards with an opaque picture cover.
TEST_F(TreeGL, LeafCardsAreCutToTheirPictureAsTheModelLoads) {
    folder.write("base/tree/middle.tga", leafAtlas(true));
    folder.write("base/tree/full.tga", leafAtlas(false));
    std::string text = treeText(20.0f, 90);
    const std::string composite = "CompositeMap leaves.tga.tga\n";
    const auto named = [&](const std::string& map) {
        std::string named = text;
        named.replace(named.find(composite), composite.size(), "CompositeMap " + map + "\n");
        return named;
    };
    folder.write("base/tree/middle.spt", named("middle.tga"));
    folder.write("base/tree/full.spt", named("full.tga"));
    const zv::Ref<zv::ShaderProgram> program = cardProgram("flat", "", "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_TRUE(program.isValid());

    constexpr int side = 128;
    CrownTarget target = bindCrownTarget(side, false);
    // Every card pixel counts, however many cards lie on it.
    const auto drawnPixels = [&](const std::string& path) {
        const zv::Ref<zv::TreeModel> model = zv::TreeModel::load(path, true);
        EXPECT_TRUE(model.isValid() && model->hasLeafCards()) << path;
        if (model.isNull())
            return GLuint(0);
        return drawCrown(program, *model, target.query, 0.0f, -1);
    };
    const GLuint whole = drawnPixels("base/tree/full.spt");
    const GLuint cut = drawnPixels("base/tree/middle.spt");
    ASSERT_GT(whole, static_cast<GLuint>(side * side / 4)) << "the crown covers almost nothing";
    // The middle 4 texels and both levels' bilinear reach: 6 of 8 each way.
    EXPECT_NEAR(static_cast<double>(cut) / whole, 0.5625, 0.08) << cut << " of " << whole;
    releaseCrownTarget(target);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A tree asks for the order its model keeps along the pass's sight as the
// tree stands: turned about y, the world's sight turns back into the model.
TEST_F(TreeGL, ATreeTurnsThePassesSightIntoItsModel) {
    const zv::Ref<zv::KitTreeInstance> tree = zv::createTreeInstance("base/tree/t20.spt");
    ASSERT_TRUE(tree.isValid());
    zv::Matrix4 turned;
    turned.setIdentity();
    turned.rotate(90.0f, 0.0f, 1.0f, 0.0f);
    turned.M[12] = 100.0f;
    tree->setTransform(turned);
    EXPECT_EQ(tree->leafSight(), -1) << "no sight, no order";
    // Along the sun's world direction, and from an eye beside the tree.
    zv::Vector4 centre;
    float radius = 0.0f;
    tree->getBoundingSphere(centre, radius);
    const zv::TreeSight sights[] = {zv::sightAlong(zv::Vector4(1.0f, -1.0f, 0.0f, 0.0f)),
                                    zv::sightFromPoint(centre + zv::Vector4(0.0f, 0.0f, 50.0f, 0.0f))};
    const zv::Vector4 worldAlong[] = {zv::Vector4(1.0f, -1.0f, 0.0f, 0.0f).normalized(),
                                      zv::Vector4(0.0f, 0.0f, -1.0f, 0.0f)};
    for (int i = 0; i < 2; ++i) {
        const zv::TreeSightScope scope(sights[i]);
        const int sight = tree->leafSight();
        ASSERT_GE(sight, 0);
        const zv::Vector4 world = zv::Vector4::transformed(turned, zv::leafSightDirection(sight));
        EXPECT_NEAR(world.x, worldAlong[i].x, 1e-5f) << i;
        EXPECT_NEAR(world.y, worldAlong[i].y, 1e-5f) << i;
        EXPECT_NEAR(world.z, worldAlong[i].z, 1e-5f) << i;
    }
    EXPECT_EQ(tree->leafSight(), -1) << "the scope puts the sight back";
}

TEST_F(TreeGL, FarTreesActivateTheirBillboardAndAQuietFrameUploadsNothing) {
    const zv::Ref<zv::KitTreeInstance> tree = zv::createTreeInstance("base/tree/t20.spt");
    ASSERT_TRUE(tree.isValid());
    zv::Matrix4 far;
    far.setIdentity();
    far.M[12] = 500.0f;
    tree->setTransform(far);
    zv::Matrix4 camera;
    camera.setIdentity();
    zv::setTreeCameraPosition(camera);
    tree->update(true, false);
    const zv::Ref<zv::TreeModel>& model = tree->getTreeModel();
    EXPECT_TRUE(tree->isBillboardActive());
    EXPECT_EQ(model->activeBillboards(), 1u);
    EXPECT_EQ(model->billboardRecord(0)[23], static_cast<std::uint8_t>(0.333f * 255.0f));
    // Out of view: inactive, and back, without touching the threshold.
    tree->update(false, false);
    EXPECT_EQ(model->activeBillboards(), 0u);
    tree->update(true, false);
    EXPECT_EQ(model->activeBillboards(), 1u);

    zv::drawKitTreeBillboards();
    EXPECT_EQ(model->lastBillboardUpload(), 96u);
    zv::drawKitTreeBillboards();
    EXPECT_EQ(model->lastBillboardUpload(), 0u);
    tree->update(true, false);
    zv::drawKitTreeBillboards();
    EXPECT_EQ(model->lastBillboardUpload(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Near again: the billboard goes.
    far.M[12] = 10.0f;
    tree->setTransform(far);
    tree->update(true, false);
    EXPECT_FALSE(tree->isBillboardActive());
    EXPECT_EQ(model->activeBillboards(), 0u);
}

// Moving a far tree by its whole transform moves its billboard with it, as
// moving it by its position does (the billboard's corners are rewritten only
// when its fade changes, so a quiet far tree would otherwise stay drawn at
// its old place).
TEST_F(TreeGL, AFarTreeMovedByItsTransformTakesItsBillboardAlong) {
    Bytes record = objectHead(105, "moved");
    record.text("base/tree/t20.spt");
    putTransform(record, 500.0f, 0.0f);
    record.put<std::uint32_t>(0).put<std::uint32_t>(0);
    zv::MemReadStream in(&record.data);
    in.setVersion(105);
    const ReadTree tree = readTree(in);
    ASSERT_TRUE(tree.isValid());
    zv::Matrix4 camera;
    camera.setIdentity();
    zv::setTreeCameraPosition(camera);
    const zv::Ref<zv::KitTreeInstance>& instance = tree->getInstance();
    instance->update(true, false);
    ASSERT_TRUE(instance->isBillboardActive());
    const zv::Ref<zv::TreeModel>& model = instance->getTreeModel();
    const auto cornerX = [&] {
        float x = 0.0f;
        std::memcpy(&x, model->billboardRecord(0), sizeof x);
        return x;
    };
    const float before = cornerX();

    zv::Matrix4 moved = tree->getTransform();
    moved.M[12] += 100.0f;
    tree->setTransform(moved);
    EXPECT_FLOAT_EQ(cornerX() - before, 100.0f);
    instance->update(true, false);
    EXPECT_FLOAT_EQ(cornerX() - before, 100.0f);

    tree->setPosition(zv::Vector4(700.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(cornerX() - before, 200.0f);
}

TEST_F(TreeGL, BillboardsChangedWhileBuffersAreOffReachTheBufferWhenTheyComeBack) {
    const zv::Ref<zv::KitTreeInstance> tree = zv::createTreeInstance("base/tree/t20.spt");
    ASSERT_TRUE(tree.isValid());
    zv::Matrix4 at;
    at.setIdentity();
    at.M[12] = 500.0f;
    tree->setTransform(at);
    zv::Matrix4 camera;
    camera.setIdentity();
    zv::setTreeCameraPosition(camera);
    tree->update(true, false);
    const zv::Ref<zv::TreeModel>& model = tree->getTreeModel();
    model->drawBillboards(true);
    EXPECT_EQ(model->lastBillboardUpload(), 96u);
    // Moved while drawn from the client arrays: nothing goes to the buffer...
    at.M[12] = 520.0f;
    tree->setTransform(at);
    model->drawBillboards(false);
    EXPECT_EQ(model->lastBillboardUpload(), 0u);
    model->drawBillboards(false);
    // ...until buffers are used again; then a quiet frame uploads nothing.
    model->drawBillboards(true);
    EXPECT_EQ(model->lastBillboardUpload(), 96u);
    std::vector<std::uint8_t> stored(96);
    glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, 96, stored.data());
    float x = 0.0f;
    std::memcpy(&x, stored.data(), 4);
    EXPECT_FLOAT_EQ(x, 520.0f) << "the buffer holds the tree where it stands now";
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    model->drawBillboards(true);
    EXPECT_EQ(model->lastBillboardUpload(), 0u);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TreeGL, TheTrunkCollidesOnlyWhileTheCameraIsNear) {
    ASSERT_TRUE(zv::initPhysics());
    {
        Bytes b = objectHead(105, "trunk");
        b.text("base/tree/t20.spt");
        putTransform(b, 0.0f, 0.0f);
        b.put<std::uint32_t>(0).put<std::uint32_t>(0);
        zv::MemReadStream in(&b.data);
        in.setVersion(105);
        const ReadTree tree = readTree(in);
        ASSERT_TRUE(tree.isValid());
        EXPECT_EQ(tree->getListFlags(), 0x86);
        struct Case {
            float beyond;
            bool actor;
        } cases[] = {{149.0f, true}, {151.0f, false}, {10.0f, true}};
        for (const Case& c : cases) {
            zv::setCameraPosition(
                zv::Vector4(tree->centre.x + tree->radius + c.beyond, tree->centre.y, tree->centre.z, 1.0f));
            tree->updateLod();
            EXPECT_EQ(tree->hasTrunkActor(), c.actor) << c.beyond;
        }
        // The sphere stands around the trunk: centre half way up.
        EXPECT_FLOAT_EQ(tree->centre.y, 10.0f);
        EXPECT_FLOAT_EQ(tree->radius, std::sqrt(0.25f + 100.0f));
    }
    zv::clearTreeCache();
    zv::shutdownPhysics();
}

} // namespace
