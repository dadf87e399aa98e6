/*
 * Replaces distant meshes and characters by flat pictures on squares that face the camera. A mesh
 * impostor owns one cell of a shared atlas: updateImpostors queues those whose picture no longer
 * fits the eye, renderImpostorAtlas draws the queued ones into their cells, and drawImpostors
 * shows the cells as squares. Characters take their pictures from library sheets instead and are
 * drawn in a second round with their own program. Lists, cells, queue and GL objects live in one
 * module object, filled by initImpostors and emptied by releaseImpostors; until the mesh program
 * is loaded, drawImpostors returns at once.
 */
#include "scene/Impostor.h"

#include <cmath>
#include <cstring>

#include "render/FrameBuffer.h"
#include "render/GLContext.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "scene/ImpostorLibrary.h"
#include "scene/VertexArrays.h"

namespace zv {

namespace {

// The four numbers belong together: 1024 / 128 gives 8 columns and 8 rows, hence 64 cells.
// getImpostorCellRect also divides by a literal 8, so a new layout has to change there as well.
constexpr std::int32_t cellCount = 64;
constexpr std::uint32_t cellSize = 128;
constexpr std::uint32_t atlasSize = 1024;
constexpr std::uint32_t atlasColumns = 8;
// The cell is still good while the eye distance changed by less than 5 %
// and the direction by less than about 3 degrees (cos 3 deg = 0.9986).
constexpr float distanceTolerance = 0.05f;
// A lower bound on the dot product of two unit vectors, so a larger value is stricter.
constexpr float directionTolerance = 0.9986f;

// The state shared by the functions below.
struct ImpostorModule {
    Array<Ref<Impostor>> characters;
    Array<Ref<Impostor>> meshes;
    // Mesh impostors waiting for a new picture; the queue outlives a frame whose views do not
    // refresh the atlas.
    Array<Ref<Impostor>> pending;
    // Nonzero marks a cell as taken. createImpostor claims it, and the impostor's destructor gives
    // it back.
    std::uint8_t cells[cellCount] = {};
    Ref<Texture> atlas;
    Ref<FrameBuffer> atlasFrameBuffer;
    Ref<ShaderProgram> meshProgram;
    Ref<ShaderUniform> meshImage;
    Ref<ShaderProgram> characterProgram;
    Ref<ShaderUniform> characterImage, characterDIM, characterNormalMap;
    // May be empty; mesh pictures then show the environment channel alone.
    ImpostorLightGatherer gatherLights;
    std::uint64_t cellRenders = 0;
    bool initialised = false;
};

ImpostorModule& module() {
    static ImpostorModule m;
    return m;
}

// Removes the entry that shares the block (the last entry moves into its
// slot).
void removeFromList(Array<Ref<Impostor>>& list, const RefCount* block) {
    for (std::uint32_t i = 0; i < list.count; ++i)
        if (list[i].block() == block) {
            // The loop ends here because the removal changes both the count and the order it runs
            // over.
            list.removeSwap(i);
            return;
        }
}

void setUniformUnit(const Ref<ShaderUniform>& uniform, GLint unit) {
    // GL gives location -1 to a uniform that the linked program does not use. The call acts on the
    // program in use, so that program must be bound first.
    if (uniform.isValid() && uniform->location >= 0)
        glUniform1iARB(uniform->location, unit);
}

// Every chunk of every part drawn with one material channel.
void drawParts(const Impostor& impostor, int channel) {
    // Expects the modelview matrix mode, since each part's world matrix is multiplied onto the
    // current view and popped again before the next part.
    beginVertexArrays();
    for (const Ref<MeshInstance>& part : impostor.parts) {
        if (part.isNull() || part->getMesh().isNull())
            continue;
        glPushMatrix();
        glMultMatrixf(part->world.M);
        const Mesh& mesh = *part->getMesh();
        for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
            const MeshChunk& chunk = mesh.chunk(c);
            // A chunk whose material does not bind for this channel is left out while the rest of
            // the part is still drawn.
            if (chunk.material.isNull() || !chunk.material->bind(channel))
                continue;
            drawVertexArrays(chunk, chunk.material->getVertexFormat(channel), GL_TRIANGLES, true);
        }
        glPopMatrix();
    }
    endVertexArrays();
}

void gatherLights(Impostor& impostor) {
    // Cleared first, so without a gatherer the list ends up empty rather than stale.
    impostor.lights.clear();
    if (module().gatherLights)
        module().gatherLights(impostor.centre, impostor.radius, impostor.lights);
}

// The picture of one mesh impostor into its cell, seen from the eye.
void renderCell(Impostor& impostor) {
    const Vector4* eyePointer = getCameraPosition();
    const Vector4 eye = eyePointer ? *eyePointer : Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    Vector4 d = impostor.centre - eye;
    d.w = impostor.centre.w;
    const float dist = d.length();
    const float r = impostor.radius;
    // The eye inside the sphere has no picture of it, and a view straight up
    // or down has no right vector: the old picture stays.
    if (!(dist > r) || !std::isfinite(dist))
        return;
    const Vector4 direction = d / dist;
    const Vector4 back = direction.negated();
    // World up crossed with the backward axis gives right: for a view along -z, back is (0, 0, 1)
    // and right is (1, 0, 0). The length before normalising is the sine of the angle to the
    // vertical, so the limit 1e-8 on its square turns away views within about 0.006 degrees of
    // straight up or down.
    Vector4 right = Vector4::cross(Vector4(0.0f, 1.0f, 0.0f, 0.0f), back);
    if (right.lengthSquared() < 1e-8f)
        return;
    right.normalize();
    const Vector4 up = Vector4::cross(back, right);

    // Stored only after the early returns. A picture that could not be made keeps its old
    // direction and distance, and updateImpostors goes on comparing with those.
    impostor.renderedDirection = Vector4(direction.x, direction.y, direction.z, d.w);
    impostor.renderedDistance = dist;
    // The near and far planes touch the front and the back of the sphere, which gives the cell's
    // depth buffer the tightest range.
    const float nearZ = dist - r;
    const float farZ = dist + r;
    // Length of the tangent from the eye to the sphere; c is the cosine of the half angle under
    // which the sphere is seen. With dist 5 and r 3, t is 4 and c is 0.8; nearZ is 2, so h =
    // sqrt(2.5 * 2.5 - 2 * 2) = 1.5.
    const float t = std::sqrt(dist * dist - r * r);
    const float c = t / dist;
    const float h = std::sqrt((nearZ / c) * (nearZ / c) - nearZ * nearZ);
    // The same angle measured at the depth of the centre, where the square will stand: sqrt(6.25 *
    // 6.25 - 5 * 5) = 3.75 for the numbers above. It is larger than the radius 3 because the
    // tangent rays pass outside the sphere at that depth.
    impostor.halfSize = std::sqrt((dist / c) * (dist / c) - dist * dist);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    Matrix4 projection;
    frustumMatrix(projection, -h, h, -h, h, nearZ, farZ);
    glLoadMatrixf(projection.M);

    // Filled column by column as GL expects: right, up, back, then the eye's position. Its inverse
    // is the view matrix.
    Matrix4 camera;
    camera.M[0] = right.x, camera.M[1] = right.y, camera.M[2] = right.z, camera.M[3] = 0.0f;
    camera.M[4] = up.x, camera.M[5] = up.y, camera.M[6] = up.z, camera.M[7] = 0.0f;
    camera.M[8] = back.x, camera.M[9] = back.y, camera.M[10] = back.z, camera.M[11] = 0.0f;
    camera.M[12] = eye.x, camera.M[13] = eye.y, camera.M[14] = eye.z, camera.M[15] = 1.0f;
    Matrix4 view = camera;
    view.invertAffine();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(view.M);

    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_VIEWPORT_BIT);
    glCullFace(GL_BACK);
    // glClear ignores the viewport but obeys the scissor box. Without it, clearing this cell would
    // wipe the pictures of its neighbours.
    glEnable(GL_SCISSOR_TEST);
    const GLint x = static_cast<GLint>(impostor.cellX);
    const GLint y = static_cast<GLint>(impostor.cellY);
    glViewport(x, y, cellSize, cellSize);
    glScissor(x, y, cellSize, cellSize);
    // Alpha 0 marks the pixels that the mesh does not cover; the alpha test in drawImpostors drops
    // them.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // The materials' models read the renderer's view and camera.
    const Matrix4* viewWas = getViewMatrix();
    const Matrix4* cameraWas = getCameraMatrix();
    // Copied by value, because the pointers may show the new matrices once the setters below have
    // run.
    const Matrix4 keptView = viewWas ? *viewWas : Matrix4();
    const Matrix4 keptCamera = cameraWas ? *cameraWas : Matrix4();
    setViewMatrix(view, false);
    setCameraMatrix(camera, false);

