// One frame of the world and the scene passes it runs.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/ConsoleVariable.h"
#include "core/PerfHUD.h"
#include "render/ConvexHull.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/Illumination.h"
#include "render/IlluminationEnvironment.h"
#include "render/LightGroup.h"
#include "render/LevelOfDetail.h"
#include "render/Material.h"
#include "render/OverlayLayer.h"
#include "render/Texture.h"
#include "render/RenderGlobals.h"
#include "scene/Culling.h"
#include "scene/Impostor.h"
#include "scene/Renderer.h"
#include "scene/RenderNode.h"
#include "scene/Renderer_local.h"
#include "scene/Room.h"
#include "scene/TreeInstance.h"
#include "scene/VertexArrays.h"
#include "scene/VisibleSet.h"

namespace zv {

namespace {

// The radius above which a dynamic light also lights the grass.
constexpr float smallestGrassLight = 7.0f;

// Vertex-format words the passes draw with directly.
constexpr int formatPositions = 1;
constexpr int formatSkinnedPositions = 1537;
constexpr int formatBlood = 3587;

// A pass under one of the renderer's performance timers.
class PassTimer {
public:
    explicit PassTimer(int timer) : mTimer(timer) { PerfHUD::beginTimer(PerfHUD::timerRender, mTimer); }
    ~PassTimer() { PerfHUD::endTimer(PerfHUD::timerRender, mTimer); }
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

private:
    int mTimer;
};

bool isSkinned(const MeshChunk& chunk) {
    return chunk.boneInfluences > 0;
}

// The mesh's sphere carried into the world by the matrix.
void worldSphere(const Mesh& mesh, const Matrix4& world, Vector4& centre, float& radius) {
    centre = mesh.getSphereCentre();
    centre.w = 1.0f;
    centre.transform(world);
    radius = mesh.getSphereRadius();
}

void worldSphere(const MeshInstance& instance, Vector4& centre, float& radius) {
    worldSphere(*instance.getMesh(), instance.world, centre, radius);
}

// The reach of the dynamic light being drawn: its sphere, inside the box
// the passes cull by. Its programs fade the light to nothing at the radius,
// so an object whose sphere lies wholly outside it gets no light.
struct LightReach {
    bool active = false;
    Vector4 centre;
    float radius = 0.0f;
};
LightReach lightReach;

bool overlaps(const LightReach& reach, const Vector4& centre, float radius) {
    const float dx = centre.x - reach.centre.x, dy = centre.y - reach.centre.y, dz = centre.z - reach.centre.z,
                r = radius + reach.radius;
    return dx * dx + dy * dy + dz * dz < r * r;
}

// Whether the mesh under the matrix lies partly inside the light's sphere.
bool reaches(const LightReach& reach, const Mesh& mesh, const Matrix4& world) {
    Vector4 centre;
    float radius = 0.0f;
    worldSphere(mesh, world, centre, radius);
    return overlaps(reach, centre, radius);
}

bool passesCull(const Mesh& mesh, const Matrix4& world, const convexHull* cull) {
    if (!cull)
        return true;
    Vector4 centre;
    float radius = 0.0f;
    worldSphere(mesh, world, centre, radius);
    if (lightReach.active && !overlaps(lightReach, centre, radius))
        return false;
    return cull->intersectsSphere(centre, radius);
}

bool passesCull(const MeshInstance& instance, const convexHull* cull) {
    return !cull || passesCull(*instance.getMesh(), instance.world, cull);
}

void drawChunkUnder(const MeshChunk& chunk, int format, const Matrix4& world) {
    glPushMatrix();
    glMultMatrixf(world.M);
    drawVertexArrays(chunk, format, GL_TRIANGLES, true);
    glPopMatrix();
}

// A chunk drawn in a channel: its material binds the channel (a material
// without that channel skips it) and the chunk draws with the arrays the
// channel's model reads.
bool bindChunk(const MeshChunk& chunk, int channel) {
    return chunk.material.isValid() && chunk.material->bind(channel);
}

// Whether the chunk's direct-light model sums groups of lights in one pass.
bool drawnInGroups(const MeshChunk& chunk) {
    const auto* model = chunk.material.isValid()
                            ? dynamic_cast<const PhongIlluminationModel*>(chunk.material->getChannel(channelDirect))
                            : nullptr;
    return model && model->takesLightGroups();
}

// A dynamic light that lights pixels of this frame: its reach, the screen
// rectangle and depth range its light can fall in, and its values as the
// programs take them.
struct ScreenLight {
    Light* light = nullptr;
    LightReach reach;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float nearDepth = 0.0f, farDepth = 1.0f;
    float position[4] = {};
    float colour[4] = {};
};
std::vector<ScreenLight> screenLights;

// Set while the per-light passes run after the grouped one: the chunks the
// groups drew are left out there.
bool groupedChunksDrawn = false;

// The lights of the group being drawn (indexes into screenLights), so that
// a draw lit by the same group binds nothing anew.
int currentGroup[maxLightGroup] = {};
int currentGroupSize = 0;

// Makes the lights first ... first + count - 1 of the list the ones the
// direct programs draw, inside the union of their rectangles and depth
// ranges. One light is drawn as the current light, more as a group.
void useLightGroup(const int* list, int count, bool depthBounds) {
    if (count == currentGroupSize && std::equal(list, list + count, currentGroup))
        return;
    Material::unbindAll();
    std::copy(list, list + count, currentGroup);
    currentGroupSize = count;
    float positions[4 * maxLightGroup], colours[4 * maxLightGroup], radii[maxLightGroup];
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float nearDepth = 1.0f, farDepth = 0.0f;
    for (int i = 0; i < count; ++i) {
        const ScreenLight& light = screenLights[static_cast<std::size_t>(list[i])];
        std::copy(light.position, light.position + 4, positions + 4 * i);
        std::copy(light.colour, light.colour + 4, colours + 4 * i);
        radii[i] = light.reach.radius;
        x0 = i == 0 ? light.x0 : std::min(x0, light.x0);
        y0 = i == 0 ? light.y0 : std::min(y0, light.y0);
        x1 = i == 0 ? light.x1 : std::max(x1, light.x1);
        y1 = i == 0 ? light.y1 : std::max(y1, light.y1);
        nearDepth = std::min(nearDepth, light.nearDepth);
        farDepth = std::max(farDepth, light.farDepth);
    }
    if (count == 1) {
        setCurrentLightGroup(0, nullptr, nullptr, nullptr);
        screenLights[static_cast<std::size_t>(list[0])].light->makeCurrent();
    } else {
        setCurrentLightGroup(count, positions, colours, radii);
    }
    glScissor(x0, y0, x1 - x0, y1 - y0);
    if (depthBounds)
        glDepthBoundsEXT(nearDepth, farDepth);
}

// The instance's chunks (or the one chunk given) whose direct models take
// light groups, lit by every screen light that reaches the instance: in
// groups of up to maxLightGroup lights, each group in one draw.
// The screen lights that reach the instance (indexes into screenLights, in
// their order), at most 64; returns their count.
int reachingLights(const MeshInstance& instance, int reaching[64]) {
    Vector4 centre;
    float radius = 0.0f;
    worldSphere(instance, centre, radius);
    int count = 0;
    for (std::size_t i = 0; i < screenLights.size() && count < 64; ++i) {
        ScreenLight& light = screenLights[i];
        if (overlaps(light.reach, centre, radius) && light.light->getBox().intersectsSphere(centre, radius))
            reaching[count++] = static_cast<int>(i);
    }
    return count;
}

// The chunks whose first light group the environment pass drew this frame,
// with the instance they were drawn for: the grouped light pass starts at
// their second group.
struct FoldedChunk {
    const MeshInstance* instance;
    const MeshChunk* chunk;
};
std::vector<FoldedChunk> foldedChunks;

bool firstGroupFolded(const MeshInstance& instance, const MeshChunk& chunk) {
    return std::any_of(foldedChunks.begin(), foldedChunks.end(), [&](const FoldedChunk& folded) {
        return folded.instance == &instance && folded.chunk == &chunk;
    });
}

void drawLitInGroups(const MeshInstance& instance, const MeshChunk* only, bool depthBounds) {
    int reaching[64];
    const int count = reachingLights(instance, reaching);
    const Mesh& mesh = *instance.getMesh();
    for (int first = 0; first < count; first += maxLightGroup) {
        const int size = std::min(maxLightGroup, count - first);
        bool pushed = false;
        for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
            const MeshChunk& chunk = mesh.chunk(c);
            if ((only && &chunk != only) || chunk.expensive || !drawnInGroups(chunk))
                continue;
            if (first == 0 && !foldedChunks.empty() && firstGroupFolded(instance, chunk))
                continue;
            useLightGroup(reaching + first, size, depthBounds);
            if (!bindChunk(chunk, channelDirect))
                continue;
            if (!pushed) {
                glPushMatrix();
                glMultMatrixf(instance.world.M);
                pushed = true;
            }
            drawVertexArrays(chunk, chunk.material->getVertexFormat(channelDirect), GL_TRIANGLES, true);
        }
        if (pushed)
            glPopMatrix();
    }
}

// The frame's dynamic lights that light pixels: each with its screen
// rectangle (and depth range where the driver bounds depth) and its values.
void gatherScreenLights(const VisibleSet& set, bool depthBounds) {
    screenLights.clear();
    for (std::uint32_t i = 0; i < set.lights.count; ++i) {
        const Ref<Light>& light = set.lights[i];
        if (light.isNull())
            continue;
        ScreenLight entry;
        entry.light = light.get();
        light->getScissorRect(entry.x0, entry.y0, entry.x1, entry.y1);
        if (entry.x1 <= entry.x0 || entry.y1 <= entry.y0)
            continue;
        if (depthBounds)
            light->getDepthBounds(entry.nearDepth, entry.farDepth);
        light->makeCurrent();
        std::copy(getCurrentLightPosition(), getCurrentLightPosition() + 4, entry.position);
        std::copy(getCurrentLightColor(), getCurrentLightColor() + 4, entry.colour);
        entry.reach.active = true;
        entry.reach.centre = light->getPosition();
        entry.reach.radius = getCurrentLightRadius();
        screenLights.push_back(entry);
    }
}

// The lights folded into the environment draws (indexes into screenLights),
// so that draws with the same lights bind nothing anew.
int currentFolded[maxLightGroup] = {};
int currentFoldedCount = 0;

// Makes the count lights of the list the folded ones (none for a count of
// 0). Light positions go to GL under the current model-view matrix: the
// view's, outside any object's matrix.
void useFoldedLights(const int* list, int count) {
    if (count == currentFoldedCount && std::equal(list, list + count, currentFolded))
        return;
    Material::unbindAll();
    std::copy(list, list + count, currentFolded);
    currentFoldedCount = count;
    float positions[4 * maxLightGroup], colours[4 * maxLightGroup], radii[maxLightGroup];
    for (int i = 0; i < count; ++i) {
        const ScreenLight& light = screenLights[static_cast<std::size_t>(list[i])];
        std::copy(light.position, light.position + 4, positions + 4 * i);
        std::copy(light.colour, light.colour + 4, colours + 4 * i);
        radii[i] = light.reach.radius;
    }
    setFoldedLights(count, positions, colours, radii);
}

// The chunk's environment model when it can take folded lights (a Phong
// one), else null.
PhongEnvironmentIlluminationModel* foldingEnvironment(const MeshChunk& chunk) {
    if (!chunk.material.isValid())
        return nullptr;
    return dynamic_cast<PhongEnvironmentIlluminationModel*>(chunk.material->getChannel(channelEnvironment));
}

// Whether the chunk's environment draw can take the count lights.
bool takesFoldedLights(const MeshChunk& chunk, int count) {
    if (chunk.expensive || !drawnInGroups(chunk))
        return false;
    PhongEnvironmentIlluminationModel* environment = foldingEnvironment(chunk);
    return environment && environment->takesFoldedLights(count);
}

// Every room chunk drawn once with each folded program made for it
// (Renderer::prepareFoldedLights), lit by nothing, and once with its plain
// environment program (which a room the lights reach draws only with the
// dynamic lights off), in the state of the rooms' environment draw. The driver may make a program's code only at its
// first draw (a software rasteriser compiles it then); the unseen frames of
// a level's start draw this in both shadow states, so that neither a room's
// first lit frame nor a shadow switch waits for it.
void drawEveryFoldedProgram(const Array<MeshInstance*>& rooms) {
    const float positions[4 * maxLightGroup] = {}, colours[4 * maxLightGroup] = {};
    float radii[maxLightGroup];
    std::fill(radii, radii + maxLightGroup, 1.0f);
    beginVertexArrays();
    for (int count = 0; count <= maxLightGroup; ++count) {
        Material::unbindAll();
        setFoldedLights(count, positions, colours, radii);
        for (std::uint32_t i = 0; i < rooms.count; ++i) {
            const MeshInstance* instance = rooms[i];
            if (!instance || instance->getMesh().isNull())
                continue;
            const Mesh& mesh = *instance->getMesh();
            for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
                const MeshChunk& chunk = mesh.chunk(c);
                const PhongEnvironmentIlluminationModel* environment = foldingEnvironment(chunk);
                if (chunk.expensive || !environment || (count > 0 && !environment->getFoldedProgram(count)) ||
                    !bindChunk(chunk, channelEnvironment))
                    continue;
                drawChunkUnder(chunk, chunk.material->getVertexFormat(channelEnvironment), instance->world);
            }
        }
    }
    endVertexArrays();
    setFoldedLights(0, nullptr, nullptr, nullptr);
    Material::unbindAll();
}

