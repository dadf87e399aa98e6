// Objects placed by a stored matrix: their placement and their level record.

#include "world/MatrixObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "WorldFixture.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "world/ObjectFactory.h"

namespace {

using zv::ByteArray;
using zv::Matrix4;
using zv::Ref;

// The placed classes add their kind; this one stands for any of them.
class Placed : public zv::MatrixObject {
public:
    zv::ObjectKind getKind() const override { return 99; }
};

// Axes with drift, as repeated editing leaves them: not unit, not square.
Matrix4 driftedMatrix() {
    Matrix4 m;
    const float axes[12] = {1.02f, 0.03f, 0.0f, 0, 0.05f, 0.98f, 0.01f, 0, 0.0f, -0.02f, 1.1f, 0};
    for (int i = 0; i < 12; ++i)
        m.M[i] = axes[i];
    m.M[12] = 5.0f;
    m.M[13] = -6.0f;
    m.M[14] = 7.5f;
    return m;
}

float dot(const Matrix4& m, int a, int b) {
    return m.M[4 * a] * m.M[4 * b] + m.M[4 * a + 1] * m.M[4 * b + 1] + m.M[4 * a + 2] * m.M[4 * b + 2];
}

void expectOrthonormal(const Matrix4& m) {
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(dot(m, a, b), a == b ? 1.0f : 0.0f, 1e-5f) << a << "," << b;
}

ByteArray recordOf(zv::MatrixObject& object) {
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(105);
    EXPECT_TRUE(object.writeLevel(out));
    return bytes;
}

TEST(MatrixObject, StartsAtTheIdentityAndTheCentreFollowsThePosition) {
    Placed object;
    const Matrix4 identity;
    const Matrix4 t = object.getTransform();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t.M[i], identity.M[i]) << i;
    const zv::Vector4 p = object.getPosition();
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(p.w, 1.0f);
    EXPECT_STREQ(object.getTypeName(), "Object");

    // Moving keeps the axes; the stored w stays the matrix's own.
    Matrix4 scaled = driftedMatrix();
    scaled.M[15] = 2.0f;
    EXPECT_TRUE(object.applyTransform(scaled));
    EXPECT_EQ(object.centre.x, 5.0f);
    EXPECT_EQ(object.centre.w, 2.0f);
    object.setPosition({1.0f, 2.0f, 3.0f, 9.0f});
    const Matrix4 moved = object.getTransform();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(moved.M[i], scaled.M[i]) << i;
    EXPECT_EQ(moved.M[12], 1.0f);
    EXPECT_EQ(moved.M[13], 2.0f);
    EXPECT_EQ(moved.M[14], 3.0f);
    EXPECT_EQ(moved.M[15], 2.0f);
    EXPECT_EQ(object.centre.x, 1.0f);
    EXPECT_EQ(object.centre.y, 2.0f);
    EXPECT_EQ(object.centre.z, 3.0f);
    EXPECT_EQ(object.centre.w, 2.0f);
}

// The record is the object head and then 64 bytes; a drifted rotation is
// stored squared up while the object keeps what it had.
TEST(MatrixObject, LevelRecordRoundTripsWithTheRotationSquaredUp) {
    Placed source;
    source.setName("cam");
    ByteArray head;
    {
        zv::MemWriteStream out(&head);
        out.setVersion(105);
        source.Object::writeLevel(out);
    }
    const Matrix4 drifted = driftedMatrix();
    source.setTransform(drifted);
    ByteArray bytes = recordOf(source);
    ASSERT_EQ(bytes.size(), head.size() + 64);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(source.getTransform().M[i], drifted.M[i]) << i;
    // The stored matrix is the object's copy orthonormalised twice.
    Matrix4 expected = drifted;
    expected.orthonormalize();
    expected.orthonormalize();
    zv::MemWriteStream marker(&bytes);
    zv::writeValue(marker, std::uint32_t(0xFEEDu));

    zv::MemReadStream in(&bytes);
    in.setVersion(105);
    Ref<Placed> back = zv::makeFromLevel<Placed>(in);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back->getName(), "cam");
    EXPECT_EQ(back->getId(), source.getId());
    const Matrix4 read = back->getTransform();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(read.M[i], expected.M[i]) << i;
    expectOrthonormal(read);
    EXPECT_EQ(read.M[12], 5.0f);
    EXPECT_EQ(read.M[14], 7.5f);
    EXPECT_EQ(back->centre.y, -6.0f);
    std::uint32_t after = 0;
    ASSERT_TRUE(zv::readValue(in, after));
    EXPECT_EQ(after, 0xFEEDu);

    // Written again, the squared-up record is stable.
    EXPECT_EQ(recordOf(*back), ByteArray(bytes.begin(), bytes.end() - 4));
    back.deleteObject();
}

// A record cut anywhere gives no object, keeps the matrix the object had and
// tells the loader the record was not read through.
TEST(MatrixObject, CutRecordLeavesTheMatrixAndFails) {
    Placed source;
    source.setName("spawn");
    source.setTransform(driftedMatrix());
    const ByteArray whole = recordOf(source);
    const std::size_t headSize = whole.size() - 64;
    for (std::size_t length : {std::size_t(0), std::size_t(3), headSize - 1, headSize, headSize + 30,
                               whole.size() - 1}) {
        SCOPED_TRACE(length);
        const ByteArray cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        zv::MemReadStream in(&cut);
        in.setVersion(105);
        in.setName("cut.hab");
        worldtest::ErrorListener errors;
        Placed target;
        Matrix4 before;
        before.M[13] = 42.0f;
        target.setTransform(before);
        EXPECT_FALSE(target.init(in));
        EXPECT_EQ(target.getTransform().M[13], 42.0f);
        EXPECT_EQ(target.getTransform().M[0], 1.0f);
        EXPECT_NE(errors.text().find("cut.hab"), std::string::npos);
        if (length >= headSize) {
            EXPECT_NE(errors.text().find("matrix"), std::string::npos);
        }

        zv::MemReadStream again(&cut);
        again.setVersion(105);
        EXPECT_TRUE(zv::makeFromLevel<Placed>(again).isNull());
        EXPECT_TRUE(zv::lastLevelRecordUnreadable());
    }
}

} // namespace
