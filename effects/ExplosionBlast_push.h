#pragma once
// The blast's damage and push formula for a row of free bodies at once.
//
// A blast works out, for every plain mesh object in its reach, the damage
// it takes and the impulse its body takes. The objects wait in a row of
// lanes (their centres, radii and masses side by side) and the formula runs
// over four of them at a time, eight on a processor with AVX, sixteen with
// AVX-512. Square roots and divisions are correctly rounded in the vector
// lanes as in scalar code, and every lane carries out the same operations
// in the same order as hitOf, so a row gives each object the bits the
// one-at-a-time formula gives it. Targets without SSE2 run hitOf lane by
// lane.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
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
    alignas(64) float x[capacity];
    alignas(64) float y[capacity];
    alignas(64) float z[capacity];
    alignas(64) float radius[capacity];
    alignas(64) float mass[capacity];
    alignas(64) float impulseX[capacity];
    alignas(64) float impulseY[capacity];
    alignas(64) float impulseZ[capacity];
};

// Works out the impulses of the first count (at most capacity) lanes, whose
// x, y, z hold the objects' centres; answers which of them the blast
// reaches, lane i in bit i. Lanes past count up to the next multiple of
// sixteen are overwritten. One lane at a time:
inline std::uint64_t computeHitsOneByOne(const Blast& blast, Lanes& lanes, std::size_t count) {
    std::uint64_t reached = 0;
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
    return reached;
}

// Lanes past the count hold no object: they get zeros.
inline void padLanes(Lanes& lanes, std::size_t count) {
    for (std::size_t i = count; i % 16 != 0; ++i) {
        lanes.x[i] = lanes.y[i] = lanes.z[i] = 0.0f;
        lanes.radius[i] = lanes.mass[i] = 0.0f;
    }
}

inline std::uint64_t onlyCounted(std::uint64_t reached, std::size_t count) {
    return count < 64 ? reached & ((std::uint64_t{1} << count) - 1) : reached;
}

#if defined(__SSE2__)
// The formula's steps on a vector type V, lane by lane, in hitOf's order.
// The operations come as the Ops class's static functions; the tests
// answer masks of Ops's own kind, which only both, select and signs take.
#define ZV_BLAST_LANES(Ops, V, width)                                                                       \
    const V zero = Ops::splat(0.0f);                                                                        \
    const V one = Ops::splat(1.0f);                                                                         \
    const V centreX = Ops::splat(blast.centre.x);                                                           \
    const V centreY = Ops::splat(blast.centre.y);                                                           \
    const V centreZ = Ops::splat(blast.centre.z);                                                           \
    const V radius = Ops::splat(blast.radius);                                                              \
    const V rr = Ops::splat(blast.radius * blast.radius);                                                   \
    const V full = Ops::splat(blast.full);                                                                  \
    const V scale = Ops::splat(blast.impulseScale);                                                         \
    const V nearCentre = Ops::splat(0.00001f);                                                              \
    const V fallRate = Ops::splat(0.7f);                                                                    \
    const V pushRate = Ops::splat(1.3f);                                                                    \
    const V capRate = Ops::splat(130.0f);                                                                   \
    for (std::size_t i = 0; i < count; i += width) {                                                        \
        const V ox = Ops::sub(Ops::load(lanes.x + i), centreX);                                             \
        const V oy = Ops::sub(Ops::load(lanes.y + i), centreY);                                             \
        const V oz = Ops::sub(Ops::load(lanes.z + i), centreZ);                                             \
        const V length = Ops::sqrt(Ops::add(Ops::add(Ops::mul(ox, ox), Ops::mul(oy, oy)), Ops::mul(oz, oz))); \
        /* max(0, d) keeps d where d < 0 is false (a NaN too), as the test does. */                       \
        const V d = Ops::max(zero, Ops::sub(length, Ops::load(lanes.radius + i)));                          \
        const V q = Ops::mul(d, d);                                                                         \
        const auto inReach = Ops::less(q, rr);                                                              \
        const V falloff = Ops::sub(one, Ops::div(Ops::mul(fallRate, d), radius));                           \
        const V amount = Ops::mul(Ops::mul(full, falloff), falloff);                                        \
        /* The offset normalised (kept as it is when zero long). */                                        \
        const auto long1 = Ops::notEqual(length, zero);                                                     \
        const V nx = Ops::select(long1, Ops::div(ox, length), ox);                                          \
        const V ny = Ops::select(long1, Ops::div(oy, length), oy);                                          \
        const V nz = Ops::select(long1, Ops::div(oz, length), oz);                                          \
        const V push = Ops::mul(Ops::mul(pushRate, amount), scale);                                         \
        /* Zero around the centre. */                                                                      \
        const auto away = Ops::notLess(q, nearCentre);                                                      \
        const V dx = Ops::both(away, Ops::mul(push, nx));                                                   \
        const V dy = Ops::both(away, Ops::mul(push, ny));                                                   \
        const V dz = Ops::both(away, Ops::mul(push, nz));                                                   \
        /* The push: the direction's length capped at 130 x the mass, along it. */                        \
        const V length2 = Ops::sqrt(Ops::add(Ops::add(Ops::mul(dx, dx), Ops::mul(dy, dy)), Ops::mul(dz, dz))); \
        const V cap = Ops::min(length2, Ops::mul(Ops::load(lanes.mass + i), capRate));                      \
        const auto long2 = Ops::notEqual(length2, zero);                                                    \
        Ops::store(lanes.impulseX + i, Ops::mul(Ops::select(long2, Ops::div(dx, length2), dx), cap));       \
        Ops::store(lanes.impulseY + i, Ops::mul(Ops::select(long2, Ops::div(dy, length2), dy), cap));       \
        Ops::store(lanes.impulseZ + i, Ops::mul(Ops::select(long2, Ops::div(dz, length2), dz), cap));       \
        reached |= static_cast<std::uint64_t>(Ops::signs(inReach)) << i;                                   \
    }

