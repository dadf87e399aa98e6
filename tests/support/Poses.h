#pragma once
// Poses for the tests of stored poses.

#include "core/Matrix.h"

namespace zv::test {

// A turn about a skew axis, placed off the origin: orthonormal to within
// rounding, yet orthonormalising it twice moves its last bits.
inline Matrix4 skewTurn() {
    Matrix4 m;
    m.rotateAboutAxis(37.0f, 0);
    m.rotateAboutAxis(23.0f, 1);
    m.rotateAboutAxis(71.0f, 2);
    m.M[12] = 1.5f, m.M[13] = -2.25f, m.M[14] = 4.125f;
    return m;
}

} // namespace zv::test