    // The environment channel lays down the base picture first; the lights are then added on top
    // of it.
    drawParts(impostor, channelEnvironment);
    // Lights are looked up for the first picture and reused for later ones. They are held weakly,
    // so one that has gone since is skipped in the loop.
    if (!impostor.lightsGathered) {
        gatherLights(impostor);
        impostor.lightsGathered = true;
    }
    if (!impostor.lights.empty()) {
        glEnable(GL_BLEND);
        // One plus one blending sums the lights: each pass adds its colour to what the cell
        // already holds.
        glBlendFunc(GL_ONE, GL_ONE);
        for (const WeakRef<Light>& weak : impostor.lights) {
            Light* light = weak.get();
            if (!light)
                continue;
            light->makeCurrent();
            drawParts(impostor, channelDirect);
            Material::unbindAll();
        }
        glDisable(GL_BLEND);
    }

    // The renderer must get its own view and camera back before other drawing reads them.
    setViewMatrix(keptView, false);
    setCameraMatrix(keptCamera, false);
    glPopAttrib();
    glDisable(GL_SCISSOR_TEST);
    // Each matrix stack is popped in its own mode. Modelview comes last and so stays the current
    // mode.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Counts finished pictures; the early returns above do not reach it.
    ++module().cellRenders;
}

bool shows(const Impostor& impostor) {
    return impostor.active && impostor.visible;
}

} // namespace

