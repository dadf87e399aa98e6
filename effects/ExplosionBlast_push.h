#pragma once
// The blast's damage and push formula for a row of free bodies at once.
//
// A blast works out, for every plain mesh object in its reach, the damage
// it takes and the impulse its body takes. The objects wait in a row of
// lanes (their centres, radii and masses side by side) and the formula runs
// over four of them at a time. Square roots and divisions are correctly
// rounded in the vector lanes as in scalar code, and every lane carries out
// the same operations in the same order as hitOf, so a row gives each
// object the bits the one-at-a-time formula gives it. Targets without SSE2
// run hitOf lane by lane.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Vector.h"
#include "world/MeshObject.h"

namespace zv::blastpush {

// What every object of one blast shares.
struct Blast {
    Vector4 centre;
    float radius = 0.0f;
    // The full damage at the centre.
    float full = 0.0f;
    float impulseScale = 0.0f;
};

// One object's share of a blast.
struct Hit {
    bool inReach = false;
    // The damage it takes and the damage record's direction: away from the
    // centre, 1.3 x the damage x the blast's scale long; zero for an object
    // around the centre.
    float amount = 0.0f;
    Vector4 direction;
    // What its body takes at its position.
    NxVec3 impulse;
};

// The formula for one object whose bounding sphere (of the radius) lies at
// offset from the blast's centre: the damage falls off with the distance to
// the sphere, and the push is capped at 130 x the body's mass.
inline Hit hitOf(const Blast& blast, const Vector4& offset, float objectRadius, float mass) {
    Hit hit;
    float d = offset.length() - objectRadius;
    if (d < 0.0f)
        d = 0.0f;
    const float q = d * d;
    hit.inReach = q < blast.radius * blast.radius;
    if (!hit.inReach)
        return hit;
    const float falloff = 1.0f - 0.7f * d / blast.radius;
    hit.amount = blast.full * falloff * falloff;
    if (q < 0.00001f) {
        hit.direction = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        const Vector4 n = offset.normalized();
        const float push = 1.3f * hit.amount * blast.impulseScale;
        hit.direction = Vector4(push * n.x, push * n.y, push * n.z, n.w);
    }
    hit.impulse = MeshObject::pushImpulse(mass, hit.direction);
    return hit;
}

// A row of objects: their inputs and, once worked out, their impulses.
struct Lanes {
    static constexpr std::size_t capacity = 64;
    alignas(16) float x[capacity];
    alignas(16) float y[capacity];
    alignas(16) float z[capacity];
    alignas(16) float radius[capacity];
    alignas(16) float mass[capacity];
    alignas(16) float impulseX[capacity];
    alignas(16) float impulseY[capacity];
    alignas(16) float impulseZ[capacity];
};

// Works out the impulses of the first count (at most capacity) lanes, whose
// x, y, z hold the objects' centres; answers which of them the blast
// reaches, lane i in bit i. Lanes past count up to the next multiple of
// four are overwritten.
inline std::uint64_t computeHits(const Blast& blast, Lanes& lanes, std::size_t count) {
    std::uint64_t reached = 0;
#if defined(__SSE2__)
    // Lanes past the count hold no object: give them zeros.
    for (std::size_t i = count; i % 4 != 0; ++i) {
        lanes.x[i] = lanes.y[i] = lanes.z[i] = 0.0f;
        lanes.radius[i] = lanes.mass[i] = 0.0f;
    }
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 centreX = _mm_set1_ps(blast.centre.x);
    const __m128 centreY = _mm_set1_ps(blast.centre.y);
    const __m128 centreZ = _mm_set1_ps(blast.centre.z);
    const __m128 radius = _mm_set1_ps(blast.radius);
    const __m128 rr = _mm_set1_ps(blast.radius * blast.radius);
    const __m128 full = _mm_set1_ps(blast.full);
    const __m128 scale = _mm_set1_ps(blast.impulseScale);
    const __m128 nearCentre = _mm_set1_ps(0.00001f);
    const __m128 fallRate = _mm_set1_ps(0.7f);
    const __m128 pushRate = _mm_set1_ps(1.3f);
    const __m128 capRate = _mm_set1_ps(130.0f);
    // where ? a : b, lane by lane.
    auto select = [](__m128 where, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(where, a), _mm_andnot_ps(where, b));
    };
    for (std::size_t i = 0; i < count; i += 4) {
        const __m128 ox = _mm_sub_ps(_mm_load_ps(lanes.x + i), centreX);
        const __m128 oy = _mm_sub_ps(_mm_load_ps(lanes.y + i), centreY);
        const __m128 oz = _mm_sub_ps(_mm_load_ps(lanes.z + i), centreZ);
        const __m128 length =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)), _mm_mul_ps(oz, oz)));
        // max(0, d) keeps d where d < 0 is false (a NaN too), as the test does.
        const __m128 d = _mm_max_ps(zero, _mm_sub_ps(length, _mm_load_ps(lanes.radius + i)));
        const __m128 q = _mm_mul_ps(d, d);
        const __m128 inReach = _mm_cmplt_ps(q, rr);
        const __m128 falloff = _mm_sub_ps(one, _mm_div_ps(_mm_mul_ps(fallRate, d), radius));
        const __m128 amount = _mm_mul_ps(_mm_mul_ps(full, falloff), falloff);
        // The offset normalised (kept as it is when zero long).
        const __m128 long1 = _mm_cmpneq_ps(length, zero);
        const __m128 nx = select(long1, _mm_div_ps(ox, length), ox);
        const __m128 ny = select(long1, _mm_div_ps(oy, length), oy);
        const __m128 nz = select(long1, _mm_div_ps(oz, length), oz);
        const __m128 push = _mm_mul_ps(_mm_mul_ps(pushRate, amount), scale);
        // Zero around the centre.
        const __m128 away = _mm_cmpnlt_ps(q, nearCentre);
        const __m128 dx = _mm_and_ps(away, _mm_mul_ps(push, nx));
        const __m128 dy = _mm_and_ps(away, _mm_mul_ps(push, ny));
        const __m128 dz = _mm_and_ps(away, _mm_mul_ps(push, nz));
        // The push: the direction's length capped at 130 x the mass, along
        // the direction.
        const __m128 length2 =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
        const __m128 cap = _mm_min_ps(length2, _mm_mul_ps(_mm_load_ps(lanes.mass + i), capRate));
        const __m128 long2 = _mm_cmpneq_ps(length2, zero);
        _mm_store_ps(lanes.impulseX + i, _mm_mul_ps(select(long2, _mm_div_ps(dx, length2), dx), cap));
        _mm_store_ps(lanes.impulseY + i, _mm_mul_ps(select(long2, _mm_div_ps(dy, length2), dy), cap));
        _mm_store_ps(lanes.impulseZ + i, _mm_mul_ps(select(long2, _mm_div_ps(dz, length2), dz), cap));
        reached |= static_cast<std::uint64_t>(_mm_movemask_ps(inReach)) << i;
    }
    if (count < 64)
        reached &= (std::uint64_t{1} << count) - 1;
#else
    for (std::size_t i = 0; i < count; ++i) {
        const Vector4 offset(lanes.x[i] - blast.centre.x, lanes.y[i] - blast.centre.y,
                             lanes.z[i] - blast.centre.z, 0.0f);
        const Hit hit = hitOf(blast, offset, lanes.radius[i], lanes.mass[i]);
        lanes.impulseX[i] = hit.impulse.x;
        lanes.impulseY[i] = hit.impulse.y;
        lanes.impulseZ[i] = hit.impulse.z;
        if (hit.inReach)
            reached |= std::uint64_t{1} << i;
    }
#endif
    return reached;
}

} // namespace zv::blastpush
