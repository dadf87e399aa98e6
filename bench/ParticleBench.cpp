// Particle systems beside plain code doing the same work.
//
// Update: 20,000 live particles under Move, Gravity, AlphaFade and Spin
// through PSystem::update, against one loop over the same arrays doing the
// same arithmetic (ageing, gravity, the fade, the spin, the move). Sort: the
// comb sort of 1,536 slots by distance against std::sort of (distance, slot)
// pairs over the same scattered positions. Drawing: 1,536 billboards in
// immediate mode through PSystem::draw against the same vertices streamed
// into a vertex buffer and drawn at once, in a hidden window.
//
// Compare interleaved in one run:
//
//     build/rel/bench/bench_ParticleBench --benchmark_enable_random_interleaving=true
//         --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// (one command line).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/Random.h"
#include "effects/PHabit.h"
#include "effects/PSystem.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "tests/support/GLTestContext.h"

namespace {

// Builds particle systems from short inline texts and times three kinds of work on them, with one
// benchmark driving the particle system's own method and a partner doing the job by hand.
// runningSystem sets a fixed random state and brings a system to life; scatteredSystem builds on
// it with seeded positions, and DrawScene adds a GL context, so both halves of a pair start from
// the same data. Setup stays outside the timed loops. Throughput is reported in particles, which
// lets a pair be compared by rate.
constexpr std::uint32_t updateCount = 20000;
constexpr float step = 1.0f / 60.0f;

// The shared random state is set before parsing, so whatever the system draws from it while being
// built comes out the same for both partners. The closing update of zero seconds keeps
// first-update work out of the timed loops without moving time on.
zv::Ref<zv::PSystem> runningSystem(const std::string& text) {
    zv::globalRandom.state = 99;
    zv::Ref<zv::PSystem> s = zv::PSystem::parse(text, "bench.part", false);
    s->reset();
    s->activate();
    s->update(0.0f, false);
    return s;
}

// Count has to equal updateCount, and the fade times and LifeTime have to equal the constants in
// BM_ParticlePlainLoop. At 1/60 s a step, a life of 1,000,000 s takes about 60 million steps to
// run out, so the particle count holds steady while measuring.
const char* updateText = "Count 20000 HabitMove { } HabitGravity { } "
                         "HabitAlphaFade { FadeInTime 1 FadeOutTime 1 LifeTime 1000000 KillOnFinished 0 } "
                         "HabitSpin { Speed 90 }";

void BM_ParticleUpdate(benchmark::State& state) {
    zv::Ref<zv::PSystem> s = runningSystem(updateText);
    for (auto _ : state) {
        s->update(step, false);
        benchmark::DoNotOptimize(s->positions[0]);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * updateCount);
}
BENCHMARK(BM_ParticleUpdate);

// The same arithmetic as the four habits and the ageing, in one loop.
void BM_ParticlePlainLoop(benchmark::State& state) {
    zv::Ref<zv::PSystem> s = runningSystem(updateText);
    // The last three figures repeat updateText and must change with it. The text gives no
    // acceleration and no spin is copied here: the loop reads the spin from the system's own
    // array.
    const float acceleration = -32.15f, fadeIn = 1.0f, fadeOut = 1.0f, life = 1000000.0f;
    for (auto _ : state) {
        zv::PSystem& p = *s;
        const float outStart = life - fadeOut;
        for (std::uint32_t i = 0; i < updateCount; ++i) {
            if (p.flags[i] & zv::ParticleFree)
                continue;
            // Ageing comes first, and the fade below works from the new age.
            const float a = p.ages[i] += step;
            p.velocities[i].y += acceleration * step;
            std::uint8_t& alpha = p.colors[i].a;
            // Fade-in follows 1 - t * t, rising fast and then levelling off: at age 0.5, t is 0.5
            // and alpha is 255 * 0.75, cut to 191.
            if (fadeIn > a && a >= 0.0f) {
                const float t = 1.0f - a / fadeIn;
                alpha = static_cast<std::uint8_t>(255.0f * (1.0f - t * t));
            } else if (outStart < a && a < life) {
                // Fade-out is the plain square, over the last second of life: half a second before
                // the end t is 0.5 and alpha is 255 * 0.25, cut to 63.
                const float t = 1.0f - (a - outStart) / fadeOut;
                alpha = static_cast<std::uint8_t>(255.0f * t * t);
            } else {
                // Ages between the two fades land here and stay opaque, as would a negative age;
                // from the end of life on, alpha is 0.
                alpha = a >= life ? 0 : 255;
            }
            p.rotations[i] += p.spins[i] * step;
            // The move uses the velocity gravity has just changed. From rest, one step gives a y
            // velocity of about -0.536 and a fall of about 0.0089.
            p.positions[i].x += p.velocities[i].x * step;
            p.positions[i].y += p.velocities[i].y * step;
            p.positions[i].z += p.velocities[i].z * step;
        }
        benchmark::DoNotOptimize(p.positions[0]);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * updateCount);
}
BENCHMARK(BM_ParticlePlainLoop);

// 1,536 particles scattered in front of the camera.
zv::Ref<zv::PSystem> scatteredSystem() {
    zv::Ref<zv::PSystem> s = runningSystem("Count 1536 BlendAlpha Size 0.05");
    // A generator of its own gives the same scatter on each call, whatever has been drawn from the
    // global one.
    zv::RandomGenerator local(5);
    for (std::uint32_t i = 0; i < s->Count; ++i)
        s->positions[i] = zv::Vector3(local.range(-3, 3), local.range(-3, 3), local.range(-20, -2));
    // The identity matrix puts the camera at the origin, which BM_DepthSortStd relies on when it
    // takes a position's own length as its distance.
    zv::Matrix4 camera;
    camera.setIdentity();
    zv::setCameraMatrix(camera, false);
    return s;
}

void BM_DepthSortComb(benchmark::State& state) {
    zv::Ref<zv::PSystem> s = scatteredSystem();
    for (auto _ : state) {
        // Slots go back to index order before each sort; otherwise later iterations would sort a
        // list already in order. This reset is part of the measured time.
        for (std::uint32_t i = 0; i < s->Count; ++i)
            s->sortOrder[i] = static_cast<std::uint16_t>(i);
        s->depthSort();
        benchmark::DoNotOptimize(s->sortOrder[0]);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1536);
}
BENCHMARK(BM_DepthSortComb);

void BM_DepthSortStd(benchmark::State& state) {
    zv::Ref<zv::PSystem> s = scatteredSystem();
    std::vector<std::pair<float, std::uint16_t>> keys(s->Count);
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < s->Count; ++i) {
            const zv::Vector3& p = s->positions[i];
            // Squared distance sorts the same way as distance and saves the root: (3, 0, -4) gives
            // 25 for a distance of 5.
            keys[i] = {p.x * p.x + p.y * p.y + p.z * p.z, static_cast<std::uint16_t>(i)};
        }
        // Farthest first, the order alpha blending needs. Equal distances may come out in either
        // order, since the slot is not compared.
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (std::uint32_t i = 0; i < s->Count; ++i)
            s->sortOrder[i] = keys[i].second;
        benchmark::DoNotOptimize(s->sortOrder[0]);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1536);
}
BENCHMARK(BM_DepthSortStd);