Impostor::~Impostor() {
    ImpostorModule& m = module();
    // The block is null once releaseImpostors has run, and the list search is then skipped. A cell
    // of -1 likewise frees nothing.
    if (mBlock)
        removeFromList(kind == characterKind ? m.characters : m.meshes, mBlock);
    if (cell >= 0 && cell < cellCount)
        m.cells[cell] = 0;
}

// Switching off always works. Switching on can be refused: with 64 mesh impostors holding cells,
// the next one gets cell -1 and stays inactive. Characters need no cell.
void Impostor::setActive(bool on) {
    // Without a cell there is no picture: the owner keeps its meshes.
    active = on && (kind != meshKind || cell >= 0);
}

void Impostor::setBoundingSphere(const Vector4& c, float r) {
    centre = c;
    radius = r;
    // A starting size for the square; renderCell replaces it with the slightly larger one that
    // matches its projection.
    halfSize = r;
}

void Impostor::setCharacterImpostor(const ImpostorDescription& description, const ImpostorCharacter* owner) {
    // Set up once: while a character state exists, a later call with another description changes
    // nothing.
    if (character.isNull())
        character = setupCharacterImpostor(description, owner);
}

bool getImpostorCellRect(std::uint32_t kind, std::int32_t cell, float& uMin, float& vMin, float& uMax,
                         float& vMax, std::uint32_t& cellX, std::uint32_t& cellY) {
    if (kind != Impostor::meshKind)
        return false;
    // Cells run along the rows and must lie in 0 to 63. Cell 10 is column 2, row 1: u from 0.25 to
    // 0.375, v from 0.125 to 0.25, and its corner at pixel (256, 128).
    const std::int32_t column = cell % static_cast<std::int32_t>(atlasColumns);
    const std::int32_t row = cell / static_cast<std::int32_t>(atlasColumns);
    uMin = static_cast<float>(column) / 8.0f;
    uMax = static_cast<float>(column + 1) / 8.0f;
    vMin = static_cast<float>(row) / 8.0f;
    vMax = static_cast<float>(row + 1) / 8.0f;
    cellX = static_cast<std::uint32_t>(column * static_cast<std::int32_t>(cellSize));
    cellY = static_cast<std::uint32_t>(row * static_cast<std::int32_t>(cellSize));
    return true;
}