// Every chunk of the rooms and meshes given whose direct model sums groups
// of lights, drawn once with a group of each size (1 ... maxLightGroup) in
// the state of the grouped light pass it is called from. The groups are
// black, so the additive pass adds nothing; one light is the first screen
// light, as a single light draws. The unseen frames of a level's start draw
// this, so that a surface lit later by more lights than it started with (a
// light switched on, a muzzle flash beside a lamp) does not wait for the
// driver to make that group's code.
void drawEveryLightGroup(const Array<MeshInstance*>& rooms, const Array<MeshInstance*>& meshes) {
    const float positions[4 * maxLightGroup] = {}, colours[4 * maxLightGroup] = {};
    float radii[maxLightGroup];
    std::fill(radii, radii + maxLightGroup, 1.0f);
    auto drawAll = [](const Array<MeshInstance*>& list) {
        for (std::uint32_t i = 0; i < list.count; ++i) {
            const MeshInstance* instance = list[i];
            if (!instance || instance->getMesh().isNull())
                continue;
            const Mesh& mesh = *instance->getMesh();
            for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
                const MeshChunk& chunk = mesh.chunk(c);
                if (chunk.expensive || !drawnInGroups(chunk) || !bindChunk(chunk, channelDirect))
                    continue;
                drawChunkUnder(chunk, chunk.material->getVertexFormat(channelDirect), instance->world);
            }
        }
    };
    for (int count = 1; count <= maxLightGroup; ++count) {
        Material::unbindAll();
        if (count == 1) {
            if (screenLights.empty())
                continue;
            setCurrentLightGroup(0, nullptr, nullptr, nullptr);
            screenLights.front().light->makeCurrent();
        } else {
            setCurrentLightGroup(count, positions, colours, radii);
        }
        drawAll(rooms);
        drawAll(meshes);
    }
    setCurrentLightGroup(0, nullptr, nullptr, nullptr);
    currentGroupSize = 0;
    Material::unbindAll();
}

