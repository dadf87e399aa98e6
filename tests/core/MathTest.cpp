/*
 * Pins down the conventions of the vector, matrix, pose, quaternion, intersection and projection
 * code with small hand-checkable numbers. Matrices are stored column by column, with the
 * translation in M[12] to M[14], angles are in degrees, and rotate, translate and scale multiply
 * on the right, so the last one applied acts on a point first. Several functions must also work
 * when the result overwrites an operand, and the stored-pose tests demand bit-exact stability
 * rather than closeness.
 */
#include "core/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/support/Poses.h"

namespace {

using zv::Matrix4;
using zv::Vector3;
using zv::Vector4;
using zv::test::skewTurn;

// An eps of 0 demands equal values, though -0 still equals 0. A NaN fails at any eps.
void expectVec(const Vector4& v, float x, float y, float z, float w, float eps = 1e-5f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
    EXPECT_NEAR(v.w, w, eps);
}

void expectMatrixNear(const Matrix4& a, const Matrix4& b, float eps = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.M[i], b.M[i], eps) << "element " << i;
}

Vector4 point(float x, float y, float z) {
    return {x, y, z, 1.0f};
}

// A general (non-affine, non-symmetric) matrix filled from a formula.
Matrix4 generalMatrix() {
    Matrix4 m;
    // Listed column by column: the bottom row is 0.5, 0, 1, 2, so code that assumes an affine
    // matrix can't invert this one correctly.
    const float values[16] = {2, 1, 0, 0.5f, -1, 3, 1, 0, 0.5f, 0, 4, 1, 1, -2, 0.25f, 2};
    for (int i = 0; i < 16; ++i)
        m.M[i] = values[i];
    return m;
}

TEST(VectorTest, ArithmeticCarriesW) {
    Vector4 p(1, 2, 3, 1);
    expectVec(p + Vector4(1, 1, 1, 1), 2, 3, 4, 2); // addition acts on w too
    expectVec(p - Vector4(1, 1, 1, 1), 0, 1, 2, 0);
    expectVec(p * 2.0f, 2, 4, 6, 1); // scaling keeps w
    expectVec(2.0f * p, 2, 4, 6, 1);
    expectVec(p / 2.0f, 0.5f, 1, 1.5f, 1);
    expectVec(p.negated(), -1, -2, -3, 1);
    Vector4 q = p;
    q += Vector4(1, 0, 0, 1);
    expectVec(q, 2, 2, 3, 2);

    // The w of 9 must stay out of all three lengths: 9 + 144 + 16 = 169, and for XZ 9 + 16 = 25.
    Vector4 v(3, 12, 4, 9);
    EXPECT_FLOAT_EQ(v.lengthSquared(), 169.0f);
    EXPECT_FLOAT_EQ(v.length(), 13.0f);
    EXPECT_FLOAT_EQ(v.lengthXZ(), 5.0f);
}

TEST(VectorTest, NormalizeKeepsWAndLeavesZeroAlone) {
    // Dividing by a zero length would give NaN, so a zero vector is returned as it is, w included.
    Vector4 zero(0, 0, 0, 7);
    zero.normalize();
    expectVec(zero, 0, 0, 0, 7, 0.0f);
    expectVec(zero.normalized(), 0, 0, 0, 7, 0.0f);

    Vector4 v(0, 3, 4, 1);
    expectVec(v.normalized(), 0, 0.6f, 0.8f, 1);
    expectVec(v, 0, 3, 4, 1, 0.0f); // the copy form leaves the source alone
    v.normalize();
    expectVec(v, 0, 0.6f, 0.8f, 1);
}

TEST(VectorTest, CrossIsADirection) {
    // The inputs' w values (1, 5, 3) must not reach the result, whose w is 0 so that a translation
    // can't move it.
    expectVec(Vector4::cross(Vector4(1, 0, 0, 1), Vector4(0, 1, 0, 1)), 0, 0, 1, 0, 0.0f);
    expectVec(Vector4::cross(Vector4(0, 1, 0, 5), Vector4(1, 0, 0, 3)), 0, 0, -1, 0, 0.0f);
    expectVec(Vector4::cross(Vector4(1, 2, 3, 0), Vector4(4, 5, 6, 0)), -3, 6, -3, 0, 0.0f);
}