Ref<Impostor> createImpostor(const std::vector<Ref<MeshInstance>>& parts, std::uint32_t kind) {
    // Checked before a cell is claimed, so a refused request returns null and leaves no cell
    // marked as taken.
    for (const Ref<MeshInstance>& part : parts)
        if (part.isNull() || part->getMesh().isNull())
            return {};
    ImpostorModule& m = module();
    // Stays -1 for characters and for a mesh impostor that finds the atlas full. The impostor is
    // still made, but setActive keeps such a mesh impostor off.
    std::int32_t cell = -1;
    if (kind == Impostor::meshKind) {
        for (std::int32_t i = 0; i < cellCount; ++i)
            if (m.cells[i] == 0) {
                m.cells[i] = 1;
                cell = i;
                break;
            }
    }
    Ref<Impostor> impostor(new Impostor);
    impostor->kind = kind;
    impostor->cell = cell;
    impostor->parts = parts;
    if (kind == Impostor::meshKind && cell >= 0)
        getImpostorCellRect(kind, cell, impostor->uMin, impostor->vMin, impostor->uMax, impostor->vMax,
                            impostor->cellX, impostor->cellY);
    // A plain pointer to the impostor's own reference block, by which the destructor finds its
    // entry in the module's list.
    impostor->mBlock = impostor.block();
    (kind == Impostor::characterKind ? m.characters : m.meshes).append(impostor);
    return impostor;
}

void initImpostors() {
    ImpostorModule& m = module();
    // A new GL context (a restart, a lost device) needs a new atlas too.
    if (m.atlas.isValid() && !isGLObjectLive(m.atlas->getGeneration())) {
        // The frame buffer goes before the texture that is attached to it.
        m.atlasFrameBuffer.release();
        m.atlas.release();
    }
    // An atlas that is still live is kept, so a repeated call does not throw away finished
    // pictures.
    if (m.atlas.isNull()) {
        m.atlas = createTexture(atlasSize, atlasSize, GL_RGBA, false, 2);
        if (m.atlas.isValid()) {
            m.atlas->setName("Mesh Impostor Render Target", m.atlas);
            m.atlas->contextUpload(false);
            m.atlasFrameBuffer = createFrameBuffer(atlasSize, atlasSize);
            m.atlasFrameBuffer->attachTexture(m.atlas, GL_COLOR_ATTACHMENT0_EXT);
            // Mesh parts hide one another while a cell is drawn, which needs depth beside the
            // colour texture.
            m.atlasFrameBuffer->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);
        }
    }
    m.meshProgram = getShaderProgram("base/shaders/impostor.vert", "base/shaders/impostor.frag", 0);
    m.meshImage = m.meshProgram.isValid() ? m.meshProgram->getUniform("image") : Ref<ShaderUniform>();
    // Built from the same two sources as the mesh program; the extra flag selects the characters'
    // variant, which also has the light and normal map uniforms.
    m.characterProgram = getShaderProgram("base/shaders/impostor.vert", "base/shaders/impostor.frag", shaderGeneric0);
    if (m.characterProgram.isValid()) {
        m.characterImage = m.characterProgram->getUniform("image");
        m.characterDIM = m.characterProgram->getUniform("DIM");
        m.characterNormalMap = m.characterProgram->getUniform("normalMap");
    }
    initImpostorShaders();
    m.initialised = true;
}

bool impostorsInitialised() {
    return module().initialised;
}