// Whether a projection decal may lie on the instance. Decals are drawn over
// the environment pass and under the lights, so a surface they land on
// keeps its lights in their own pass.
bool underDecal(const MeshInstance& instance, const Array<MeshInstance*>& decals) {
    if (decals.count == 0)
        return false;
    Vector4 centre;
    float radius = 0.0f;
    worldSphere(instance, centre, radius);
    for (std::uint32_t i = 0; i < decals.count; ++i) {
        const MeshInstance* decal = decals[i];
        if (!decal || decal->getMesh().isNull())
            continue;
        LightReach reach;
        worldSphere(*decal, reach.centre, reach.radius);
        if (overlaps(reach, centre, radius))
            return true;
    }
    return false;
}

// The rooms' environment pass with each room's first group of lights (up to
// maxLightGroup of the lights that reach it) added in the same draw where
// its surface takes them (PhongEnvironmentIlluminationModel::
// takesFoldedLights): the room's pixels are then shaded once for the sky
// and those lights. The chunks so drawn are noted in foldedChunks; a room a
// decal may lie on draws as it would without folding.
void drawRoomsWithFoldedLights(const Array<MeshInstance*>& rooms, const Array<MeshInstance*>& decals) {
    foldedChunks.clear();
    currentFoldedCount = 0;
    setFoldedLights(0, nullptr, nullptr, nullptr);
    Material::unbindAll();
    beginVertexArrays();
    for (std::uint32_t i = 0; i < rooms.count; ++i) {
        const MeshInstance* instance = rooms[i];
        if (!instance || instance->getMesh().isNull())
            continue;
        int reaching[64];
        const int size = std::min(maxLightGroup, reachingLights(*instance, reaching));
        const bool folds = size > 0 && !underDecal(*instance, decals);
        const Mesh& mesh = *instance->getMesh();
        bool pushed = false;
        for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
            const MeshChunk& chunk = mesh.chunk(c);
            const bool fold = folds && takesFoldedLights(chunk, size);
            if (currentFoldedCount != (fold ? size : 0) ||
                (fold && !std::equal(reaching, reaching + size, currentFolded))) {
                if (pushed) {
                    glPopMatrix();
                    pushed = false;
                }
                useFoldedLights(reaching, fold ? size : 0);
            }
            if (!bindChunk(chunk, channelEnvironment))
                continue;
            if (fold)
                foldedChunks.push_back({instance, &chunk});
            if (!pushed) {
                glPushMatrix();
                glMultMatrixf(instance->world.M);
                pushed = true;
            }
            drawVertexArrays(chunk, chunk.material->getVertexFormat(channelEnvironment), GL_TRIANGLES, true);
        }
        if (pushed)
            glPopMatrix();
    }
    endVertexArrays();
    currentFoldedCount = 0;
    setFoldedLights(0, nullptr, nullptr, nullptr);
    Material::unbindAll();
}

struct ApexPassSwitches {
    bool meshes = true;
    bool sprites = true;
};

ApexPassSwitches& apexPassSwitches() {
    static ApexPassSwitches switches;
    static const bool bound = [] {
        bindConsoleVariable("render.apex.meshes", &switches.meshes);
        bindConsoleVariable("render.apex.sprites", &switches.sprites);
        return true;
    }();
    (void)bound;
    return switches;
}

} // namespace

