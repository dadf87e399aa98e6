// The .rig sidecar (materials, points, damage overlay and flags of a mesh)
// and the per-chunk bone palettes of skinned meshes.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "anim/Mesh.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "render/GL.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

// Only the text after the last dot is replaced, so "props/crate.mesh" gives "props/crate.rig"; a
// path with no dot has ".rig" appended.
std::string rigPathOf(const std::string& meshPath) {
    const std::size_t dot = meshPath.rfind('.');
    return (dot == std::string::npos ? meshPath : meshPath.substr(0, dot)) + ".rig";
}

// Whitespace-separated words of the sidecar text.
class RigTokens {
public:
    // The reader keeps a reference to the text and copies nothing, so the string must outlive it
    // and stay unchanged while words are being read.
    explicit RigTokens(const std::string& text) : mText(text) {}
    // Skips blanks, then takes the run of non-blank characters. At the end of the text it returns
    // false and leaves token as it was.
    bool next(std::string& token) {
        while (mAt < mText.size() && isBlank(mText[mAt]))
            ++mAt;
        if (mAt >= mText.size())
            return false;
        const std::size_t start = mAt;
        while (mAt < mText.size() && !isBlank(mText[mAt]))
            ++mAt;
        token.assign(mText, start, mAt - start);
        return true;
    }
    // A word read as a number; a word that is not one counts as 0. False
    // only at the end of the text.
    bool number(float& value) {
        std::string token;
        if (!next(token))
            return false;
        // strtof accepts a leading number, so "2.5m" reads as 2.5. The word is consumed whatever
        // it holds, which keeps the words after it in step.
        value = std::strtof(token.c_str(), nullptr);
        return true;
    }

private:
    const std::string& mText;
    std::size_t mAt = 0;
};

// Compares names exactly and returns the first chunk that matches, or null when none does, so
// callers must test the result.
MeshChunk* findChunk(Mesh& mesh, const std::string& name) {
    for (std::uint32_t i = 0; i < mesh.getChunkCount(); ++i)
        if (mesh.chunk(i).name == name)
            return &mesh.chunk(i);
    return nullptr;
}

} // namespace

// Returns false only when the sidecar cannot be opened. A record cut short by the end of the text
// stops the loop, but what was applied before it stays and the result is still true.
bool Mesh::loadRig(const std::string& meshPath) {
    const std::string rigPath = rigPathOf(meshPath);
    FileReadStream stream(rigPath);
    if (!stream.isOpen())
        return false;
    std::string text;
    readStringInto(stream, text, 0);
    stream.close();

    // Reset only once the file is open, so a mesh without a sidecar keeps the mode it had.
    mRaycastMode = raycastDefault;
    RigTokens tokens(text);
    std::string key, a, b;
    // Line ends carry no meaning: each known keyword takes its own fixed number of words. An
    // unknown keyword takes none, so any words that follow it are read as keywords in their turn.
    while (tokens.next(key)) {
        if (pathEquals(key, "MChunk")) {
            // Both words are taken before the chunk is looked up, so skipping an unknown chunk
            // leaves the reader at the next keyword.
            if (!tokens.next(a) || !tokens.next(b))
                break;
            MeshChunk* c = findChunk(*this, a);
            if (!c || b == "placeholdermaterial" || b == "defaultmtl")
                continue;
            Ref<Material> material = loadMaterial(b, true);
            // A material that fails to load leaves the chunk with the one it already has.
            if (material.isNull())
                continue;
            c->material = material;
            // The new material is already in place here; a chunk without skinning arrays is only
            // reported, with a terminal bell that is flushed to sound at once.
            if ((material->getVertexFormat() & vertexSkin) && (!c->boneIndices || !c->boneWeights)) {
                errorLog.write("Mesh: ", mName, ", Chunk: ", c->name,
                               " is using a skinned material but has no skinning data! Fix this!!\n");
                std::fputc('\a', stdout);
                std::fflush(stdout);
            }
        } else if (pathEquals(key, "Point")) {
            float x = 0, y = 0, z = 0;
            if (!tokens.next(a) || !tokens.number(x) || !tokens.number(y) || !tokens.number(z))
                break;
            // A name that occurs twice keeps the position read last.
            mPoints[a] = Vector4(x, y, z, 0.0f);
        } else if (pathEquals(key, "Impostor") || pathEquals(key, "WantsImpostor")) {
            mWantsImpostor = true;
        } else if (pathEquals(key, "NoImpostor")) {
            mNoImpostor = true;
        } else if (pathEquals(key, "AIBox")) {
            mAiBox = true;
        } else if (pathEquals(key, "NoCollisionWithCharacter")) {
            mNoCollisionWithCharacter = true;
        } else if (pathEquals(key, "Damage")) {
            float u = 1, v = 1, r = 1, g = 1, bl = 1;
            std::string textureName;
            // Seven words follow the keyword, for example "Damage body 2 2 1 0.5 0.5 scorch":
            // chunk, two UV scales, three colour values, texture name. All are read before the
            // chunk lookup, so a skipped record is still consumed whole.
            if (!tokens.next(a) || !tokens.number(u) || !tokens.number(v) || !tokens.number(r) ||
                !tokens.number(g) || !tokens.number(bl) || !tokens.next(textureName))
                break;
            MeshChunk* c = findChunk(*this, a);
            if (!c)
                continue;
            Ref<Texture> texture = getTexture(textureName, true);
            if (texture.isValid()) {
                // The texture is configured first and contextUpload is called last, with the
                // settings in place.
                texture->applyLowResolution(false);
                texture->setSRGB(true);
                texture->setCompressed(true, false, true);
                texture->setMipmapFilter(GL_LINEAR);
                texture->contextUpload(false);
            }
            // Assigned even when the texture did not load: the chunk then holds an invalid handle,
            // along with the new scale and colour.
            c->damageTexture = texture;
            c->damageUvScale[0] = u;
            c->damageUvScale[1] = v;
            c->damageColor[0] = r;
            c->damageColor[1] = g;
            c->damageColor[2] = bl;
        } else if (pathEquals(key, "RaycastMode")) {
            // An unrecognised mode word is consumed and logged, and the mode set so far remains.
            if (!tokens.next(a))
                break;
            if (pathEquals(a, "None"))
                mRaycastMode = raycastNone;
            else if (pathEquals(a, "HighMesh"))
                mRaycastMode = raycastHighMesh;
            else if (pathEquals(a, "CollisionMesh"))
                mRaycastMode = raycastCollisionMesh;
            else if (pathEquals(a, "LowMesh"))
                mRaycastMode = raycastLowMesh;
            else if (pathEquals(a, "RayMesh"))
                mRaycastMode = raycastRayMesh;
            else
                errorLog.write("Unknown raycast mode \"", a, "\" found in rig file ", rigPath, "\n");
        } else if (pathEquals(key, "NoPathMap")) {
            mNoPathMap = true;
        } else if (pathEquals(key, "CullDistance")) {
            // The number goes straight into the member. At the end of the text the member keeps
            // its old value, while a word that is not a number sets it to 0.
            if (!tokens.number(mCullDistance))
                break;
        } else if (pathEquals(key, "LODDistance")) {
            if (!tokens.number(mLodDistance))
                break;
        } else if (pathEquals(key, "Expensive")) {
            // Takes no chunk name: the mark goes on all chunks of the mesh.
            for (std::uint32_t i = 0; i < mChunkCount; ++i)
                mChunks[i].expensive = true;
        } else if (key == "NoRayTrace") {
            // This keyword and ExactRayTrace write the same field as RaycastMode, so whichever
            // comes last in the file decides.
            mRaycastMode = raycastNone;
        } else if (key == "ExactRayTrace") {
            mRaycastMode = raycastHighMesh;
        } else {
            errorLog.write("Unkown token \"", key, "\" found in rig file ", rigPath, "\n");
        }
    }
    return true;
}