// The hidden window with the particle programs built, the camera looking
// down -z.
struct DrawScene {
    DrawScene() : context(256, 256) {
        // This changes the working directory of the whole process, and has to come before shaders
        // are loaded by relative path.
        std::filesystem::current_path(CINDERVALE_DATA_DIR);
        zv::initParticleShaders();
        glViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // With the near plane at 1 and edges at 1, the view is as wide to each side as it is deep:
        // particles at depth 3 or more are inside, while nearer ones can be cut off.
        glFrustum(-1, 1, -1, 1, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        system = scatteredSystem();
    }
    // Declared before the system so that it is created first and destroyed last, leaving GL
    // available while the system is let go.
    zv::test::GLTestContext context;
    zv::Ref<zv::PSystem> system;
};

void BM_DrawImmediate(benchmark::State& state) {
    DrawScene scene;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.system->draw();
        // Waits for the drawing to complete, so the time covers rendering and not just the
        // queueing of commands.
        glFinish();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1536);
    zv::ShaderProgram::unbind();
}
BENCHMARK(BM_DrawImmediate);

// The same four vertices per particle (position, texture coordinate, corner
// offset, rotation) written into a streaming buffer and drawn at once.
void BM_DrawStreamingBuffer(benchmark::State& state) {
    DrawScene scene;
    zv::PSystem& s = *scene.system;
    // Ten packed floats, 40 bytes a vertex; the stride and offsetof values below depend on this
    // layout.
    struct Vertex {
        float position[3];
        float uv[2];
        float offset[2];
        float turn[3];
    };
    std::vector<Vertex> vertices(s.Count * 4);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    const zv::Ref<zv::ShaderProgram> program =
        zv::getShaderProgram("base/shaders/particle.vert", "base/shaders/particle.frag", 2);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        std::size_t v = 0;
        for (std::uint32_t k = 0; k < s.Count; ++k) {
            // Draws in the stored sort order, which is not recomputed here, so no sorting cost
            // enters this loop.
            const std::uint32_t i = s.sortOrder[k];
            const zv::Vector3& p = s.positions[i];
            const zv::ParticleExtents& e = s.sizes[i];
            const zv::ParticleTexCoord& t = s.texCoords[i];
            // Rows hold offset x, offset y, u, v and run round the quad from the bottom left.
            // GL_QUADS joins four vertices in sequence, so another order would cross the edges.
            const float corners[4][4] = {{e.left, e.bottom, t.uLeft, t.vBottom},
                                         {e.right, e.bottom, t.uRight, t.vBottom},
                                         {e.right, e.top, t.uRight, t.vTop},
                                         {e.left, e.top, t.uLeft, t.vTop}};
            for (const auto& c : corners)
                vertices[v++] = {{p.x, p.y, p.z}, {c[2], c[3]}, {c[0], c[1]}, {0.0f, 0.0f, 0.0f}};
        }
        program->bind();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // Passing null first asks for fresh storage, so the driver need not wait for the previous
        // draw to finish with the old contents.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), nullptr,
                     GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                        vertices.data());
        glEnableClientState(GL_VERTEX_ARRAY);
        // With a buffer bound, the pointer arguments are byte offsets into it, so the binding must
        // come before these calls.
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
        for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE2}) {
            glClientActiveTexture(unit);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glClientActiveTexture(GL_TEXTURE0);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
        glClientActiveTexture(GL_TEXTURE1);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, offset)));
        glClientActiveTexture(GL_TEXTURE2);
        glTexCoordPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, turn)));
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size()));
        // Walking the units backwards leaves unit 0 selected, the GL default.
        for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
            glClientActiveTexture(unit);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisable(GL_BLEND);
        glFinish();
    }
    glDeleteBuffers(1, &buffer);
    zv::ShaderProgram::unbind();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1536);
}
BENCHMARK(BM_DrawStreamingBuffer);

} // namespace
