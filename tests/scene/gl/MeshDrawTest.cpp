// Mesh GPU buffers and vertex-array drawing against the driver: the
// interleaved layout, index widths, colour bytes, and the same pixels from
// the buffer and from the CPU arrays.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "anim/Mesh.h"
#include "anim/MeshBuffer.h"
#include "core/PerfHUD.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "scene/VertexArrays.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/support/GLTestContext.h"

namespace {

using zv::Mesh;
using zv::MeshBuffer;
using zv::MeshChunk;
using zv::Ref;
using zv::test::newArray;

// The context is a member, so it is built before SetUp runs and each test has its own 32 by 32
// view. A skip in SetUp keeps the test body from running, so the tests may use buffer calls
// without asking again.
class MeshDrawTest : public ::testing::Test {
protected:
    zv::test::GLTestContext context{32, 32};
    void SetUp() override {
        if (!context.ok())
            GTEST_SKIP() << "no GL context: " << context.error();
        zv::setGLDriverInfo(nullptr);
        if (!zv::hasVertexBufferObjects())
            GTEST_SKIP() << "no vertex buffer objects";
    }
};

// Reads the vertex buffer back from GL, so the tests check what was uploaded and not a CPU copy.
// The cast widens the stride before the product. The array buffer binding is 0 afterwards,
// whatever it was before.
std::vector<std::uint8_t> vertexBytes(const MeshBuffer& b) {
    std::vector<std::uint8_t> bytes(std::size_t(b.stride) * b.vertexCount);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.vertexBuffer);
    glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, GLsizeiptrARB(bytes.size()), bytes.data());
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return bytes;
}

// Copies the four bytes out, since a float read through a cast byte pointer would break the
// aliasing rules. The caller keeps at + 4 within the vector.
float floatAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    float f;
    std::memcpy(&f, &bytes[at], 4);
    return f;
}