TEST(VectorTest, TransformHonoursWTransformByMovesAPoint) {
    // The quarter turn sends x to y, and setTranslation leaves that rotation in place. A point (1,
    // 0, 0) therefore lands at (0, 1, 0) + (10, 20, 30) = (10, 21, 30).
    Matrix4 m;
    m.rotate(90, 0, 0, 1);
    m.setTranslation(Vector3(10, 20, 30));

    Vector4 direction(1, 0, 0, 0);
    direction.transform(m);
    expectVec(direction, 0, 1, 0, 0); // no translation for w = 0

    Vector4 p = point(1, 0, 0);
    p.transform(m);
    expectVec(p, 10, 21, 30, 1);

    Vector4 asPoint(1, 0, 0, 0); // w ignored: always moved as a point
    asPoint.transformBy(m);
    expectVec(asPoint, 10, 21, 30, 1);

    Vector4 source(1, 0, 0, 0);
    expectVec(Vector4::transformed(m, source), 0, 1, 0, 0);
    expectVec(source, 1, 0, 0, 0, 0.0f);

    Vector3 r(1, 0, 0);
    // Only the rotation part is used: with the translation the result would be (10, 21, 30).
    r.rotateBy(m);
    EXPECT_NEAR(r.x, 0, 1e-6f);
    EXPECT_NEAR(r.y, 1, 1e-6f);
    EXPECT_NEAR(r.z, 0, 1e-6f);
}

TEST(MatrixTest, LayoutAccessors) {
    Matrix4 m;
    // The w of 9 on each axis is there to be dropped; setAxes writes its own bottom row of 0, 0,
    // 0, 1.
    m.setAxes(Vector4(1, 2, 3, 9), Vector4(4, 5, 6, 9), Vector4(7, 8, 9, 9), Vector3(10, 11, 12));
    const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.M[i], expected[i]);
    expectVec(m.column(1), 4, 5, 6, 0, 0.0f);
    expectVec(m.column(3), 10, 11, 12, 1, 0.0f);

    m.transpose();
    const float transposed[16] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.M[i], transposed[i]);

    m.setIdentity();
    // An unusual corner value shows whether setTranslation rewrites the whole last column or just
    // its first three elements.
    m.M[15] = 3;
    m.setTranslation(Vector3(1, 2, 3));
    expectVec(m.column(3), 1, 2, 3, 3, 0.0f); // nothing but the translation changes
}

TEST(MatrixTest, RotateAboutNonUnitAxis) {
    Matrix4 m;
    // The axis has length 5 and must be normalized inside rotate; used raw, it would distort the
    // matrix.
    m.rotate(90, Vector4(0, 0, 5, 0));
    Vector4 p = point(1, 0, 0);
    p.transform(m);
    expectVec(p, 0, 1, 0, 1);

    // About (1, 1, 1) by 120 degrees the axes cycle x -> y -> z.
    Matrix4 c;
    c.rotate(120, 1, 1, 1);
    Vector4 x = point(1, 0, 0);
    x.transform(c);
    expectVec(x, 0, 1, 0, 1);
}

TEST(MatrixTest, TranslateAndScaleActInLocalSpace) {
    Matrix4 m;
    m.scale(2, 2, 2);
    // The translation was added last, so it acts first: the origin moves to (1, 2, 3) and is then
    // doubled to (2, 4, 6).
    m.translate(1, 2, 3);
    Vector4 origin = point(0, 0, 0);
    origin.transform(m);
    expectVec(origin, 2, 4, 6, 1);

    Matrix4 r;
    r.rotate(90, 0, 0, 1);
    r.translate(Vector4(1, 0, 0, 0)); // local x is world y
    expectVec(r.column(3), 0, 1, 0, 1);
    // Scaling stretches the local axes, here column 0 from (0, 1, 0) to (0, 3, 0); it doesn't
    // scale along world x.
    r.scale(Vector3(3, 1, 1));
    expectVec(r.column(0), 0, 3, 0, 0);
}

