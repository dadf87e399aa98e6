// Level loading from its package: a level of a few thousand room objects
// loaded from its recorded ".cage" (zv::loadLevel: the previous level
// unloaded, the package replayed, every object built and placed), beside the
// replay of the same package alone (read and inflate every entry, build
// nothing). Building the level should cost no more than the replay itself:
// the full load should stay within twice the replay's time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Archiver.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "tests/anim/MeshFixtures.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/LevelLoader.h"
#include "world/World.h"

namespace {

constexpr int roomCount = 4000;
const char* const packagePath = "base/level/benchmark/benchmark.cage";
const char* const levelPath = "base/level/benchmark/benchmark.hab";

struct Bytes {
    zv::ByteArray data;
    template <class T> Bytes& put(T value) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        data.insert(data.end(), p, p + sizeof value);
        return *this;
    }
    Bytes& text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
        return *this;
    }
};

// Rooms in a grid of 4 m cells, each shaped by the same mesh, as a level
// file cut into cells is.
std::string levelBody() {
    Bytes b;
    b.put(zv::levelFileVersion).put(std::uint32_t(0)).put(std::uint16_t(0)).put(std::uint32_t(0));
    b.put(1.0f).put(1.2f).put(0.5f).put(0.55f).text("");
    b.put(static_cast<std::uint16_t>(roomCount));
    for (int i = 0; i < roomCount; ++i)
        b.put(std::int32_t(i + 1)).put(std::uint8_t(1)).put(std::uint32_t(0)).text("rooms/cell.mesh");
    b.put(std::uint16_t(0)).put(std::uint16_t(0)).put(zv::levelEndMarker).put(std::uint8_t(0));
    b.put(std::uint64_t(1)).put(std::uint8_t(0)).text("Benchmark");
    return std::string(b.data.begin(), b.data.end());
}

// The scratch folder with the level, its mesh and its recorded package.
zv::test::MeshScratch& scratch() {
    static zv::test::MeshScratch* made = [] {
        auto* s = new zv::test::MeshScratch("levelloadbench");
        s->writeTwoChunkMesh("rooms/cell.mesh");
        s->folder.write(levelPath, levelBody());
        zv::makeCage = true;
        const bool recorded = zv::loadLevel(levelPath, nullptr);
        zv::makeCage = false;
        zv::unloadLevel(true);
        if (!recorded)
            std::fprintf(stderr, "LevelLoadBench: the level did not load\n");
        return s;
    }();
    return *made;
}

void BM_LoadLevelFromPackage(benchmark::State& state) {
    scratch();
    std::size_t objects = 0;
    for (auto _ : state) {
        if (!zv::loadLevel(packagePath, nullptr)) {
            state.SkipWithError("the level did not load");
            break;
        }
        objects = zv::currentLevelPointer()->allObjects.size();
    }
    zv::unloadLevel(true);
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_LoadLevelFromPackage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplayPackageOnly(benchmark::State& state) {
    scratch();
    std::size_t entries = 0, bytes = 0;
    for (auto _ : state) {
        zv::FileReadStream package(packagePath);
        zv::Archiver reader(&package);
        entries = bytes = 0;
        zv::ArchiveStream* entry = nullptr;
        while (reader.takeNext(nullptr, entry)) {
            ++entries;
            bytes += static_cast<std::size_t>(entry->size());
            delete entry;
        }
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReplayPackageOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
