// Drawing underbrush fields: the programs, the batched plant meshes, the
// impostor pictures of a plant and the cards that show them.
//
// Each plant mesh was repeated 32 times into one buffer when its file was
// read; every copy's vertices carry their copy number, and the vertex
// program places copy k with element k of "translate", "scaleandrotate" and
// "phase". So one draw call stands up to 32 plants.

#include <cmath>
#include <map>
#include <utility>

#include "anim/Mesh.h"
#include "anim/MeshBuffer.h"
#include "core/Random.h"
#include "nature/Nature_local.h"
#include "nature/Underbrush.h"
#include "platform/SdlWindow.h"
#include "render/ConvexHull.h"
#include "render/FrameBuffer.h"
#include "render/GL.h"
#include "render/GLContext.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"
#include "scene/Renderer.h"
#include "scene/VertexArrays.h"
#include "world/Level.h"

namespace zv {

// Draws plant fields as batched meshes near the camera and as flat cards further off, and takes
// the plant pictures that the cards show. The pass hook leads to drawLevelFields, which calls draw
// on the level's fields; draw goes by the lod and visible values that updateGrid has set on the
// patches. buildImpostors and buildCards prepare the pictures and the card vertices beforehand.
// The programs are shared by all fields, so loadUnderbrushShaders must run before draw can show
// anything, and clearUnderbrushCaches takes them away again.
void clearUnderbrushFileTexts();

namespace {

// Uniform positions, in the order the programs register them.
enum PlantUniform { uTranslate, uScaleAndRotate, uPhase, uMovement, uBob, uS, uDiffuseMap, uNormalMap, uSpecularMap,
                    uLightDIM, uShadowDIM, uLightSIM, uShadowMap, uColorMask, uSpecularColor, uColorMaskScale };
enum ImpostorUniform { iImage, iNormalMap, iDIM };

constexpr int atlasSize = 256;

// Indexed by draw's variant number: bit 0 for the shadow pass, bit 1 for simple shading, so entry
// 3 has both.
NatureProgram plantPrograms[4];
NatureProgram impostorProgram;
NatureProgram passthroughProgram;
Ref<Texture> whiteTexture;

struct UnderbrushImpostorPair {
    Ref<Texture> diffuse;
    Ref<Texture> normal;
};
// By the file name of a plant's first mesh, for the life of the program.
std::map<std::string, UnderbrushImpostorPair> impostorCache;

// A null texture leaves both the unit's binding and the active unit as they were, so callers
// select unit 0 themselves afterwards.
void bindUnit(std::uint32_t unit, const Ref<Texture>& texture) {
    if (texture.isNull())
        return;
    setActiveTextureUnit(GL_TEXTURE0 + unit);
    texture->bind();
}

// Draws n of the 32 copies of the chunk: the index count of the chunk and of
// its buffer is cut to n copies' worth for the draw.
void drawCopies(MeshChunk& chunk, int format, std::uint32_t n) {
    // Later draws share the mesh, so both full counts are kept and put back below; otherwise the
    // next batch would be cut from an already cut count.
    const std::uint32_t chunkIndices = chunk.indexCount;
    const std::uint32_t bufferIndices = chunk.buffer.isValid() ? chunk.buffer->indexCount : 0;
    if (n < Underbrush::batchSize) {
        // With 9600 indices for 32 copies, n = 5 leaves the first 1500: copies 0 to 4, matching
        // the first five elements of the uniform arrays.
        chunk.indexCount = Underbrush::batchIndexCount(chunkIndices, n);
        if (chunk.buffer.isValid())
            chunk.buffer->indexCount = Underbrush::batchIndexCount(bufferIndices, n);
    }
    drawVertexArrays(chunk, format, GL_TRIANGLES, true);
    chunk.indexCount = chunkIndices;
    if (chunk.buffer.isValid())
        chunk.buffer->indexCount = bufferIndices;
}

// skipInfinite is also handed to draw as force, which draws meshes even when no near patch is
// visible and suppresses the cards.
void drawLevelFields(bool shadowPass, const convexHull* planes, bool skipInfinite) {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    for (const Ref<Underbrush>& field : level->underbrush)
        if (field.isValid() && !(skipInfinite && field->infinite))
            field->draw(shadowPass, planes, skipInfinite);
}

// The pictures are taken while the level's objects load, before the
// renderer's set-up has made the programs.
void makePassthroughProgram() {
    if (passthroughProgram.program.isNull())
        passthroughProgram.make("base/shaders/passthrough.vert", "base/shaders/passthrough.frag",
                                shaderGeneric0 | shaderGeneric1, {"diffuseMap"});
}

} // namespace

void loadUnderbrushShaders() {
    for (std::uint32_t flags = 0; flags < 4; ++flags)
        plantPrograms[flags].make("base/shaders/underbrush.vert", "base/shaders/underbrush.frag", flags,
                                  {"translate", "scaleandrotate", "phase", "movement", "bob", "S", "diffuseMap",
                                   "normalMap", "specularMap", "lightDIM", "shadowDIM", "lightSIM", "shadowMap",
                                   "colorMask", "specularColor", "colormaskscale"});
    impostorProgram.make("base/shaders/impostor.vert", "base/shaders/impostor.frag", 3, {"image", "normalMap", "DIM"});
    // makePassthroughProgram keeps a program it finds, so one made earlier for the pictures is
    // dropped first to get a fresh one.
    passthroughProgram = NatureProgram();
    makePassthroughProgram();
    whiteTexture = getTexture("base/texturelib/white.tga", true);
    if (whiteTexture.isValid() && sdlHasCurrentGLContext())
        whiteTexture->contextUpload(true);
}

// impostorCache stays: buildImpostors checks whether a cached picture's context is still live and
// replaces it if not.
void clearUnderbrushCaches() {
    clearUnderbrushFileTexts();
    for (NatureProgram& program : plantPrograms)
        program = NatureProgram();
    impostorProgram = NatureProgram();
    passthroughProgram = NatureProgram();
    whiteTexture = Ref<Texture>();
}

void installUnderbrushPasses() {
    underbrushPassHooks.drawFields = drawLevelFields;
}

// ---------------------------------------------------------------------------
// Drawing a field

void Underbrush::draw(bool shadowPass, const convexHull* planes, bool force) {
    // Meshes come first and need a visible full-detail patch or force; cards follow, except in
    // shadow passes and forced draws.
    if (entries.empty())
        return;
    const int variant = (shadowPass ? 1 : 0) + (simpleShading ? 2 : 0);
    NatureProgram& p = plantPrograms[variant];
    // Without its program a copy would stand at the origin, not at its plant.
    if ((anyNearVisible || force) && p.program.isValid()) {
        const int format = shadowPass ? 0x2003 : simpleShading ? 0x2023 : 0x20E3;
        p.program->bind();
        const float pi = 3.14159265f;
        // Two circling pairs for the sway: the slow one turns once in 2 / 0.3, about 6.7 seconds,
        // the fast one in 2 / 2.6, about 0.77 seconds.
        glUniform4fARB(p.at(uBob), std::cos(0.3f * pi * time), std::sin(0.3f * pi * time),
                       std::cos(2.6f * pi * time), std::sin(2.6f * pi * time));
        if (!shadowPass)
            glUniformMatrix4fvARB(p.at(uS), 1, GL_FALSE, getShadowMatrix()->M);
        glPushAttrib(GL_ENABLE_BIT);
        for (std::uint32_t e = 0; e < entries.size(); ++e) {
            UnderbrushEntry& entry = entries[e];
            if (shadowPass && entry.low)
                continue;
            if (entry.cull)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
            glUniform3fARB(p.at(uMovement), entry.bumpWobble, entry.idleWobble, entry.leafWobble);
            for (std::uint32_t m = 0; m < entry.meshes.size(); ++m) {
                const Ref<Mesh>& mesh = entry.meshes[m];
                if (mesh.isNull() || mesh->getChunkCount() == 0)
                    continue;
                glUniform1iARB(p.at(uDiffuseMap), 0);
                bindUnit(0, entry.diffuseMap);
                if (!shadowPass) {
                    glUniform1iARB(p.at(uNormalMap), 1);
                    bindUnit(1, entry.normalMap);
                    glUniform1iARB(p.at(uSpecularMap), 2);
                    bindUnit(2, entry.specularMap);
                    glUniform1iARB(p.at(uLightDIM), 3);
                    bindUnit(3, getIrradianceMap(false));
                    glUniform1iARB(p.at(uShadowDIM), 4);
                    bindUnit(4, getIrradianceMap(true));
                    glUniform1iARB(p.at(uShadowMap), 5);
                    bindUnit(5, getShadowMap());
                    if (entry.specularMap.isValid()) {
                        glUniform1iARB(p.at(uLightSIM), 6);
                        bindUnit(6, getSpecularIrradianceMap(30.0f, false));
                        glUniform3fARB(p.at(uSpecularColor), entry.specularColor[0], entry.specularColor[1],
                                       entry.specularColor[2]);
                    }
                    glUniform1iARB(p.at(uColorMask), 7);
                    // White keeps a field without a mask from sampling whatever an earlier draw
                    // left on unit 7.
                    bindUnit(7, colorMask.isValid() ? colorMask : whiteTexture);
                    const float* map = getLevelMapTransform();
                    glUniform4fARB(p.at(uColorMaskScale), map[0], map[1], map[2], map[3]);
                    setActiveTextureUnit(GL_TEXTURE0);
                }
                MeshChunk& chunk = mesh->chunk(0);
                beginVertexArrays();
                // Each batch fills the uniform arrays from element 0 and is drawn at once, because
                // the next batch overwrites the same elements. A plant takes three, three and four
                // floats in them.
                forEachBatch(e, m, planes, force,
                             [&](const float* translate, const float* scaleAndRotate, const float* phase,
                                 std::uint32_t n) {
                                 const auto count = static_cast<GLsizei>(n);
                                 glUniform3fvARB(p.at(uTranslate), count, translate);
                                 glUniform3fvARB(p.at(uScaleAndRotate), count, scaleAndRotate);
                                 glUniform4fvARB(p.at(uPhase), count, phase);
                                 drawCopies(chunk, format, n);
                             });
                endVertexArrays();
            }
        }
        glPopAttrib();
        ShaderProgram::unbind();
    }

    if (impostorDiffuse.isNull() || shadowPass || force || impostorProgram.program.isNull())
        return;
    NatureProgram& q = impostorProgram;
    q.program->bind();
    glUniform1iARB(q.at(iDIM), 2);
    bindUnit(2, getIrradianceMap(false));
    glUniform1iARB(q.at(iNormalMap), 1);
    bindUnit(1, impostorNormal);
    glUniform1iARB(q.at(iImage), 0);
    bindUnit(0, impostorDiffuse);
    setActiveTextureUnit(GL_TEXTURE0);
    glPushAttrib(GL_ENABLE_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // With a buffer bound, glVertexPointer would take the addresses below as offsets into it; the
    // card vertices lie in ordinary memory.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glDisable(GL_CULL_FACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glClientActiveTextureARB(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glMultiTexCoord4fARB(GL_TEXTURE2, 1.0f, 1.0f, 1.0f, 1.0f);
    for (const Ref<UnderbrushPatch>& ref : patches) {
        const UnderbrushPatch* patch = ref.get();
        if (!patch || patch->lod != UnderbrushPatch::lodCards || patch->cardVertexCount == 0)
            continue;
        // Planes given by the caller replace the visible flag, which updateGrid worked out for its
        // own frustum.
        if (!(planes ? patchInside(*planes, *patch) : patch->visible))
            continue;
        glVertexPointer(3, GL_FLOAT, 0, patch->cardPositions.data());
        glTexCoordPointer(2, GL_FLOAT, 0, patch->cardTexcoords.data());
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(patch->cardVertexCount));
    }
    // All four corners lie at the origin, so this quad covers no pixel. cardsDrawn limits it to
    // one time.
    if (!cardsDrawn) {
        static const float noPositions[12] = {}, noTexcoords[8] = {};
        glVertexPointer(3, GL_FLOAT, 0, noPositions);
        glTexCoordPointer(2, GL_FLOAT, 0, noTexcoords);
        glDrawArrays(GL_QUADS, 0, 4);
        cardsDrawn = true;
    }
    glPopClientAttrib();
    glPopAttrib();
    ShaderProgram::unbind();
}

// ---------------------------------------------------------------------------
// Impostor pictures and cards

void Underbrush::buildImpostors(const UnderbrushEntry& entry) {
    // Renders the entry's first mesh from two sides into the left and right halves of a texture
    // pair. A return for want of a mesh, context or program caches nothing, so a later call tries
    // again.
    if (entry.meshes.empty() || entry.meshes.front().isNull())
        return;
    const Ref<Mesh>& mesh = entry.meshes.front();
    const std::string key = mesh->getFileName();
    if (auto cached = impostorCache.find(key); cached != impostorCache.end()) {
        // Pictures made in a context that has gone are made again.
        if (cached->second.diffuse.isValid() && isGLObjectLive(cached->second.diffuse->getGeneration())) {
            impostorDiffuse = cached->second.diffuse;
            impostorNormal = cached->second.normal;
            return;
        }
        impostorCache.erase(cached);
    }
    if (!sdlHasCurrentGLContext() || mesh->getChunkCount() == 0)
        return;
    makePassthroughProgram();
    if (passthroughProgram.program.isNull())
        return;
    const Vector4& lo = mesh->getBoundsMin();
    const Vector4& hi = mesh->getBoundsMax();
    // The view keeps the middle 85 percent of the width: a plant 2 units wide gives w = 1.7, shown
    // from -0.85 to 0.85 about the mesh's origin. Height is shown from 0 up to h, so the mesh is
    // expected to stand on its origin.
    const float w = (hi.x - lo.x) * 0.85f, d = (hi.z - lo.z) * 0.85f, h = hi.y - lo.y;
    // Negated so that a NaN size is refused along with a flat one, which would give glOrtho no
    // volume.
    if (!(w > 0.0f) || !(d > 0.0f) || !(h > 0.0f))
        return;

    // The textures are needed in the context at once, so a suspension is lifted here and put back
    // on both ways out.
    const bool suspended = Texture::uploadsSuspended();
    Texture::resumeUploads();
    Ref<Texture> diffuse = createTexture(atlasSize, atlasSize, GL_RGBA, false, 2);
    Ref<Texture> normal = createTexture(atlasSize, atlasSize, GL_RGBA, false, 2);
    if (diffuse.isNull() || normal.isNull()) {
        if (suspended)
            Texture::suspendUploads();
        return;
    }
    diffuse->setName("UnderbrushImpostorDiffuse", diffuse);
    normal->setName("UnderbrushImpostorNormal", normal);
    // The textures need storage in the context before they can be attached as render targets.
    diffuse->contextUpload(false);
    normal->contextUpload(false);

    Ref<FrameBuffer> target = createFrameBuffer(atlasSize, atlasSize);
    target->attachTexture(diffuse, GL_COLOR_ATTACHMENT0_EXT);
    target->attachTexture(normal, GL_COLOR_ATTACHMENT1_EXT);
    target->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);
    target->bind();
    passthroughProgram.program->bind();
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_VIEWPORT_BIT);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    const GLenum targets[2] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT};
    glDrawBuffersARB(2, targets);
    glViewport(0, 0, atlasSize, atlasSize);
    // Alpha 0 marks the empty pixels, which the alpha test in draw is to drop.
    glClearColor(0.3f, 0.3f, 0.3f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glUniform1iARB(passthroughProgram.at(0), 0);
    bindUnit(0, entry.diffuseMap);
    setActiveTextureUnit(GL_TEXTURE0);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.3f);

    MeshChunk& chunk = mesh->chunk(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // First view, along z, into the left 128 by 256 pixels. The depth range is not halved as the
    // width is: a centred mesh 2 deep reaches 1 each way and d is 1.7, so front and back are not
    // clipped.
    glOrtho(-w / 2, w / 2, 0.0, h, -d, d);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, atlasSize / 2, atlasSize);
    // Every copy of the replicated mesh stands in the same place: one is
    // enough for the picture.
    drawCopies(chunk, 0x23, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Second view, a quarter turn about y: width and depth change places, so d spans the picture
    // and w the depth range.
    glOrtho(-d / 2, d / 2, 0.0, h, -w, w);
    glMatrixMode(GL_MODELVIEW);
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    glViewport(atlasSize / 2, 0, atlasSize / 2, atlasSize);
    drawCopies(chunk, 0x23, 1);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    target->unbind();
    // The rendered pixels exist only in the context, so they are read back before the texture is
    // uploaded again in compressed form.
    for (const Ref<Texture>& texture : {diffuse, normal}) {
        texture->downloadImage();
        texture->setCompressed(true, false, false);
        texture->contextUpload(true);
    }
    if (suspended)
        Texture::suspendUploads();
    impostorDiffuse = diffuse;
    impostorNormal = normal;
    impostorCache[key] = UnderbrushImpostorPair{diffuse, normal};
    ShaderProgram::unbind();
}

