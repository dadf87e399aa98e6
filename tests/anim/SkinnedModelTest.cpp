/*
 * Exercises SkinnedModel on tiny hand-built meshes and poses whose results can be worked out by
 * hand. A model is created from a source mesh, a pose and an optional low mesh, and the pose is
 * usually changed afterwards, so the tests depend on skinning reading the bones at call time. CPU
 * results are read from a static scratch buffer that findVerticesInRadius fills, GPU results from
 * the palette matrices of the drawn clone. Several tests also look back at the source mesh, which
 * must not take on colours, tints or matrices from its clones.
 */
#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "anim/SkinnedModel.h"
#include "render/ChannelModel.h"
#include "render/Material.h"

namespace zv::test {
namespace {

// A pose of eight bones; bone b translates by (b, 0, 0) unless a test sets
// another matrix.
Ref<Pose> makePose() {
    Ref<Pose> pose(new Pose);
    pose->resize(8);
    return pose;
}

// A skin matrix is twelve floats: nine for the rotation and scale part, then the translation at
// indices 9 to 11. The whole matrix is replaced, so any scale set on the bone before is lost.
void setTranslation(Pose& pose, std::uint32_t bone, float x, float y, float z) {
    float* s = pose.bone(bone).skin;
    const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z};
    std::copy_n(m, 12, s);
}

// One chunk of vertices along the x axis with four influence slots each.
Ref<Mesh> makeSkinnedMesh(const std::vector<float>& positions, const std::vector<std::int32_t>& bones,
                          const std::vector<float>& weights, std::uint32_t influences = 4) {
    // The vertex count comes from the positions, three floats each. Bones and weights must each
    // hold that count times influences entries, since the chunk stores no separate length for
    // them.
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    MeshChunk& c = mesh->chunk(0);
    c.vertexCount = static_cast<std::uint32_t>(positions.size() / 3);
    c.positions = newArray(positions);
    c.boneInfluences = influences;
    c.boneIndices = newArray(bones);
    c.boneWeights = newArray(weights);
    return mesh;
}

struct SkinnedModelTest : ::testing::Test {
    // The scratch buffer is static and outlives each model, so it is emptied here to keep one
    // test's skinned positions out of the next.
    void TearDown() override { SkinnedModel::clearScratch(); }
};

TEST_F(SkinnedModelTest, CreateRefusesEmptyHandlesAndClonesOnceForOneMesh) {
    Ref<Mesh> mesh = makeSkinnedMesh({0, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0});
    // Mesh and pose are both required and a missing one gives a null handle. The low mesh may be
    // empty, as most tests here leave it.
    EXPECT_TRUE(SkinnedModel::create({}, makePose(), {}).isNull());
    EXPECT_TRUE(SkinnedModel::create(mesh, {}, {}).isNull());

    Ref<SkinnedModel> same = SkinnedModel::create(mesh, makePose(), mesh);
    ASSERT_TRUE(same.isValid());
    EXPECT_TRUE(same->instance->getHighMesh() == same->instance->getLowMesh());
    EXPECT_TRUE(same->instance->getHighMesh() != mesh);
    EXPECT_TRUE(same->source == mesh);
    // The clone borrows the source's geometry.
    EXPECT_EQ(same->instance->getHighMesh()->chunk(0).positions, mesh->chunk(0).positions);

    Ref<Mesh> low = makeSkinnedMesh({0, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0});
    Ref<SkinnedModel> two = SkinnedModel::create(mesh, makePose(), low);
    ASSERT_TRUE(two.isValid());
    EXPECT_TRUE(two->instance->getHighMesh() != two->instance->getLowMesh());
    EXPECT_EQ(two->instance->getLowMesh()->chunk(0).positions, low->chunk(0).positions);
    EXPECT_TRUE(two->getMesh() == two->instance->getHighMesh());
    // The flag is read on each getMesh call, so switching detail needs no new model.
    two->instance->flags |= MeshInstance::useLowMesh;
    EXPECT_TRUE(two->getMesh() == two->instance->getLowMesh());
}

TEST_F(SkinnedModelTest, CpuSkinningUsesSingleAndBlendedInfluences) {
    // v0: bone 5 alone (its weight is not applied); v1: 0.25 bone 2 + 0.75
    // bone 3; v2: three bones; v3: no bone keeps its own position; v4: a bone
    // outside the pose counts as no bone.
    Ref<Mesh> mesh =
        makeSkinnedMesh({1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0},
                        {5, -1, -1, -1, 2, 3, -1, 7, 1, 2, 3, -1, -1, 5, -1, -1, 40, -1, -1, -1},
                        {0.5f, 0, 0, 0, 0.25f, 0.75f, 0, 1, 0.5f, 0.25f, 0.25f, 0, 0, 1, 0, 0, 1, 0, 0, 0});
    Ref<Pose> pose = makePose();
    Ref<SkinnedModel> model = SkinnedModel::create(mesh, pose, {});
    ASSERT_TRUE(model.isValid());
    setTranslation(*pose, 1, 0, 0, 4);
    setTranslation(*pose, 2, 0, 8, 0);
    setTranslation(*pose, 3, 0, 0, 4);
    setTranslation(*pose, 5, 10, 0, 0);
    // Bone 7 scales by 2 so a wrongly added fourth slot would show.
    float* s7 = pose->bone(7).skin;
    s7[0] = s7[4] = s7[8] = 2.0f;

    // The search is called for its side effect: it skins every vertex into the scratch buffer
    // before the test reads it. The count is in floats, so five vertices give 15.
    model->findVerticesInRadius(Ray({0, 100, 0, 1}, {0, 1, 0, 0}), 0.1f);
    ASSERT_EQ(SkinnedModel::scratchCount(), 15u);
    // v0 is 1 + 10 = 11 with its 0.5 weight ignored. v1 gets y = 0.25 * 8 = 2 and z = 0.75 * 4 =
    // 3. v2 gets y = 0.25 * 8 = 2 and z = 0.5 * 4 + 0.25 * 4 = 3. v3 names bone 5 in its second
    // slot, but the -1 before it already ends the list, so it stays at x = 4.
    const float expected[15] = {11, 0, 0, 2, 2, 3, 3, 2, 3, 4, 0, 0, 5, 0, 0};
    for (int k = 0; k < 15; ++k)
        EXPECT_FLOAT_EQ(SkinnedModel::scratchData()[k], expected[k]) << "float " << k;
}

TEST_F(SkinnedModelTest, ReadsAtMostFourInfluencesOfWiderChunks) {
    // Six slots per vertex: the fifth and sixth are left to the GPU.
    Ref<Mesh> mesh = makeSkinnedMesh({1, 0, 0}, {1, 2, 3, 4, 5, 6}, {0.25f, 0.25f, 0.25f, 0.25f, 1, 1}, 6);
    Ref<Pose> pose = makePose();
    Ref<SkinnedModel> model = SkinnedModel::create(mesh, pose, {});
    for (std::uint32_t b = 1; b <= 6; ++b)
        setTranslation(*pose, b, float(b), 0, 0);
    model->findVerticesInRadius(Ray({0, 100, 0, 1}, {0, 1, 0, 0}), 0.1f);
    // The first four slots add 0.25 * (1 + 2 + 3 + 4) = 2.5. Slots five and six have weight 1 and
    // would add another 11 if they were read.
    EXPECT_FLOAT_EQ(SkinnedModel::scratchData()[0], 1 + 2.5f);

    // A chunk of two slots reads only those two.
    Ref<Mesh> narrow = makeSkinnedMesh({1, 0, 0, 1, 0, 0}, {1, 2, 3, -1}, {0.5f, 0.5f, 1, 0}, 2);
    Ref<SkinnedModel> other = SkinnedModel::create(narrow, pose, {});
    other->findVerticesInRadius(Ray({0, 100, 0, 1}, {0, 1, 0, 0}), 0.1f);
    // The stride must follow the chunk's own influence count. The first vertex moves by 0.5 * 1 +
    // 0.5 * 2 = 1.5, and the second starts at index 2, where bone 3 alone moves it by 3.
    EXPECT_FLOAT_EQ(SkinnedModel::scratchData()[0], 1 + 1.5f);
    EXPECT_FLOAT_EQ(SkinnedModel::scratchData()[3], 1 + 3.0f);
}

TEST_F(SkinnedModelTest, RadiusSearchMarksOnlyTheVerticesNearTheLine) {
    // Two chunks; the first vertex has no bone, so the second chunk's vertex
    // must still find its own skinned position.
    Ref<Mesh> mesh =
        makeSkinnedMesh({0, 0, 0, 5, 0, 0}, {-1, -1, -1, -1, 0, -1, -1, -1}, {0, 0, 0, 0, 1, 0, 0, 0});
    MeshChunk& second = mesh->chunk(mesh->addChunk());
    second.vertexCount = 1;
    second.positions = newArray<float>({0, 0, 0});
    second.boneInfluences = 4;
    second.boneIndices = newArray<std::int32_t>({1, -1, -1, -1});
    second.boneWeights = newArray<float>({1, 0, 0, 0});
    Ref<Pose> pose = makePose();
    Ref<SkinnedModel> model = SkinnedModel::create(mesh, pose, {});
    setTranslation(*pose, 0, 0, 0, 0);
    setTranslation(*pose, 1, 20, 0, 0);

    // A vertical line at x = 20 meets only the second chunk's vertex.
    EXPECT_EQ(model->findVerticesInRadius(Ray({20, -50, 0, 1}, {0, 1, 0, 0}), 0.5f), 1u);
    const Mesh& high = *model->instance->getHighMesh();
    ASSERT_TRUE(high.chunk(0).colors && high.chunk(1).colors);
    // A hit clears the first colour component of its vertex, while vertices that were not hit stay
    // at 1 in all three.
    EXPECT_FLOAT_EQ(high.chunk(1).colors[0], 0.0f);
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(high.chunk(0).colors[k], 1.0f);
    EXPECT_EQ(mesh->chunk(1).colors, nullptr) << "the shared source keeps no colours";

    // A miss counts nothing and leaves the fresh model white.
    Ref<Mesh> again = makeSkinnedMesh({0, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0});
    Ref<SkinnedModel> missed = SkinnedModel::create(again, pose, {});
    // The vertex stands at the origin, 3 units from the line and outside the radius of 1. The
    // colour array is still created, three floats per vertex.
    EXPECT_EQ(missed->findVerticesInRadius(Ray({3, -50, 0, 1}, {0, 1, 0, 0}), 1.0f), 0u);
    const MeshChunk& white = missed->instance->getHighMesh()->chunk(0);
    ASSERT_EQ(white.colorWidth, 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(white.colors[k], 1.0f);
}

TEST_F(SkinnedModelTest, PaletteMatricesCarrySkinAndWorldDelta) {
    Ref<Mesh> mesh = makeSkinnedMesh({0, 0, 0}, {3, -1, -1, -1}, {1, 0, 0, 0});
    MeshChunk& c = mesh->chunk(0);
    c.paletteSize = 2;
    c.palette = newArray<std::int32_t>({1, 3});
    // Each palette entry takes 16 floats, so two entries need 32. They start at zero so that a
    // write into the source's array would show at the end of the test.
    c.paletteMatrices = new float[32]();
    Ref<Pose> pose = makePose();
    Ref<SkinnedModel> model = SkinnedModel::create(mesh, pose, {});
    const float skin[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::copy_n(skin, 12, pose->bone(3).skin);
    pose->bone(3).setWorldDelta({0.5f, 0.25f, 0.125f, 1});

    model->updateSkin();
    // The palette lists bones 1 and 3, so bone 3 is entry 1 and its matrix starts 16 floats in.
    // The offset follows the palette position, not the bone number.
    const float* m = model->getMesh()->chunk(0).paletteMatrices + 16;
    // Each group of three skin floats is followed by one component of the world delta, which uses
    // the fourth places an affine matrix leaves free. The last element is 1.
    const float expected[16] = {1, 2, 3, 0.5f, 4, 5, 6, 0.25f, 7, 8, 9, 0.125f, 10, 11, 12, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(m[k], expected[k]) << "element " << k;
    // The drawn clone owns its palette matrices: the source's stay as made.
    EXPECT_FLOAT_EQ(mesh->chunk(0).paletteMatrices[16 + 3], 0.0f);
}

TEST_F(SkinnedModelTest, BlendStopsAtTheFirstMissingMatrix) {
    const float a[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const float b[12] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    float out[12];
    // The first two terms give 0.5 * 1 + 0.25 * 2 = 1. The null third matrix ends the sum, so the
    // valid fourth one, which would raise it to 2, is not added.
    SkinnedModel::blendMatrices(out, a, 0.5f, b, 0.25f, nullptr, 1.0f, a, 1.0f);
    for (float value : out)
        EXPECT_FLOAT_EQ(value, 1.0f);
    // These weights add up to 1.125 and the result is 1.5, so the blend does not normalise them.
    SkinnedModel::blendMatrices(out, a, 0.5f, b, 0.25f, a, 0.25f, b, 0.125f);
    EXPECT_FLOAT_EQ(out[0], 0.5f + 0.5f + 0.25f + 0.25f);
}

// An environment model that always offers one variation colour.
struct TintModel : ChannelModel {
    int getChannelIndex() const override { return channelEnvironment; }
    // Returning true tells the caller that colour has been filled in.
    bool pickVariation(float colour[4]) override {
        const float tint[4] = {0.5f, 0.25f, 0.75f, 1.0f};
        std::copy_n(tint, 4, colour);
        return true;
    }
};

TEST_F(SkinnedModelTest, FirstVariationColourTintsEveryChunkOfBothMeshes) {
    Ref<Mesh> mesh = makeSkinnedMesh({0, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0});
    // This material has no environment model, so the search for a colour has to go on to the
    // second chunk.
    mesh->chunk(0).material = Ref<Material>(new Material);
    MeshChunk& tinted = mesh->chunk(mesh->addChunk());
    tinted.material = Ref<Material>(new Material);
    tinted.material->setChannel(channelEnvironment, new TintModel);
    Ref<Mesh> low = makeSkinnedMesh({0, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0});

    Ref<SkinnedModel> model = SkinnedModel::create(mesh, makePose(), low);
    ASSERT_TRUE(model.isValid());
    // The low mesh has no material at all and still takes the tint found in the high mesh.
    for (const Ref<Mesh>& drawn : {model->instance->getHighMesh(), model->instance->getLowMesh()})
        for (std::uint32_t c = 0; c < drawn->getChunkCount(); ++c) {
            EXPECT_FLOAT_EQ(drawn->chunk(c).instanceParams[0], 0.5f);
            EXPECT_FLOAT_EQ(drawn->chunk(c).instanceParams[2], 0.75f);
        }
    // The shared source keeps the neutral tint.
    EXPECT_FLOAT_EQ(mesh->chunk(1).instanceParams[0], 1.0f);

    // Without a colour anywhere the tint stays neutral.
    Ref<SkinnedModel> plain = SkinnedModel::create(low, makePose(), {});
    EXPECT_FLOAT_EQ(plain->getMesh()->chunk(0).instanceParams[0], 1.0f);
}

TEST_F(SkinnedModelTest, UpdateRefreshesPalettesOnlyWhenEvaluated) {
    Ref<Mesh> mesh = makeSkinnedMesh({0, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0});
    MeshChunk& c = mesh->chunk(0);
    c.paletteSize = 1;
    c.palette = newArray<std::int32_t>({0});
    c.paletteMatrices = new float[16]();
    Ref<Pose> pose = makePose();
    Ref<SkinnedModel> model = SkinnedModel::create(mesh, pose, {});
    setTranslation(*pose, 0, 7, 0, 0);
    // The pointer is kept across both updates, so the refresh has to write into the same array
    // rather than replace it.
    const float* m = model->getMesh()->chunk(0).paletteMatrices;
    model->update(0.1f, false);
    // Element 12 is the x translation, skin float 9 after the widening to four columns. It is
    // still zero although bone 0 has already moved to x = 7.
    EXPECT_FLOAT_EQ(m[12], 0.0f);
    model->update(0.1f, true);
    EXPECT_FLOAT_EQ(m[12], 7.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
}

} // namespace
} // namespace zv::test
