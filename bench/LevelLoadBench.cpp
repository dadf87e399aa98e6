// Level loading from its package: a level of 4000 room objects loaded from
// its recorded ".cage" (zv::loadLevel: the previous level unloaded, the
// package replayed, every object built and placed), beside the replay of the
// same package alone (read and inflate every entry, build nothing). Building
// the level should cost no more than the replay itself: the full load should
// stay within twice the replay's time.
//
// Argument 1 gives every room its own mesh file, as levels cut into cells
// have; argument 0 shapes all rooms with one mesh, which leaves the package
// tiny and shows the fixed per-object cost of building.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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
const char* const levelPath = "base/level/benchmark/benchmark.hab";

struct Bytes {
    std::string data;
    template <class T> Bytes& put(T value) {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        data.append(bytes, sizeof value);
        return *this;
    }
    Bytes& text(const std::string& s) {
        data.append(s);
        data.push_back('\0');
        return *this;
    }
};

// Rooms each shaped by a mesh: all by the same one, or each by its own file
// as a level cut into cells is (the package then holds one mesh per room).
std::string levelBody(bool ownMeshes) {
    Bytes b;
    b.put(zv::levelFileVersion).put(std::uint32_t(0)).put(std::uint16_t(0)).put(std::uint32_t(0));
    b.put(1.0f).put(1.2f).put(0.5f).put(0.55f).text("");
    b.put(static_cast<std::uint16_t>(roomCount));
    for (int i = 0; i < roomCount; ++i)
        b.put(std::int32_t(i + 1)).put(std::uint8_t(1)).put(std::uint32_t(0))
            .text(ownMeshes ? "rooms/cell" + std::to_string(i) + ".mesh" : std::string("rooms/cell.mesh"));
    b.put(std::uint16_t(0)).put(std::uint16_t(0)).put(zv::levelEndMarker).put(std::uint8_t(0));
    b.put(std::uint64_t(1)).put(std::uint8_t(0)).text("Benchmark");
    return b.data;
}

const char* packagePath(bool ownMeshes) {
    return ownMeshes ? "base/level/benchmark/cells.cage" : "base/level/benchmark/benchmark.cage";
}

// The scratch folder with both levels, their meshes and their recorded
// packages.
zv::test::MeshScratch& scratch() {
    static zv::test::MeshScratch* made = [] {
        auto* s = new zv::test::MeshScratch("levelloadbench");
        s->writeTwoChunkMesh("rooms/cell.mesh");
        const std::string mesh = zv::test::readBytes(s->folder.path("rooms/cell.mesh"));
        for (int i = 0; i < roomCount; ++i)
            s->folder.write("rooms/cell" + std::to_string(i) + ".mesh", mesh);
        s->folder.write(levelPath, levelBody(false));
        s->folder.write("base/level/benchmark/cells.hab", levelBody(true));
        zv::makeCage = true;
        const bool recorded =
            zv::loadLevel(levelPath, nullptr) && zv::loadLevel("base/level/benchmark/cells.hab", nullptr);
        zv::makeCage = false;
        zv::unloadLevel(true);
        if (!recorded)
            std::fprintf(stderr, "LevelLoadBench: a level did not load\n");
        return s;
    }();
    return *made;
}

// Argument: 1 when every room has its own mesh file.
void BM_LoadLevelFromPackage(benchmark::State& state) {
    scratch();
    const char* path = packagePath(state.range(0) != 0);
    std::size_t objects = 0;
    for (auto _ : state) {
        if (!zv::loadLevel(path, nullptr)) {
            state.SkipWithError("the level did not load");
            break;
        }
        objects = zv::currentLevelPointer()->allObjects.size();
    }
    zv::unloadLevel(true);
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_LoadLevelFromPackage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplayPackageOnly(benchmark::State& state) {
    scratch();
    std::size_t entries = 0, bytes = 0;
    for (auto _ : state) {
        zv::FileReadStream package(packagePath(state.range(0) != 0));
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
BENCHMARK(BM_ReplayPackageOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