TEST(MatrixTest, MultiplyAppliesSecondOperandFirst) {
    Matrix4 a, b, out;
    a.translate(1, 0, 0);
    b.rotate(90, 0, 0, 1);
    // out = a * b, so b turns (1, 0, 0) into (0, 1, 0) and a then shifts it to (1, 1, 0). The
    // opposite order would give (0, 2, 0).
    Matrix4::multiply(out, a, b);
    Vector4 p = point(1, 0, 0);
    p.transform(out);
    expectVec(p, 1, 1, 0, 1);

    // Writing into an operand gives the same product.
    Matrix4 alias = a;
    // The output may be either operand, so no input element may be overwritten while it is still
    // needed.
    Matrix4::multiply(alias, alias, b);
    expectMatrixNear(alias, out, 0.0f);
    alias = b;
    Matrix4::multiply(alias, a, alias);
    expectMatrixNear(alias, out, 0.0f);
}

TEST(MatrixTest, MultiplyAffineMatchesMultiplyAndFixesBottomRow) {
    Matrix4 a, b;
    a.rotate(30, 1, 2, 3);
    a.translate(4, -5, 6);
    a.scale(1, 2, 0.5f);
    b.rotate(-70, 0, 1, 1);
    b.translate(-1, 2, 7);
    Matrix4 full, affine;
    Matrix4::multiply(full, a, b);
    // The output is the last argument here, whereas multiply takes it first; swapping the two
    // styles compiles without complaint.
    Matrix4::multiplyAffine(a, b, affine);
    expectMatrixNear(affine, full);

    // Stray bottom rows in the inputs do not leak into the result.
    Matrix4 dirtyA = a, dirtyB = b;
    dirtyA.M[3] = dirtyA.M[7] = dirtyB.M[11] = 5;
    dirtyA.M[15] = dirtyB.M[15] = 2;
    // Two rules at once: the bottom rows of both inputs are ignored, and the result may overwrite
    // the first operand. The exact checks below hold because the bottom row is written as
    // constants instead of being computed.
    Matrix4::multiplyAffine(dirtyA, dirtyB, dirtyA);
    expectMatrixNear(dirtyA, full);
    EXPECT_EQ(dirtyA.M[3], 0.0f);
    EXPECT_EQ(dirtyA.M[7], 0.0f);
    EXPECT_EQ(dirtyA.M[11], 0.0f);
    EXPECT_EQ(dirtyA.M[15], 1.0f);
}

TEST(MatrixTest, SingleAxisRotationsMatchGeneralRotation) {
    const Vector4 axes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        Matrix4 general;
        general.rotate(37, axes[axis]);

        Matrix4 set;
        // setRotationAboutAxis has to replace the 3x3 part outright; if it multiplied instead, the
        // factor 5 would show up in the comparison.
        set.scale(5, 5, 5);
        set.M[3] = 0.25f; // outside the rotation part: must survive
        set.setTranslation(Vector3(1, 2, 3));
        set.setRotationAboutAxis(37, axis);
        // The nine elements of the 3x3 part; 3, 7 and 11 belong to the bottom row.
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
            EXPECT_NEAR(set.M[i], general.M[i], 1e-6f);
        expectVec(set.column(3), 1, 2, 3, 1, 0.0f);
        EXPECT_EQ(set.M[3], 0.25f);

        Matrix4 base, viaAxis, viaGeneral;
        base.rotate(20, 1, 1, 0);
        base.translate(3, 0, 1);
        viaAxis = base;
        // Unlike the set form, this one multiplies onto the existing matrix on the right, just as
        // rotate does, so the base turn and translation take part.
        viaAxis.rotateAboutAxis(37, axis);
        viaGeneral = base;
        viaGeneral.rotate(37, axes[axis]);
        expectMatrixNear(viaAxis, viaGeneral);
    }

    Matrix4 m;
    m.rotate(10, 1, 0, 0);
    const Matrix4 before = m;
    // Axis numbers outside 0 to 2 are ignored by both functions, and the matrix keeps its exact
    // values.
    m.setRotationAboutAxis(45, 3);
    m.rotateAboutAxis(45, -1);
    expectMatrixNear(m, before, 0.0f);
}

TEST(MatrixTest, InverseOfGeneralMatrix) {
    Matrix4 m = generalMatrix();
    Matrix4 inv = m;
    ASSERT_TRUE(inv.inverse());
    Matrix4 product;
    // Multiplying from both sides catches an error that one order alone could hide. A
    // default-constructed Matrix4 is the identity.
    Matrix4::multiply(product, m, inv);
    expectMatrixNear(product, Matrix4());
    Matrix4::multiply(product, inv, m);
    expectMatrixNear(product, Matrix4());
}