ApexPassHooks apexPassHooks;

namespace {

// The matrices of one mesh-particle system, kept between frames.
std::vector<Matrix4> particleMatrices;

} // namespace

void Renderer::drawMeshParticles(int channel) {
    if (!currentSet || !particlePassHooks.meshParticles)
        return;
    beginVertexArrays();
    for (const VisibleSet::ParticleEntry& entry : currentSet->particleSystems) {
        if (!entry.system)
            continue;
        const Mesh* mesh = particlePassHooks.meshParticles(*entry.system, particleMatrices);
        if (!mesh || particleMatrices.empty())
            continue;
        for (std::uint32_t c = 0; c < mesh->getChunkCount(); ++c) {
            const MeshChunk& chunk = mesh->chunk(c);
            if (channel == channelDirect && chunk.expensive)
                continue;
            if (!bindChunk(chunk, channel))
                continue;
            // In a dynamic light's pass only the particles it reaches.
            for (const Matrix4& matrix : particleMatrices)
                if (!lightReach.active || reaches(lightReach, *mesh, matrix))
                    drawChunkUnder(chunk, chunk.material->getVertexFormat(channel), matrix);
        }
    }
    endVertexArrays();
}

void Renderer::drawApexMeshes(const RenderOptions& options, int channel) {
    if (!apexPassSwitches().meshes || !currentSet || currentSet->apexMeshes.size() == 0 || !apexPassHooks.drawMeshes)
        return;
    apexPassHooks.drawMeshes(*currentSet, options, channel);
    Material::unbindAll();
}

void Renderer::drawApexSprites(const RenderOptions& options, int channel) {
    if (!apexPassSwitches().sprites || !currentSet || currentSet->apexSprites.empty() || !hasGeometryShaders() ||
        channel == 0 || !apexPassHooks.drawSprites)
        return;
    apexPassHooks.drawSprites(*currentSet, options, channel);
    Material::unbindAll();
}

void Renderer::drawMeshes(const Array<MeshInstance*>& list, int channel, const convexHull* cull,
                          bool includeSkinned) {
    if (list.count == 0)
        return;
    beginVertexArrays();
    for (std::uint32_t i = 0; i < list.count; ++i) {
        MeshInstance* instance = list[i];
        if (!instance || instance->getMesh().isNull() || !passesCull(*instance, cull))
            continue;
        const Mesh& mesh = *instance->getMesh();
        bool pushed = false;
        for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
            const MeshChunk& chunk = mesh.chunk(c);
            if (channel == channelDirect && chunk.expensive)
                continue;
            if (!includeSkinned && isSkinned(chunk))
                continue;
            if (channel == channelDirect && groupedChunksDrawn && drawnInGroups(chunk))
                continue;
            if (!bindChunk(chunk, channel))
                continue;
            if (!pushed) {
                glPushMatrix();
                glMultMatrixf(instance->world.M);
                pushed = true;
            }
            drawVertexArrays(chunk, chunk.material->getVertexFormat(channel), GL_TRIANGLES, true);
        }
        if (pushed)
            glPopMatrix();
    }
    endVertexArrays();
}

void Renderer::drawSortedMeshes(int channel, const convexHull* cull) {
    if (!currentSet)
        return;
    beginVertexArrays();
    for (const VisibleSet::ChunkEntry& entry : currentSet->meshChunks) {
        if (!entry.instance || !entry.chunk)
            continue;
        if (channel == channelDirect && entry.chunk->expensive)
            continue;
        if (channel == channelDirect && groupedChunksDrawn && drawnInGroups(*entry.chunk))
            continue;
        if (!passesCull(*entry.instance, cull) || !bindChunk(*entry.chunk, channel))
            continue;
        drawChunkUnder(*entry.chunk, entry.chunk->material->getVertexFormat(channel), entry.instance->world);
    }
    endVertexArrays();
}

void Renderer::drawMeshList(const RenderOptions& options, int channel, const convexHull* cull) {
    if (options.sort)
        drawSortedMeshes(channel, cull);
    else if (currentSet)
        drawMeshes(currentSet->meshes, channel, cull, true);
}

void Renderer::drawStencilMeshes(const RenderOptions& options) {
    PassTimer timer(PerfHUD::timerInventory);
    if (!options.meshes || !currentSet || currentSet->foregroundMeshes.count == 0)
        return;
    glPushMatrix();
    glLoadIdentity();
    drawMeshes(currentSet->foregroundMeshes, channelEnvironment, nullptr, true);
    glPopMatrix();
    Material::unbindAll();
}

void Renderer::drawDepthFill(const RenderOptions& options) {
    Material::unbindAll();
    ShaderProgram::unbind();
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    if (currentSet) {
        // Small objects on the screen hide little behind them, and laying
        // their depth costs as many triangles as drawing them: the pass lays
        // the rooms and the meshes whose sphere's radius reaches
        // occluderScreenShare of half the view's height (an orthographic
        // view lays everything), and of the smaller ones only the chunks
        // whose depth the environment pass does not lay. The full frame
        // lays every mesh.
        constexpr float occluderScreenShare = 0.15f;
        const Matrix4& projection = *getProjectionMatrix();
        const bool perspective = projection.M[11] != 0.0f && !options.fullPasses;
        const float focal = projection.M[5];
        const Vector4& eye = *getCameraPosition();
        auto hides = [&](const MeshInstance& instance) {
            if (!perspective)
                return true;
            Vector4 centre;
            float radius = 0.0f;
            worldSphere(instance, centre, radius);
            const float dx = centre.x - eye.x, dy = centre.y - eye.y, dz = centre.z - eye.z;
            const float reach = radius * focal / occluderScreenShare;
            return dx * dx + dy * dy + dz * dz <= reach * reach;
        };
        beginVertexArrays();
        for (const Array<MeshInstance*>* list : {&currentSet->roomMeshes, &currentSet->meshes}) {
            for (std::uint32_t i = 0; i < list->count; ++i) {
                const MeshInstance* instance = (*list)[i];
                if (!instance || instance->getMesh().isNull())
                    continue;
                const bool small = list == &currentSet->meshes && !hides(*instance);
                const Mesh& mesh = *instance->getMesh();
                for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
                    const MeshChunk& chunk = mesh.chunk(c);
                    if (isSkinned(chunk) || chunk.material.isNull() || !chunk.material->hasOpaqueChannel())
                        continue;
                    // A small chunk is left to the environment pass only
                    // when that pass lays its depth: the light passes of a
                    // surface without an opaque environment channel find
                    // its depth here alone.
                    if (small) {
                        const ChannelModel* environment = chunk.material->getChannel(channelEnvironment);
                        if (environment && environment->isOpaque())
                            continue;
                    }
                    drawChunkUnder(chunk, formatPositions, instance->world);
                }
            }
        }
        endVertexArrays();
    }
    if (options.depthFillTrees) {
        glPolygonOffset(2.0f, 2.0f);
        drawTreeShadows(false, true, true, nullptr);
        drawLeafShadows(false, Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), nullptr);
    }
    glPopAttrib();
}

