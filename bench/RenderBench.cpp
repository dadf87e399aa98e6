// A frame of the renderer beside a bare loop over the same geometry.
//
// The scene: 300 instances of a 960-triangle sphere in a 20 x 15 grid in
// front of the camera, every one with the default environment-lit material,
// the sun (casting the dynamic shadow when the level's environment allows)
// and the post effects on (motion blur, sharpening, bloom, god rays), drawn
// at 1280 x 720 through Renderer::render. The baseline draws the same
// buffers with the same material's one program bound once, each instance
// under its matrix, and nothing else: no depth pre-pass, shadow, light or
// post pass. Both clear the frame first and end it with glFinish.
//
// The GL runs in a hidden SDL2 window (the offscreen driver without a
// display); pin the process and give Mesa's software rasteriser two
// threads to compare with other machines:
//
//     LP_NUM_THREADS=2 taskset -c 0,1 build/bench/bench/bench_RenderBench

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "bench/support/BenchSmoke.h"
#include "platform/SdlWindow.h"
#include "render/Environment.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "scene/Impostor.h"
#include "scene/Renderer.h"
#include "scene/VertexArrays.h"
#include "scene/VisibleSet.h"
#include "tests/support/GLTestContext.h"

namespace {

// Smoke runs draw a small frame.
const int width = benchsmoke::size(1280, 160), height = benchsmoke::size(720, 90);

// A UV sphere of radius 1: 16 rings of 30 segments.
zv::Ref<zv::Mesh> makeSphere(const zv::Ref<zv::Material>& material) {
    constexpr std::uint32_t rings = 16, segments = 30;
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& c = mesh->chunk(0);
    c.material = material;
    c.vertexCount = (rings + 1) * (segments + 1);
    c.positions = new float[c.vertexCount * 3];
    c.normals = new float[c.vertexCount * 3];
    c.tangents = new float[c.vertexCount * 3];
    c.tangentWidth = 3;
    c.binormals = new float[c.vertexCount * 3];
    c.binormalWidth = 3;
    c.texCoordSetCount = 1;
    c.texCoordSets = new zv::TexCoordSet[1];
    c.texCoordSets[0] = {new float[c.vertexCount * 2], 2};
    std::uint32_t v = 0;
    for (std::uint32_t r = 0; r <= rings; ++r) {
        const float theta = 3.14159265f * float(r) / float(rings);
        for (std::uint32_t s = 0; s <= segments; ++s, ++v) {
            const float phi = 2.0f * 3.14159265f * float(s) / float(segments);
            const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            const float t[3] = {-std::sin(phi), 0.0f, std::cos(phi)};
            for (int i = 0; i < 3; ++i) {
                c.positions[v * 3 + i] = c.normals[v * 3 + i] = n[i];
                c.tangents[v * 3 + i] = t[i];
            }
            c.binormals[v * 3] = n[1] * t[2] - n[2] * t[1];
            c.binormals[v * 3 + 1] = n[2] * t[0] - n[0] * t[2];
            c.binormals[v * 3 + 2] = n[0] * t[1] - n[1] * t[0];
            c.texCoordSets[0].data[v * 2] = float(s) / float(segments);
            c.texCoordSets[0].data[v * 2 + 1] = float(r) / float(rings);
        }
    }
    c.indexCount = rings * segments * 6;
    c.indices = new std::uint32_t[c.indexCount];
    std::uint32_t at = 0;
    for (std::uint32_t r = 0; r < rings; ++r)
        for (std::uint32_t s = 0; s < segments; ++s) {
            const std::uint32_t a = r * (segments + 1) + s, b = a + segments + 1;
            const std::uint32_t quad[6] = {a, a + 1, b, b, a + 1, b + 1};
            for (std::uint32_t q : quad)
                c.indices[at++] = q;
        }
    mesh->computeBounds();
    mesh->createBuffers(true);
    return mesh;
}

struct Scene {
    zv::test::GLTestContext context{width, height};
    zv::Ref<zv::Material> material;
    zv::Ref<zv::Mesh> sphere;
    std::vector<zv::Ref<zv::MeshInstance>> instances;
    zv::Ref<zv::Environment> environment;
    zv::VisibleSet set;
    zv::Renderer* renderer = nullptr;
    bool ready = false;

