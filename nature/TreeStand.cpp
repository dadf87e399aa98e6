#include "nature/TreeStand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nature/TreeModel.h"
#include "nature/TreeObject.h"
#include "nature/TreeWind.h"

namespace zv {

namespace {

std::vector<std::unique_ptr<TreeStand>> standStore;
std::vector<TreeStand*> standList;

// Scratch of the pass, kept from frame to frame: the trees with something to
// do (their index, with fadeOnly set for those that only fade), and those
// that only fade with their squared distances and fades.
constexpr std::uint32_t fadeOnly = 0x80000000u;
std::vector<std::uint32_t> busyIndex, fadeIndex;
std::vector<float> fadeDistance, fadeLevel, fadedOut, fadedIn;

#if defined(__SSE2__)
// Packing four lanes by a mask: the place of each set lane among the set
// lanes before it; an unset lane goes just past the set ones, where the next
// block overwrites it.
struct LanePlaces {
    std::array<std::array<std::uint32_t, 4>, 16> place{};
    std::array<std::uint32_t, 16> count{};
    LanePlaces() {
        for (std::uint32_t m = 0; m < 16; ++m) {
            std::uint32_t set = 0;
            for (std::uint32_t lane = 0; lane < 4; ++lane)
                set += (m >> lane) & 1u;
            count[m] = set;
            std::uint32_t before = 0;
            for (std::uint32_t lane = 0; lane < 4; ++lane) {
                place[m][lane] = ((m >> lane) & 1u) ? before : set;
                before += (m >> lane) & 1u;
            }
        }
    }
};
const LanePlaces lanePlaces;
#endif

} // namespace

std::uint32_t TreeStand::join(KitTreeInstance* tree, const float* translation) {
    const auto index = static_cast<std::uint32_t>(trees.size());
    x.push_back(translation[0]);
    y.push_back(translation[1]);
    z.push_back(translation[2]);
    low.push_back(0.0f);
    high.push_back(-1.0f);
    level.push_back(0.0f);
    spanOf.push_back(0);
    state.push_back(0);
    asked.push_back(0);
    trees.push_back(tree);
    return index;
}

void TreeStand::leave(std::uint32_t index) {
    const std::uint32_t last = size() - 1;
    if (index != last) {
        x[index] = x[last];
        y[index] = y[last];
        z[index] = z[last];
        low[index] = low[last];
        high[index] = high[last];
        level[index] = level[last];
        spanOf[index] = spanOf[last];
        state[index] = state[last];
        asked[index] = asked[last];
        trees[index] = trees[last];
        trees[index]->mStandIndex = index;
    }
    x.pop_back();
    y.pop_back();
    z.pop_back();
    low.pop_back();
    high.pop_back();
    level.pop_back();
    spanOf.pop_back();
    state.pop_back();
    asked.pop_back();
    trees.pop_back();
}

void TreeStand::step(bool halfDetail) {
    const std::uint32_t n = size();
    if (n == 0)
        return;
    const float* camera = getTreeCameraPosition();
    const float scale = halfDetail ? 4.0f : 1.0f;
    const std::uint32_t settings = treeLodSettings;
    // Room for every tree and a block of four beyond: each block writes all
    // four lanes and counts only the ones that belong.
    if (busyIndex.size() < n + 4) {
        busyIndex.resize(n + 4);
        fadeIndex.resize(n + 4);
        fadeDistance.resize(n + 4);
    }
    std::uint32_t busy = 0, fades = 0;

    // Which asked-for trees have anything to do: those outside their span
    // or without one need the full step; inside their span, those whose
    // thresholds fade only move the fade. Everything else holds still, and
    // most trees do.
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const __m128 cx = _mm_set1_ps(camera[0]), cy = _mm_set1_ps(camera[1]), cz = _mm_set1_ps(camera[2]);
    const __m128 times = _mm_set1_ps(scale);
    const __m128i count = _mm_set1_epi32(static_cast<int>(settings));
    const __m128i none = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(x.data() + i), cx);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(y.data() + i), cy);
        const __m128 dz = _mm_sub_ps(_mm_loadu_ps(z.data() + i), cz);
        // The same sum in the same order as one tree's step.
        const __m128 d2 =
            _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)), times);
        const __m128i inSpan = _mm_castps_si128(_mm_and_ps(_mm_cmpge_ps(d2, _mm_loadu_ps(low.data() + i)),
                                                           _mm_cmple_ps(d2, _mm_loadu_ps(high.data() + i))));
        const __m128i want =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(asked.data() + i)), _mm_set1_epi32(3));
        const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data() + i));
        const __m128i inside = _mm_and_si128(
            inSpan, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(spanOf.data() + i)), count));
        const __m128i still =
            _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(bits, want), none), inside);
        const __m128i fade =
            _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(bits, _mm_slli_epi32(want, 2)), none), inside);
        const __m128i work = _mm_andnot_si128(_mm_or_si128(still, _mm_cmpeq_epi32(want, none)), _mm_set1_epi32(-1));
        const auto mask = static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(work)));
        alignas(16) std::uint32_t entry[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(entry),
                        _mm_or_si128(_mm_add_epi32(_mm_set1_epi32(static_cast<int>(i)), _mm_setr_epi32(0, 1, 2, 3)),
                                     _mm_and_si128(fade, _mm_set1_epi32(static_cast<int>(fadeOnly)))));
        const auto& place = lanePlaces.place[mask];
        for (std::uint32_t lane = 0; lane < 4; ++lane)
            busyIndex[busy + place[lane]] = entry[lane];
        busy += lanePlaces.count[mask];
    }
