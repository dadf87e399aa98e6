#pragma once
// Rotations between quaternions and matrices, for the animation code and
// the orientations of mesh particles.

#include "core/Matrix.h"

namespace zv {

// The rotation of a unit quaternion written into the upper 3 x 3 of m (GL
// order: M[0-2] the x axis); the other elements are left alone.
void quaternionToMatrix(const Quaternion& q, Matrix4& m);
// The rotation part of m as a quaternion (the inverse of the above for a
// rotation matrix). Near a half turn the largest diagonal element picks the
// component computed first, which keeps the division well away from zero.
Quaternion matrixToQuaternion(const Matrix4& m);

} // namespace zv
