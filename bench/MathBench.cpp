// Matrix products and vector transforms over arrays, the per-object and
// per-vertex work of a frame.
#include "core/Matrix.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Each benchmark builds its inputs and its output array before the timed loop, so that only the
// arithmetic and the stores are timed, and each pass works from the same inputs. The products take
// their matrices from here, one per index.
std::vector<zv::Matrix4> makeMatrices(std::size_t n) {
    std::vector<zv::Matrix4> m(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The angle wraps while the offset does not: entries 1 and 361 both turn by 1, but move by
        // 1 and 361, so they still differ.
        m[i].rotate(static_cast<float>(i % 360), 0.3f, 1.0f, 0.2f);
        m[i].translate(static_cast<float>(i), 2.0f, -3.0f);
    }
    return m;
}

void BM_Matrix4Multiply(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<zv::Matrix4> locals = makeMatrices(n);
    std::vector<zv::Matrix4> worlds(n);
    zv::Matrix4 parent;
    parent.rotate(30.0f, 0.0f, 1.0f, 0.0f);
    parent.translate(10.0f, 0.0f, 5.0f);
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i)
            zv::Matrix4::multiply(worlds[i], parent, locals[i]);
        // Handing out the array's pointer and then clobbering memory makes the stores count as
        // read; without the pair the compiler could drop the products.
        benchmark::DoNotOptimize(worlds.data());
        benchmark::ClobberMemory();
    }
    // Counting n products per pass gives a rate per matrix, comparable between 1024 and 16384.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Matrix4Multiply)->Arg(1024)->Arg(16384);

void BM_Matrix4MultiplyAffine(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<zv::Matrix4> locals = makeMatrices(n);
    std::vector<zv::Matrix4> worlds(n);
    zv::Matrix4 parent;
    parent.rotate(30.0f, 0.0f, 1.0f, 0.0f);
    for (auto _ : state) {
        // The destination comes last here, but first in multiply.
        for (std::size_t i = 0; i < n; ++i)
            zv::Matrix4::multiplyAffine(parent, locals[i], worlds[i]);
        benchmark::DoNotOptimize(worlds.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Matrix4MultiplyAffine)->Arg(1024)->Arg(16384);

void BM_Vector4Transform(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<zv::Vector4> source(n), out(n);
    for (std::size_t i = 0; i < n; ++i)
        source[i] = zv::Vector4(static_cast<float>(i), 1.0f, -static_cast<float>(i), 1.0f);
    zv::Matrix4 m;
    m.rotate(45.0f, 1.0f, 1.0f, 0.0f);
    m.translate(1.0f, 2.0f, 3.0f);
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            // The transform works in place, so each pass starts from a fresh copy; otherwise
            // results would compound from pass to pass. The copy is part of the measured time.
            out[i] = source[i];
            out[i].transform(m);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Vector4Transform)->Arg(1024)->Arg(65536);

} // namespace