struct Sse2Lanes {
    static __m128 splat(float v) { return _mm_set1_ps(v); }
    static __m128 load(const float* p) { return _mm_load_ps(p); }
    static void store(float* p, __m128 v) { _mm_store_ps(p, v); }
    static __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
    static __m128 sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
    static __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
    static __m128 div(__m128 a, __m128 b) { return _mm_div_ps(a, b); }
    static __m128 sqrt(__m128 a) { return _mm_sqrt_ps(a); }
    // a > b ? a : b and a < b ? a : b, as std::max and std::min compare.
    static __m128 max(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
    static __m128 min(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
    static __m128 less(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
    static __m128 notLess(__m128 a, __m128 b) { return _mm_cmpnlt_ps(a, b); }
    static __m128 notEqual(__m128 a, __m128 b) { return _mm_cmpneq_ps(a, b); }
    static __m128 both(__m128 a, __m128 b) { return _mm_and_ps(a, b); }
    static __m128 select(__m128 where, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(where, a), _mm_andnot_ps(where, b));
    }
    static int signs(__m128 v) { return _mm_movemask_ps(v); }
};

// Four lanes at a time.
inline std::uint64_t computeHitsFour(const Blast& blast, Lanes& lanes, std::size_t count) {
    padLanes(lanes, count);
    std::uint64_t reached = 0;
    ZV_BLAST_LANES(Sse2Lanes, __m128, 4)
    return onlyCounted(reached, count);
}

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#define ZV_BLAST_AVX __attribute__((target("avx")))
struct AvxLanes {
    ZV_BLAST_AVX static __m256 splat(float v) { return _mm256_set1_ps(v); }
    ZV_BLAST_AVX static __m256 load(const float* p) { return _mm256_load_ps(p); }
    ZV_BLAST_AVX static void store(float* p, __m256 v) { _mm256_store_ps(p, v); }
    ZV_BLAST_AVX static __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
    ZV_BLAST_AVX static __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
    ZV_BLAST_AVX static __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
    ZV_BLAST_AVX static __m256 div(__m256 a, __m256 b) { return _mm256_div_ps(a, b); }
    ZV_BLAST_AVX static __m256 sqrt(__m256 a) { return _mm256_sqrt_ps(a); }
    ZV_BLAST_AVX static __m256 max(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
    ZV_BLAST_AVX static __m256 min(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
    // Ordered less (false for a NaN); unordered not-less and not-equal
    // (true for a NaN), as the scalar tests answer.
    ZV_BLAST_AVX static __m256 less(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    ZV_BLAST_AVX static __m256 notLess(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
    ZV_BLAST_AVX static __m256 notEqual(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    ZV_BLAST_AVX static __m256 both(__m256 a, __m256 b) { return _mm256_and_ps(a, b); }
    // Masks and ors: the compiler turns a variable blend into lane-by-lane
    // branches.
    ZV_BLAST_AVX static __m256 select(__m256 where, __m256 a, __m256 b) {
        return _mm256_or_ps(_mm256_and_ps(where, a), _mm256_andnot_ps(where, b));
    }
    ZV_BLAST_AVX static int signs(__m256 v) { return _mm256_movemask_ps(v); }
};

// Eight lanes at a time, on processors with AVX.
ZV_BLAST_AVX inline std::uint64_t computeHitsEight(const Blast& blast, Lanes& lanes, std::size_t count) {
    padLanes(lanes, count);
    std::uint64_t reached = 0;
    ZV_BLAST_LANES(AvxLanes, __m256, 8)
    return onlyCounted(reached, count);
}

inline bool hasEightLanes() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#undef ZV_BLAST_AVX

// GCC 12's AVX-512 intrinsics start from undefined registers, which its
// uninitialised-read check reports inside the intrinsics' header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define ZV_BLAST_AVX512 __attribute__((target("avx512f")))
// AVX-512 brings fused multiply-adds, which GCC would otherwise make of a
// product and a sum (rounding once where the one-object formula rounds
// twice, so a crate would take other bits on these processors).
#if defined(__GNUC__) && !defined(__clang__)
#define ZV_BLAST_UNFUSED __attribute__((optimize("fp-contract=off")))
#else
#define ZV_BLAST_UNFUSED
#endif
// The tests answer mask registers.
struct Avx512Lanes {
    ZV_BLAST_AVX512 static __m512 splat(float v) { return _mm512_set1_ps(v); }
    // The rows are aligned for these, but a row a caller keeps elsewhere
    // need not be.
    ZV_BLAST_AVX512 static __m512 load(const float* p) { return _mm512_loadu_ps(p); }
    ZV_BLAST_AVX512 static void store(float* p, __m512 v) { _mm512_storeu_ps(p, v); }
    ZV_BLAST_AVX512 static __m512 add(__m512 a, __m512 b) { return _mm512_add_ps(a, b); }
    ZV_BLAST_AVX512 static __m512 sub(__m512 a, __m512 b) { return _mm512_sub_ps(a, b); }
    ZV_BLAST_AVX512 static __m512 mul(__m512 a, __m512 b) { return _mm512_mul_ps(a, b); }
    ZV_BLAST_AVX512 static __m512 div(__m512 a, __m512 b) { return _mm512_div_ps(a, b); }
    ZV_BLAST_AVX512 static __m512 sqrt(__m512 a) { return _mm512_sqrt_ps(a); }
    ZV_BLAST_AVX512 static __m512 max(__m512 a, __m512 b) { return _mm512_max_ps(a, b); }
    ZV_BLAST_AVX512 static __m512 min(__m512 a, __m512 b) { return _mm512_min_ps(a, b); }
    ZV_BLAST_AVX512 static __mmask16 less(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    ZV_BLAST_AVX512 static __mmask16 notLess(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_NLT_UQ); }
    ZV_BLAST_AVX512 static __mmask16 notEqual(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ); }
    ZV_BLAST_AVX512 static __m512 both(__mmask16 where, __m512 a) { return _mm512_maskz_mov_ps(where, a); }
    ZV_BLAST_AVX512 static __m512 select(__mmask16 where, __m512 a, __m512 b) {
        return _mm512_mask_blend_ps(where, b, a);
    }
    ZV_BLAST_AVX512 static int signs(__mmask16 where) { return where; }
};

// Sixteen lanes at a time, on processors with AVX-512.
ZV_BLAST_AVX512 ZV_BLAST_UNFUSED inline std::uint64_t computeHitsSixteen(const Blast& blast, Lanes& lanes,
                                                                         std::size_t count) {
    padLanes(lanes, count);
    std::uint64_t reached = 0;
    ZV_BLAST_LANES(Avx512Lanes, __m512, 16)
    return onlyCounted(reached, count);
}
#undef ZV_BLAST_AVX512
#undef ZV_BLAST_UNFUSED
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

inline bool hasSixteenLanes() {
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    return avx512;
}
#else
inline bool hasEightLanes() {
    return false;
}
inline bool hasSixteenLanes() {
    return false;
}
inline std::uint64_t computeHitsEight(const Blast& blast, Lanes& lanes, std::size_t count) {
    return computeHitsFour(blast, lanes, count);
}
inline std::uint64_t computeHitsSixteen(const Blast& blast, Lanes& lanes, std::size_t count) {
    return computeHitsFour(blast, lanes, count);
}
#endif
#undef ZV_BLAST_LANES
#endif

// The widest of the above the processor runs.
inline std::uint64_t computeHits(const Blast& blast, Lanes& lanes, std::size_t count) {
#if defined(__SSE2__)
    if (hasSixteenLanes())
        return computeHitsSixteen(blast, lanes, count);
    return hasEightLanes() ? computeHitsEight(blast, lanes, count) : computeHitsFour(blast, lanes, count);
#else
    return computeHitsOneByOne(blast, lanes, count);
#endif
}

} // namespace zv::blastpush