// Gives each skinned chunk a compact bone list of its own and rewrites its influences as slots in
// that list. Old arrays are deleted before they are replaced, so the method can run again on the
// same mesh.
bool Mesh::buildBonePalettes() {
    for (std::uint32_t ci = 0; ci < mChunkCount; ++ci) {
        MeshChunk& c = mChunks[ci];
        // A shared chunk borrows its palette from the source mesh.
        if (!c.boneIndices || !c.boneWeights || c.shared)
            continue;
        // Widened before multiplying so that the product is not cut to 32 bits; 1000 vertices with
        // 4 influences give 4000 slots.
        const std::size_t slots = std::size_t(c.vertexCount) * c.boneInfluences;
        // The set drops repeats and sorts the bones, and the binary search below depends on that
        // order.
        std::set<std::int32_t> used;
        // Negative indices and weights of 0.0001 or less are passed over, so a bone with no real
        // influence takes up no palette slot.
        for (std::size_t k = 0; k < slots; ++k)
            if (c.boneIndices[k] >= 0 && c.boneWeights[k] > 0.0001f)
                used.insert(c.boneIndices[k]);
        // Going over the limit is only logged; the palette is still built at its full size.
        if (used.size() > maxPaletteBones)
            errorLog.write("------------\nChunk: ", c.name, "\nToo many bones; limit is ", maxPaletteBones,
                           ", found ", used.size(), "\n------------\n");

        const std::vector<std::int32_t> order(used.begin(), used.end());
        delete[] c.paletteIndices;
        c.paletteIndices = new float[slots];
        for (std::size_t k = 0; k < slots; ++k) {
            const std::int32_t bone = c.boneIndices[k];
            float index = 0.0f;
            if (bone >= 0) {
                const auto at = std::lower_bound(order.begin(), order.end(), bone);
                // With bones 3, 7 and 12 in use, bone 7 is at position 1 and is stored as 1.01;
                // the added 0.01 means that truncating to an integer still gives 1 after a small
                // rounding loss. A bone left out for its tiny weights falls back to slot 0.
                index = (at != order.end() && *at == bone ? float(at - order.begin()) : 0.0f) + 0.01f;
            }
            c.paletteIndices[k] = index < 0.0f ? 0.0f : index;
        }
        c.paletteSize = static_cast<std::uint32_t>(order.size());
        delete[] c.paletteMatrices;
        // Sixteen floats per slot, started as identity: e % 5 == 0 picks elements 0, 5, 10 and 15,
        // the diagonal.
        c.paletteMatrices = new float[std::size_t(c.paletteSize) * 16];
        for (std::uint32_t s = 0; s < c.paletteSize; ++s)
            for (int e = 0; e < 16; ++e)
                c.paletteMatrices[s * 16 + e] = e % 5 == 0 ? 1.0f : 0.0f;
        delete[] c.palette;
        // Maps a slot back to its skeleton bone: for bones 3, 7 and 12, palette[1] is 7.
        c.palette = new std::int32_t[c.paletteSize];
        std::copy(order.begin(), order.end(), c.palette);
    }
    return true;
}

} // namespace zv
