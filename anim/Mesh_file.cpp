// The mesh file: reading with bounds checks, writing, loading through the
// cache.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "core/LogChannel.h"
#include "core/Stream.h"

namespace zv {

namespace {

// Keyed by the name exactly as passed to load. A null entry marks a file found missing or damaged.
// The references here keep cached meshes alive until clearCache.
std::map<std::string, Ref<Mesh>> meshCache;

// Reads the mesh layout and refuses any count the data cannot hold, so that a
// cut or damaged file never makes the reader allocate or copy past the bytes
// that are there.
class MeshReader {
public:
    // Keeps only a reference, so the stream must outlive the reader.
    explicit MeshReader(FileReadStream& stream) : mStream(stream) {}

    // Returns false so that a check can report and give up in one statement. The first reason is
    // kept, as later failures may only follow from it.
    bool fail(const std::string& why) {
        if (mError.empty())
            mError = why;
        return false;
    }
    const std::string& error() const { return mError; }

    // A failed tell or size counts as nothing left, which makes the size checks refuse. The result
    // is 64 bits wide so that callers can compare it with products of counts.
    std::int64_t left() {
        const int at = mStream.tell();
        const int size = mStream.size();
        return at < 0 || size < at ? 0 : std::int64_t(size) - at;
    }

    template <class T> bool value(T& out, const char* what) {
        if (!readValue(mStream, out))
            return fail(std::string("cut short in ") + what);
        return true;
    }
    // Widths and small counts take 16 bits in the file but 32 in memory, so none read here exceeds
    // 65535.
    bool u16(std::uint32_t& out, const char* what) {
        std::uint16_t v = 0;
        if (!value(v, what))
            return false;
        out = v;
        return true;
    }
    // Asks for one byte at least, which is what an empty string takes.
    bool string(std::string& out, const char* what) {
        if (left() <= 0)
            return fail(std::string("cut short in ") + what);
        readStringInto(mStream, out);
        return true;
    }
    // count elements of 4 bytes each, read into a new array.
    template <class T> bool array(T*& out, std::uint64_t count, const char* what) {
        // The size check and the read both count four bytes per element.
        static_assert(sizeof(T) == 4);
        // Checked before the allocation: 1000 positions are 3000 values, so fewer than 12000 bytes
        // left means failure with no memory taken.
        if (count * 4 > std::uint64_t(left()))
            return fail(std::string(what) + " larger than the data left");
        // Stored in the caller's pointer at once, so an array whose read fails still belongs to
        // the chunk. A count of 0 gives an empty array, not null.
        out = new T[count];
        // The conversions to int can't overflow, because the byte count has just been found no
        // larger than what is left, itself taken from an int.
        if (count && mStream.read(out, int(count * 4)) != int(count * 4))
            return fail(std::string("cut short in ") + what);
        return true;
    }

private:
    FileReadStream& mStream;
    std::string mError;
};

// The fewest bytes a chunk record can take: an empty name, the vertex count,
// eight u16 words and the index count.
constexpr std::int64_t smallestChunk = 1 + 4 + 8 * 2 + 4;

// used receives one byte per vertex, set where an index names it: the marks
// the bounds are computed from, made while checking the indices.
bool readChunk(MeshReader& in, MeshChunk& c, std::vector<std::uint8_t>& used) {
    // The order of the reads is the file format and has to match Mesh::write. On false the chunk
    // is partly filled and the reason is in the reader; Mesh::read then drops the whole mesh.
    if (!in.string(c.name, "chunk name") || !in.value(c.vertexCount, "vertex count"))
        return false;
    // Widened to 64 bits, so even the largest vertex count times the largest width times four
    // doesn't wrap round and slip past the size check.
    const std::uint64_t v = c.vertexCount;
    std::uint32_t word = 0;
    if (!in.u16(word, "position flag") || (word && !in.array(c.positions, v * 3, "positions")))
        return false;
    // Every other per-vertex array may be absent, so the count is only
    // backed by the file through the positions.
    if (!word && v)
        return in.fail("vertices without positions in chunk \"" + c.name + "\"");
    if (!in.u16(word, "normal flag") || (word && !in.array(c.normals, v * 3, "normals")))
        return false;
    if (!in.u16(c.colorWidth, "colour width") ||
        (c.colorWidth && !in.array(c.colors, v * c.colorWidth, "colours")))
        return false;
    std::uint32_t sets = 0;
    if (!in.u16(sets, "texture set count"))
        return false;
    // Each set takes at least the two bytes of its width, so 100 sets need 200 bytes left before
    // their records are allocated.
    if (std::int64_t(sets) * 2 > in.left())
        return in.fail("texture set count larger than the data left");
    if (sets) {
        c.texCoordSets = new TexCoordSet[sets];
        c.texCoordSetCount = sets;
        for (std::uint32_t i = 0; i < sets; ++i) {
            TexCoordSet& set = c.texCoordSets[i];
            if (!in.u16(set.width, "texture set width") ||
                (set.width && !in.array(set.data, v * set.width, "texture coordinates")))
                return false;
        }
    }
    // From here on a width of 0 means the array is absent and no data follows.
    if (!in.u16(c.tangentWidth, "tangent width") ||
        (c.tangentWidth && !in.array(c.tangents, v * c.tangentWidth, "tangents")))
        return false;
    if (!in.u16(c.binormalWidth, "binormal width") ||
        (c.binormalWidth && !in.array(c.binormals, v * c.binormalWidth, "binormals")))
        return false;
    if (!in.u16(c.boneInfluences, "bone influences"))
        return false;
    // Both arrays follow whenever the width isn't 0, weights first; there is no flag for one
    // without the other.
    if (c.boneInfluences) {
        const std::uint64_t n = v * c.boneInfluences;
        if (!in.array(c.boneWeights, n, "bone weights") || !in.array(c.boneIndices, n, "bone indices"))
            return false;
    }
    std::uint32_t channels = 0;
    if (!in.u16(channels, "channel count"))
        return false;
    // A channel takes at least three bytes: one for an empty name and two for the width.
    if (std::int64_t(channels) * 3 > in.left())
        return in.fail("channel count larger than the data left");
    if (channels) {
        c.channels = new MeshChannel[channels];
        c.channelCount = channels;
        for (std::uint32_t i = 0; i < channels; ++i) {
            MeshChannel& ch = c.channels[i];
            if (!in.string(ch.name, "channel name") || !in.u16(ch.width, "channel width") ||
                (ch.width && !in.array(ch.data, v * ch.width, "channel data")))
                return false;
        }
    }
    if (!in.value(c.indexCount, "index count") || !in.array(c.indices, c.indexCount, "indices"))
        return false;
    // By now each vertex has been backed by twelve bytes of positions, so a false count can't make
    // this block large.
    used.assign(c.vertexCount, 0);
    std::uint8_t* marks = used.data();
    // Other code relies on this range: MeshBuffer::upload narrows indices to 16 bits on the
    // strength of the vertex count alone.
    for (std::uint32_t i = 0; i < c.indexCount; ++i) {
        const std::uint32_t v = c.indices[i];
        if (v >= c.vertexCount)
            return in.fail("index " + std::to_string(v) + " beyond the " + std::to_string(c.vertexCount) +
                           " vertices of chunk \"" + c.name + "\"");
        marks[v] = 1;
    }
    return true;
}

// Writes nothing for a null array, so the flag, width or count written before it must then be 0,
// or the reader would take the following bytes for data.
template <class T> void writeArray(FileWriteStream& out, const T* data, std::uint64_t count) {
    if (data && count)
        out.write(data, int(count * sizeof(T)));
}

// Only the low 16 bits are stored, so the value must not exceed 65535.
void writeU16(FileWriteStream& out, std::uint32_t value) {
    writeValue(out, static_cast<std::uint16_t>(value));
}

} // namespace

// Reads all chunks or returns null with one line in the error log. The first word is read past and
// has no effect; write puts 0 there.
Ref<Mesh> Mesh::read(FileReadStream& stream, bool buildBuffers, float scale) {
    Ref<Mesh> mesh(new Mesh);
    MeshReader in(stream);
    std::uint32_t reserved = 0, count = 0;
    bool ok = in.value(reserved, "header") && in.value(count, "chunk count");
    // The smallest chunk is 25 bytes, so a count of 100 needs 2500 bytes left before any chunk is
    // allocated.
    if (ok && std::int64_t(count) * smallestChunk > in.left())
        ok = in.fail("chunk count " + std::to_string(count) + " larger than the data left");
    // One list of vertex marks per chunk, kept until computeBounds has used them.
    std::vector<std::vector<std::uint8_t>> used;
    if (ok) {
        used.resize(count);
        mesh->allocateChunks(count);
        // The file names no materials, so each chunk starts with the default one.
        const Ref<Material> fallback = loadMaterial(defaultMaterialPath, true);
        for (std::uint32_t i = 0; i < count && ok; ++i) {
            mesh->mChunks[i].material = fallback;
            ok = readChunk(in, mesh->mChunks[i], used[i]);
        }
    }
    if (!ok) {
        errorLog.write("Mesh: damaged mesh data in \"", stream.name(), "\": ", in.error(), "!\n");
        return {};
    }
    // The order matters: bounds are taken from the scaled positions, and the palettes come before
    // the buffers because an upload includes the palette indices.
    mesh->scale(scale);
    mesh->computeBounds(used.data());
    mesh->buildBonePalettes();
    if (buildBuffers)
        mesh->createBuffers(true);
    return mesh;
}

// Writes the layout readChunk expects. Materials, palette indices and replica numbers are not
// stored: read sets the default material and builds the palettes again.
bool Mesh::write(FileWriteStream& out) const {
    writeValue(out, std::uint32_t(0));
    writeValue(out, mChunkCount);
    for (std::uint32_t i = 0; i < mChunkCount; ++i) {
        const MeshChunk& c = mChunks[i];
        const std::uint64_t v = c.vertexCount;
        // A width is written only with its data (arrays freed after an
        // upload keep their widths), so the file always reads back.
        writeString(out, c.name);
        writeValue(out, c.vertexCount);
        writeU16(out, c.positions ? 1 : 0);
        writeArray(out, c.positions, v * 3);
        writeU16(out, c.normals ? 1 : 0);
        writeArray(out, c.normals, v * 3);
        writeU16(out, c.colors ? c.colorWidth : 0);
        writeArray(out, c.colors, v * c.colorWidth);
        // An empty set is still written, with width 0, so the sets after it keep their numbers.
        const std::uint32_t sets = c.texCoordSets ? c.texCoordSetCount : 0;
        writeU16(out, sets);
        for (std::uint32_t s = 0; s < sets; ++s) {
            const TexCoordSet& set = c.texCoordSets[s];
            writeU16(out, set.data ? set.width : 0);
            writeArray(out, set.data, v * set.width);
        }
        writeU16(out, c.tangents ? c.tangentWidth : 0);
        writeArray(out, c.tangents, v * c.tangentWidth);
        writeU16(out, c.binormals ? c.binormalWidth : 0);
        writeArray(out, c.binormals, v * c.binormalWidth);
        // The reader expects both arrays after a width other than 0, so a chunk with only one of
        // them is written as unskinned.
        const bool skinned = c.boneInfluences && c.boneWeights && c.boneIndices;
        writeU16(out, skinned ? c.boneInfluences : 0);
        if (skinned) {
            writeArray(out, c.boneWeights, v * c.boneInfluences);
            writeArray(out, c.boneIndices, v * c.boneInfluences);
        }
        const std::uint32_t channels = c.channels ? c.channelCount : 0;
        writeU16(out, channels);
        for (std::uint32_t k = 0; k < channels; ++k) {
            const MeshChannel& ch = c.channels[k];
            writeString(out, ch.name);
            writeU16(out, ch.data ? ch.width : 0);
            writeArray(out, ch.data, v * ch.width);
        }
        const std::uint32_t indices = c.indices ? c.indexCount : 0;
        writeValue(out, indices);
        writeArray(out, c.indices, indices);
    }
    return true;
}

Ref<Mesh> Mesh::load(const std::string& name, bool buildBuffers, bool useCache, bool quiet, float scale) {
    // A hit is returned as it is, null included. The scale and buildBuffers arguments therefore
    // count only for the call that actually reads the file.
    if (useCache) {
        auto found = meshCache.find(name);
        if (found != meshCache.end())
            return found->second;
    }
    FileReadStream stream(name);
    if (!stream.isOpen()) {
        if (!quiet)
            errorLog.write("Mesh: couldn't load mesh file \"", name, "\"!\n");
        // Remembered as missing: later cached loads do not try the disk.
        meshCache[name] = Ref<Mesh>();
        return {};
    }
    loadLog.write("Mesh: loading mesh ", name, "...\n");
    // Buffers are held back here and made further down, once loadRig has run.
    Ref<Mesh> mesh = read(stream, false, scale);
    stream.close();
    if (mesh.isNull()) {
        // Damaged: reported by read, and remembered like a missing file.
        meshCache[name] = Ref<Mesh>();
        return {};
    }
    mesh->mName = name;
    mesh->loadRig(name);
    if (buildBuffers)
        mesh->createBuffers(true);
    // An uncached load isn't entered, so its mesh belongs to the caller alone and can be reshaped
    // without changing what cached loads return.
    if (useCache)
        meshCache[name] = mesh;
    return mesh;
}

// Meshes still referenced elsewhere live on. The marks for missing files go too, so the next load
// tries the disk again.
void Mesh::clearCache() {
    meshCache.clear();
}

// True also for a name remembered as missing or damaged, so it doesn't promise that load returns a
// mesh.
bool Mesh::isCached(const std::string& name) {
    return meshCache.count(name) != 0;
}

} // namespace zv
