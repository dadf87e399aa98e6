// The in-memory parts of the layer's render buffers: layouts, sprite and
// instance compaction and culling, bones. No GL: the driver reports no
// buffer objects, so nothing is uploaded.
#include <gtest/gtest.h>

#include <cstring>

#include "core/LogChannel.h"
#include "physics/ApexIntegration.h"
#include "physics/ApexRenderBuffers.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "tests/support/BlankDriver.h"

namespace zv {
namespace {

using zv::test::BlankDriver;

// Sets up the global state the buffers read while they are written: buffer settings, camera and
// current batch. The batch must be the visible set, since writes are ignored while the shadow set
// is being filled. The settings are restored on both sides, so a test may change them freely.
struct ApexBuffers : ::testing::Test {
    BlankDriver driver;
    void SetUp() override {
        setGLDriverInfo(&driver);
        apexBufferSettings = ApexBufferSettings();
        setCameraMatrix(Matrix4(), false); // at the origin, looking along -z
        setApexRenderBatch(visibleSet);
    }
    void TearDown() override {
        setGLDriverInfo(nullptr);
        apexBufferSettings = ApexBufferSettings();
        shutdownApex();
    }
    // Reads component k of one semantic from the interleaved staging bytes. A sprite of
    // SpriteFrame takes 32 bytes (position 12, colour 12, index 4, life 4), so the z of slot 2
    // lies at 64 + offsets[3] + 8. Copying the bytes avoids reading a float through a byte
    // pointer.
    static float at(const ApexRenderSpriteBuffer& b, std::uint32_t slot, std::uint32_t semantic, int k = 0) {
        float v;
        std::memcpy(&v, &b.staging[slot * b.stride + b.offsets[semantic] + k * 4], 4);
        return v;
    }
};

TEST_F(ApexBuffers, VertexLayoutTakesOnlyAcceptedCodes) {
    // Each row gives the format per semantic, the expected stride and the offset of semantic 1. A
    // refused format also moves what follows: with no room taken by the position, the normal
    // starts at 0 instead of 12. Bone indices and weights take 16 bytes each here, even where the
    // source format is smaller, such as code 6 with 4 bytes or code 14 with 8.
    const struct {
        std::uint32_t formats[NX_VERTEX_SEMANTICS];
        std::uint32_t stride;
        std::uint32_t normalOffset;
    } rows[] = {
        {{19, 19}, 24, 12},
        // A position in another format takes no room.
        {{18, 19}, 12, 0},
        {{20, 19, 20, 19, 4, 18, 1, 1, 1, 6, 18}, 12 + 16 + 12 + 4 + 8 + 16 + 16, 0},
        {{19, 0, 0, 0, 0, 0, 0, 0, 0, 14, 0}, 12 + 16, 12},
    };
    for (const auto& row : rows) {
        NxUserRenderVertexBufferDesc desc;
        desc.maxVerts = 10;
        std::copy(std::begin(row.formats), std::end(row.formats), desc.formats);
        ApexRenderVertexBuffer buffer(desc);
        EXPECT_EQ(buffer.buffer->stride, row.stride);
        EXPECT_EQ(buffer.offsets[1], row.normalOffset);
    }
    NxUserRenderVertexBufferDesc bones;
    bones.formats[9] = 15; // three 32-bit indices
    ApexRenderVertexBuffer b(bones);
    EXPECT_EQ(b.boneIndexBytes, 4u);
    EXPECT_EQ(b.boneCount, 3u);
    EXPECT_EQ(b.replication, 1u);
}

TEST_F(ApexBuffers, FormatSizesAndUsage) {
    // Indexed by format code, in bytes. Code 22 is the first past the end and must give 0 instead
    // of reading beyond the table.
    const std::uint32_t sizes[22] = {0, 1, 2, 3, 4, 2, 4, 6, 8, 2, 4, 6, 8, 4, 8, 12, 16, 4, 8, 12, 16, 48};
    for (std::uint32_t code = 0; code < 22; ++code)
        EXPECT_EQ(apexFormatBytes(code), sizes[code]) << code;
    EXPECT_EQ(apexFormatBytes(22), 0u);
    EXPECT_EQ(apexGLUsage(1), static_cast<std::uint32_t>(GL_DYNAMIC_DRAW));
    EXPECT_EQ(apexGLUsage(2), static_cast<std::uint32_t>(GL_STREAM_DRAW));
    // A code other than 1 and 2, such as 7, falls back to static use.
    EXPECT_EQ(apexGLUsage(7), static_cast<std::uint32_t>(GL_STATIC_DRAW));
}

TEST_F(ApexBuffers, SpriteLayoutAlwaysHasTheIndex) {
    NxUserRenderSpriteBufferDesc desc;
    desc.maxSprites = 4;
    desc.formats[3] = 19;
    desc.formats[6] = 17;
    ApexRenderSpriteBuffer buffer(desc);
    // Position 12, index 4 and life 4. The index was not asked for in the formats but still takes
    // its room, and with no formats at all it is the only thing left, as the second buffer shows.
    EXPECT_EQ(buffer.stride, 12u + 4u + 4u);
    EXPECT_EQ(buffer.sizes[5], 4u);
    EXPECT_EQ(buffer.attributeFlags, 0x1u | 0x80u | 0x10u);
    NxUserRenderSpriteBufferDesc bare;
    bare.maxSprites = 1;
    ApexRenderSpriteBuffer onlyIndex(bare);
    EXPECT_EQ(onlyIndex.stride, 4u);
    EXPECT_EQ(onlyIndex.attributeFlags, 0x80u);
}

// Sprites in front of, beside and behind the camera at the origin.
struct SpriteFrame {
    // A buffer for four sprites with position (3), colour (4) and life (6). The life is written
    // before the position because it decides which sprites get a slot; the position and colour
    // that follow are packed into those slots.
    ApexRenderSpriteBuffer buffer;
    SpriteFrame() : buffer(describe()) {}
    static NxUserRenderSpriteBufferDesc describe() {
        NxUserRenderSpriteBufferDesc desc;
        desc.maxSprites = 4;
        desc.formats[3] = 19;
        desc.formats[4] = 19;
        desc.formats[6] = 17;
        return desc;
    }
    void write(const float (&lives)[4], const float (&positions)[12]) {
        buffer.writeData(6, lives, 4, 0, 4);
        buffer.writeData(3, positions, 12, 0, 4);
    }
};

TEST_F(ApexBuffers, SpritesAreCompactedAndCulledOnesParked) {
    // The cosines to the view direction are 1 straight ahead, 0 beside, -1 behind and about 0.995
    // for the last, which is 10 / sqrt(101). A sprite stays only when its cosine is strictly above
    // the limit, so a limit of 1 drops even the one straight ahead and -1 drops only the one
    // behind.
    const float positions[12] = {0, 0, -10, /**/ 10, 0, 0, /**/ 0, 0, 10, /**/ 0, 1, -10};
    const struct {
        float cullAngle;
        bool kept[4];
    } rows[] = {
        {0.7f, {true, false, false, true}},
        {1.0f, {false, false, false, false}},
        // Everything stays except what lies exactly behind.
        {-1.0f, {true, true, false, true}},
    };
    for (const auto& row : rows) {
        apexBufferSettings.spriteCullAngle = row.cullAngle;
        SpriteFrame frame;
        frame.write({1.0f, 2.0f, 3.0f, 4.0f}, positions);
        // Culling does not shrink the count in the frame where it happens: a culled sprite keeps
        // its slot and is moved far away in x.
        ASSERT_EQ(frame.buffer.uploadCount, 4u);
        for (std::uint32_t p = 0; p < 4; ++p) {
            EXPECT_EQ(frame.buffer.kept[p], row.kept[p] ? 1 : 0) << row.cullAngle << " sprite " << p;
            if (row.kept[p]) {
                EXPECT_EQ(at(frame.buffer, p, 3, 2), positions[p * 3 + 2]);
                EXPECT_EQ(at(frame.buffer, p, 6), 1.0f + p);
                EXPECT_EQ(at(frame.buffer, p, 5), static_cast<float>(p));
            } else {
                EXPECT_EQ(at(frame.buffer, p, 3), -10000000.0f);
            }
        }
    }
}

TEST_F(ApexBuffers, CulledSpritesLeaveTheNextFrameAndDeadOnesAreSkipped) {
    SpriteFrame frame;
    const float positions[12] = {0, 0, -10, 0, 0, 10, 0, 0, -20, 0, 0, -30};
    frame.write({1.0f, 1.0f, 0.0f, 1.0f}, positions);
    // The dead sprite takes no slot: the fourth moves up into slot 2.
    EXPECT_EQ(frame.buffer.uploadCount, 3u);
    EXPECT_EQ(at(frame.buffer, 2, 3, 2), -30.0f);
    // Ending the frame clears the count but keeps the kept flags. The next write uses them, so the
    // second sprite, culled in this frame, gets no slot in the next one.
    frame.buffer.endFrame();
    EXPECT_EQ(frame.buffer.uploadCount, 0u);
    // The sprite behind is no longer drawn: three live sprites, two slots.
    frame.write({1.0f, 1.0f, 0.0f, 1.0f}, positions);
    // Of the live sprites 0, 1 and 3, only 0 and 3 remain, and they take slots 0 and 1.
    EXPECT_EQ(frame.buffer.uploadCount, 2u);
    EXPECT_EQ(at(frame.buffer, 0, 3, 2), -10.0f);
    EXPECT_EQ(at(frame.buffer, 1, 3, 2), -30.0f);
}

TEST_F(ApexBuffers, SpriteColourIsSmoothedOnlyForFadingSprites) {
    SpriteFrame frame;
    // The weights add up to 1, so a steady colour would settle at its own value. Smoothing starts
    // from the zeroed staging memory, which is why the first write gives only 0.02.
    frame.buffer.previousWeight = 0.98f;
    frame.buffer.newWeight = 0.02f;
    // All four are in front of the camera and alive, so each slot number equals the sprite number
    // in the checks below.
    const float positions[12] = {0, 0, -1, 0, 0, -2, 0, 0, -3, 0, 0, -4};
    const float first[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const float second[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    frame.write({2.0f, 0.5f, 2.0f, 2.0f}, positions);
    frame.buffer.writeData(4, first, 12, 0, 4);
    EXPECT_NEAR(at(frame.buffer, 1, 4), 0.02f, 1e-6f); // 0.98 x 0 + 0.02 x 1
    frame.buffer.writeData(4, second, 12, 0, 4);
    EXPECT_EQ(at(frame.buffer, 0, 4), 0.0f);                       // life 2: the new value
    EXPECT_NEAR(at(frame.buffer, 1, 4), 0.98f * 0.02f, 1e-6f);    // life 0.5: smoothed
}

TEST_F(ApexBuffers, WritesAreOffWhileTheShadowSetIsFilled) {
    SpriteFrame frame;
    NxUserRenderResourceDesc desc;
    desc.spriteBuffer = &frame.buffer;
    // Building the resource makes it the buffer's owner. It is declared after the frame and so is
    // destroyed before the buffer it points to.
    ApexRenderResource resource(desc);
    EXPECT_EQ(frame.buffer.owner, &resource);
    setApexRenderBatch(shadowSet);
    EXPECT_TRUE(isApexShadowPass());
    const float positions[12] = {0, 0, -1, 0, 0, -2, 0, 0, -3, 0, 0, -4};
    frame.write({1, 1, 1, 1}, positions);
    EXPECT_EQ(frame.buffer.uploadCount, 0u);
    // The life is not stored either, so a shadow pass cannot disturb what the next visible pass
    // packs.
    EXPECT_EQ(frame.buffer.life[0], 0.0f);
    setApexRenderBatch(visibleSet);
    frame.write({1, 1, 1, 1}, positions);
    EXPECT_EQ(frame.buffer.uploadCount, 4u);
    apexBufferSettings.spriteWrite = false;
    // Clears the four sprites counted above, so that a zero afterwards shows that the write was
    // refused.
    frame.buffer.endFrame();
    frame.write({1, 1, 1, 1}, positions);
    EXPECT_EQ(frame.buffer.uploadCount, 0u);
}

TEST_F(ApexBuffers, InstancesCompactIntoPoseRecords) {
    NxUserRenderInstanceBufferDesc desc;
    desc.maxInstances = 3;
    desc.formats[0] = 21;
    desc.formats[1] = 19;
    ApexRenderInstanceBuffer buffer(desc);
    const float lives[3] = {1.0f, 0.0f, 1.0f};
    // For instances the life is semantic 4, not 6 as for sprites. It comes first here too: with
    // the middle instance dead, instance 2 moves up into record 1.
    buffer.writeData(4, lives, 4, 0, 3);
    EXPECT_EQ(buffer.liveCount, 2u);
    // A source pose is nine rotation floats followed by the translation. Its record has 16 floats
    // with the rotation turned, so 1 to 9 gives 1, 4, 7 and then 2, 5, 8, and the translation goes
    // to floats 12 to 14.
    float poses[3][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, -5}, {}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5}};
    buffer.writeData(0, poses, 48, 0, 3);
    const float* r = buffer.records.data();
    EXPECT_EQ((std::vector<float>{r[0], r[1], r[2], r[4], r[5], r[6], r[12], r[13], r[14], r[15]}),
              (std::vector<float>{1, 4, 7, 2, 5, 8, 0, 0, -5, 1}));
    EXPECT_EQ(r[16 + 13], -10000000.0f); // the third, behind the camera, is parked in record 1
    // The scale fills the fourth float of the first three columns: 3, 7 and 11. The dead
    // instance's 9s are skipped, so float 3 of record 1 gets the 5 of the third instance.
    const float scales[3][3] = {{2, 3, 4}, {9, 9, 9}, {5, 6, 7}};
    buffer.writeData(1, scales, 12, 0, 3);
    EXPECT_EQ((std::vector<float>{r[3], r[7], r[11], r[16 + 3]}), (std::vector<float>{2, 3, 4, 5}));
    // A first instance past the end writes nothing.
    buffer.writeData(4, lives, 4, 3, 1);
    EXPECT_EQ(buffer.liveCount, 2u);
}

TEST_F(ApexBuffers, BonesBecomeColumnMajorMatrices) {
    NxUserRenderBoneBufferDesc desc;
    desc.maxBones = 2;
    desc.format = 1;
    ApexRenderBoneBuffer bones(desc);
    EXPECT_EQ(bones.matrixSize, 64u);
    // Twelve floats per bone, laid out like the instance poses, grow to sixteen. The first bone
    // shows where the translation goes; the second, with no equal values, shows that the rotation
    // is turned.
    const float source[2][12] = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    bones.writeData(0, source, 48, 0, 2);
    const float* m = bones.matrices.data();
    EXPECT_EQ(std::vector<float>(m, m + 16), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}));
    EXPECT_EQ(std::vector<float>(m + 16, m + 32),
              (std::vector<float>{1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 10, 11, 12, 1}));
    // Past the end is cut off; another format keeps no matrices.
    bones.writeData(0, source, 48, 1, 2);
    desc.format = 2;
    ApexRenderBoneBuffer none(desc);
    EXPECT_TRUE(none.matrices.empty());
    none.writeData(0, source, 48, 0, 1);
}

