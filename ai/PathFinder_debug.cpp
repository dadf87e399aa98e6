// The path grid's debug map ("ai.debug" with "ai.debug.path"): the cells
// around the camera drawn as points into a top-view texture, which is then
// projected from above onto the level's rooms.
#include <cmath>

#include "ai/PathFinder.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "render/FrameBuffer.h"
#include "render/GL.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "scene/VertexArrays.h"
#include "world/Level.h"
#include "world/RoomObject.h"

namespace zv {

namespace {

// 1024 pixels over 2048 units make one pixel for each 2-unit cell.
constexpr std::int32_t mapPixels = 1024;
constexpr float mapUnits = 2048.0f;
// Blocks whose corner lies within this flat distance of the camera are
// drawn.
constexpr float mapReach = 880.0f;
// The rooms are drawn again this far above themselves.
constexpr float mapLift = 0.25f;

// One set serves every PathFinder, as debugMap keeps it in a static. drawDebugMap gives up when
// the target or the program is null.
struct DebugMap {
    Ref<Texture> colour;
    Ref<FrameBuffer> target;
    Ref<ShaderProgram> program;
    Ref<ShaderUniform> sampler;
    Ref<ShaderUniform> alpha;
};

// Made on first use and kept.
DebugMap& debugMap() {
    static DebugMap map;
    // The target is set only once the texture exists, so a failed texture is tried again at the
    // next call. A missing program is not, because the target is kept by then.
    if (map.target.isNull()) {
        map.colour = createTexture(mapPixels, mapPixels, GL_RGBA, false, 2);
        if (map.colour.isNull())
            return map;
        map.colour->setName("PathMapRenderTarget", map.colour);
        map.colour->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        // Nearest filtering keeps a cell a sharp square with its own colour instead of blending it
        // with its neighbours.
        map.colour->setFilters(GL_NEAREST, GL_NEAREST);
        map.colour->contextUpload(false);
        map.target = createFrameBuffer(mapPixels, mapPixels);
        map.target->attachTexture(map.colour, GL_COLOR_ATTACHMENT0_EXT);
        map.program = getShaderProgram("base/shaders/habitat_painterpreview.vert",
                                       "base/shaders/habitat_painterpreview.frag", 0);
        if (map.program.isValid()) {
            map.sampler = map.program->getUniform("texture");
            map.alpha = map.program->getUniform("alpha");
        }
    }
    return map;
}

// The colour a cell is drawn in; false for cells not drawn.
bool cellColour(std::uint8_t f, float rgba[4]) {
    const auto set = [rgba](float r, float g, float b, float a) {
        rgba[0] = r, rgba[1] = g, rgba[2] = b, rgba[3] = a;
        return true;
    };
    // The first match decides, so an obstacle bit hides whatever other bits the cell has.
    if (f & pathSolid)
        return set(1.0f, 0.1f, 0.2f, 0.6f);
    if (f & pathLowCover)
        return set(1.0f, 0.35f, 0.2f, 0.6f);
    // Compared as a whole byte: 0xC0 does not match and goes on to the enclosed colour.
    if (f == 0x80)
        return set(0.2f, 1.0f, 0.2f, 0.5f);
    if (f == 0x81)
        return set(1.0f, 0.1f, 0.7f, 0.6f);
    if (f == 0x82)
        return set(1.0f, 0.9f, 0.1f, 0.6f);
    if (f & pathEnclosed)
        return set(0.2f, 0.2f, 1.0f, 0.4f);
    if (f & pathNoWalk)
        return set(0.32156864f, 0.17647059f, 0.02745098f, 0.5f);
    if (f & pathMarked)
        return set(0.37f, 1.0f, 0.2f, 0.4f);
    return false;
}

// The cell a side-table key stands for.
PathCoord cellOfKey(std::uint32_t key) {
    // The key holds, from its lowest bits up, 4 bits of z, 4 of x, 4 of z, 4 of x, then the high
    // byte of z and that of x. Key 0x12345678 gives z = 0x3468 and x = 0x1257.
    const std::uint32_t z = (key & 0xFu) | ((key >> 4) & 0xF0u) | ((key >> 8) & 0xFF00u);
    const std::uint32_t x = ((key >> 4) & 0xFu) | ((key >> 8) & 0xF0u) | ((key >> 16) & 0xFF00u);
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
}

} // namespace

void PathFinder::drawDebugMap() {
    DebugMap& map = debugMap();
    if (map.target.isNull() || map.program.isNull())
        return;
    // The camera from the view matrix the overlay draws with.
    Matrix4 view;
    // The caller's modelview matrix must still hold the plain view here. Inverted, it carries the
    // camera's world position in elements 12 to 14; a matrix without inverse returns before any GL
    // state has changed.
    glGetFloatv(GL_MODELVIEW_MATRIX, view.M);
    if (!view.inverse())
        return;
    // The map centre moves in whole 2-unit steps, so cells keep their place on the pixels while
    // the camera glides: x = 37.5 gives 36.
    const float cx = 2.0f * std::trunc(view.M[12] * 0.5f), cz = 2.0f * std::trunc(view.M[14] * 0.5f);
    const float half = mapUnits * 0.5f;

    // Matrices are not part of these attribute groups, hence the separate pushes and pops below.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT | GL_POINT_BIT);
    map.target->bind();
    glViewport(0, 0, mapPixels, mapPixels);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(cx - half, cx + half, cz - half, cz + half, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Alpha 0 leaves the rooms unchanged wherever no point is drawn.
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    // Without blending a point replaces the pixel, alpha included, so the table entries drawn
    // later cover the cell colours and occupation covers trauma.
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    ShaderProgram::unbind();
    glPointSize(static_cast<float>(mapPixels) / mapUnits * 2.0f);
    glBegin(GL_POINTS);
    float rgba[4];
    for (std::int32_t bz = 0; bz < heightBlocks; ++bz)
        for (std::int32_t bx = 0; bx < widthBlocks; ++bx) {
            const Vector4 corner = cellCorner(PathCoord{bx * 16, bz * 16});
            // The corner is the block's lowest one and a block spans 32 units, so cells reach
            // about 912 units from the centre at most, inside the map's 1024.
            if (std::hypot(corner.x - view.M[12], corner.z - view.M[14]) > mapReach)
                continue;
            for (std::int32_t z = bz * 16; z < bz * 16 + 16; ++z)
                for (std::int32_t x = bx * 16; x < bx * 16 + 16; ++x) {
                    const std::uint8_t* f = getCellFlags(PathCoord{x, z});
                    if (!f || !cellColour(*f, rgba))
                        continue;
                    const Vector4 c = cellCentre(PathCoord{x, z});
                    glColor4fv(rgba);
                    glVertex2f(c.x, c.z);
                }
        }
    // Table entries have no distance test; points beyond the map are clipped by GL.
    const auto drawKeys = [this](const auto& table) {
        table.forEach([this](std::uint32_t key, const auto&) {
            const Vector4 c = cellCentre(cellOfKey(key));
            glVertex2f(c.x, c.z);
        });
    };
    glColor4f(0.3f, 0.0f, 0.6f, 0.7f);
    drawKeys(trauma);
    glColor4f(1.0f, 1.0f, 1.0f, 0.6f);
    drawKeys(occupation);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // The matrix mode is not saved by the glPushAttrib above, so it is set back by hand.
    glMatrixMode(GL_MODELVIEW);
    map.target->unbind();
    glPopAttrib();

    // The rooms again, a little above themselves, with the map laid on them
    // from above: first where they are seen, then faintly where they are
    // hidden.
    Level* level = currentLevelPointer();
    if (!level)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The depth buffer must keep the scene's own values, because the second pass compares against
    // them to find the hidden parts.
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    setActiveTextureUnit(GL_TEXTURE0);
    map.colour->bind();
    map.program->bind();
    glUniform1iARB(map.sampler->location, 0);
    glPushMatrix();
    // Without the lift the redrawn surfaces would lie at the same depth as the originals and
    // flicker against them.
    glTranslatef(0.0f, mapLift, 0.0f);
    for (const float alpha : {1.0f, 0.2f}) {
        glDepthFunc(alpha == 1.0f ? GL_LEQUAL : GL_GREATER);
        glUniform1fARB(map.alpha->location, alpha);
        beginVertexArrays();
        for (const Ref<RoomObject>& room : level->rooms) {
            const Ref<MeshInstance> instance = room.isValid() ? room->getMeshInstance() : Ref<MeshInstance>();
            if (instance.isNull() || instance->getMesh().isNull())
                continue;
            // Texture coordinates from world x and z, 1/2048 per unit about
            // the map's centre.
            glMatrixMode(GL_TEXTURE);
            glPushMatrix();
            glLoadIdentity();
            glTranslatef(0.5f, 0.5f, 0.0f);
            // Stored by columns: x goes to s, y is dropped and z goes to t. With the 0.5 shift
            // above, a point 512 units beyond cx gets s = 0.25 + 0.5 = 0.75.
            const float rows[16] = {1.0f / mapUnits, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                    0.0f, 1.0f / mapUnits, 0.0f, 0.0f, -cx / mapUnits, -cz / mapUnits, 0.0f, 1.0f};
            glMultMatrixf(rows);
            glMultMatrixf(instance->world.M);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            // Multiplied onto the lifted view, so the lift is along the world's y whatever the
            // room's own rotation.
            glMultMatrixf(instance->world.M);
            const Mesh& mesh = *instance->getMesh();
            for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c)
                drawVertexArrays(mesh.chunk(c), 1, GL_TRIANGLES, true);
            glPopMatrix();
            glMatrixMode(GL_TEXTURE);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
        }
        endVertexArrays();
    }
    // Pops the lift; this relies on the loop having left the modelview stack current.
    glPopMatrix();
    ShaderProgram::unbind();
    glPopAttrib();
}

} // namespace zv