TEST(MatrixTest, InverseOfSingularMatrixFails) {
    Matrix4 m;
    // A zero scale on y makes the determinant 0. The failed call must leave the matrix untouched,
    // since inverse works in place.
    m.scale(1, 0, 1);
    const Matrix4 before = m;
    EXPECT_FALSE(m.inverse());
    expectMatrixNear(m, before, 0.0f);
}

TEST(MatrixTest, InvertAffine) {
    Matrix4 m;
    m.setAxes(Vector4(2, 0, 0, 0), Vector4(0, 2, 0, 0), Vector4(0, 0, 2, 0), Vector3(4, 0, 0));
    // x' = 2x + 4 inverts to x = 0.5x' - 2, which is why the translation becomes -2 and not -4.
    m.invertAffine();
    expectVec(m.column(0), 0.5f, 0, 0, 0);
    expectVec(m.column(1), 0, 0.5f, 0, 0);
    expectVec(m.column(2), 0, 0, 0.5f, 0);
    expectVec(m.column(3), -2, 0, 0, 1);

    // Rotation with different scales per axis agrees with the general inverse.
    Matrix4 r;
    r.translate(3, -4, 5);
    r.rotate(50, 1, -2, 0.5f);
    // Scaling last stretches the local axes, so the columns keep their right angles and differ
    // only in length: 2, 0.5 and 3.
    r.scale(2, 0.5f, 3);
    Matrix4 affine = r, general = r;
    affine.invertAffine();
    ASSERT_TRUE(general.inverse());
    expectMatrixNear(affine, general);

    // A collapsed axis gives a zero row instead of a division by zero.
    Matrix4 flat;
    flat.scale(1, 0, 1);
    flat.invertAffine();
    // M[1], M[5] and M[9] form the row of the inverse that belongs to the collapsed y axis; the x
    // axis still inverts normally.
    EXPECT_EQ(flat.M[1], 0.0f);
    EXPECT_EQ(flat.M[5], 0.0f);
    EXPECT_EQ(flat.M[9], 0.0f);
    EXPECT_EQ(flat.M[0], 1.0f);
}

