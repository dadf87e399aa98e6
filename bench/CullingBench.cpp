// Gathering a view's visible set through the level's rooms, beside a brute
// force loop that tests every object's sphere against the frustum: a level of
// 8 x 8 rooms of 100 x 100 units holding 20,000 objects, seen from a camera
// walk of 1,000 positions. Each iteration is one gather; the counters give
// the objects whose spheres were tested per gather.
#include "scene/Culling.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/Matrix.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"

namespace {

using zv::Cullable;
using zv::Vector4;

constexpr int roomsPerSide = 8;
// The level has one corner at the origin and spans 0 to 8 * 100 = 800 units on x and z. findRoomAt
// depends on that origin when it turns a position into a cell.
constexpr float roomSize = 100.0f;
constexpr float roomHeight = 20.0f;
constexpr int objectCount = 20000;
constexpr int walkLength = 1000;

// Stands in the culling lists without any mesh. It appends a null entry when it is visible, so the
// size of set.meshes is the number of objects added.
class Thing final : public Cullable {
public:
    std::int32_t getKind() const override { return 1; }
    void addToVisibleSet(zv::VisibleSet& set) override { set.meshes.append(nullptr); }
};

// The room record points back to this object through a raw cullingOwner pointer. The destructor
// clears it because the record is reference counted and another holder may keep it longer than
// this object.
class BenchRoom final : public zv::CullingRoom {
public:
    BenchRoom() : room(new zv::Room) { room->cullingOwner = this; }
    ~BenchRoom() override { room->cullingOwner = nullptr; }
    Cullable& getCullingObject() override { return self; }
    zv::Ref<zv::Room> getRoom() const override { return room; }
    Thing self;
    zv::Ref<zv::Room> room;
    float minX = 0, minZ = 0;
};

class BenchScene final : public zv::CullingScene {
public:
    std::uint32_t getRoomCount() const override { return static_cast<std::uint32_t>(rooms.size()); }
    zv::CullingRoom* getCullingRoom(std::uint32_t i) const override { return rooms[i].get(); }
    zv::CullingRoom* findRoomAt(const Vector4& p) const override {
        // Flooring before the cast matters for negative positions: x = -5 gives cell -1 and is
        // rejected, where a plain cast would truncate -0.05 to cell 0.
        const int cx = static_cast<int>(std::floor(p.x / roomSize)), cz = static_cast<int>(std::floor(p.z / roomSize));
        if (cx < 0 || cz < 0 || cx >= roomsPerSide || cz >= roomsPerSide)
            return nullptr;
        // The index relies on level() adding rooms with x in the outer loop and z in the inner
        // one. For example, x = 250, z = 130 gives cell (2, 1) and room 2 * 8 + 1 = 17.
        return rooms[static_cast<std::size_t>(cx * roomsPerSide + cz)].get();
    }
    std::uint32_t getSeparateCount() const override { return 0; }
    Cullable* getSeparate(std::uint32_t) const override { return nullptr; }
    Cullable* getPlayer() const override { return nullptr; }
    std::int32_t getFrameNumber() const override { return frame; }

    std::vector<std::unique_ptr<BenchRoom>> rooms;
    std::int32_t frame = 1;
};

// The rooms' lists hold raw pointers to the things owned by objects, so both must live together.
// walk and eyes run in parallel: one index names the same camera position in both.
struct Level {
    BenchScene scene;
    std::vector<std::unique_ptr<Thing>> objects;
    std::vector<zv::frustum> walk;
    std::vector<Vector4> eyes;
};

// Objects scattered over the level, each registered in every room its
// sphere reaches; a quarter are detail objects that far rooms leave out. The
// walk goes round the level at eye height, turning as it goes.
Level& level() {
    // Built once, on the first call, from a fixed seed, so both benchmarks gather from the same
    // objects along the same walk and the build stays out of their timed loops.
    static Level l = [] {
        Level l;
        std::mt19937 random(27);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int x = 0; x < roomsPerSide; ++x)
            for (int z = 0; z < roomsPerSide; ++z) {
                auto room = std::make_unique<BenchRoom>();
                room->minX = x * roomSize;
                room->minZ = z * roomSize;
                room->self.centre = Vector4(room->minX + roomSize / 2, roomHeight / 2, room->minZ + roomSize / 2, 1);
                // Half the diagonal of the room's box, so the sphere encloses its corners: sqrt(2
                // * 50 * 50 + 10 * 10) is about 71.4.
                room->self.radius = std::sqrt(2 * (roomSize / 2) * (roomSize / 2) + (roomHeight / 2) * (roomHeight / 2));
                l.scene.rooms.push_back(std::move(room));
            }
        const float extent = roomsPerSide * roomSize;
        for (int i = 0; i < objectCount; ++i) {
            auto t = std::make_unique<Thing>();
            t->centre = Vector4(unit(random) * extent, unit(random) * 10.0f, unit(random) * extent, 1);
            t->radius = 0.5f + 2.5f * unit(random);
            const bool detail = i % 4 == 0;
            for (auto& room : l.scene.rooms) {
                // Distance from the centre to the room's span along x, zero when inside it. A
                // thing at x = 99 with radius 2 is 0 from the first room and 1 from the second, so
                // with z inside both it is listed in both.
                const float dx = std::max({room->minX - t->centre.x, 0.0f, t->centre.x - (room->minX + roomSize)});
                const float dz = std::max({room->minZ - t->centre.z, 0.0f, t->centre.z - (room->minZ + roomSize)});
                if (dx * dx + dz * dz <= t->radius * t->radius) {
                    room->drawnObjects.append(t.get());
                    if (!detail)
                        room->farDrawnObjects.append(t.get());
                }
            }
            // Moving the pointer leaves the thing itself where it is, so the raw pointers already
            // in the room lists stay valid.
            l.objects.push_back(std::move(t));
        }
        zv::Matrix4 projection;
        zv::buildPerspectiveMatrix(projection, 60.0, 16.0 / 9.0, 0.5, 5000.0);
        for (int i = 0; i < walkLength; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / walkLength;
            // The circle has a radius of 0.35 * 800 = 280 around the centre at 400, so the eye
            // stays between 120 and 680 on both axes and is always inside some room.
            const Vector4 eye(extent / 2 + 0.35f * extent * std::cos(a), 1.7f,
                              extent / 2 + 0.35f * extent * std::sin(a), 1);
            zv::Matrix4 camera;
            // Facing along the walk, glancing left and right.
            camera.rotate(-a * 57.29578f + 30.0f * std::sin(7.0f * a), 0, 1, 0);
            camera.setTranslation({eye.x, eye.y, eye.z});
            zv::Matrix4 view = camera;
            view.inverse();
            zv::frustum f;
            f.setFromView(projection, view, &camera);
            l.walk.push_back(f);
            l.eyes.push_back(eye);
        }
        return l;
    }();
    return l;
}