TEST_F(MeshDrawTest, LayoutFollowsTheArraysTheChunkHas) {
    // Positions, normals, 3-wide colours and one 2-wide set: 36 bytes.
    MeshChunk c;
    zv::test::fillQuad(c, "q", 1.0f, false);
    c.normals = newArray<float>({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
    c.colorWidth = 3;
    c.colors = newArray<float>({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
    c.texCoordSetCount = 1;
    c.texCoordSets = new zv::TexCoordSet[1];
    c.texCoordSets[0] = {newArray<float>({0, 0, 1, 0, 1, 1, 0.25f, 0.75f}), 2};
    Ref<MeshBuffer> b = MeshBuffer::create(c);
    ASSERT_TRUE(b.isValid());
    // Offsets are running sums: 12 bytes of position, 12 of normal, 4 of colour and 8 of texture
    // coordinates make 36.
    EXPECT_EQ(b->stride, 36u);
    EXPECT_EQ(b->positionOffset, 0);
    EXPECT_EQ(b->normalOffset, 12);
    EXPECT_EQ(b->colorOffset, 24);
    // Three floats a vertex go in and four bytes come out, so the texture coordinates start at 24
    // + 4 = 28.
    EXPECT_EQ(b->colorSize, 4);
    EXPECT_EQ(b->colorType, GLenum(GL_UNSIGNED_BYTE));
    EXPECT_EQ(b->texCoordOffsets[0], 28);
    EXPECT_EQ(b->texCoordSizes[0], 2);
    EXPECT_EQ(b->indexType, GLenum(GL_UNSIGNED_SHORT));
    const std::vector<std::uint8_t> bytes = vertexBytes(*b);
    // Vertex 3 starts at byte 108, so its pair lies at 136 and 140. It is the one vertex whose
    // coordinates are not 0 or 1, so a wrong stride or offset shows up.
    EXPECT_EQ(floatAt(bytes, 36 * 3 + 28), 0.25f);
    EXPECT_EQ(floatAt(bytes, 36 * 3 + 32), 0.75f);
    EXPECT_EQ(bytes[36 * 1 + 24 + 1], 255); // green of vertex 1
    EXPECT_EQ(bytes[36 * 1 + 24 + 3], 255); // alpha added

    // Every array: tangents, binormals, weights then palette indices, both
    // sets, the channel.
    Ref<Mesh> mesh = zv::test::makeTwoChunkMesh();
    // Built before the buffer is made, so that the buffer can carry palette slots in place of bone
    // numbers.
    mesh->buildBonePalettes();
    Ref<MeshBuffer> all = MeshBuffer::create(mesh->chunk(0));
    ASSERT_TRUE(all.isValid());
    // After the 28 bytes of position, normal and colour come 16 of tangent, 12 of binormal, 8 of
    // weights, 8 of palette indices, 8 and 4 for the two coordinate sets and 16 for the channel:
    // 100 in all.
    EXPECT_EQ(all->tangentOffset, 28);
    EXPECT_EQ(all->binormalOffset, 44);
    EXPECT_EQ(all->weightOffset, 56);
    EXPECT_EQ(all->paletteIndexOffset, 64);
    EXPECT_EQ(all->weightSize, 2);
    EXPECT_EQ(all->texCoordOffsets, (std::vector<std::int32_t>{72, 80}));
    EXPECT_EQ(all->channelOffsets, (std::vector<std::int32_t>{84}));
    EXPECT_EQ(all->stride, 100u);
    EXPECT_FALSE(all->hasReplicaIndex);
    const std::vector<std::uint8_t> allBytes = vertexBytes(*all);
    // Byte 268: vertex 2 at 200, the palette indices at 64, and 4 more for the second influence.
    EXPECT_FLOAT_EQ(floatAt(allBytes, 100 * 2 + 64 + 4), 2.01f); // bone 12 in slot 2

    // A skinned chunk with four influences adds 32 bytes.
    MeshChunk s;
    zv::test::fillQuad(s, "s", 0.0f, false);
    // Four vertices with four influences each need 16 entries in every array. The weights and the
    // palette indices take 16 bytes a vertex each; the bone indices add nothing to the stride.
    s.boneInfluences = 4;
    s.boneWeights = newArray<float>(std::vector<float>(16, 0.25f));
    s.boneIndices = newArray<std::int32_t>(std::vector<std::int32_t>(16, 1));
    s.paletteIndices = newArray<float>(std::vector<float>(16, 0.01f));
    Ref<MeshBuffer> skinned = MeshBuffer::create(s);
    ASSERT_TRUE(skinned.isValid());
    EXPECT_EQ(skinned->stride, 12u + 32u);
    EXPECT_EQ(skinned->weightOffset, 12);
    EXPECT_EQ(skinned->paletteIndexOffset, 28);

    // The Ref still holds the object after destroy, so its fields can be read: the buffer name and
    // stride are back to 0, while the weight type is GL_FLOAT and not 0.
    skinned->destroy();
    EXPECT_EQ(skinned->vertexBuffer, 0u);
    EXPECT_EQ(skinned->stride, 0u);
    EXPECT_EQ(skinned->weightType, GLenum(GL_FLOAT));
}

TEST_F(MeshDrawTest, IndexWidthFollowsTheVertexCount) {
    // The two counts sit on either side of the switch. The width goes by the vertex count, not the
    // largest index: with 65536 vertices the last index, 65535, would still fit 16 bits, yet the
    // buffer uses 32.
    for (std::uint32_t vertices : {65535u, 65536u}) {
        MeshChunk c;
        c.vertexCount = vertices;
        c.positions = new float[std::size_t(vertices) * 3]();
        c.indexCount = 3;
        c.indices = newArray<std::uint32_t>({0, 1, vertices - 1});
        Ref<MeshBuffer> b = MeshBuffer::create(c);
        ASSERT_TRUE(b.isValid());
        EXPECT_EQ(b->indexType, GLenum(vertices > 65535 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT)) << vertices;
        std::vector<std::uint8_t> bytes(vertices > 65535 ? 12 : 6);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b->indexBuffer);
        glGetBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0, GLsizeiptrARB(bytes.size()), bytes.data());
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        std::uint32_t last = 0;
        // A third of the bytes is one index, 2 or 4 wide, and the third index starts at twice
        // that, byte 4 or 8. With 16-bit indices the copy fills the low half of the zeroed value
        // on a little-endian machine.
        std::memcpy(&last, &bytes[bytes.size() / 3 * 2], bytes.size() / 3);
        EXPECT_EQ(last, vertices - 1);
    }
}

TEST_F(MeshDrawTest, ChunksWithoutIndicesOrArraysGetNoBuffer) {
    MeshChunk loose;
    loose.vertexCount = 3;
    loose.positions = new float[9]();
    // Positions without indices here, indices without positions below: either gap gives a null
    // Ref, not a half-filled buffer.
    EXPECT_TRUE(MeshBuffer::create(loose).isNull());
    MeshChunk empty;
    empty.vertexCount = 3;
    empty.indexCount = 3;
    empty.indices = newArray<std::uint32_t>({0, 1, 2});
    EXPECT_TRUE(MeshBuffer::create(empty).isNull());

    // A mesh keeps drawing from the CPU for such chunks.
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    mesh->chunk(0).vertexCount = 3;
    mesh->chunk(0).positions = new float[9]();
    mesh->createBuffers(true);
    EXPECT_TRUE(mesh->chunk(0).buffer.isNull());
}

TEST_F(MeshDrawTest, ColoursOutsideTheRangeAreClampedNotWrapped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int byte;
    };
    // The conversion cuts off and does not round: 0.5 * 255 = 127.5 gives 127. Unclamped, 2.01
    // would give 512, which wraps to 0 in a byte. NaN needs an answer of its own because
    // converting it to an integer is undefined.
    const Case cases[] = {{-0.5f, 0},   {0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {1.5f, 255},
                          {2.01f, 255}, {nan, 0},  {inf, 255},  {-inf, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(zv::colorByte(c.value), c.byte) << c.value;

    MeshChunk c;
    zv::test::fillQuad(c, "q", 0.0f, false);
    c.colorWidth = 4;
    c.colors = newArray<float>({1.5f, -1, 2.01f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Ref<MeshBuffer> b = MeshBuffer::create(c);
    ASSERT_TRUE(b.isValid());
    const std::vector<std::uint8_t> bytes = vertexBytes(*b);
    // The colour follows the 12 bytes of position, so bytes 12 to 15 are vertex 0. With four-wide
    // colours the alpha comes from the array: 0.5 becomes 127.
    EXPECT_EQ(bytes[12], 255);
    EXPECT_EQ(bytes[13], 0);
    EXPECT_EQ(bytes[14], 255);
    EXPECT_EQ(bytes[15], 127);
}

// A quad over the whole view with corner colours that bytes and floats
// carry alike.
void setUpView() {
    glViewport(0, 0, 32, 32);
    glMatrixMode(GL_PROJECTION);
    // With both matrices at identity, positions from -1 to 1 span the view exactly.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    // Clearing before every draw keeps a later draw from passing on the pixels an earlier one
    // left.
    glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<std::uint8_t> readPixels() {
    std::vector<std::uint8_t> pixels(32 * 32 * 4);
    // Rows run from the bottom up: pixel (x, y) starts at byte (y * 32 + x) * 4, and byte 0 is the
    // lower left corner.
    glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Ref<Mesh> colourQuad() {
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    MeshChunk& c = mesh->chunk(0);
    c.vertexCount = 4;
    c.positions = newArray<float>({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
    c.indexCount = 6;
    // The corners run anticlockwise from the lower left, so the first triangle is the lower right
    // half and the second the upper left.
    c.indices = newArray<std::uint32_t>({0, 1, 2, 0, 2, 3});
    c.colorWidth = 3;
    // A whole number of byte steps, like 0 and 1. A value such as 0.5 would be 127 in the buffer
    // but 127.5 steps in the CPU floats, and the two pictures could differ.
    const float k = 51.0f / 255.0f;
    c.colors = newArray<float>({1, 0, 0, 0, 1, 0, 0, 0, 1, k, k, 1});
    return mesh;
}

TEST_F(MeshDrawTest, BufferAndCpuArraysDrawTheSamePixelsAndCountTheDraws) {
    Ref<Mesh> mesh = colourQuad();
    mesh->createBuffers(true);
    ASSERT_TRUE(mesh->chunk(0).buffer.isValid());
    const int flags = zv::vertexPositions | zv::vertexColors;

    setUpView();
    // The counters are shared and keep running, so the test compares differences from here. Six
    // indices make 2 triangles a draw, hence 2 and then 4 after the second draw.
    const std::uint64_t triangles = zv::PerfHUD::count(zv::PerfHUD::countTriangles);
    const std::uint64_t calls = zv::PerfHUD::count(zv::PerfHUD::countDrawCalls);
    zv::drawVertexArrays(mesh->chunk(0), flags, GL_TRIANGLES, true);
    const std::vector<std::uint8_t> fromBuffer = readPixels();
    EXPECT_EQ(zv::PerfHUD::count(zv::PerfHUD::countTriangles) - triangles, 2u);
    EXPECT_EQ(zv::PerfHUD::count(zv::PerfHUD::countDrawCalls) - calls, 1u);

    setUpView();
    zv::drawVertexArrays(mesh->chunk(0), flags, GL_TRIANGLES, false);
    const std::vector<std::uint8_t> fromCpu = readPixels();
    EXPECT_EQ(zv::PerfHUD::count(zv::PerfHUD::countTriangles) - triangles, 4u);
    EXPECT_EQ(zv::PerfHUD::count(zv::PerfHUD::countDrawCalls) - calls, 2u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    EXPECT_EQ(fromBuffer, fromCpu);
    // Not a blank picture: the red corner is red.
    EXPECT_GT(fromBuffer[0], 200);
    EXPECT_LT(fromBuffer[1], 50);

    // The CPU colours asked for with 0x800 come out the same too, and a
    // chunk whose arrays were freed still draws from its buffer.
    setUpView();
    zv::drawVertexArrays(mesh->chunk(0), zv::vertexPositions | zv::vertexCpuColors, GL_TRIANGLES, true);
    EXPECT_EQ(readPixels(), fromCpu);
    // Comes after the last CPU draw, since from here on the buffer alone holds the vertex data.
    mesh->freeVertexArrays(false);
    setUpView();
    zv::drawVertexArrays(mesh->chunk(0), flags, GL_TRIANGLES, true);
    EXPECT_EQ(readPixels(), fromBuffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Counts the buffer binds the drawing code makes.
int bindCalls = 0;
decltype(epoxy_glBindBufferARB) realBindBuffer = nullptr;
// Stands in for epoxy's function pointer, so it needs the same signature and calling convention.
// It passes the call on, so the draws still work while they are counted.
void GLAPIENTRY countingBindBuffer(GLenum target, GLuint buffer) {
    ++bindCalls;
    realBindBuffer(target, buffer);
}

TEST_F(MeshDrawTest, ABatchBindsOnlyWhatChanges) {
    Ref<Mesh> mesh = colourQuad();
    mesh->createBuffers(true);
    Ref<Mesh> other = colourQuad();
    other->createBuffers(true);
    const int flags = zv::vertexPositions | zv::vertexColors;
    setUpView();

    const auto saved = epoxy_glBindBufferARB;
    // Asked of SDL and not taken from the saved pointer, because epoxy's pointer can start as a
    // stub that looks the function up and writes the result over the pointer, which would remove
    // the counter.
    realBindBuffer = reinterpret_cast<decltype(realBindBuffer)>(SDL_GL_GetProcAddress("glBindBufferARB"));
    ASSERT_NE(realBindBuffer, nullptr);
    // Swapped in after the assertion, which returns on failure. The checks up to the restoring
    // line are EXPECTs, which carry on, so the pointer is put back even when a count is wrong.
    epoxy_glBindBufferARB = countingBindBuffer;
    zv::beginVertexArrays();
    // Reset after the batch opens, so that binds made by opening it do not count.
    bindCalls = 0;
    zv::drawVertexArrays(mesh->chunk(0), flags, GL_TRIANGLES, true);
    EXPECT_EQ(bindCalls, 2); // vertex and index buffer
    zv::drawVertexArrays(mesh->chunk(0), flags, GL_TRIANGLES, true);
    EXPECT_EQ(bindCalls, 2);
    zv::drawVertexArrays(other->chunk(0), flags, GL_TRIANGLES, true);
    EXPECT_EQ(bindCalls, 4);
    // A CPU draw inside the batch lets go of the buffers; the next buffer
    // draw binds again.
    zv::drawVertexArrays(other->chunk(0), flags, GL_TRIANGLES, false);
    zv::drawVertexArrays(other->chunk(0), flags, GL_TRIANGLES, true);
    // Of the four more binds, two are the CPU draw letting go of both buffers and two are the next
    // draw binding them again.
    EXPECT_EQ(bindCalls, 8);
    zv::endVertexArrays();
    epoxy_glBindBufferARB = saved;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MeshDrawTest, ClonesDrawWithTheSourcesBuffersUntilTheyBuildTheirOwn) {
    Ref<Mesh> source = colourQuad();
    source->createBuffers(true);
    Ref<Mesh> clone = Mesh::clone(source, true);
    EXPECT_EQ(clone->chunk(0).buffer, source->chunk(0).buffer);
    // With false, a chunk that has a buffer keeps it, here the shared one; with true it gets a new
    // one.
    clone->createBuffers(false);
    EXPECT_EQ(clone->chunk(0).buffer, source->chunk(0).buffer);
    clone->createBuffers(true);
    EXPECT_NE(clone->chunk(0).buffer, source->chunk(0).buffer);
    clone->releaseBuffers();
    EXPECT_TRUE(clone->chunk(0).buffer.isNull());
}

TEST_F(MeshDrawTest, BufferBatchDrawsRanges) {
    Ref<Mesh> mesh = colourQuad();
    mesh->createBuffers(true);
    const MeshBuffer& b = *mesh->chunk(0).buffer;
    setUpView();
    const std::uint64_t triangles = zv::PerfHUD::count(zv::PerfHUD::countTriangles);
    zv::beginBufferBatch();
    zv::bindBufferArrays(b, zv::vertexPositions | zv::vertexColors);
    // Starts at index 3 and takes three: 0, 2, 3. The arrays must be bound first, as the call
    // names no buffer.
    zv::drawBufferRange(3, 3, 0, 4, GL_TRIANGLES);
    zv::endBufferBatch();
    EXPECT_EQ(zv::PerfHUD::count(zv::PerfHUD::countTriangles) - triangles, 1u);
    // Only the second triangle (upper left) is drawn.
    const std::vector<std::uint8_t> pixels = readPixels();
    EXPECT_EQ(pixels[(2 * 32 + 29) * 4 + 0], 0); // lower right stays clear
    // Pixel (2, 29) lies near vertex 3, whose blue is 1.
    EXPECT_GT(pixels[(29 * 32 + 2) * 4 + 2], 100);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace

#include <filesystem>

#include "core/Startup.h"
#include "render/Material.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "tests/support/TestFolder.h"

namespace {

// Sidecars that name the game's own materials: their programs come from
// base/shaders, so this runs in the data folder with a context.
TEST_F(MeshDrawTest, RigReportsASkinnedMaterialOnAnUnskinnedChunkAndUploadsDamageTextures) {
    zv::test::TestFolder folder("meshrig-gl");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The material and texture paths in the rig are relative to the data folder. The old folder is
    // saved first so that it can be restored at the end.
    std::filesystem::current_path(std::string(CINDERVALE_TEST_DATA) + "/../../data");
    zv::textureCacheEnabled = false;

    Ref<Mesh> mesh = zv::test::makeTwoChunkMesh();
    mesh->setName("box.mesh");
    // The rig takes the mesh file's name with another extension: loadRig gets box.mesh and reads
    // box.rig beside it.
    folder.write("box.rig", "MChunk floor base/texturelib/default_mtl_skinned.mat\n"
                            "MChunk top base/texturelib/default_mtl_skinned.mat\n"
                            "Damage floor 2 2 1 0 0 base/texturelib/default.tga\n");
    {
        zv::test::LogCapture errors(zv::errorLog);
        ASSERT_TRUE(mesh->loadRig(folder.path("box.mesh")));
        // "top" has bone weights and indices; "floor" has none.
        EXPECT_EQ(errors.text(), "Mesh: box.mesh, Chunk: floor is using a skinned material but has no "
                                 "skinning data! Fix this!!\n");
    }
    // Chunk 1 is "floor": it keeps the skinned material despite the message, and the Damage line
    // gives it a texture with a scale of 2.
    EXPECT_EQ(mesh->chunk(1).material->getVertexFormat() & zv::vertexSkin, zv::vertexSkin);
    ASSERT_TRUE(mesh->chunk(1).damageTexture.isValid());
    EXPECT_EQ(mesh->chunk(1).damageUvScale[0], 2.0f);

    // The mesh lets go of its materials and textures before the caches are emptied, and all of
    // this happens while the fixture's context still exists.
    mesh.release();
    zv::Material::unbindAll();
    zv::clearMaterialCache();
    zv::clearTextureCache();
    zv::clearShaderCaches();
    zv::forgetBoundTextures();
    zv::textureCacheEnabled = true;
    std::filesystem::current_path(previous);
}

} // namespace
