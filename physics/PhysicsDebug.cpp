/*
 * Passes visualization settings to the physics SDK and draws the debug geometry it returns with
 * immediate-mode OpenGL. applyPhysicsVisualization sends the settings; updatePhysicsDebugData then
 * fetches the scene's geometry and, on request, copies that of the character controllers into a
 * shared state; renderPhysicsDebug turns both into coloured vertex lists and draws them blended.
 * The scene pointer lasts for one render only, so an update has to come before each render that is
 * to show the scene. The controller copy stays until debugging is switched off or the data is
 * released.
 */
#include "physics/PhysicsDebug.h"

#include <memory>

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "physics/PhysicsWorld.h"
#include "render/GL.h"

namespace zv {

namespace {

struct VisualizationRow {
    const char* name;
    NxParameter parameter;
    float value;
};

// The console gets the address of each value, so the rows must stay where they are for the whole
// run. Joint limits and collision shapes start at 1, the rest at 0.
VisualizationRow visualizationRows[] = {
    {"physvis.axes.world", NX_VISUALIZE_WORLD_AXES, 0.0f},
    {"physvis.axes.body", NX_VISUALIZE_BODY_AXES, 0.0f},
    {"physvis.axes.actor", NX_VISUALIZE_ACTOR_AXES, 0.0f},
    {"physvis.axes.mass", NX_VISUALIZE_BODY_MASS_AXES, 0.0f},
    {"physvis.linear.velocity", NX_VISUALIZE_BODY_LIN_VELOCITY, 0.0f},
    {"physvis.angular.velocity", NX_VISUALIZE_BODY_ANG_VELOCITY, 0.0f},
    {"physvis.joint.groups", NX_VISUALIZE_BODY_JOINT_GROUPS, 0.0f},
    {"physvis.joint.axes.local", NX_VISUALIZE_JOINT_LOCAL_AXES, 0.0f},
    {"physvis.joint.axes.world", NX_VISUALIZE_JOINT_WORLD_AXES, 0.0f},
    {"physvis.joint.limits", NX_VISUALIZE_JOINT_LIMITS, 1.0f},
    {"physvis.contact.point", NX_VISUALIZE_CONTACT_POINT, 0.0f},
    {"physvis.contact.normal", NX_VISUALIZE_CONTACT_NORMAL, 0.0f},
    {"physvis.contact.error", NX_VISUALIZE_CONTACT_ERROR, 0.0f},
    {"physvis.contact.force", NX_VISUALIZE_CONTACT_FORCE, 0.0f},
    {"physvis.collision.aabbs", NX_VISUALIZE_COLLISION_AABBS, 0.0f},
    {"physvis.collision.shapes", NX_VISUALIZE_COLLISION_SHAPES, 1.0f},
    {"physvis.collision.axes", NX_VISUALIZE_COLLISION_AXES, 0.0f},
    {"physvis.collision.aabbs.compound", NX_VISUALIZE_COLLISION_COMPOUNDS, 0.0f},
    {"physvis.collision.normals.vertex", NX_VISUALIZE_COLLISION_VNORMALS, 0.0f},
    {"physvis.collision.normals.face", NX_VISUALIZE_COLLISION_FNORMALS, 0.0f},
    {"physvis.collision.edges", NX_VISUALIZE_COLLISION_EDGES, 0.0f},
    {"physvis.collision.spheres", NX_VISUALIZE_COLLISION_SPHERES, 0.0f},
    {"physvis.collision.pruning.static", NX_VISUALIZE_COLLISION_STATIC, 0.0f},
    {"physvis.collision.pruning.dynamic", NX_VISUALIZE_COLLISION_DYNAMIC, 0.0f},
    {"physvis.collision.pruning.free", NX_VISUALIZE_COLLISION_FREE, 0.0f},
    {"physvis.collision.ccd", NX_VISUALIZE_COLLISION_CCD, 0.0f},
    {"physvis.collision.ccd.skeletons", NX_VISUALIZE_COLLISION_SKELETONS, 0.0f},
    {"physvis.fluid.emitters", NX_VISUALIZE_FLUID_EMITTERS, 0.0f},
    {"physvis.fluid.particles", NX_VISUALIZE_FLUID_POSITION, 0.0f},
    {"physvis.fluid.velocity", NX_VISUALIZE_FLUID_VELOCITY, 0.0f},
    {"physvis.fluid.kernel.radius", NX_VISUALIZE_FLUID_KERNEL_RADIUS, 0.0f},
    {"physvis.fluid.bounds", NX_VISUALIZE_FLUID_BOUNDS, 0.0f},
};

struct DebugState {
    // Borrowed from the scene, never freed here.
    const NxDebugRenderable* scene = nullptr;
    // An owned copy, so unlike the scene pointer it can outlast a render.
    std::unique_ptr<NxDebugRenderable> controllers;
    bool controllerDebug = false; // "phys.cdebug"
    float alpha = 0.3f;           // "physvis.alpha"
};
DebugState debugState;

void bindControllerDebug() {
    // A function-local static makes the binding happen on the first call only, however often
    // updates run.
    static auto variable = bindConsoleVariable("phys.cdebug", &debugState.controllerDebug);
}

// The colour is packed as 0xRRGGBB: 0xFF8000 gives 255, 128, 0. Its top byte is ignored, as the
// alpha comes from the caller.
void appendVertex(std::vector<DebugVertex>& list, const NxVec3& p, std::uint32_t colour, std::uint8_t alpha) {
    DebugVertex& v = list.emplace_back();
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
    v.colour[0] = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
    v.colour[1] = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
    v.colour[2] = static_cast<std::uint8_t>(colour & 0xFF);
    v.colour[3] = alpha;
}

void drawList(GLenum mode, const std::vector<DebugVertex>& list) {
    if (list.empty())
        return;
    glBegin(mode);
    for (const DebugVertex& v : list) {
        // The colour goes first because glVertex takes whatever colour is current when it is
        // called.
        glColor4ub(v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
        glVertex3fv(v.position);
    }
    glEnd();
}

} // namespace

// Values are read from the table at call time, so a console change reaches the SDK at the next
// call. With debug off the scale of 0 turns the visualization off as a whole, while the rows are
// still sent.
void applyPhysicsVisualization(NxPhysicsSDK& sdk, bool debug) {
    static bool bound = false;
    sdk.setParameter(NX_VISUALIZATION_SCALE, debug ? 1.0f : 0.0f);
    for (VisualizationRow& row : visualizationRows) {
        if (!bound)
            bindConsoleVariable(row.name, &row.value);
        sdk.setParameter(row.parameter, row.value);
    }
    // Set after the loop, so that the first call binds every row and later calls bind none.
    bound = true;
}

void updatePhysicsDebugData() {
    bindControllerDebug();
    NxScene* scene = physicsScene();
    if (physicsSettings.debug) {
        debugState.scene = scene ? scene->getDebugRenderable() : nullptr;
        // Also reached when there is no scene, and repeated on each update for as long as the data
        // is null.
        if (!debugState.scene)
            warningLog.write("WARNING! PhysX is returning null debug data\n");
        NxControllerManager* manager = physicsControllerManager();
        if (debugState.controllerDebug && manager) {
            if (!debugState.controllers)
                debugState.controllers = std::make_unique<NxDebugRenderable>();
            *debugState.controllers = manager->getDebugData();
        }
    } else if (debugState.controllers) {
        // The manager may be absent; the copy is dropped either way.
        if (NxControllerManager* manager = physicsControllerManager())
            manager->resetDebugData();
        debugState.controllers.reset();
    }
}

void buildDebugVertices(const NxDebugRenderable& renderable, float alpha, DebugVertexLists& out) {
    float scaled = alpha * 255.0f;
    // Clamped before the cast, since converting an out-of-range float to a byte is undefined. The
    // fraction is cut off: 0.3 gives 76.5, stored as 76.
    auto alphaByte = static_cast<std::uint8_t>(scaled <= 0.0f ? 0.0f : scaled >= 255.0f ? 255.0f : scaled);
    out.points.clear();
    out.lines.clear();
    out.triangles.clear();
    for (const NxDebugPoint& p : renderable.points)
        appendVertex(out.points, p.p, p.color, alphaByte);
    for (const NxDebugLine& l : renderable.lines) {
        appendVertex(out.lines, l.p0, l.color, alphaByte);
        appendVertex(out.lines, l.p1, l.color, alphaByte);
    }
    for (const NxDebugTriangle& t : renderable.triangles) {
        appendVertex(out.triangles, t.p0, t.color, alphaByte);
        appendVertex(out.triangles, t.p1, t.color, alphaByte);
        appendVertex(out.triangles, t.p2, t.color, alphaByte);
    }
}

void drawDebugRenderable(const NxDebugRenderable& renderable, float alpha) {
    if (!physicsScene())
        return;
    // Kept between calls so that the vectors reuse their storage; buildDebugVertices empties them
    // first.
    static DebugVertexLists lists;
    buildDebugVertices(renderable, alpha, lists);
    glLineWidth(1.0f);
    drawList(GL_POINTS, lists.points);
    drawList(GL_LINES, lists.lines);
    drawList(GL_TRIANGLES, lists.triangles);
    // The caller's glPushAttrib doesn't cover the current colour, so white is put back here, or
    // the last vertex's colour would tint later drawing.
    glColor4ub(255, 255, 255, 255);
}

void renderPhysicsDebug() {
    static auto debugVariable = bindConsoleVariable("phys.debug", &physicsSettings.debug);
    if (physicsSdk() && physicsScene() && physicsSettings.debug) {
        static auto alphaVariable = bindConsoleVariable("physvis.alpha", &debugState.alpha);
        if (debugState.scene || debugState.controllers) {
            // GL_COLOR_BUFFER_BIT covers the blend switch and blend function, so the pop undoes
            // both changes below.
            glPushAttrib(GL_COLOR_BUFFER_BIT);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            if (debugState.scene)
                drawDebugRenderable(*debugState.scene, debugState.alpha);
            // Controllers use a fixed, fainter alpha that physvis.alpha doesn't affect.
            if (debugState.controllers)
                drawDebugRenderable(*debugState.controllers, 0.1f);
            glPopAttrib();
        }
    }
    // Outside the condition, so the pointer is dropped even when nothing was drawn and can't be
    // used after the scene's data changes.
    debugState.scene = nullptr;
}

void releasePhysicsDebugData() {
    debugState.scene = nullptr;
    debugState.controllers.reset();
}

// Null before an update and again after renderPhysicsDebug, so read it between the two.
const NxDebugRenderable* physicsSceneDebugData() {
    return debugState.scene;
}

const NxDebugRenderable* physicsControllerDebugData() {
    return debugState.controllers.get();
}

} // namespace zv
