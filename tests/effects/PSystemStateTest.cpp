// The state record decal groups keep: exact layout, round trip, and records
// that are cut short or claim more than they hold.

#include <gtest/gtest.h>

#include <cstring>

#include "ParticleFixture.h"
#include "core/Stream.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::ByteArray;
using zv::PSystem;
using zv::Ref;
using StateRecord = zv::test::ParticleTest;

// A flat-sprite system of two faces with normals, tangents and binormals.
Ref<PSystem> decalSet() {
    const Ref<PSystem> s = zv::PSystem::parse("Count 2 FlatSprite", "decals.part", false);
    // Adding to the parsed flags keeps the arrays the system already had while the block is laid
    // out again with the three vector arrays.
    s->layout(2, s->attributeFlags | zv::AttrNormal | zv::AttrTangent | zv::AttrBinormal);
    return s;
}

// Values differ by face and, for corners, by corner index, so data landing in the wrong slot shows
// up. One slot is left live and the other free, to give the flag bytes two different values.
void fill(PSystem& s) {
    for (std::uint32_t i = 0; i < 2; ++i) {
        for (int k = 0; k < 4; ++k)
            s.corners[i].corner[k] = zv::Vector3(float(i), float(k), 1.5f);
        s.normals[i] = zv::Vector3(0.0f, 1.0f, float(i));
        s.tangents[i] = zv::Vector3(1.0f, 0.0f, float(i));
        s.binormals[i] = zv::Vector3(0.0f, 0.0f, 1.0f + float(i));
        s.texCoords[i] = {0.25f, 0.5f, 0.75f, 1.0f};
    }
    s.flags[0] = 0x00;
    s.flags[1] = zv::ParticleFree;
}

ByteArray record(const PSystem& s) {
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    EXPECT_TRUE(s.write(out));
    return bytes;
}

// Copies the bytes out because a record offset need not be aligned for T. The caller must keep
// offset plus the size of T within the record.
template <class T> T at(const ByteArray& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST_F(StateRecord, FlatSpriteRoundTripKeepsEverythingButTextureCoordinates) {
    const Ref<PSystem> writer = decalSet();
    fill(*writer);
    const ByteArray bytes = record(*writer);
    // Word, count, 48 n corners, 32 n zeros, 3 x 12 n vectors, n flags.
    ASSERT_EQ(bytes.size(), 8u + 2 * (48 + 32 + 36 + 1));
    EXPECT_EQ(at<std::uint32_t>(bytes, 0), writer->attributeFlags);
    EXPECT_EQ(at<std::uint32_t>(bytes, 4), 2u);
    EXPECT_FLOAT_EQ(at<float>(bytes, 8 + 48 + 12 + 4), 1.0f); // second face, corner 1, y
    // Bytes 104 to 167 are zero although fill set texture coordinates, so the record keeps their
    // room but not their values.
    for (std::size_t i = 8 + 96; i < 8 + 96 + 64; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_FLOAT_EQ(at<float>(bytes, 8 + 96 + 64 + 4), 1.0f); // first normal, y
    EXPECT_EQ(bytes[bytes.size() - 1], zv::ParticleFree);

    // A clone has arrays of its own, so whatever matches the writer below must have come through
    // the record.
    const Ref<PSystem> reader = decalSet()->clone();
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(reader->read(in));
    EXPECT_EQ(reader->Count, 2u);
    EXPECT_EQ(std::memcmp(reader->corners.data, writer->corners.data, 2 * 48), 0);
    EXPECT_EQ(std::memcmp(reader->normals.data, writer->normals.data, 2 * 12), 0);
    EXPECT_EQ(std::memcmp(reader->tangents.data, writer->tangents.data, 2 * 12), 0);
    EXPECT_EQ(std::memcmp(reader->binormals.data, writer->binormals.data, 2 * 12), 0);
    EXPECT_EQ(reader->flags[0], 0x00);
    EXPECT_EQ(reader->flags[1], zv::ParticleFree);
    EXPECT_FLOAT_EQ(reader->texCoords[0].uRight, 0.0f);
}

TEST_F(StateRecord, AReaderWithoutCornersSkipsThemAndAWriterWithoutCornersWritesZeros) {
    const Ref<PSystem> writer = decalSet();
    fill(*writer);
    const ByteArray bytes = record(*writer);
    // This system has one slot and neither corners nor vector arrays, so reading must both raise
    // Count to 2 and step over blocks it has no place for.
    const Ref<PSystem> billboards = make("Count 1");
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(billboards->read(in));
    EXPECT_EQ(billboards->Count, 2u);
    EXPECT_EQ(billboards->flags[1], zv::ParticleFree);
    // Ending exactly at the last byte proves the skipped blocks were consumed in full; otherwise
    // data following in the same stream would be read from the wrong offset.
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));

    const ByteArray plain = record(*make("Count 3"));
    // 251 bytes: the corner and zero blocks are written even without corners, while the three
    // vector blocks are left out because the flag word does not name them.
    EXPECT_EQ(plain.size(), 8u + 3 * (48 + 32 + 1));
    const Ref<PSystem> flat = decalSet();
    zv::MemReadStream again(&plain);
    ASSERT_TRUE(flat->read(again));
    EXPECT_EQ(flat->Count, 3u);
}

TEST_F(StateRecord, ShortOrOverlongRecordsAreRefused) {
    const Ref<PSystem> writer = decalSet();
    fill(*writer);
    const ByteArray bytes = record(*writer);
    // Cuts at each length from 0 to 241 of the 242 bytes, so the record ends once inside every
    // field, the header included.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const ByteArray cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        zv::MemReadStream in(&cut);
        zv::test::LogCapture errors(zv::errorLog);
        EXPECT_FALSE(decalSet()->read(in));
        EXPECT_TRUE(errors.contains("state record of \"decals.part\"")) << errors.text();
    }
    // A count no byte count could hold: refused before anything is laid out.
    ByteArray claim = bytes;
    const std::uint32_t huge = 0x7FFFFFFF;
    // Bytes 4 to 7 hold the count. At 117 bytes a slot this claim would overflow a 32-bit size, so
    // a check done in 32 bits could wrap round and accept it.
    std::memcpy(claim.data() + 4, &huge, 4);
    zv::MemReadStream in(&claim);
    const Ref<PSystem> reader = decalSet();
    EXPECT_FALSE(reader->read(in));
    // A refused record leaves the reader with the slots it had.
    EXPECT_EQ(reader->Count, 2u);
}

} // namespace
