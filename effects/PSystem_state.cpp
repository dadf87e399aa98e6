// The state record: decal groups keep their decal set (a flat-sprite system)
// in level streams this way, right after the system's path.
//
//     u32 attribute flag word of the writer, u32 n (its Count)
//     48 n   corners, four x y z per particle        when the word has 0x1
//     32 n   zero bytes where texture coordinates were  when the word has 0x2
//     12 n   normals, 12 n tangents, 12 n binormals  when the word has 0x400, 0x800, 0x1000
//     n      the flag bytes
//
// Every block the word announces is written, so the record can be read
// without knowing the writer: a writer without corners writes zeros there.
// Texture coordinates are not kept. Reading lays the reader out afresh with
// the stored count and its own word, takes the blocks it has arrays for and
// skips the others.

#include <vector>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "effects/PSystem.h"

namespace zv {

namespace {

constexpr std::size_t cornerBytes = sizeof(ParticleCorners);
// Where texture coordinates would be, the record holds twice their size.
constexpr std::size_t texCoordRecordBytes = 32;
constexpr std::size_t vectorBytes = sizeof(Vector3);

struct VectorBlock {
    std::uint32_t bit;
    ParticleArray<Vector3> PSystem::*array;
};
constexpr VectorBlock vectorBlocks[] = {
    {AttrNormal, &PSystem::normals},
    {AttrTangent, &PSystem::tangents},
    {AttrBinormal, &PSystem::binormals},
};

bool writeBytes(FileWriteStream& stream, const void* data, std::size_t bytes) {
    return bytes == 0 || stream.write(data, static_cast<int>(bytes)) == static_cast<int>(bytes);
}

bool writeZeros(FileWriteStream& stream, std::size_t bytes) {
    const std::vector<std::uint8_t> zeros(bytes, 0);
    return writeBytes(stream, zeros.data(), bytes);
}

// Into the array when there is one, else past the block.
bool takeBytes(FileReadStream& stream, void* data, std::size_t bytes) {
    if (bytes == 0)
        return true;
    if (data)
        return stream.read(data, static_cast<int>(bytes)) == static_cast<int>(bytes);
    const int before = stream.tell();
    stream.skip(static_cast<int>(bytes));
    return static_cast<std::size_t>(stream.tell() - before) == bytes;
}

} // namespace

bool PSystem::write(FileWriteStream& stream) const {
    const std::uint32_t word = attributeFlags;
    const std::size_t n = Count;
    bool ok = writeValue(stream, word) && writeValue(stream, Count);
    if (word & AttrPosition)
        ok = ok && (corners.exists() ? writeBytes(stream, corners.data, cornerBytes * n)
                                     : writeZeros(stream, cornerBytes * n));
    if (word & AttrTexCoord)
        ok = ok && writeZeros(stream, texCoordRecordBytes * n);
    for (const VectorBlock& block : vectorBlocks)
        if (word & block.bit)
            ok = ok && writeBytes(stream, (this->*block.array).data, vectorBytes * n);
    return ok && writeBytes(stream, flags.data, n);
}

bool PSystem::read(FileReadStream& stream) {
    std::uint32_t word = 0, n = 0;
    if (!readValue(stream, word) || !readValue(stream, n)) {
        errorLog.write("Particle: state record of \"", name, "\" cut short\n");
        return false;
    }
    std::size_t perSlot = 1;
    perSlot += (word & AttrPosition) ? cornerBytes : 0;
    perSlot += (word & AttrTexCoord) ? texCoordRecordBytes : 0;
    for (const VectorBlock& block : vectorBlocks)
        perSlot += (word & block.bit) ? vectorBytes : 0;
    const int left = stream.bytesLeft();
    if (n > static_cast<std::size_t>(left) / perSlot) {
        errorLog.write("Particle: state record of \"", name, "\" holds ", n, " particles in ", left, " bytes\n");
        return false;
    }

    layout(n, attributeFlags);
    bool ok = true;
    if (word & AttrPosition)
        ok = ok && takeBytes(stream, corners.data, cornerBytes * n);
    if (word & AttrTexCoord)
        ok = ok && takeBytes(stream, nullptr, texCoordRecordBytes * n);
    for (const VectorBlock& block : vectorBlocks)
        if (word & block.bit)
            ok = ok && takeBytes(stream, (this->*block.array).data, vectorBytes * n);
    ok = ok && takeBytes(stream, flags.data, n);
    if (!ok)
        errorLog.write("Particle: state record of \"", name, "\" cut short\n");
    return ok;
}

} // namespace zv