TEST(MatrixTest, OrthonormalizeKeepsYDirection) {
    Matrix4 m;
    // None of these lengths is 1, and the axes are skewed: x·y is 0.2 + 0.6 = 0.8. Y is the
    // reference, so it is merely normalized while x and z give way to it.
    m.setAxes(Vector4(1, 0.3f, 0.1f, 0), Vector4(0.2f, 2, 0, 0), Vector4(0.1f, -0.4f, 3, 0),
              Vector3(7, 8, 9));
    m.orthonormalize();
    const Vector4 x = m.column(0), y = m.column(1), z = m.column(2);
    const Vector4 expectedY = Vector4(0.2f, 2, 0, 0).normalized();
    expectVec(y, expectedY.x, expectedY.y, expectedY.z, 0);
    auto dot = [](const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    EXPECT_NEAR(x.length(), 1, 1e-6f);
    EXPECT_NEAR(z.length(), 1, 1e-6f);
    EXPECT_NEAR(dot(x, y), 0, 1e-6f);
    EXPECT_NEAR(dot(z, x), 0, 1e-6f);
    EXPECT_NEAR(dot(z, y), 0, 1e-6f);
    EXPECT_GT(x.x, 0.0f); // directions kept, not flipped
    EXPECT_GT(z.z, 0.0f);
    expectVec(m.column(3), 7, 8, 9, 1, 0.0f);
}

// The translation is fixed and non-zero, so the cases built here differ only in their axes.
Matrix4 withAxes(const Vector4& x, const Vector4& y, const Vector4& z) {
    Matrix4 m;
    m.setAxes(x, y, z, Vector3(1, 2, 3));
    return m;
}

// Compares raw bytes, so unlike == it tells -0 from 0 and treats a NaN as equal to an identical
// NaN.
bool sameBits(const Matrix4& a, const Matrix4& b) {
    return std::memcmp(a.M, b.M, sizeof a.M) == 0;
}

TEST(StoredPoseTest, AnOrthonormalPoseIsKeptBitForBit) {
    const Matrix4 turn = skewTurn();
    Matrix4 twice = turn;
    twice.orthonormalize();
    twice.orthonormalize();
    // Without this premise the test would prove nothing: a settledPose that orthonormalized every
    // time could still return the same bits.
    ASSERT_FALSE(sameBits(twice, turn)) << "the fixture pose must be one that orthonormalising moves";
    EXPECT_TRUE(sameBits(zv::settledPose(turn), turn));
    EXPECT_FALSE(zv::isDegeneratePose(turn));

    // Negative zeros and tiny values of an unturned pose stay as they are.
    Matrix4 plain;
    // Both values are easily lost in arithmetic: adding 0 to -0 gives +0, and 1e-40 lies below the
    // smallest normal float. They survive only if the pose is passed through untouched.
    plain.M[1] = -0.0f;
    plain.M[8] = 1e-40f;
    const Matrix4 kept = zv::settledPose(plain);
    EXPECT_TRUE(std::signbit(kept.M[1]));
    EXPECT_EQ(kept.M[8], 1e-40f);

    // A pose far from orthonormal is orthonormalised, and that is then kept.
    const Matrix4 skewed = withAxes(Vector4(1, 0.3f, 0.1f, 0), Vector4(0.2f, 2, 0, 0), Vector4(0.1f, -0.4f, 3, 0));
    const Matrix4 settled = zv::settledPose(skewed);
    EXPECT_FALSE(sameBits(settled, skewed));
    // Settling is idempotent: repeated passes over a stored pose must not let it drift.
    EXPECT_TRUE(sameBits(zv::settledPose(settled), settled));
}

TEST(StoredPoseTest, DegeneratePosesAreRepairedOnceAndForGood) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Matrix4 bottomRow;
    // The axes are still those of the identity, so the bottom row alone is what makes this pose
    // degenerate.
    bottomRow.M[3] = 0.5f;
    Matrix4 notFinite = skewTurn();
    // One NaN goes into the translation and one into the y axis, so the repair has to deal with
    // both parts.
    notFinite.M[13] = nan;
    notFinite.M[5] = nan;
    const struct {
        const char* what;
        Matrix4 pose;
    } cases[] = {
        {"parallel x and y", withAxes(Vector4(0, 1, 0, 0), Vector4(0, 2, 0, 0), Vector4(0, 0, 1, 0))},
        {"opposite y and z", withAxes(Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, -1, 0, 0))},
        {"zero z", withAxes(Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, 0, 0, 0))},
        {"zero y", withAxes(Vector4(0, 0, -1, 0), Vector4(0, 0, 0, 0), Vector4(1, 0, 0, 0))},
        {"all zero", withAxes(Vector4(), Vector4(), Vector4())},
        {"bottom row", bottomRow},
        {"not finite", notFinite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(zv::isDegeneratePose(c.pose));
        const Matrix4 repaired = zv::repairedPose(c.pose);
        EXPECT_FALSE(zv::isDegeneratePose(repaired));
        // A repair has to be final: its result counts as orthonormal, so settling it later changes
        // no bit.
        EXPECT_TRUE(sameBits(zv::settledPose(repaired), repaired));
        const Vector4 x = repaired.column(0), y = repaired.column(1), z = repaired.column(2);
        EXPECT_NEAR(x.length(), 1.0f, 1e-6f);
        EXPECT_NEAR(y.length(), 1.0f, 1e-6f);
        EXPECT_NEAR(z.length(), 1.0f, 1e-6f);
        auto dot = [](const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        EXPECT_NEAR(dot(x, y), 0.0f, 1e-6f);
        EXPECT_NEAR(dot(y, z), 0.0f, 1e-6f);
        EXPECT_NEAR(dot(z, x), 0.0f, 1e-6f);
        EXPECT_EQ(repaired.M[15], 1.0f);
        EXPECT_TRUE(std::isfinite(repaired.M[13]));
    }
    // A usable y axis is kept; the stored z keeps its side.
    const Matrix4 mirrored = zv::repairedPose(
        withAxes(Vector4(0, 1, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, 0, -1, 0)));
    // x and y were both (0, 1, 0). The y axis wins and x has to be chosen anew, while z stays on
    // the negative side.
    expectVec(mirrored.column(1), 0, 1, 0, 0);
    EXPECT_LT(mirrored.M[10], 0.0f);
}