void Renderer::prepareFoldedLights(const Array<MeshInstance*>& rooms) {
    for (std::uint32_t i = 0; i < rooms.count; ++i) {
        const MeshInstance* instance = rooms[i];
        if (!instance || instance->getMesh().isNull())
            continue;
        const Mesh& mesh = *instance->getMesh();
        for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c)
            for (int count = 1; count <= maxLightGroup; ++count)
                takesFoldedLights(mesh.chunk(c), count);
    }
}

void Renderer::drawDynamicLights(const RenderOptions& options) {
    if (!currentSet)
        return;
    // The unseen start frames light the view with a black stand-in at the
    // eye, large enough for the grass's pass, whatever lights are on
    // elsewhere (their sets hold the whole level): the light passes'
    // programs (grouped and per light, the trees', the grass's and the held
    // weapon's) are then made for what is around the eye before a light
    // there (a lamp switched on, a muzzle flash) needs them.
    const bool standIn = mUnseenFrame;
    if (currentSet->lights.count == 0 && !standIn)
        return;
    if (standIn) {
        Ref<Light> light(new Light);
        light->setPosition(*getCameraPosition());
        light->setRadius(2.0f * smallestGrassLight);
        light->setColor(0.0f, 0.0f, 0.0f);
        currentSet->lights.append(light);
    }
    bool treesLitUnseen = false;
    glPushAttrib(GL_SCISSOR_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
    glPolygonOffset(getGLVendor() == glVendorNvidia ? 0.0f : -1.0f, -1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    const bool depthBounds = hasDepthBoundsTest();
    if (depthBounds)
        glEnable(GL_DEPTH_BOUNDS_TEST_EXT);
    // The meshes whose direct programs sum several lights are drawn once
    // for all the lights that reach them (the surface's textures read once
    // for all); the per-light passes below draw the rest.
    const bool grouped = options.meshes && !options.fullPasses;
    if (grouped) {
        gatherScreenLights(*currentSet, depthBounds);
        currentGroupSize = 0;
        beginVertexArrays();
        if (options.sort) {
            for (const VisibleSet::ChunkEntry& entry : currentSet->meshChunks)
                if (entry.instance && entry.chunk && entry.instance->getMesh().isValid())
                    drawLitInGroups(*entry.instance, entry.chunk, depthBounds);
        } else {
            for (std::uint32_t i = 0; i < currentSet->meshes.count; ++i)
                if (const MeshInstance* instance = currentSet->meshes[i]; instance && instance->getMesh().isValid())
                    drawLitInGroups(*instance, nullptr, depthBounds);
        }
        for (std::uint32_t i = 0; i < currentSet->roomMeshes.count; ++i)
            if (const MeshInstance* instance = currentSet->roomMeshes[i]; instance && instance->getMesh().isValid())
                drawLitInGroups(*instance, nullptr, depthBounds);
        if (mUnseenFrame)
            drawEveryLightGroup(currentSet->roomMeshes, currentSet->meshes);
        endVertexArrays();
        setCurrentLightGroup(0, nullptr, nullptr, nullptr);
        currentGroupSize = 0;
        Material::unbindAll();
    }
    for (std::uint32_t i = 0; i < currentSet->lights.count; ++i) {
        const Ref<Light>& light = currentSet->lights[i];
        if (light.isNull())
            continue;
        light->makeCurrent();
        const convexHull& box = light->getBox();
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        light->getScissorRect(x0, y0, x1, y1);
        // A light wholly off the screen lights no pixel.
        if (x1 <= x0 || y1 <= y0)
            continue;
        glScissor(x0, y0, x1 - x0, y1 - y0);
        if (depthBounds) {
            float nearDepth = 0.0f, farDepth = 1.0f;
            light->getDepthBounds(nearDepth, farDepth);
            glDepthBoundsEXT(nearDepth, farDepth);
        }
        lightReach.active = !options.fullPasses;
        lightReach.centre = light->getPosition();
        lightReach.radius = std::fabs(light->getRadius());
        // The unseen start frames light every tree in view with the first
        // light drawn, whatever its reach: the driver makes the lit trees'
        // code for each tree's state (its textures, its kind of leaves) at
        // their first lit draw, and a tree's first muzzle flash then finds
        // it made.
        const convexHull* treeBox = mUnseenFrame && !treesLitUnseen ? nullptr : &box;
        treesLitUnseen = treesLitUnseen || mUnseenFrame;
        if (options.treeLeaves)
            drawLeaves(channelDirect, treeBox);
        if (options.treeTrunks)
            drawTrees(channelDirect, treeBox, true);
        if (options.meshes) {
            groupedChunksDrawn = grouped;
            drawMeshList(options, channelDirect, &box);
            if (options.particles)
                drawMeshParticles(channelDirect);
            drawMeshes(currentSet->roomMeshes, channelDirect, &box, true);
            groupedChunksDrawn = false;
            if (box.containsPoint(*getCameraPosition())) {
                glDisable(GL_STENCIL_TEST);
                glPushMatrix();
                glLoadIdentity();
                drawMeshes(currentSet->foregroundMeshes, channelDirect, nullptr, true);
                glPopMatrix();
                glEnable(GL_STENCIL_TEST);
            }
        }
        // Small lights are not worth a pass over the grass.
        if (options.grass && !options.sparseGrass && light->getRadius() > smallestGrassLight)
            drawGrass(1, options, &box);
        lightReach.active = false;
        Material::unbindAll();
    }
    glPopAttrib();
    if (standIn)
        currentSet->lights.removeSwap(currentSet->lights.count - 1);
}

void Renderer::drawBlood(const RenderOptions& options) {
    PassTimer timer(PerfHUD::timerDecals);
    if (!options.blood || !currentSet || currentSet->bloodMeshes.count == 0 || bloodProgram.isNull()) {
        drawImpactDecals();
        return;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    ShaderProgram& blood = *bloodProgram;
    blood.bind();
    setSkinAttributes(blood.getUniform("bones"));
    glUniform1iARB(uniformLocation(blood, "map"), 0);
    // Each chunk drawn on its own (no batch): only then do its marked CPU
    // colours go with the buffer's arrays.
    for (std::uint32_t i = 0; i < currentSet->bloodMeshes.count; ++i) {
        const MeshInstance* instance = currentSet->bloodMeshes[i];
        if (!instance || instance->getMesh().isNull())
            continue;
        const Mesh& mesh = *instance->getMesh();
        for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
            const MeshChunk& chunk = mesh.chunk(c);
            // A burnt body's charring takes the place of its blood.
            const bool burnt = chunk.burnTexture.isValid();
            if (!isSkinned(chunk) || (!burnt && chunk.damageTexture.isNull()))
                continue;
            bindTextureOnUnit(burnt ? chunk.burnTexture : chunk.damageTexture, 0);
            glUniform1fARB(uniformLocation(blood, "burn"), burnt ? 1.0f : 0.0f);
            glUniform2fARB(uniformLocation(blood, "uvscale"), chunk.damageUvScale[0], chunk.damageUvScale[1]);
            glUniform3fARB(uniformLocation(blood, "color"), chunk.damageColor[0], chunk.damageColor[1],
                           chunk.damageColor[2]);
            drawChunkUnder(chunk, formatBlood, instance->world);
        }
    }
    ShaderProgram::unbind();
    glDisable(GL_BLEND);
    drawImpactDecals();
}

void Renderer::drawDecals(int channel) {
    if (!currentSet || currentSet->projectionDecals.count == 0)
        return;
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -1.0f);
    drawMeshes(currentSet->projectionDecals, channel, nullptr, true);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
}

void Renderer::drawImpactDecals() {
    if (!currentSet || currentSet->impactDecalSystems.count == 0 || !particlePassHooks.drawSystem)
        return;
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    Material::unbindAll();
    glEnable(GL_TEXTURE_2D);
    setActiveTextureUnit(GL_TEXTURE0);
    for (std::uint32_t i = 0; i < currentSet->impactDecalSystems.count; ++i)
        if (PSystem* system = currentSet->impactDecalSystems[i])
            particlePassHooks.drawSystem(*system);
    glDisable(GL_TEXTURE_2D);
    Material::unbindAll();
    glDepthMask(depthMask);
}

namespace {

// Whether the velocity pass draws the instance: view-space meshes always;
// of the world's, only near or large objects show their own movement, and
// of those only skinned ones or ones that moved since the last frame.
bool drawsVelocity(const MeshInstance* instance, bool viewSpace, const Vector4& eye) {
    if (!instance || instance->getMesh().isNull() || (instance->flags & MeshInstance::noVelocity))
        return false;
    if (viewSpace)
        return true;
    const Mesh& mesh = *instance->getMesh();
    const bool skinned = mesh.getChunkCount() > 0 && isSkinned(mesh.chunk(0));
    Vector4 centre;
    float radius = 0.0f;
    worldSphere(*instance, centre, radius);
    const float dx = centre.x - eye.x, dy = centre.y - eye.y, dz = centre.z - eye.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > 0.5f * radius * levelOfDetail.meshCullFactor)
        return false;
    return skinned || std::memcmp(instance->previousWorld.M, instance->world.M, sizeof(float) * 16) != 0;
}

} // namespace