    // Everything drawn goes while its context is still current: the
    // renderer, the impostor atlas it made and the caches' programs and
    // textures.
    ~Scene() {
        delete renderer;
        zv::releaseImpostors();
        instances.clear();
        sphere.release();
        material.release();
        environment.release();
        zv::clearMaterialCache();
        zv::clearShaderCaches();
        zv::clearTextureCache();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Scene() {
        if (!context.ok() || !zv::hasVertexBufferObjects())
            return;
        // The heap as the game's window leaves it, for both loops.
        zv::keepFreedMemoryForReuse();
        std::filesystem::current_path(CINDERVALE_DATA_DIR);
        // Nothing is written beside the images.
        zv::Texture::setCompressionEnabled(false);
        zv::setViewportSize(width, height);
        glViewport(0, 0, width, height);
        material = zv::loadMaterial(zv::defaultMaterialPath, true);
        if (material.isNull())
            return;
        sphere = makeSphere(material);
        for (int z = 0; z < 15; ++z)
            for (int x = 0; x < 20; ++x) {
                zv::Ref<zv::MeshInstance> instance = zv::MeshInstance::create(sphere, {});
                instance->world.setIdentity();
                instance->world.M[12] = (float(x) - 9.5f) * 3.0f;
                instance->world.M[13] = -2.0f + 0.3f * float(z);
                instance->world.M[14] = -6.0f - 3.0f * float(z);
                instance->previousWorld = instance->world;
                set.meshes.append(instance.get());
                set.meshChunks.push_back({instance.get(), &sphere->chunk(0)});
                instances.push_back(instance);
            }
        environment = zv::Ref<zv::Environment>(new zv::Environment);
        environment->apply();

        zv::Matrix4 camera;
        camera.setIdentity();
        camera.M[13] = 2.0f;
        camera.M[14] = 4.0f;
        zv::Matrix4 view = camera;
        view.invertAffine();
        for (int frame = 0; frame < 3; ++frame) {
            zv::setCameraMatrix(camera, true);
            zv::setViewMatrix(view, true);
        }
        zv::setCameraPosition(zv::Vector4(0, 2, 4, 1));
        zv::setFieldOfView(60.0f);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double top = std::tan(30.0 * 3.14159265 / 180.0);
        glFrustum(-top * width / height, top * width / height, -top, top, 1.0, 500.0);
        zv::Matrix4 projection;
        glGetFloatv(GL_PROJECTION_MATRIX, projection.M);
        zv::setProjectionMatrix(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view.M);

        renderer = new zv::Renderer;
        renderer->visibleSet = renderer->shadowSet = renderer->reflectedSet = &set;
        renderer->init();
        renderer->setEnvironment(environment.get());
        renderer->setFrameTime(1.0f / 30.0f, 1.0f);
        // The driver compiles each program's code at its first draws: not
        // part of a frame.
        zv::RenderOptions options;
        for (int frame = 0; frame < 2; ++frame)
            renderer->render(options);
        glFinish();
        ready = true;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_RendererFrame(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL context with vertex buffer objects");
        return;
    }
    zv::RenderOptions options;
    // Argument 1: without the depth pre-pass, for reference.
    options.depthFill = state.range(0) == 0;
    for (auto _ : state) {
        s.renderer->render(options);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(s.instances.size()));
}
BENCHMARK(BM_RendererFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareLoopSameGeometry(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL context with vertex buffer objects");
        return;
    }
    const zv::MeshChunk& chunk = s.sphere->chunk(0);
    const int format = s.material->getVertexFormat(zv::channelEnvironment);
    for (auto _ : state) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        s.material->bind(zv::channelEnvironment);
        zv::beginVertexArrays();
        for (const zv::Ref<zv::MeshInstance>& instance : s.instances) {
            glPushMatrix();
            glMultMatrixf(instance->world.M);
            zv::drawVertexArrays(chunk, format, GL_TRIANGLES, true);
            glPopMatrix();
        }
        zv::endVertexArrays();
        zv::Material::unbindAll();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(s.instances.size()));
}
BENCHMARK(BM_BareLoopSameGeometry)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