#endif
    for (; i < n; ++i) {
        const std::uint32_t want = asked[i] & 3u;
        if (!want)
            continue;
        const float dx = x[i] - camera[0], dy = y[i] - camera[1], dz = z[i] - camera[2];
        const float d2 = (dx * dx + dy * dy + dz * dz) * scale;
        const bool inside = spanOf[i] == settings && d2 >= low[i] && d2 <= high[i];
        if (inside && (state[i] & want))
            continue;
        busyIndex[busy++] = i | ((inside && (state[i] & (want << 2))) ? fadeOnly : 0u);
    }

    // The full steps in stand order: they hand out, activate and deactivate
    // billboard slots, which moves other trees' slots in the table. A fade
    // only rewrites its own slot's record, wherever that is by then, so the
    // fades follow together.
    for (std::uint32_t k = 0; k < busy; ++k) {
        const std::uint32_t t = busyIndex[k] & ~fadeOnly;
        const float dx = x[t] - camera[0], dy = y[t] - camera[1], dz = z[t] - camera[2];
        const float d2 = (dx * dx + dy * dy + dz * dz) * scale;
        if (busyIndex[k] & fadeOnly) {
            fadeIndex[fades] = t;
            fadeDistance[fades] = d2;
            ++fades;
        } else {
            trees[t]->fullStep((asked[t] & 3u) == 2, d2);
        }
    }
    // An ask for one step is used up; the others stand.
    if (onceAsked) {
        for (std::uint32_t& ask : asked)
            ask = (ask & askOnce) ? 0u : ask;
        onceAsked = false;
    }
    if (fades == 0)
        return;
    if (fadeLevel.size() < fades) {
        fadeLevel.resize(fades);
        fadedOut.resize(fades);
        fadedIn.resize(fades);
    }
    for (std::uint32_t k = 0; k < fades; ++k)
        fadeLevel[k] = level[fadeIndex[k]];
    model->computeFades(fades, fadeDistance.data(), fadeLevel.data(), fadedOut.data(), fadedIn.data());
    for (std::uint32_t k = 0; k < fades; ++k) {
        const std::uint32_t t = fadeIndex[k];
        KitTreeInstance& tree = *trees[t];
        TreeLod& lod = tree.lod;
        const float before = lod.billboardThreshold;
        lod.leafThresholdA = fadedOut[k];
        if (state[t] & fadesBillboard) {
            lod.leafThresholdB = 1.0f;
            lod.billboardThreshold = fadedIn[k];
            lod.changed = lod.billboardThreshold != before ? 1 : 0;
            if (lod.changed)
                model->setBillboard(tree.getBillboardSlot(), Vector4(x[t], y[t], z[t], 1.0f), lod.billboardThreshold);
        } else {
            lod.leafThresholdB = fadedIn[k];
            lod.billboardThreshold = 1.0f;
            lod.changed = lod.billboardThreshold != before ? 1 : 0;
        }
    }
}

void TreeModel::computeFades(std::size_t count, const float* d2, const float* levels, float* out, float* in) const {
    std::size_t k = 0;
#if defined(__SSE2__)
    // computeFade and fadeThresholds written out four lanes wide, operation
    // for operation: the same roundings give the same bits.
    const __m128 nearDistance = _mm_set1_ps(mNearDistance), inverseRange = _mm_set1_ps(mInverseRange);
    const __m128 leafCount = _mm_set1_ps(mLeafLodCount), base = _mm_set1_ps(mThresholdBase);
    const __m128 start = _mm_set1_ps(0.7f), width = _mm_set1_ps(0.3f), one = _mm_set1_ps(1.0f);
    for (; k + 4 <= count; k += 4) {
        const __m128 t = _mm_mul_ps(_mm_sub_ps(_mm_sqrt_ps(_mm_loadu_ps(d2 + k)), nearDistance), inverseRange);
        const __m128 f = _mm_sub_ps(_mm_mul_ps(t, leafCount), _mm_loadu_ps(levels + k));
        const __m128 s = _mm_div_ps(_mm_sub_ps(f, start), width);
        const __m128 rest = _mm_sub_ps(one, s);
        _mm_storeu_ps(out + k, _mm_add_ps(_mm_mul_ps(rest, base), _mm_mul_ps(s, start)));
        _mm_storeu_ps(in + k, _mm_add_ps(_mm_mul_ps(rest, start), _mm_mul_ps(s, base)));
    }
#endif
    for (; k < count; ++k) {
        const float t = (std::sqrt(d2[k]) - mNearDistance) * mInverseRange;
        const float s = (t * mLeafLodCount - levels[k] - 0.7f) / 0.3f;
        out[k] = (1.0f - s) * mThresholdBase + s * 0.7f;
        in[k] = (1.0f - s) * 0.7f + s * mThresholdBase;
    }
}

TreeStand* treeStandOf(const TreeModel* model, bool create) {
    for (TreeStand* stand : standList)
        if (stand->model == model)
            return stand;
    if (!create)
        return nullptr;
    standStore.push_back(std::make_unique<TreeStand>(const_cast<TreeModel*>(model)));
    standList.push_back(standStore.back().get());
    return standList.back();
}

void dropTreeStandIfEmpty(TreeStand* stand) {
    if (!stand || stand->size() != 0)
        return;
    standList.erase(std::find(standList.begin(), standList.end(), stand));
    standStore.erase(std::find_if(standStore.begin(), standStore.end(),
                                  [stand](const std::unique_ptr<TreeStand>& s) { return s.get() == stand; }));
}

const std::vector<TreeStand*>& treeStands() {
    return standList;
}

void stepTreeStands(bool halfDetail) {
    for (TreeStand* stand : standList)
        stand->step(halfDetail);
}

} // namespace zv