void updateImpostors() {
    ImpostorModule& m = module();
    const Vector4* eyePointer = getCameraPosition();
    const Vector4 eye = eyePointer ? *eyePointer : Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    for (std::uint32_t i = 0; i < m.meshes.count;) {
        if (m.meshes[i].isNull()) {
            // Dropped keeping the order of the others.
            for (std::uint32_t j = i + 1; j < m.meshes.count; ++j)
                m.meshes[j - 1] = m.meshes[j];
            // After the shift the last entry stands twice, so the spare one goes. A list A, null,
            // B, C becomes A, B, C, C and then A, B, C. The index does not move, because the next
            // entry now sits in the same slot.
            m.meshes[m.meshes.count - 1].release();
            m.meshes.removeSwap(m.meshes.count - 1);
            continue;
        }
        Impostor& impostor = *m.meshes[i];
        // Advanced here so that the skips below cannot stall the loop; the entry in hand is
        // therefore i - 1 further down.
        ++i;
        if (!shows(impostor) || impostor.cell < 0)
            continue;
        const Vector4 d(impostor.centre.x - eye.x, impostor.centre.y - eye.y, impostor.centre.z - eye.z, 0.0f);
        const float dist = d.length();
        // The cosine between the direction of the stored picture and the present one. An eye
        // exactly at the centre gives 0, which fails the tolerance and avoids a division by zero.
        const float dot = dist > 0.0f ? (impostor.renderedDirection.x * d.x + impostor.renderedDirection.y * d.y +
                                         impostor.renderedDirection.z * d.z) /
                                            dist
                                      : 0.0f;
        // The change is measured against the distance of the stored picture: one made at 100 holds
        // while the eye is between 95 and 105 away, provided the direction holds too.
        const bool good = std::fabs(dist - impostor.renderedDistance) < distanceTolerance * impostor.renderedDistance &&
                          dot > directionTolerance;
        if (good)
            continue;
        // Views that do not refresh the atlas leave requests waiting; one
        // request per impostor is enough.
        bool waiting = false;
        for (std::uint32_t p = 0; p < m.pending.count && !waiting; ++p)
            waiting = m.pending[p].get() == &impostor;
        if (!waiting)
            m.pending.append(m.meshes[i - 1]);
    }
}

void renderImpostorAtlas() {
    ImpostorModule& m = module();
    // Without a frame buffer the requests are left in the queue.
    if (m.pending.count == 0 || m.atlasFrameBuffer.isNull())
        return;
    m.atlasFrameBuffer->bind();
    // An impostor may have lost its cell since it was queued, so this is checked again.
    for (std::uint32_t i = 0; i < m.pending.count; ++i)
        if (m.pending[i].isValid() && m.pending[i]->cell >= 0)
            renderCell(*m.pending[i]);
    m.atlasFrameBuffer->unbind();
    // Requests that renderCell turned down are dropped as well. Their stored view is unchanged, so
    // updateImpostors queues them again while they show and still do not fit.
    m.pending.clear();
    Material::unbindAll();
}

