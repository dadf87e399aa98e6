// The post chain's pieces at 1280 x 720: the frame copy alone, the combine's
// base (its program without an effect, grading or not), and the whole
// chain of the default preset (sharpening and bloom on, motion blur and god
// rays left out, a grading that keeps every colour) through
// Renderer::drawPostEffects, as the trimmed frame draws it (first argument
// 0: the combine without the grading's arithmetic) and as the full frame
// draws it (1: the combine that grades). Every chain starts from the same
// noisy frame, drawn into the window before each iteration and not timed,
// and ends with glFinish.
//
// The copy's way is an argument throughout: 0 the GL's copy into an 8-bit
// RGB target (as every frame copied before), 1 the GL's copy into the RGBA
// target the renderer makes now, 2 the copy through main memory into it (as
// the renderer copies on Mesa's software rasteriser).
//
// The GL runs in a hidden SDL2 window (the offscreen driver without a
// display); pin the process and give Mesa's software rasteriser two
// threads, and interleave the runs to compare the ways:
//
//     LP_NUM_THREADS=2 taskset -c 0,1 build/bench/bench/bench_PostChainBench
//         --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//
// (one command line).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bench/support/BenchSmoke.h"
#include "platform/SdlWindow.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "scene/Impostor.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/WindowFrame.h"

namespace {

// Smoke runs draw a small frame.
const int width = benchsmoke::size(1280, 160), height = benchsmoke::size(720, 90);

struct Chain {
    zv::test::GLTestContext context{width, height};
    std::vector<std::uint8_t> noise;
    zv::VisibleSet set;
    zv::Renderer* renderer = nullptr;
    // The frame copy's target as it was made before: 8-bit RGB.
    zv::Ref<zv::Texture> rgbTarget;
    zv::Ref<zv::Texture> rgbaTarget;
    bool ready = false;

    ~Chain() {
        rgbTarget.release();
        rgbaTarget.release();
        delete renderer;
        zv::releaseImpostors();
        zv::clearMaterialCache();
        zv::clearShaderCaches();
        zv::clearTextureCache();
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    Chain() {
        if (!context.ok())
            return;
        zv::keepFreedMemoryForReuse();
        std::filesystem::current_path(CINDERVALE_DATA_DIR);
        zv::Texture::setCompressionEnabled(false);
        zv::setViewportSize(width, height);
        glViewport(0, 0, width, height);
        noise = zv::test::noiseFrame(width, height);
        renderer = new zv::Renderer;
        renderer->visibleSet = renderer->currentSet = renderer->shadowSet = renderer->reflectedSet = &set;
        renderer->init();
        renderer->setFrameTime(1.0f / 30.0f, 1.0f);
        rgbaTarget = renderer->refractionTarget;
        rgbTarget = zv::createTexture(width, height, GL_RGB, false, 2);
        if (rgbTarget.isValid()) {
            rgbTarget->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
            rgbTarget->setFilters(GL_NEAREST, GL_NEAREST);
            rgbTarget->contextUpload(true);
        }
        ready = rgbaTarget.isValid() && rgbTarget.isValid();
    }

    // Puts the copy's way in place: its target and whether it goes through
    // main memory.
    void useCopy(std::int64_t way) {
        renderer->exchangeRefractionTexture(way == 0 ? rgbTarget : rgbaTarget);
        renderer->copyThroughMemory = way == 2;
    }

    // The frame the chain starts from.
    void drawFrame() {
        zv::test::putFrame(width, height, noise);
        glFinish();
    }
};

// The one chain of the program, or null (the benchmark then skipped) when
// there is no GL context with the renderer's targets.
Chain* readyChain(benchmark::State& state) {
    static Chain c;
    if (c.ready)
        return &c;
    state.SkipWithError("no GL context with the renderer's targets");
    return nullptr;
}

void BM_FrameCopy(benchmark::State& state) {
    Chain* chainOrNull = readyChain(state);
    if (!chainOrNull)
        return;
    Chain& c = *chainOrNull;
    c.useCopy(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        c.drawFrame();
        state.ResumeTiming();
        c.renderer->copyScreenToTexture(c.renderer->refractionTarget);
        glFinish();
    }
}
BENCHMARK(BM_FrameCopy)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DefaultPostChain(benchmark::State& state) {
    Chain* chainOrNull = readyChain(state);
    if (!chainOrNull)
        return;
    Chain& c = *chainOrNull;
    zv::RenderOptions options;
    options.blur = options.godRays = false;
    options.fullPasses = state.range(0) == 1;
    c.useCopy(state.range(1));
    // The programs' code is built on their first draw: not timed.
    c.drawFrame();
    c.renderer->drawPostEffects(options);
    glFinish();
    for (auto _ : state) {
        state.PauseTiming();
        c.drawFrame();
        state.ResumeTiming();
        c.renderer->drawPostEffects(options);
        glFinish();
    }
}
BENCHMARK(BM_DefaultPostChain)
    ->Args({0, 0})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The combine's base: one full-screen rectangle of the post-render program
// without an effect over the frame copy, grading (first argument 0) or not
// (8), with a grading that keeps every colour, reading the copy's target of
// the way in the second argument.
void BM_CombineBase(benchmark::State& state) {
    Chain* chainOrNull = readyChain(state);
    if (!chainOrNull)
        return;
    Chain& c = *chainOrNull;
    c.useCopy(state.range(1));
    c.drawFrame();
    c.renderer->copyScreenToTexture(c.renderer->refractionTarget);
    zv::ShaderProgram& combine = *c.renderer->postRenderPrograms[state.range(0)];
    auto draw = [&] {
        combine.bind();
        glUniform1iARB(combine.getUniform("imageMap")->location, 0);
        glUniform4fARB(combine.getUniform("contrast_mul")->location, 1.0f, 1.0f, 1.0f, 1.0f);
        glUniform4fARB(combine.getUniform("contrast_bias")->location, 0.0f, 0.0f, 0.0f, 0.0f);
        glUniform3fARB(combine.getUniform("saturation")->location, 1.0f, 1.0f, 1.0f);
        zv::setActiveTextureUnit(GL_TEXTURE0);
        c.renderer->refractionTarget->bind();
        glBegin(GL_QUADS);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners) {
            glTexCoord2f((corner[0] + 1.0f) * 0.5f, (corner[1] + 1.0f) * 0.5f);
            glVertex2f(corner[0], corner[1]);
        }
        glEnd();
        zv::ShaderProgram::unbind();
        glFinish();
    };
    draw();
    for (auto _ : state)
        draw();
}
BENCHMARK(BM_CombineBase)
    ->Args({0, 0})
    ->Args({8, 0})
    ->Args({8, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