TEST_F(ApexBuffers, ResourceOwnsItsBuffersAndCountsThem) {
    NxUserRenderResourceDesc empty;
    ApexRenderResource bare(empty);
    EXPECT_EQ(bare.getVertexBufferCount(), 0u);
    // An index past the count gives null instead of reading the empty list.
    EXPECT_EQ(bare.getVertexBuffer(0), nullptr);
    NxUserRenderVertexBufferDesc vdesc;
    vdesc.formats[0] = 19;
    // The buffers stand before the resource so that they outlive it. The resource only records
    // itself as their owner.
    ApexRenderVertexBuffer vertices(vdesc);
    NxUserRenderBoneBufferDesc bdesc;
    ApexRenderBoneBuffer bones(bdesc);
    NxUserRenderResourceDesc desc;
    desc.vertexBuffers = {&vertices};
    desc.boneBuffer = &bones;
    desc.numBones = 3;
    desc.primitives = 9;
    ApexRenderResource resource(desc);
    EXPECT_EQ(vertices.owner, &resource);
    EXPECT_EQ(bones.owner, &resource);
    EXPECT_EQ(resource.getVertexBufferCount(), 1u);
    EXPECT_EQ(resource.boneCount, 3u);
    // GL_POINTS is itself 0, so the codes tried below give the same number as the starting
    // primitive.
    EXPECT_EQ(resource.glPrimitive(), 0u);
    for (std::uint32_t code : {5u, 6u}) {
        resource.primitive = code;
        EXPECT_EQ(resource.glPrimitive(), static_cast<std::uint32_t>(GL_POINTS));
    }
    ApexResourceManager manager;
    EXPECT_EQ(manager.getMaxBonesForMaterial(nullptr), 50u);
    // Releasing null must be accepted by both calls.
    manager.releaseVertexBuffer(nullptr);
    manager.releaseResource(nullptr);
}

} // namespace
} // namespace zv