bool Renderer::velocityImageEmpty(const RenderOptions& options) const {
    if (!currentSet)
        return true;
    const Vector4& eye = *getCameraPosition();
    if (options.motionBlur)
        for (std::uint32_t i = 0; i < currentSet->meshes.count; ++i)
            if (drawsVelocity(currentSet->meshes[i], false, eye))
                return false;
    if (options.particles && !currentSet->blurParticleSystems.empty() && particlePassHooks.drawSystem)
        return false;
    for (std::uint32_t i = 0; i < currentSet->foregroundMeshes.count; ++i)
        if (drawsVelocity(currentSet->foregroundMeshes[i], true, eye))
            return false;
    return true;
}

void Renderer::drawVelocityImage(const RenderOptions& options, float velocityScale) {
    if (!currentSet)
        return;
    const Matrix4& previousView = *getPreviousViewMatrix();
    const Vector4& eye = *getCameraPosition();
    auto drawInstances = [&](const Array<MeshInstance*>& list, bool viewSpace) {
        beginVertexArrays();
        for (std::uint32_t i = 0; i < list.count; ++i) {
            MeshInstance* instance = list[i];
            if (!drawsVelocity(instance, viewSpace, eye))
                continue;
            const Mesh& mesh = *instance->getMesh();
            const bool skinned = mesh.getChunkCount() > 0 && isSkinned(mesh.chunk(0));
            ShaderProgram& program = skinned ? *velocitySkinnedProgram : *velocityProgram;
            program.bind();
            glUniform3fARB(uniformLocation(program, "vel_scale"), velocityScale, velocityScale, velocityScale);
            Matrix4 v = instance->previousWorld;
            if (!viewSpace)
                Matrix4::multiplyAffine(previousView, instance->previousWorld, v);
            glUniformMatrix4fvARB(uniformLocation(program, "V"), 1, GL_FALSE, v.M);
            for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
                const MeshChunk& chunk = mesh.chunk(c);
                if (chunk.material.isNull() || !chunk.material->getChannel(channelEnvironment))
                    continue;
                drawChunkUnder(chunk, skinned ? formatSkinnedPositions : formatPositions, instance->world);
            }
            if (!mUnseenFrame)
                instance->previousWorld = instance->world;
        }
        endVertexArrays();
    };
    if (options.motionBlur) {
        setSkinAttributes(velocitySkinnedProgram->getUniform("bones"));
        drawInstances(currentSet->meshes, false);
    }
    // Inside the post-effect timer: GL's elapsed-time queries do not nest.
    if (options.particles)
        drawBlurParticles();
    drawRenderNodes(currentSet->velocityRenderNodes, true);
    if (currentSet->foregroundMeshes.count != 0) {
        glPushMatrix();
        glLoadIdentity();
        drawInstances(currentSet->foregroundMeshes, true);
        glPopMatrix();
    }
}