namespace {

// One camera-facing square of half sizes w and h about the centre (the
// program turns it to the eye), showing the texture rectangle.
void emitSquare(const Vector4& centre, float w, float h, float u0, float v0, float u1, float v1) {
    // The centre stays the current coordinate of unit 1 for the four corners, while the vertex
    // itself carries just the offset from it. Needs an open GL_QUADS batch.
    glMultiTexCoord4f(GL_TEXTURE1, centre.x, centre.y, centre.z, 1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, u0, v0);
    glVertex3f(-w, -h, 0.0f);
    glMultiTexCoord2f(GL_TEXTURE0, u1, v0);
    glVertex3f(w, -h, 0.0f);
    glMultiTexCoord2f(GL_TEXTURE0, u1, v1);
    glVertex3f(w, h, 0.0f);
    glMultiTexCoord2f(GL_TEXTURE0, u0, v1);
    glVertex3f(-w, h, 0.0f);
}

// Binds a character picture sheet (normals on unit 2, colour on unit 0),
// ending the open batch and beginning another when either is not bound
// there yet. False when the sheet has no textures.
bool bindCharacterPictures(const Ref<Texture>& color, const Ref<Texture>& normals, bool& open) {
    if (color.isNull() || normals.isNull() || color->getTextureID() == 0 || normals->getTextureID() == 0)
        return false;
    // Neighbouring characters that share a sheet stay in one batch, as nothing has to be bound
    // between them.
    if (!open || color->needsBindOnUnit(GL_TEXTURE0) || normals->needsBindOnUnit(GL_TEXTURE2)) {
        // GL does not allow textures to be bound between glBegin and glEnd, so the running batch
        // is closed first.
        if (open)
            glEnd();
        setActiveTextureUnit(GL_TEXTURE2);
        normals->bind();
        // Colour comes last, which leaves unit 0 active for the code that follows.
        setActiveTextureUnit(GL_TEXTURE0);
        color->bind();
        glBegin(GL_QUADS);
        open = true;
    }
    return true;
}

// Used where a character's mesh gives no parameters of its own, and for the hidden first pictures.
const float noInstanceParameters[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The first pictures of every character library made so far, each drawn
// once as a square of no size: the driver then has the characters' program
// made for those sheets (and the sheets in its memory) before the first
// soldier far enough away shows his picture.
void firstImpostorLibraryPictures(bool& open) {
    for (const Ref<ImpostorLibrary>& library : getImpostorLibraries()) {
        if (!bindCharacterPictures(library->colorTexture, library->normalTexture, open))
            continue;
        float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
        library->getCellRect(0, u0, v0, u1, v1);
        glMultiTexCoord4fv(GL_TEXTURE2, noInstanceParameters);
        emitSquare(Vector4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f, 0.0f, u0, v0, u1, v1);
    }
}

} // namespace

void drawImpostors(bool refreshAtlas, bool warmHidden) {
    ImpostorModule& m = module();
    if (m.meshProgram.isNull())
        return;
    // Nothing to draw leaves the GL state alone.
    if (m.meshes.count == 0 && m.characters.count == 0 && !warmHidden)
        return;
    Material::unbindAll();
    ShaderProgram::unbind();
    // Must come before the state and the batch below, since it binds another frame buffer and
    // draws whole meshes.
    if (refreshAtlas)
        renderImpostorAtlas();

    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.2f);
    glEnable(GL_BLEND);
    // The picture's colour is added in full and the background is scaled by 1 - alpha: at alpha
    // 0.25, three quarters of the background remain.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    m.meshProgram->bind();
    setUniformUnit(m.meshImage, 0);
    setActiveTextureUnit(GL_TEXTURE0);
    if (m.atlas.isValid())
        m.atlas->bind();
    // One batch serves the mesh impostors, because they share the atlas texture.
    glBegin(GL_QUADS);
    // A square of no size covers no pixel, but the driver makes the
    // program's code for it all the same.
    if (warmHidden)
        emitSquare(Vector4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    for (std::uint32_t i = 0; i < m.meshes.count; ++i) {
        const Impostor* impostor = m.meshes[i].get();
        if (!impostor || !shows(*impostor) || impostor->cell < 0)
            continue;
        emitSquare(impostor->centre, impostor->halfSize, impostor->halfSize, impostor->uMin, impostor->vMin,
                   impostor->uMax, impostor->vMax);
    }
    glEnd();

    if (m.characterProgram.isValid()) {
        m.characterProgram->bind();
        // Colour is read from unit 0, irradiance from unit 1 and normals from unit 2, the same
        // units that bindCharacterPictures fills.
        setUniformUnit(m.characterImage, 0);
        setUniformUnit(m.characterDIM, 1);
        setUniformUnit(m.characterNormalMap, 2);
        const Ref<Texture> irradiance = getIrradianceMap(false);
        if (irradiance.isValid()) {
            setActiveTextureUnit(GL_TEXTURE1);
            irradiance->bind();
        }
        setActiveTextureUnit(GL_TEXTURE0);
        const Vector4* eyePointer = getCameraPosition();
        const Vector4 eye = eyePointer ? *eyePointer : Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        // No batch is open until a sheet has been bound, so glBegin and glEnd stay paired even
        // when no character is drawn.
        bool open = false;
        if (warmHidden)
            firstImpostorLibraryPictures(open);
        for (std::uint32_t i = 0; i < m.characters.count; ++i) {
            const Impostor* impostor = m.characters[i].get();
            if (!impostor || !shows(*impostor) || impostor->character.isNull())
                continue;
            const CharacterImpostor& state = *impostor->character;
            float rect[4];
            // The sheet is bound only once a frame rectangle for this eye is known; a character
            // without one leaves the running batch untouched.
            if (!state.getFrameRect(eye, rect) ||
                !bindCharacterPictures(state.getColorTexture(), state.getNormalTexture(), open))
                continue;
            // Taken from the first chunk of the first part's high mesh, so the picture gets the
            // same instance parameters as that chunk.
            const float* parameters = nullptr;
            if (!impostor->parts.empty() && impostor->parts[0].isValid()) {
                const Ref<Mesh>& high = impostor->parts[0]->getHighMesh();
                if (high.isValid() && high->getChunkCount() > 0)
                    parameters = high->chunk(0).instanceParams;
            }
            // Set after the sheet is bound and before the corners are sent, so it holds for the
            // four vertices of this square.
            glMultiTexCoord4fv(GL_TEXTURE2, parameters ? parameters : noInstanceParameters);
            emitSquare(impostor->centre, state.getHalfWidth(), state.getHalfHeight(), rect[0], rect[1], rect[2],
                       rect[3]);
        }
        if (open)
            glEnd();
    }
    ShaderProgram::unbind();
    glPopAttrib();
}

void releaseImpostors() {
    ImpostorModule& m = module();
    // Impostors still held elsewhere lose their cells with the atlas; their
    // later end frees nothing that a new level's impostor holds.
    for (Array<Ref<Impostor>>* list : {&m.characters, &m.meshes})
        for (std::uint32_t i = 0; i < list->count; ++i)
            if ((*list)[i].isValid()) {
                (*list)[i]->mBlock = nullptr;
                (*list)[i]->cell = -1;
                (*list)[i]->active = false;
            }
    // Clearing may end impostors. Their destructors find a null block and cell -1, and so do not
    // reach into the list that is being emptied.
    m.characters.clear();
    m.meshes.clear();
    m.pending.clear();
    // Frees the 64 cells at once, since no impostor from the lists holds a number any more.
    std::memset(m.cells, 0, sizeof m.cells);
    m.initialised = false;
    // Released before the atlas it is attached to. The light gatherer and the count of cell
    // renders are not reset here and carry over to the next initImpostors.
    m.atlasFrameBuffer.release();
    m.atlas.release();
    m.meshProgram.release();
    m.meshImage.release();
    m.characterProgram.release();
    m.characterImage.release();
    m.characterDIM.release();
    m.characterNormalMap.release();
    releaseImpostorLibraries();
}

void setImpostorLightGatherer(ImpostorLightGatherer gatherer) {
    // An empty gatherer is allowed. Impostors whose lights were already gathered keep the list
    // they have.
    module().gatherLights = std::move(gatherer);
}

// The getters for the lists return the live arrays, so creating or releasing impostors while
// walking one changes it underfoot.
const Array<Ref<Impostor>>& getCharacterImpostors() {
    return module().characters;
}
const Array<Ref<Impostor>>& getMeshImpostors() {
    return module().meshes;
}
const Array<Ref<Impostor>>& getPendingImpostors() {
    return module().pending;
}
bool isImpostorCellTaken(std::int32_t cell) {
    // Numbers outside the atlas, among them the -1 of an impostor without a cell, count as not
    // taken.
    return cell >= 0 && cell < cellCount && module().cells[cell] != 0;
}
Ref<Texture> getImpostorAtlas() {
    return module().atlas;
}
std::uint64_t getImpostorCellRenderCount() {
    return module().cellRenders;
}

} // namespace zv