TEST(MatrixTest, QuaternionProduct) {
    // The fields are listed w first, so i is {0, 1, 0, 0}. The product isn't commutative: i j = k,
    // but j i = -k.
    const zv::Quaternion i{0, 1, 0, 0}, j{0, 0, 1, 0};
    zv::Quaternion k;
    zv::Quaternion::multiply(k, i, j);
    EXPECT_EQ(k.w, 0.0f);
    EXPECT_EQ(k.x, 0.0f);
    EXPECT_EQ(k.y, 0.0f);
    EXPECT_EQ(k.z, 1.0f);
    zv::Quaternion a = j;
    zv::Quaternion::multiply(a, a, i); // j i = -k, written into an operand
    EXPECT_EQ(a.z, -1.0f);

    const zv::Quaternion p{1, 2, 3, 4}, q{5, 6, 7, 8};
    zv::Quaternion r;
    zv::Quaternion::multiply(r, p, q);
    // Real part: 1*5 - 2*6 - 3*7 - 4*8 = -60. For x: 1*6 + 2*5 + 3*8 - 4*7 = 12.
    EXPECT_EQ(r.w, -60.0f);
    EXPECT_EQ(r.x, 12.0f);
    EXPECT_EQ(r.y, 30.0f);
    EXPECT_EQ(r.z, 24.0f);
}

TEST(GeometryTest, RaySquaredDistanceToLine) {
    zv::Ray fresh;
    expectVec(fresh.origin, 0, 0, 0, 1, 0.0f);
    expectVec(fresh.direction, 0, 0, 1, 0, 0.0f);

    zv::Ray ray(point(1, 0, 0), Vector4(0, 1, 0, 0));
    // The offset from the origin is (3, 5, 4). Removing the 5 along the ray leaves 3*3 + 4*4 = 25.
    EXPECT_FLOAT_EQ(ray.squaredDistance(point(4, 5, 4)), 25.0f);
    EXPECT_FLOAT_EQ(ray.squaredDistance(point(1, -9, 2)), 4.0f); // behind the origin: the line counts
    EXPECT_FLOAT_EQ(ray.squaredDistance(point(1, 3, 0)), 0.0f);
}

TEST(GeometryTest, RayBox) {
    const Vector4 lo = point(-1, -1, -1), hi = point(1, 1, 1);
    const Vector4 sentinel(9, 9, 9, 9);

    { // Inside: true at once, outputs untouched.
        Vector4 hit = sentinel;
        float distance = -7;
        // The maximum corner comes before the minimum one, the reverse of triangleBoxOverlap, and
        // swapping them still compiles. An origin inside the box returns before a hit point is
        // worked out, so callers can't rely on the outputs after every true result.
        EXPECT_TRUE(
            zv::rayBoxIntersect(zv::Ray(point(0, 0, 0), Vector4(1, 0, 0, 0)), hi, lo, &hit, &distance));
        expectVec(hit, 9, 9, 9, 9, 0.0f);
        EXPECT_EQ(distance, -7);
    }
    { // In front: entry point and distance.
        Vector4 hit;
        float distance = 0;
        EXPECT_TRUE(
            zv::rayBoxIntersect(zv::Ray(point(-5, 0.5f, 0), Vector4(1, 0, 0, 0)), hi, lo, &hit, &distance));
        expectVec(hit, -1, 0.5f, 0, 1);
        // The ray enters through the face x = -1, and from -5 that is 4 units away.
        EXPECT_FLOAT_EQ(distance, 4);
        EXPECT_TRUE(zv::rayBoxIntersect(zv::Ray(point(-5, 0.5f, 0), Vector4(1, 0, 0, 0)), hi, lo));
    }
    struct Miss {
        const char* what;
        Vector4 origin, direction;
    };
    // In the parallel case y stays at 2, outside the slab, and can't be solved for because the
    // direction's y is 0. In the last one the ray reaches x = -1 after 4 / 0.6 = 6.67 units, where
    // y is already 5.33.
    const Miss misses[] = {
        {"box behind the origin", point(5, 0, 0), Vector4(1, 0, 0, 0)},
        {"parallel to a slab, outside it", point(-5, 2, 0), Vector4(1, 0, 0, 0)},
        {"passes beside the box", point(-5, 0, 0), Vector4(0.6f, 0.8f, 0, 0)},
    };
    for (const Miss& m : misses) {
        Vector4 hit = sentinel;
        // On a miss the hit point keeps its old value, as the sentinel shows; the distance pointer
        // may be left out.
        EXPECT_FALSE(zv::rayBoxIntersect(zv::Ray(m.origin, m.direction), hi, lo, &hit)) << m.what;
        expectVec(hit, 9, 9, 9, 9, 0.0f);
    }
}

