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

#include <filesystem>
#include <string>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "bench/support/BenchSmoke.h"
#include "core/Archiver.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "tests/anim/MeshFixtures.h"
#include "world/Level.h"
#include "world/LevelLoader.h"
#include "world/RoomObject.h"
#include "world/World.h"

namespace {

const int roomCount = benchsmoke::size(4000, 40);
const char* const levelPath = "base/level/benchmark/benchmark.hab";

// Rooms each shaped by a mesh: all by the same one, or each by its own file
// as a level cut into cells is (the package then holds one mesh per room).
// The level writer writes the file, as the content builder writes levels;
// only the meshes' names are written, so empty meshes named after the files
// stand for them.
bool writeLevel(const std::string& path, bool ownMeshes) {
    zv::Ref<zv::Level> level = zv::createLevel();
    level->title = "Benchmark";
    zv::Ref<zv::Mesh> shared = zv::Mesh::createSingleChunk();
    shared->setName("rooms/cell.mesh");
    for (int i = 0; i < roomCount; ++i) {
        zv::Ref<zv::Mesh> mesh = shared;
        if (ownMeshes) {
            mesh = zv::Mesh::createSingleChunk();
            mesh->setName("rooms/cell" + std::to_string(i) + ".mesh");
        }
        zv::Ref<zv::Room> room(new zv::Room);
        room->id = i + 1;
        room->meshInstance = zv::MeshInstance::create(mesh, zv::Ref<zv::Mesh>());
        zv::Ref<zv::RoomObject> object(new zv::RoomObject);
        object->setRoom(room);
        object->setHandle(object);
        level->allObjects.append(object);
        level->rooms.append(object);
    }
    zv::FileWriteStream out(path);
    return out.isOpen() && level->write(out, false) && out.close() == 0;
}

const char* packagePath(bool ownMeshes) {
    return ownMeshes ? "base/level/benchmark/cells.cage" : "base/level/benchmark/benchmark.cage";
}

// Whether both levels were written and recorded into their packages.
bool recorded = false;

// The scratch folder with both levels, their meshes and their recorded
// packages.
zv::test::MeshScratch& scratch() {
    static zv::test::MeshScratch* made = [] {
        auto* s = new zv::test::MeshScratch("levelloadbench");
        s->writeTwoChunkMesh("rooms/cell.mesh");
        const std::string mesh = zv::test::readBytes(s->folder.path("rooms/cell.mesh"));
        for (int i = 0; i < roomCount; ++i)
            s->folder.write("rooms/cell" + std::to_string(i) + ".mesh", mesh);
        std::filesystem::create_directories("base/level/benchmark");
        const bool written = writeLevel(levelPath, false) && writeLevel("base/level/benchmark/cells.hab", true);
        // A first load cooks the rooms' collision meshes and leaves their
        // caches beside them, as the game's first run does; the recordings
        // then hold the caches the game reads on every later load.
        const bool cooked = written && zv::loadLevel(levelPath, nullptr) &&
                            zv::loadLevel("base/level/benchmark/cells.hab", nullptr);
        zv::unloadLevel(true);
        zv::makeCage = true;
        recorded = cooked && zv::loadLevel(levelPath, nullptr) &&
                   zv::loadLevel("base/level/benchmark/cells.hab", nullptr);
        zv::makeCage = false;
        zv::unloadLevel(true);
        return s;
    }();
    return *made;
}

// Argument: 1 when every room has its own mesh file.
void BM_LoadLevelFromPackage(benchmark::State& state) {
    scratch();
    if (!recorded) {
        state.SkipWithError("a level could not be written and recorded");
        return;
    }
    const char* path = packagePath(state.range(0) != 0);
    std::size_t objects = 0;
    for (auto _ : state) {
        if (!zv::loadLevel(path, nullptr)) {
            state.SkipWithError("the level did not load");
            break;
        }
        objects = zv::currentLevelPointer()->allObjects.size();
        if (objects < static_cast<std::size_t>(roomCount)) {
            state.SkipWithError("the level lost rooms");
            break;
        }
    }
    zv::unloadLevel(true);
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_LoadLevelFromPackage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplayPackageOnly(benchmark::State& state) {
    scratch();
    if (!recorded) {
        state.SkipWithError("a level could not be written and recorded");
        return;
    }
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