void Renderer::render(const RenderOptions& options) {
    // A minimised window has nothing to draw into.
    int viewportWidth = 0, viewportHeight = 0;
    getViewportSize(viewportWidth, viewportHeight);
    if (viewportWidth <= 0 || viewportHeight <= 0)
        return;
    if (mSwitchedFrameIn >= 0 && !options.offscreen && mSwitchedFrameIn-- == 0)
        drawSwitchedFrameUnseen(options);
    drawFrame(options);
}

void Renderer::drawSwitchedFrameUnseen(const RenderOptions& options) {
    RenderOptions switched = options;
    switched.shadows = !options.shadows;
    // What a frame leaves for the next one.
    const Vector4 keptBlurDirection = blurDirection;
    const float keptBlurSpeed = blurSpeed;
    const std::uint8_t keptQueryPending = waterQueryPending;
    const std::uint32_t keptSamplesPassed = waterSamplesPassed;
    // Every room of the level, not only those in view: the player may be
    // anywhere when the shadows are switched. Out of view they cost little
    // more than their first draw.
    VisibleSet* set = visibleSet;
    const std::uint32_t roomsInView = set ? set->roomMeshes.count : 0;
    if (set)
        if (CullingScene* scene = getCullingScene())
            for (std::uint32_t i = 0; i < scene->getRoomCount(); ++i) {
                CullingRoom* room = scene->getCullingRoom(i);
                const Ref<Room> shape = room ? room->getRoom() : Ref<Room>();
                MeshInstance* instance = shape.isValid() ? shape->meshInstance.get() : nullptr;
                if (instance && std::find(set->roomMeshes.begin(), set->roomMeshes.begin() + roomsInView,
                                          instance) == set->roomMeshes.begin() + roomsInView)
                    set->roomMeshes.append(instance);
            }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(viewport[2]) *
                                      static_cast<std::size_t>(viewport[3]) * 4);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.data());
    glPopClientAttrib();
    // Then in its own state: the rooms' folded programs are drawn in both.
    // The first draws every soft particle system through the reduced
    // target, the second each as the frames after it will.
    mUnseenFrame = true;
    mReduceEverySoftSystem = true;
    drawFrame(switched);
    mReduceEverySoftSystem = false;
    drawFrame(options);
    mUnseenFrame = false;
    // The post programs were drawn at set-up, before any frame had left its
    // state: again, in the state the frames leave.
    warmPostPrograms();
    if (set)
        while (set->roomMeshes.count > roomsInView)
            set->roomMeshes.removeSwap(set->roomMeshes.count - 1);
    blurDirection = keptBlurDirection;
    blurSpeed = keptBlurSpeed;
    waterQueryPending = keptQueryPending;
    waterSamplesPassed = keptSamplesPassed;
    // The frame asked for is drawn over what the colour buffer held (where
    // it draws nothing, a frame that clears nothing keeps the picture of
    // the one before): that is put back. Every frame clears depth and
    // stencil itself.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FOG);
    setActiveTextureUnit(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glWindowPos2i(viewport[0], viewport[1]);
    glDrawPixels(viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    glPopClientAttrib();
    glPopAttrib();
}

void Renderer::drawFrame(const RenderOptions& options) {
    // Leaf cards are drawn nearest the eye first; the shadow and mirror
    // views set their own sight.
    const TreeSightScope sight(sightFromPoint(*getCameraPosition()));
    currentSet = visibleSet;
    foldedChunks.clear();
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    Material::unbindAll();
    ShaderProgram::unbind();
    if (!options.offscreen)
        createRenderTargets();
    applyOptions(options);

    {
        PassTimer timer(PerfHUD::timerShadows);
        if (options.shadows && !options.offscreen && castsSunShadows())
            renderShadowMap(options);
    }
    bool waterVisible = currentSet && currentSet->waters.count != 0;
    {
        // The query issued last frame says whether the water is in view, and
        // whether it covered enough of the screen to mirror everything.
        PassTimer timer(PerfHUD::timerReflect);
        if (options.reflections) {
            bool lowVisibility = false;
            if (options.occlusionQuery)
                waterVisible = readWaterQuery(lowVisibility);
            if (waterVisible)
                renderReflection(options, lowVisibility);
        }
    }

    if (options.clearColorBuffer || options.overdraw) {
        glClearColor(options.clearColor[0], options.clearColor[1], options.clearColor[2], 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    const bool stencil = options.meshes && !options.offscreen;
    if (stencil) {
        // The view-space meshes (weapon, arms) mark their pixels; nothing
        // else is drawn there.
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, ~0u);
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
        drawStencilMeshes(options);
        glStencilFunc(GL_EQUAL, 0, ~0u);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glStencilMask(0);
    }
    if (options.depthFill) {
        PassTimer timer(PerfHUD::timerDepthFill);
        drawDepthFill(options);
    }
    if (options.overdraw) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    }
    if (options.meshes) {
        {
            PassTimer timer(PerfHUD::timerMeshes);
            drawMeshList(options, channelEnvironment, nullptr);
        }
        if (options.particles) {
            PassTimer timer(PerfHUD::timerParticle);
            drawMeshParticles(channelEnvironment);
        }
        Material::unbindAll();
        // Far objects as pictures; off-screen views draw the pictures the
        // main view keeps fresh. The unseen frames make their programs
        // before any far object shows.
        drawImpostors(!options.offscreen && !mUnseenFrame, mUnseenFrame);
    }
    const bool treeDepthLaid = options.depthFill && options.depthFillTrees;
    if (options.treeLeaves) {
        PassTimer timer(PerfHUD::timerTrees);
        if (treeDepthLaid)
            glDepthMask(GL_FALSE);
        drawLeaves(channelEnvironment, nullptr);
        if (treeDepthLaid)
            glDepthMask(GL_TRUE);
        if (options.treeBillboards)
            drawTreeBillboards();
    }
    if (options.treeTrunks) {
        PassTimer timer(PerfHUD::timerTrees);
        if (treeDepthLaid)
            glDepthMask(GL_FALSE);
        drawTrees(channelEnvironment, nullptr, true);
        if (treeDepthLaid)
            glDepthMask(GL_TRUE);
    }
    if (options.grass) {
        PassTimer timer(PerfHUD::timerGrass);
        drawGrass(2, options, nullptr);
    }
    if (options.underbrush) {
        PassTimer timer(PerfHUD::timerUnderbrush);
        drawUnderbrush(false, nullptr, false);
    }
    if (options.meshes && currentSet) {
        {
            PassTimer timer(PerfHUD::timerMeshes);
            // The trimmed frame adds the rooms' first lights in their
            // environment draws; the full frame keeps every light in its own
            // pass.
            if (options.dynamicLights && !options.fullPasses && !options.overdraw && currentSet->lights.count != 0) {
                gatherScreenLights(*currentSet, hasDepthBoundsTest());
                static const Array<MeshInstance*> noDecals;
                drawRoomsWithFoldedLights(currentSet->roomMeshes,
                                          options.decals ? currentSet->projectionDecals : noDecals);
            } else {
                drawMeshes(currentSet->roomMeshes, channelEnvironment, nullptr, true);
            }
            if (mUnseenFrame && options.dynamicLights && !options.fullPasses && !options.overdraw)
                drawEveryFoldedProgram(currentSet->roomMeshes);
            if (options.decals)
                drawDecals(channelEnvironment);
        }
        Material::unbindAll();
    }
    if (options.overdraw)
        glDisable(GL_BLEND);

    // The lit additive passes that follow lie exactly on what is drawn.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -1.0f);
    glDepthMask(GL_FALSE);
    Material::unbindAll();

    if (options.occlusionQuery && options.reflections)
        issueWaterQuery();
    if (options.dynamicLights) {
        PassTimer timer(PerfHUD::timerDynLight);
        drawDynamicLights(options);
    }
    if (environment && options.sky)
        drawSky(options);
    if (options.meshes) {
        PassTimer timer(PerfHUD::timerApexMesh);
        glDepthMask(GL_TRUE);
        drawApexMeshes(options, channelEnvironment);
        glDepthMask(GL_FALSE);
    }
    drawBlood(options);

    bool needDepth = options.ambientOcclusion || (waterVisible && options.reflections);
    if (options.water && currentSet) {
        // A water seen from inside lays its surface's depth first, so that
        // the murk stops at the surface.
        PassTimer timer(PerfHUD::timerWater);
        glDepthMask(GL_TRUE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        ShaderProgram::unbind();
        glDisable(GL_POLYGON_OFFSET_FILL);
        for (std::uint32_t i = 0; i < currentSet->waters.count; ++i)
            if (WaterSurface* water = currentSet->waters[i]) {
                const bool inside = waterPassHooks.layDepth && waterPassHooks.layDepth(*water);
                needDepth = needDepth || waterVisible || inside;
            }
        glEnable(GL_POLYGON_OFFSET_FILL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_FALSE);
    }
    glDepthMask(GL_TRUE);
    if (depthTexture.isValid() && needDepth)
        copyScreenToTexture(depthTexture);
    if (options.ambientOcclusion)
        drawAmbientOcclusion(options);
    if (options.water && currentSet) {
        PassTimer timer(PerfHUD::timerWater);
        drawWater(!waterVisible, 0);
        if (waterVisible && currentSet->waters.count != 0) {
            copyScreenToTexture(refractionTarget);
            setRefractionTexture(refractionTarget);
            publishRenderTargets(options);
        }
        drawWater(!waterVisible, 1);
    }
    glDepthMask(GL_TRUE);

    // Refraction: the first instance with a refracting surface has the frame
    // copied for it once; then every refracting chunk draws.
    if (options.meshes && currentSet) {
        bool refracting = false;
        for (std::uint32_t i = 0; i < currentSet->meshes.count && !refracting; ++i) {
            const MeshInstance* instance = currentSet->meshes[i];
            if (!instance || instance->getMesh().isNull())
                continue;
            const Mesh& mesh = *instance->getMesh();
            for (std::uint32_t c = 0; c < mesh.getChunkCount() && !refracting; ++c)
                refracting = mesh.chunk(c).material.isValid() &&
                             mesh.chunk(c).material->getChannel(channelRefraction) != nullptr;
        }
        if (refracting) {
            copyScreenToTexture(refractionTarget);
            setRefractionTexture(refractionTarget);
            drawMeshList(options, channelRefraction, nullptr);
        }
    }
    Material::unbindAll();
    glDepthMask(GL_FALSE);

    if (options.meshes && currentSet) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        drawMeshList(options, channelReflection, nullptr);
        if (currentSet->foregroundMeshes.count != 0 && !options.offscreen) {
            glPushMatrix();
            glLoadIdentity();
            drawMeshes(currentSet->foregroundMeshes, channelReflection, nullptr, true);
            glPopMatrix();
        }
        Material::unbindAll();
        glDisable(GL_BLEND);
    }
    if (options.particles) {
        {
            PassTimer timer(PerfHUD::timerApexSpriteDraw);
            drawApexSprites(options, channelEnvironment);
        }
        PassTimer timer(PerfHUD::timerParticle);
        drawParticles(options);
    }
    // Smoke, trails and beams over everything blended, depth writes off.
    if (currentSet)
        drawRenderNodes(currentSet->renderNodes, false);

    glDisable(GL_STENCIL_TEST);
    glStencilMask(~0u);
    {
        PassTimer timer(PerfHUD::timerPostFx);
        if (options.post)
            drawPostEffects(options);
        drawOverlayLayers(getColorLayers());
    }

    currentSet = visibleSet;
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    Material::unbindAll();
    ShaderProgram::unbind();
    // With the post effects off no more than one frame waits behind this
    // one. Without their frame copy nothing else waits for the driver: a
    // presentation that neither flushes nor throttles (an off-screen
    // surface) lets frames pile up until the driver's queue is full and then
    // draws them all in one long frame. The wait is for the previous frame,
    // so the driver draws this one while the next is prepared.
    if (mFences && !options.offscreen && !options.post) {
        GLsync previous = static_cast<GLsync>(mFrameFence);
        mFrameFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
        if (previous) {
            glClientWaitSync(previous, 0, GLuint64(1000000000));
            glDeleteSync(previous);
        }
    }
}

} // namespace zv