TEST(GeometryTest, TriangleBox) {
    const Vector3 lo(-1, -1, -1), hi(1, 1, 1);
    struct Case {
        const char* what;
        Vector3 a, b, c;
        bool overlaps;
    };
    // Contact counts as overlap. In the edge case the triangle keeps to x + y >= 2.5 while the box
    // reaches 2, though their extents on each coordinate axis overlap. The tilted planes are x + y
    // + z = 4, beyond the corner's sum of 3, and x + y + z = 3, which meets the corner (1, 1, 1)
    // at the triangle's centre.
    const Case cases[] = {
        {"inside", {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, true},
        {"larger than the box, through it", {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, true},
        {"lies on a face", {0, 0, 1}, {3, 0, 1}, {0, 3, 1}, true},
        {"touches a face with one corner", {0, 0, 1}, {0, 0, 5}, {1, 0, 5}, true},
        {"off one coordinate axis", {2, 0, 0}, {3, 0, 0}, {2, 1, 0}, false},
        {"beside a box edge, only an edge axis separates", {2.5f, 0, 0}, {0, 2.5f, 0}, {3, 3, 0}, false},
        {"tilted plane passes beside a corner", {6, -1, -1}, {-1, 6, -1}, {-1, -1, 6}, false},
        {"tilted plane cuts off a corner", {5, -1, -1}, {-1, 5, -1}, {-1, -1, 5}, true},
    };
    for (const Case& t : cases)
        EXPECT_EQ(zv::triangleBoxOverlap(lo, hi, t.a, t.b, t.c), t.overlaps) << t.what;

    // A box flat on two axes is a segment: the vertical line through the
    // origin between heights -100 and 100.
    const Vector3 segLo(0, -100, 0), segHi(0, 100, 0);
    // Seen from above, the first triangle surrounds the origin and crosses the line at a height of
    // about 5.67. The second is moved 2 along x and misses it; the third surrounds it at height
    // 150, above the segment's end.
    EXPECT_TRUE(zv::triangleBoxOverlap(segLo, segHi, {-1, 5, -1}, {1, 5, -1}, {0, 7, 2}));
    EXPECT_FALSE(zv::triangleBoxOverlap(segLo, segHi, {1, 5, -1}, {3, 5, -1}, {2, 7, 2}));
    EXPECT_FALSE(zv::triangleBoxOverlap(segLo, segHi, {-1, 150, -1}, {1, 150, -1}, {0, 150, 2}));
}

TEST(GeometryTest, PlaneBox) {
    // The box is centred on the origin and given by half sizes; the plane is normal·p + d = 0.
    // They meet when |d| is at most the box's reach along the normal: 2 for (0, 1, 0), and 1 + 2 +
    // 3 = 6 for (1, 1, 1), which lies between 5.5 and 6.5. The normal need not have unit length.
    const Vector3 half(1, 2, 3);
    EXPECT_TRUE(zv::planeBoxOverlap({0, 1, 0}, 0, half));
    EXPECT_TRUE(zv::planeBoxOverlap({0, 1, 0}, -2, half)); // touching the top face
    EXPECT_FALSE(zv::planeBoxOverlap({0, 1, 0}, -2.5f, half));
    EXPECT_FALSE(zv::planeBoxOverlap({0, -1, 0}, -2.5f, half));
    EXPECT_TRUE(zv::planeBoxOverlap({1, 1, 1}, -5.5f, half));
    EXPECT_FALSE(zv::planeBoxOverlap({1, 1, 1}, -6.5f, half));
}

TEST(ProjectionTest, Frustum) {
    Matrix4 m;
    // With the far plane at infinity M[10] tends to -1 and M[14] to -2 * near = -1. M[0] is 2 *
    // 0.5 / 4 = 0.25.
    zv::buildFrustumMatrix(m, -2, 2, -1, 1, 0.5, -1); // far < near: infinite far plane
    EXPECT_FLOAT_EQ(m.M[0], 0.25f);
    EXPECT_FLOAT_EQ(m.M[5], 0.5f);
    EXPECT_EQ(m.M[10], -1.0f);
    EXPECT_EQ(m.M[11], -1.0f);
    EXPECT_FLOAT_EQ(m.M[14], -1.0f);
    EXPECT_EQ(m.M[15], 0.0f);

    zv::buildFrustumMatrix(m, -1, 3, -2, 1, 2, 3); // far = near + 1
    // An off-centre window fills M[8] = (3 - 1) / 4 and M[9] = (1 - 2) / 3. Depth uses M[10] = -(3
    // + 2) / 1 and M[14] = -2 * 3 * 2 / 1.
    const float expected[16] = {1, 0, 0, 0, 0, 4.0f / 3, 0, 0, 0.5f, -1.0f / 3, -5, -1, 0, 0, -12, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m.M[i], expected[i]) << "element " << i;

    // A point on the near plane's corner maps to the clip-space corner.
    Vector4 corner = point(3, 1, -2);
    // Here w becomes -z = 2 and x becomes 3 - 0.5 * 2 = 2, so x / w is 1. For depth, 10 - 12 = -2
    // gives -1, the near plane.
    corner.transform(m);
    EXPECT_FLOAT_EQ(corner.x / corner.w, 1.0f);
    EXPECT_FLOAT_EQ(corner.y / corner.w, 1.0f);
    EXPECT_FLOAT_EQ(corner.z / corner.w, -1.0f);
}

TEST(ProjectionTest, PerspectiveAndGlHook) {
    Matrix4 m, f;
    // The angle is the full vertical opening: half of 90 degrees gives a top edge of near *
    // tan(45) = 1, and the aspect widens that to 1.5.
    zv::buildPerspectiveMatrix(m, 90, 1.5, 1, 100);
    zv::buildFrustumMatrix(f, -1.5, 1.5, -1, 1, 1, 100);
    expectMatrixNear(m, f, 1e-6f);
    EXPECT_NEAR(m.M[5], 1.0f, 1e-6f);        // top = h = tan(45) = 1
    EXPECT_NEAR(m.M[0], 1.0f / 1.5f, 1e-6f); // right = aspect

    // Statics, because the hook below is a lambda without captures and could not reach ordinary
    // locals.
    static const float* loaded = nullptr;
    static int loads = 0;
    zv::loadGlMatrixHook = nullptr;
    Matrix4 out;
    EXPECT_EQ(&zv::perspectiveMatrix(out, 90, 1.5, 1, 100), &out); // no loader: just built
    expectMatrixNear(out, m, 0.0f);
    zv::loadGlMatrixHook = [](const float* p) {
        loaded = p;
        ++loads;
    };
    zv::frustumMatrix(out, -2, 2, -1, 1, 0.5, -1);
    // The hook receives the address of the caller's own matrix, not of a temporary. It runs once
    // per call, so the two calls made while it is set give a count of 2.
    EXPECT_EQ(loaded, out.M);
    zv::perspectiveMatrix(out, 60, 1, 1, 10);
    EXPECT_EQ(loads, 2);
    // The hook is global state; left set, it would still be called by projection code in later
    // tests.
    zv::loadGlMatrixHook = nullptr;
}

TEST(MathTest, FractKeepsSign) {
    // The fraction is cut towards zero: -2.75 gives -0.75, where x - floor(x) would give 0.25.
    const std::pair<float, float> cases[] = {{2.75f, 0.75f}, {-2.75f, -0.75f}, {-1.25f, -0.25f},
                                             {0.0f, 0.0f},   {3.0f, 0.0f},     {0.5f, 0.5f}};
    for (auto [x, expected] : cases)
        EXPECT_FLOAT_EQ(zv::fract(x), expected) << x;
}

} // namespace