void BM_GatherThroughRooms(benchmark::State& state) {
    Level& l = level();
    // The room functions below are not handed a scene, so it is set here before the first gather
    // and reset to null at the end.
    zv::setCullingScene(&l.scene);
    zv::VisibleSet set;
    std::vector<zv::Room*> inside, crossing;
    std::size_t i = 0, added = 0;
    for (auto _ : state) {
        const zv::frustum& view = l.walk[i];
        zv::setCameraPosition(l.eyes[i]);
        ++l.scene.frame;
        // Both lists are reused between gathers; clearing them keeps their capacity, so the
        // vectors need not allocate afresh each time.
        inside.clear();
        crossing.clear();
        zv::classifyRooms(zv::findCameraRoom(view), view, inside, crossing);
        zv::gatherVisibleObjects(inside, crossing, set, view);
        // The count has to be taken before the set is emptied for the next gather.
        added += set.meshes.size();
        set.clear();
        i = (i + 1) % l.walk.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));

    // Outside the timing: how many objects the walk tested against the
    // frustum on average (those in crossing rooms, once each).
    std::size_t tested = 0;
    for (std::size_t w = 0; w < l.walk.size(); ++w) {
        const zv::frustum& view = l.walk[w];
        inside.clear();
        crossing.clear();
        zv::classifyRooms({}, view, inside, crossing);
        // Runs from -1 at the first position to -1000 at the last. Each position in this count
        // thus has its own mark, distinct from the positive frame numbers, and a thing listed by
        // several crossing rooms is counted once.
        const std::int32_t stamp = -static_cast<std::int32_t>(w) - 1;
        for (zv::Room* r : crossing) {
            zv::CullingRoom* room = r->cullingOwner;
            const Vector4& c = room->getCullingObject().centre;
            const float dx = c.x - l.eyes[w].x, dy = c.y - l.eyes[w].y, dz = c.z - l.eyes[w].z;
            // Compares squared distances to avoid a square root: 640000 is 800 squared, measured
            // from the eye to the room's centre.
            const bool far = dx * dx + dy * dy + dz * dz >= 640000.0f;
            const zv::Array<Cullable*>& list = far ? room->farDrawnObjects : room->drawnObjects;
            for (std::uint32_t k = 0; k < list.size(); ++k)
                if (list[k]->visibilityPass != stamp) {
                    list[k]->visibilityPass = stamp;
                    ++tested;
                }
        }
    }
    state.counters["tested_per_gather"] = static_cast<double>(tested) / static_cast<double>(l.walk.size());
    state.counters["added_per_gather"] =
        static_cast<double>(added) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    zv::setCullingScene(nullptr);
}
BENCHMARK(BM_GatherThroughRooms)->Unit(benchmark::kMicrosecond);

void BM_GatherBruteForce(benchmark::State& state) {
    Level& l = level();
    zv::VisibleSet set;
    // Plain pointers gathered before timing starts, so the timed loop does not go through the
    // owning pointers.
    std::vector<Thing*> all;
    for (auto& t : l.objects)
        all.push_back(t.get());
    std::size_t i = 0, added = 0;
    for (auto _ : state) {
        const zv::frustum& view = l.walk[i];
        ++l.scene.frame;
        for (Thing* t : all) {
            // Zero or less means the sphere is not visible. A positive result is handed on to
            // raiseVisibility, so the loop pays for marking and adding visible things as well as
            // for testing.
            const int c = view.classifySphere(t->centre, t->radius);
            if (c <= 0)
                continue;
            t->raiseVisibility(c, l.scene.frame);
            t->addToVisibleSet(set);
        }
        added += set.meshes.size();
        set.clear();
        i = (i + 1) % l.walk.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    // A constant, since the loop tests all the objects on every gather whatever the view.
    state.counters["tested_per_gather"] = objectCount;
    state.counters["added_per_gather"] =
        static_cast<double>(added) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_GatherBruteForce)->Unit(benchmark::kMicrosecond);

} // namespace