// Stands one upright quad along every second column and then every second row of the planting
// grid, in which the plant at a row and column has index row * columns + column.
void UnderbrushPatch::buildCards(std::uint32_t columns, std::uint32_t rows) {
    cardPositions.clear();
    cardTexcoords.clear();
    cardVertexCount = 0;
    // A grid of one row or one column has lines of a single plant, which
    // give no spacing to size a card by.
    if (columns < 2 || rows < 2 || static_cast<std::uint64_t>(columns) * rows > count)
        return;
    const std::uint32_t lines = columns + rows;
    cardPositions.reserve(static_cast<std::size_t>(lines / 2 + 1) * 12);
    cardTexcoords.reserve(static_cast<std::size_t>(lines / 2 + 1) * 8);
    for (std::uint32_t line = 0; line < lines; line += 2) {
        std::uint32_t first = 0, last = 0, spacings = 0;
        if (line < columns) {
            first = line;
            last = columns * (rows - 1) + line;
            spacings = rows - 1;
        } else {
            const std::uint32_t r = line - columns;
            first = r * columns;
            last = (r + 1) * columns - 1;
            spacings = columns - 1;
        }
        const UnderbrushInstance& a = instances[first];
        const UnderbrushInstance& b = instances[last];
        const Vector4 pa(a.x, a.y, a.z, 0.0f), pb(b.x, b.y, b.z, 0.0f);
        const Vector4 e = pb - pa;
        const float length = e.length();
        // Half a spacing along the line.
        const Vector4 half = length > 0.0f ? e * ((length / static_cast<float>(spacings)) * 0.5f / length)
                                           : Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        // Gives the end plants full room: over 12 units with 3 spacings, half is 2 and the card is
        // 16 long, 4 for each of 4 plants.
        const Vector4 v0 = pa - half, v1 = pb + half;
        // Height falls with the entry index of the end plant: 9 units for entry 0, 4.5 for 1, 3
        // for 2. Differing ends slope the top.
        const float raiseB = 9.0f / static_cast<float>(tags[last].entry + 1);
        const float raiseA = 9.0f / static_cast<float>(tags[first].entry + 1);
        const float corners[4][3] = {{v0.x, v0.y, v0.z},
                                     {v1.x, v1.y, v1.z},
                                     {v1.x, v1.y + raiseB, v1.z},
                                     {v0.x, v0.y + raiseA, v0.z}};
        for (const auto& corner : corners)
            cardPositions.insert(cardPositions.end(), corner, corner + 3);
        // A plant takes half the texture, one of the two views. For 3 spacings u runs from -0.5 to
        // 1.5: four views for four plants. Values outside 0 to 1 rely on the texture repeating.
        float j = static_cast<float>(spacings) * 0.5f, k = -0.5f;
        // By chance, about half of the cards start with the other view; the same example then runs
        // from 0 to 2.
        if (globalRandom.draw() & 0x100u) {
            j += 0.5f;
            k = 0.0f;
        }
        for (const float uv : {k, 0.0f, j, 0.0f, j, 1.0f, k, 1.0f})
            cardTexcoords.push_back(uv);
        cardVertexCount += 4;
    }
}

} // namespace zv
