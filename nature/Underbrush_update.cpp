// Underbrush fields frame by frame: the infinite field's window of cells,
// the detail each patch draws at, and the plants that characters, shots and
// blasts bend and that spring back.

#include <algorithm>
#include <cmath>

#include "character/Character.h"
#include "core/Random.h"
#include "effects/PEffect.h"
#include "nature/Nature_local.h"
#include "nature/Underbrush.h"
#include "physics/Raycast.h"
#include "render/ConvexHull.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "world/Level.h"

namespace zv {

namespace {

// Characters faster than this rustle the plants they run through.
constexpr float bumpSpeed = 4.0f;
// Impact sounds play only this near the camera (squared), particle effects
// only this near (squared).
constexpr float soundRangeSquared = 225.0f;
constexpr float particleRangeSquared = 1600.0f;

// The cell of a position, or the kept cell for one beyond any level. Rounded
// down by hand: without SSE4.1 std::floor is a library call, and this runs
// twice a frame for every infinite field.
std::int32_t cellOf(float position, float cellSize, std::int32_t kept) {
    const double q = static_cast<double>(position) / cellSize;
    // The negated test also catches NaN, and the bound keeps the cast below within 32 bits.
    if (!(std::fabs(q) < 2.0e6))
        return kept;
    auto cell = static_cast<std::int32_t>(q);
    // The cast rounds towards zero: q = -0.5 gives 0, which is above q, so the cell becomes -1.
    if (static_cast<double>(cell) > q)
        --cell;
    return cell > -1000000 && cell < 1000000 ? cell : kept;
}

} // namespace

// Visits the plants left after distance thinning, skipping hidden ones and tags whose entry is not
// a valid index. The instance is passed by reference, so a visitor can bend it.
template <class Visit> void Underbrush::forEachShownPlant(UnderbrushPatch& patch, Visit&& visit) {
    const std::uint32_t n = std::min(patch.drawCount, patch.count);
    for (std::uint32_t i = 0; i < n; ++i) {
        const UnderbrushInstanceTag& tag = patch.tags[i];
        if (!tag.hidden && tag.entry >= 0 && static_cast<std::size_t>(tag.entry) < entries.size())
            visit(entries[static_cast<std::size_t>(tag.entry)], patch.instances[i]);
    }
}

// updateGrid compares the camera's cell with these; if resetCell is two or more cells away, it
// releases every patch and lays the window out anew.
void Underbrush::resetGrid() {
    if (infinite)
        cellX = cellZ = resetCell;
}

void Underbrush::releasePatches() {
    for (Ref<UnderbrushPatch>& patch : patches)
        if (patch.isValid()) {
            pool.push_back(patch);
            patch = Ref<UnderbrushPatch>();
        }
}

void Underbrush::shiftPatches(int dx, int dz) {
    if (patches.size() != static_cast<std::size_t>(window * window))
        return;
    // A patch handed to the callback goes to the pool and its slot becomes null, which is how
    // fillSlots knows the cells that need plants.
    shiftWindow(patches.data(), dx, dz, [this](Ref<UnderbrushPatch>& patch) {
        if (patch.isValid())
            pool.push_back(patch);
        patch = Ref<UnderbrushPatch>();
    });
}

void Underbrush::fillSlots() {
    if (patches.size() != static_cast<std::size_t>(window * window))
        return;
    for (int row = 0; row < window; ++row)
        for (int column = 0; column < window && !pool.empty(); ++column) {
            Ref<UnderbrushPatch>& slot = patches[static_cast<std::size_t>(column + window * row)];
            if (slot.isValid())
                continue;
            slot = pool.back();
            pool.pop_back();
            // Rows step along x and columns backwards along z: slot 0 is cell (cellX - 2, cellZ +
            // 2), and row 2, column 2 is the camera's own cell.
            const std::int32_t x = cellX + row - 2, z = cellZ + 2 - column;
            const Vector4 min(static_cast<float>(x) * cellSize, 0.0f, static_cast<float>(z) * cellSize, 0.0f);
            const Vector4 max = min + Vector4(cellSize, 0.0f, cellSize, 0.0f);
            // The seed depends on the cell alone, so a cell the camera returns to gets its plants
            // in the same places. Unsigned values keep the shift defined for negative cells.
            const std::uint32_t seed = (static_cast<std::uint32_t>(x) << 16) | static_cast<std::uint32_t>(z);
            slot->regenerate(min, max, densityMask.get(), forWater, seed);
        }
}

// Reuses the patch's instances for another cell. Each plant draws its random numbers in a fixed
// order, x, z and then the mask test if there is a mask; changing that order would move the
// plants.
void UnderbrushPatch::regenerate(const Vector4& min, const Vector4& max, const ImageResource* mask, bool forWater,
                                 std::uint32_t seed) {
    RandomGenerator random(seed);
    boxMin = min;
    // Inverted bounds, so the first ground hit sets both.
    boxMin.y = 10000.0f;
    boxMax = max;
    boxMax.y = -10000.0f;
    const float* map = getLevelMapTransform();
    bool anyShown = false;
    for (std::uint32_t k = 0; k < count; ++k) {
        UnderbrushInstance& p = instances[k];
        p.x = min.x + (max.x - min.x) * random.nextFloat();
        p.z = min.z + (max.z - min.z) * random.nextFloat();
        p.bend = 0.0f;
        NxRaycastHit hit;
        const Ray ray(Vector4(p.x, p.y + 10000.0f, p.z, 1.0f), Vector4(0.0f, -1.0f, 0.0f, 0.0f));
        // If the ray misses, the plant keeps its previous height and the box is not widened.
        if (raycastClosestShape(hit, ray, forWater ? 64u : 8u, NX_RAYCAST_IMPACT, NX_STATIC_SHAPES)) {
            p.y = hit.worldImpact.y + (forWater ? 0.05f : 0.0f);
            boxMin.y = std::min(boxMin.y, p.y);
            boxMax.y = std::max(boxMax.y, p.y);
        }
        if (mask) {
            const std::int32_t m = mask->sampleByte(p.x * map[0] + map[2], p.z * map[1] + map[3]);
            // The threshold is at least 2, so a mask byte of 0 or 1 hides every plant; 255 hides
            // none, and 128 hides about half.
            tags[k].hidden = random.rangeInt(0, 253) + 2 > m ? 1 : 0;
        }
        anyShown = anyShown || !tags[k].hidden;
    }
    center = Vector4((boxMin.x + boxMax.x) * 0.5f, (boxMin.y + boxMax.y) * 0.5f, (boxMin.z + boxMax.z) * 0.5f, 1.0f);
    radius = (boxMax - boxMin).length() * 0.5f;
    dirty = false;
    visible = visible && anyShown;
}

// The window of cells is settled first, so that the detail loop sees the patches in their new
// places. bumpTest runs before that loop and so goes by the lod and drawCount of the previous
// call.
void Underbrush::updateGrid(float seconds, const frustum& planes, bool reducedVegetation) {
    time += seconds;
    const Vector4& eye = planes.getEye();
    if (infinite) {
        const std::int32_t cx = cellOf(eye.x, cellSize, cellX), cz = cellOf(eye.z, cellSize, cellZ);
        if (cx != cellX || cz != cellZ) {
            const std::int64_t dx = std::int64_t{cx} - cellX, dz = std::int64_t{cz} - cellZ;
            cellX = cx;
            cellZ = cz;
            // A step of at most one cell each way shifts the window and reuses what stays in it; a
            // longer one starts over.
            if (dx >= 2 || dx <= -2 || dz >= 2 || dz <= -2)
                releasePatches();
            else
                shiftPatches(static_cast<int>(dx), static_cast<int>(dz));
        }
        if (!pool.empty())
            fillSlots();
    }
    if (seconds <= 0.04f)
        bumpTest();

    const float s = getLodScale();
    float nearSq = (near * s) * (near * s), farSq = (far * s) * (far * s);
    if (reducedVegetation) {
        // These are squares: a quarter halves the near distance, and a half brings the far one to
        // about 71 percent.
        nearSq *= 0.25f;
        farSq *= 0.5f;
    }
    const float fadeRef = near * 0.5f;
    // Multiplied by per patch: a divide would sit on the square root's path.
    const float perFadeRef = fadeRef > 0.0f ? 1.0f / fadeRef : 0.0f;
    Vector4 local(eye.x, eye.y, eye.z, 1.0f);
    if (!infinite)
        local.transform(inverse);
    const bool outside =
        local.x > width / 2 || local.z > depth / 2 || local.x < -width / 2 || local.z < -depth / 2;

    // Held in locals: the sphere test is a call, after which members would
    // be read again.
    const bool thinned = infinite;
    const float fadeRefSq = fadeRef * fadeRef;
    bool nearVisible = false;
    for (const Ref<UnderbrushPatch>& ref : patches) {
        UnderbrushPatch* patch = ref.get();
        if (!patch)
            continue;
        const float ex = patch->center.x - eye.x, ez = patch->center.z - eye.z;
        // Compared as a square, over x and z only. fillFactor scales the square, so a factor of 4
        // makes a patch count as twice as far away.
        float k = (ex * ex + ez * ez) * patch->fillFactor;
        // Seen from outside the field, a border patch counts as half as far away and keeps its
        // detail for longer.
        if (outside && patch->border)
            k *= 0.25f;
        std::uint32_t drawCount = patch->count;
        std::int32_t lod = UnderbrushPatch::lodMeshes;
        if (farSq <= k) {
            lod = UnderbrushPatch::lodNothing;
        } else if (k >= nearSq) {
            lod = UnderbrushPatch::lodCards;
        } else if (thinned && k > fadeRefSq) {
            // Thinned linearly from half the near distance to the near
            // distance.
            const float r = std::clamp((std::sqrt(k) - fadeRef) * perFadeRef, 0.0f, 1.0f);
            // With near = 20 and a fill factor of 1, fadeRef is 10; at distance 15 r is 0.5, so
            // 100 of 200 plants are drawn.
            drawCount = static_cast<std::uint32_t>(static_cast<float>(patch->count) * (1.0f - r));
        }
        if (thinned)
            patch->drawCount = drawCount;
        patch->lod = lod;
        // Relies on lodNothing being the highest value, and spares patches beyond the far distance
        // the sphere test.
        const bool visible = lod < UnderbrushPatch::lodNothing && patchInside(planes, *patch);
        patch->visible = visible;
        if (lod == UnderbrushPatch::lodMeshes) {
            nearVisible = nearVisible || visible;
            // Bends in a patch showing cards stay as they are until it is back at full detail. A
            // patch out of view still recovers.
            if (patch->dirty)
                relax(*patch, seconds);
        }
    }
    anyNearVisible = nearVisible;
}

// Bent plants of a full-detail patch spring back.
void Underbrush::relax(UnderbrushPatch& patch, float seconds) {
    bool bending = false;
    for (std::uint32_t i = 0; i < patch.count; ++i) {
        UnderbrushInstance& p = patch.instances[i];
        const std::int32_t e = patch.tags[i].entry;
        if (p.bend == 0.0f || e < 0 || static_cast<std::size_t>(e) >= entries.size())
            continue;
        const float v = entries[static_cast<std::size_t>(e)].stiffness;
        if (p.bend > 0.0f) {
            // Exponential decay gives the same result for one long step or several short ones:
            // stiffness 2 over 0.1 seconds leaves 82 percent either way.
            p.bend *= std::exp(-seconds * v);
            if (p.bend < 0.001f)
                p.bend = 0.0f;
        } else {
            // A bump swings towards -1 and then flips over to +1.
            p.bend = std::exp(-3.0f * v * seconds) * (p.bend + 1.0f) - 1.0f;
            // With stiffness 1, a bump started at -0.001 gets here in about 2.3 seconds; the
            // return from 1 then takes about 6.9.
            if (p.bend < -0.999f)
                p.bend = 1.0f;
        }
        bending = bending || p.bend != 0.0f;
    }
    patch.dirty = bending;
}

void Underbrush::bumpTest() {
    Level* level = currentLevelPointer();
    if (!level || level->characters.size() == 0)
        return;
    for (std::uint32_t c = 0; c < level->characters.size(); ++c)
        if (const auto* character = dynamic_cast<const Character*>(level->characters[c].get()))
            bumpAt(character->getPosition(), character->horizontalSpeed);
}

void Underbrush::bumpAt(const Vector4& p, float speed) {
    if (!(speed > bumpSpeed))
        return;
    const Vector4& camera = *getCameraPosition();
    const bool heard =
        (p.x - camera.x) * (p.x - camera.x) + (p.z - camera.z) * (p.z - camera.z) < soundRangeSquared;
    Vector4 q(p.x, p.y, p.z, 1.0f);
    if (!infinite)
        q.transform(inverse);
    for (const Ref<UnderbrushPatch>& ref : patches) {
        UnderbrushPatch* patch = ref.get();
        if (!patch || patch->lod != UnderbrushPatch::lodMeshes || q.x < patch->boxMin.x || q.x > patch->boxMax.x ||
            q.z < patch->boxMin.z || q.z > patch->boxMax.z)
            continue;
        forEachShownPlant(*patch, [&](UnderbrushEntry& entry, UnderbrushInstance& plant) {
            const float dx = plant.x - p.x, dz = plant.z - p.z;
            // Only an upright plant starts a bump, so running on through it does not restart the
            // swing each frame.
            if (dx * dx + dz * dz >= entry.collisionRadius * entry.collisionRadius || plant.bend != 0.0f)
                return;
            // relax takes exactly 0 as at rest; this small negative value puts the plant on the
            // branch that swings to -1.
            plant.bend = -0.001f;
            patch->dirty = true;
            if (!heard)
                return;
            Ref<SoundEffect> sound = entry.impactSounds.pick();
            if (sound.isValid() && !sound->isPlaying()) {
                sound->setPosition(Vector4(plant.x, plant.y, plant.z, 1.0f));
                sound->play();
            }
        });
    }
}

void Underbrush::hitByShot(const Ray& line, float distance) {
    if (!infinite && line.squaredDistance(boundsCenter) > boundsRadius * boundsRadius)
        return;
    const Vector4 camera = getCameraMatrix()->column(3);
    for (const Ref<UnderbrushPatch>& ref : patches) {
        UnderbrushPatch* patch = ref.get();
        // regenerate measures only the plants' bases, so 6 units are added for what stands above
        // or beyond them. There is no lod test: plants in card patches bend too.
        if (!patch || line.squaredDistance(patch->center) >= (patch->radius + 6.0f) * (patch->radius + 6.0f))
            continue;
        forEachShownPlant(*patch, [&](const UnderbrushEntry& entry, UnderbrushInstance& plant) {
            const float cr = 0.3f * entry.collisionRadius, ch = entry.collisionHeight;
            const Vector4 base(plant.x, plant.y, plant.z, 1.0f);
            Vector4 c;
            if (!line.closestPointHorizontal(base, c))
                return;
            const Vector4 diff = c - base;
            // A plant still bent by 0.25 or more is not hit again; from 2 that lasts about 2.1
            // seconds at stiffness 1. A negative bend, left by a bump, is overridden.
            if (diff.lengthSquared() > distance * distance || diff.x * diff.x + diff.z * diff.z >= cr * cr ||
                !(diff.y > 0.0f && diff.y < ch) || !(plant.bend < 0.25f))
                return;
            if (entry.particle.isValid() && (camera - c).lengthSquared() < particleRangeSquared) {
                Matrix4 at;
                at.M[12] = c.x;
                at.M[13] = c.y;
                at.M[14] = c.z;
                entry.particle->spawnParticleObjects(at);
            }
            plant.bend = 2.0f;
            patch->dirty = true;
        });
    }
}

void Underbrush::flattenAt(const Vector4& point, float radius) {
    // The factor applies to the square, so the reach is about 1.32 times the radius: radius 4
    // gives 28, or 5.3 units.
    const float reachSquared = radius * radius * 1.75f;
    for (const Ref<UnderbrushPatch>& ref : patches) {
        UnderbrushPatch* patch = ref.get();
        if (!patch)
            continue;
        const std::uint32_t n = std::min(patch->drawCount, patch->count);
        for (std::uint32_t i = 0; i < n; ++i) {
            UnderbrushInstance& plant = patch->instances[i];
            const float dx = plant.x - point.x, dy = plant.y - point.y, dz = plant.z - point.z;
            if (dx * dx + dy * dy + dz * dz < reachSquared) {
                // Set whatever the bend was, so a blast cuts short a bump and lowers a shot's 2 to
                // 1. Hidden plants are bent as well.
                plant.bend = 1.0f;
                patch->dirty = true;
            }
        }
    }
}

} // namespace zv
