#pragma once
// What the object round-trip harness and the seed maker share: every kind
// the level factory makes an object of, in the order the harness's first
// input byte picks them (kinds added later go at the end, so that the inputs
// kept in fuzz/regressions/ pick what they picked).
#include <cstdint>
#include <iterator>

#include "world/Object.h"

namespace fuzz {

inline constexpr zv::ObjectKind roundTripKinds[] = {4,  6,  9,  12, 14, 16, 18, 20, 25, 26, 27,
                                                    28, 33, 35, 37, 40, 41, 43, 45, 3,  5,  7,
                                                    10, 19, 21, 24, 29, 30, 32, 36, 44, 34};

// The description the explosive records of the seeds name, served from
// memory: the sample crate, thrown.
inline constexpr const char* roundTripGrenade = "base/weapon/fuzz.gren";
inline constexpr const char* roundTripGrenadeText = "name Fuzz\nmesh props/crate.mesh\nshape box\nfuse 4\n";

// The selector byte of a kind; 0xFF for a kind the harness does not read.
inline std::uint8_t roundTripSelector(zv::ObjectKind kind) {
    for (std::size_t i = 0; i < std::size(roundTripKinds); ++i)
        if (roundTripKinds[i] == kind)
            return static_cast<std::uint8_t>(i);
    return 0xFF;
}

} // namespace fuzz
