/*
 * Picks the sheet cell that shows an animated character as a flat picture, and makes those sheets.
 * setupCharacterImpostor joins a character to a library shared by name. When there is none,
 * createImpostorLibrary lays out the frames of the animation states, then loads cached sheets of
 * the right size or has renderImpostorLibrary draw them. At run time getFrameRect turns animation
 * time and eye position into a cell, counting cells as the renderer did. Libraries and shader
 * programs sit in one module state; initImpostorShaders must run before a library is rendered,
 * since without the programs nothing is drawn into the sheets.
 */
#include "scene/ImpostorLibrary.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "anim/Skeleton.h"
#include "core/LogChannel.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "render/FrameBuffer.h"
#include "render/GL.h"
#include "render/Illumination.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "scene/VertexArrays.h"

namespace zv {

namespace {

// The trailing slash is needed: getImpostorCachePath puts the file name directly behind this
// string.
const char* const cacheFolder = "base/character/impostorcache/";

// The sheet never exceeds 4096 x 4096 pixels.
constexpr std::uint32_t maxSheetSize = 4096;
// Pixels that one animation frame takes on the sheet: a cell for each viewing direction.
constexpr std::uint32_t cellPixels = impostorCellWidth * impostorCellHeight * impostorDirections;

// The direction vectors (x, z) of the eight views, 0.707 as written.
constexpr float directionVectors[impostorDirections][2] = {
    {0.0f, 1.0f},  {-0.707f, 0.707f}, {-1.0f, 0.0f}, {-0.707f, -0.707f},
    {0.0f, -1.0f}, {0.707f, -0.707f}, {1.0f, 0.0f},  {0.707f, 0.707f},
};

// State shared by all characters. The map's key is the substitute name or first mesh name chosen
// in setupCharacterImpostor, so characters with the same key use the same sheets.
struct LibraryModule {
    std::map<std::string, Ref<ImpostorLibrary>> libraries;
    Ref<ShaderProgram> skinnedProgram;
    Ref<ShaderUniform> skinnedDiffuse, skinnedBones;
    Ref<ShaderProgram> plainProgram;
    Ref<ShaderUniform> plainDiffuse;
    std::uint32_t rendered = 0;
};

LibraryModule& libraryModule() {
    static LibraryModule m;
    return m;
}

// Sets the sampler of the program bound at the moment, so the uniform's own program must be bound
// first. A uniform that was not found, or whose location is negative, is passed over.
void setLibraryUniformUnit(const Ref<ShaderUniform>& uniform, GLint unit) {
    if (uniform.isValid() && uniform->location >= 0)
        glUniform1iARB(uniform->location, unit);
}

// The picture of a material: its environment model's diffuse map, else its
// light model's (skin materials are lit by the light pass only).
Ref<Texture> diffuseOf(const Material& material) {
    Ref<Texture> diffuse = material.getDiffuseMap();
    if (diffuse.isNull())
        if (const auto* direct = dynamic_cast<const DirectIlluminationModel*>(material.getChannel(channelDirect)))
            diffuse = direct->diffuseMap;
    return diffuse;
}

// Each chunk with a diffuse texture, drawn with that texture on unit 0.
void drawTexturedChunks(const Mesh& mesh, int format) {
    beginVertexArrays();
    for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
        const MeshChunk& chunk = mesh.chunk(c);
        if (chunk.material.isNull())
            continue;
        const Ref<Texture> diffuse = diffuseOf(*chunk.material);
        if (diffuse.isNull())
            continue;
        setActiveTextureUnit(GL_TEXTURE0);
        diffuse->bind();
        drawVertexArrays(chunk, format, GL_TRIANGLES, true);
    }
    endVertexArrays();
}

// A cached texture by name: from memory, else from its cache file when the
// texture cache can hold one.
Ref<Texture> cachedTexture(const std::string& name) {
    // An entry can be present with an empty reference, so finding the name is not enough.
    auto found = textureCache.find(name);
    if (found != textureCache.end() && found->second.isValid())
        return found->second;
    if (!textureCacheEnabled)
        return {};
    FileReadStream probe;
    // With compression on, the file on disk carries a "c" after the name, while getTexture is
    // still given the plain name. Opening it first means that getTexture is reached only for a
    // file that exists.
    if (!probe.open(Texture::isCompressionEnabled() ? name + "c" : name))
        return {};
    probe.close();
    return getTexture(name, true);
}

// A texture's size: its image's until it is uploaded.
void sizeOf(const Texture& texture, std::uint32_t& width, std::uint32_t& height) {
    const Ref<ImageResource> image = texture.getImage();
    width = image.isValid() ? image->getWidth() : texture.getWidth();
    height = image.isValid() ? image->getHeight() : texture.getHeight();
}

} // namespace

// Cells run along a row first, then on to the next row, the same numbering renderImpostorLibrary
// uses for its viewports. With 64 columns, cell 122 is column 58 of row 1, so u0 is 58/64 =
// 0.90625. A library without columns yields the first cell instead of dividing by zero.
void ImpostorLibrary::getCellRect(std::uint32_t n, float& u0, float& v0, float& u1, float& v1) const {
    const std::uint32_t column = columns ? n % columns : 0;
    const std::uint32_t row = columns ? n / columns : 0;
    u0 = static_cast<float>(column) * uStep;
    v0 = static_cast<float>(row) * vStep;
    u1 = u0 + uStep;
    v1 = v0 + vStep;
}

// Rounds down, but gives at least one frame: 1.5 s at 15 fps is 22.5, hence 22 frames. The upper
// cap keeps the conversion to an integer defined and the result within a signed 32-bit frame
// number.
std::uint32_t impostorFrameCount(float duration, std::uint32_t fps) {
    const float frames = duration * static_cast<float>(fps);
    // Written as a negated comparison so that a NaN duration also ends up as one frame.
    if (!(frames >= 1.0f))
        return 1;
    if (frames >= static_cast<float>(std::numeric_limits<std::uint32_t>::max() / 2))
        return std::numeric_limits<std::uint32_t>::max() / 2;
    return static_cast<std::uint32_t>(frames);
}

// Finds the smallest power-of-two sheet that holds the frames, either square or twice as high as
// wide. For 3,000,000 pixels it goes from 4096 x 4096 to 2048 x 4096 to 2048 x 2048 and stops,
// because half of that, 2,097,152, would be too few.
void impostorTextureSize(std::uint32_t totalFrames, std::uint32_t& width, std::uint32_t& height) {
    const std::uint64_t need = static_cast<std::uint64_t>(totalFrames) * cellPixels;
    width = height = maxSheetSize;
    // More than half of the largest sheet is needed, so no halving is possible. A need beyond the
    // whole sheet gets the same size; layoutImpostorFrames limits the frame count beforehand.
    if (need > static_cast<std::uint64_t>(maxSheetSize) * maxSheetSize / 2)
        return;
    do {
        if (height > width)
            height /= 2;
        else
            width /= 2;
    } while (static_cast<std::uint64_t>(width) * height / 2 >= need && width > 1 && height > 1);
}

// Gives each usable state a run of consecutive frames on the sheet. The ranges are indexed by
// state index, not by position in the list, and a range whose first frame is negative means that
// the state has no pictures.
ImpostorLayout layoutImpostorFrames(const std::vector<ImpostorStateFrames>& states, std::size_t stateCount,
                                    const std::string& name) {
    ImpostorLayout layout;
    layout.frameRanges.assign(stateCount + 1, ImpostorFrameRange());
    std::vector<std::uint32_t> counts;
    std::uint64_t requested = 0;
    for (const ImpostorStateFrames& state : states) {
        // A rate of zero means the state wants no pictures; the count of 0 still goes into the
        // list so that counts and states stay in step.
        const std::uint32_t count = state.fps == 0 ? 0 : impostorFrameCount(state.duration, state.fps);
        counts.push_back(count);
        requested += count;
    }
    // A sheet over the largest texture would be drawn outside it: every
    // state keeps its share of the 1024 frames, at least one while they
    // last.
    if (requested > impostorMaxFrames) {
        layout.scaled = true;
        // With 2048 frames requested and room for 1024 the scale is 0.5, and a state of 300 frames
        // keeps 150.
        const double scale = static_cast<double>(impostorMaxFrames) / static_cast<double>(requested);
        std::uint32_t left = impostorMaxFrames;
        for (std::uint32_t& count : counts) {
            if (count == 0)
                continue;
            std::uint32_t scaled = static_cast<std::uint32_t>(static_cast<double>(count) * scale);
            // Raising tiny states to one frame can push the sum over the limit, so each count is
            // also held to what is left. Once nothing is left, later states get 0 and are skipped
            // below.
            scaled = std::min(std::max(scaled, 1u), left);
            count = scaled;
            left -= scaled;
        }
        warningLog.write("Impostor lib ", name, ": ", requested, " frames do not fit on a ", maxSheetSize, "x",
                         maxSheetSize, " texture; scaled down to ", impostorMaxFrames - left, " frames.\n");
    }
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const ImpostorStateFrames& state = states[i];
        // A state skipped here takes no frames, so the ranges of the others stay without gaps.
        if (counts[i] == 0 || state.index < 0 || static_cast<std::size_t>(state.index) >= layout.frameRanges.size())
            continue;
        if (state.isDefault)
            layout.defaultState = state.index;
        // Both ends are inclusive. Two states of 20 and 30 frames get 0 to 19 and 20 to 49, and
        // the total becomes 50.
        layout.frameRanges[static_cast<std::size_t>(state.index)] = {
            static_cast<std::int32_t>(total), static_cast<std::int32_t>(total + counts[i] - 1)};
        total += counts[i];
    }
    layout.total = total;
    if (total > 0)
        impostorTextureSize(total, layout.width, layout.height);
    return layout;
}

// Collects the states that have an animator and a non-zero impostor rate. Only layer 0 supplies
// the default state, whose frames getFrameRect falls back on for states without their own.
std::vector<ImpostorStateFrames> impostorStatesOf(AnimLogic& logic) {
    std::vector<ImpostorStateFrames> out;
    const auto* definition = logic.getDefinition();
    if (!definition)
        return out;
    const AnimState* defaultState = logic.getLayerCount() > 0 ? logic.getDefaultState(0) : nullptr;
    for (const auto& [name, index] : *definition) {
        AnimState* state = logic.getState(index);
        if (!state || state->animator.isNull() || state->getImpostorFps() == 0)
            continue;
        ImpostorStateFrames frames;
        frames.name = name;
        frames.index = index;
        frames.duration = state->animator->getDuration();
        frames.fps = state->getImpostorFps();
        frames.isDefault = state == defaultState;
        out.push_back(frames);
    }
    return out;
}

// The direction with the largest dot product wins, so the vector needs no normalising: its length
// scales all eight products alike. For (1, 0) view 6 scores 1 and its neighbours 0.707. On a tie
// the lower number stays, and a zero vector gives view 0.
std::uint32_t impostorDirection(float lx, float lz) {
    std::uint32_t best = 0;
    float bestDot = -std::numeric_limits<float>::infinity();
    for (std::uint32_t d = 0; d < impostorDirections; ++d) {
        const float dot = directionVectors[d][0] * lx + directionVectors[d][1] * lz;
        if (dot > bestDot) {
            bestDot = dot;
            best = d;
        }
    }
    return best;
}

// Rewrites the path in place: "a/b/guard.mesh" becomes
// "base/character/impostorcache/guard_impostor". The folder goes first, so that a dot in a folder
// name is not taken for the start of the extension. Callers append the endings of the two sheets.
void getImpostorCachePath(std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos)
        path.erase(0, slash + 1);
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos)
        path.erase(dot);
    path = cacheFolder + path + "_impostor";
}

// Returns false when there is no picture to show, and then leaves rect untouched. It only reads
// the current animation state, so the logic must already have been advanced for the frame being
// drawn.
bool CharacterImpostor::getFrameRect(const Vector4& eye, float rect[4]) const {
    if (library.isNull() || animLogic.isNull() || body.isNull())
        return false;
    AnimLogic& logic = *animLogic;
    const unsigned layerCount = logic.getLayerCount();
    if (layerCount == 0)
        return false;
    AnimState* state = nullptr;
    // Goes from the top layer down, since i-- tests and then lowers the index. An upper layer
    // counts only if its state has pictures of its own; layer 0 is taken whatever its rate, and
    // the default range below can stand in for it.
    for (unsigned i = layerCount; i-- > 0;) {
        AnimState* current = logic.getCurrentState(i);
        if (!current || current->animator.isNull() || current->animator->isNull())
            continue;
        if (i == 0 || current->getImpostorFps() != 0) {
            state = current;
            break;
        }
    }
    if (!state)
        state = logic.getCurrentState(0);
    if (!state || state->animator.isNull())
        return false;

    const float duration = state->animator->getDuration();
    // Progress through the animation as a fraction, because the sheet may hold fewer frames than
    // the rate asks for after scaling. An animation without length stays on its first frame.
    const float t = duration > 0.0f ? state->animator->getTime() / duration : 0.0f;
    const auto rangeAt = [&](std::int32_t index) {
        return index >= 0 && static_cast<std::size_t>(index) < library->frameRanges.size()
                   ? library->frameRanges[static_cast<std::size_t>(index)]
                   : ImpostorFrameRange();
    };
    ImpostorFrameRange range = rangeAt(state->index);
    // The fallback keeps the fraction of the state that is playing and applies it to the default
    // state's frames.
    if (range.first < 0)
        range = rangeAt(library->defaultState);
    if (range.first < 0)
        return false;

    // Projects the offset to the eye onto the body's own x and z axes, so the chosen view follows
    // the way the character faces. The eye's height is left out, as the sheet holds only views
    // from around the character.
    const Matrix4& m = body->world;
    const float dx = eye.x - m.M[12];
    const float dz = eye.z - m.M[14];
    const float lx = m.M[0] * dx + m.M[2] * dz;
    const float lz = m.M[8] * dx + m.M[10] * dz;
    const std::uint32_t d = impostorDirection(lx, lz);

    const float span = static_cast<float>(range.last - range.first + 1);
    const float offset = std::clamp(t, 0.0f, 1.0f) * span;
    // For frames 10 to 19 a fraction of 0.55 gives 10 + 5 = 15. At a fraction of exactly 1 the sum
    // is 20, one past the end, which the next line brings back to 19.
    std::int32_t frame = range.first + static_cast<std::int32_t>(offset);
    frame = std::min(frame, range.last);
    // The views of a frame lie next to each other: frame 15 seen from direction 2 is cell 15 * 8 +
    // 2 = 122.
    const std::uint32_t n = static_cast<std::uint32_t>(frame) * impostorDirections + d;
    library->getCellRect(n, rect[0], rect[1], rect[2], rect[3]);
    return true;
}

// Succeeds only with both sheets at the expected sizes. On failure both references stay empty,
// which tells renderImpostorLibrary to create new textures.
bool loadImpostorCache(ImpostorLibrary& library, const std::string& basePath, std::uint32_t width,
                       std::uint32_t height) {
    library.colorTexture.release();
    library.normalTexture.release();
    const std::string colorName = basePath + ".tga";
    const std::string normalName = basePath + "_normals.tga";
    Ref<Texture> color = cachedTexture(colorName);
    Ref<Texture> normals = cachedTexture(normalName);
    if (color.isNull() || normals.isNull())
        return false;
    // A sheet cached for other animations has other cells.
    std::uint32_t colorWidth = 0, colorHeight = 0, normalWidth = 0, normalHeight = 0;
    sizeOf(*color, colorWidth, colorHeight);
    sizeOf(*normals, normalWidth, normalHeight);
    const bool colorFits = colorWidth == width && colorHeight == height;
    // The normal sheet is halved in each direction before it is stored, so it is checked against
    // half the size.
    const bool normalsFit = normalWidth == width / 2 && normalHeight == height / 2;
    if (!colorFits || !normalsFit) {
        warningLog.write("Impostor cache ", colorFits ? normalName : colorName, ": ",
                         colorFits ? normalWidth : colorWidth, "x", colorFits ? normalHeight : colorHeight,
                         " is not the ", colorFits ? width / 2 : width, "x", colorFits ? height / 2 : height,
                         " sheet of the model; rendering it again.\n");
        // Both names are dropped even if just one sheet is wrong, so that cachedTexture does not
        // find the old pair in memory again.
        textureCache.erase(colorName);
        textureCache.erase(normalName);
        return false;
    }
    library.colorTexture = color;
    library.normalTexture = normals;
    return true;
}

// With a character given, its body, model and animation logic are shared with the result; without
// one, a model is loaded for the purpose. Gives null if no library can be had, and the caller then
// has to go on drawing the mesh.
Ref<CharacterImpostor> setupCharacterImpostor(const ImpostorDescription& description,
                                              const ImpostorCharacter* character) {
    if (description.meshes.empty() || description.meshes[0].empty())
        return {};
    Ref<CharacterImpostor> impostor(new CharacterImpostor);
    std::vector<ImpostorAttachment> attachments;
    if (!character) {
        Ref<Pose> skeleton = getSkeleton(description.skeleton);
        Ref<Mesh> mesh = Mesh::load(description.meshes[0], true, true, false, 1.0f);
        Ref<SkinnedModel> model = SkinnedModel::create(mesh, skeleton, {});
        if (model.isValid()) {
            impostor->model = model;
            impostor->body = model->instance;
            impostor->animLogic = AnimLogic::load(description.animationLogic, &model->mixer);
        }
        // This also catches a model that could not be created, since the logic is loaded only for
        // a valid one. The model can therefore be used without another check from here on.
        if (impostor->animLogic.isNull())
            return {};
        if (description.makeHeldItems) {
            std::vector<std::pair<std::string, ImpostorAttachment>> items;
            description.makeHeldItems(items);
            const Ref<Pose>& pose = model->getPose();
            for (auto& [bone, item] : items) {
                if (bone.empty())
                    continue;
                const std::int16_t index = findBoneIndex(pose, bone);
                // Points into the model's pose, so the attachment is usable only as long as that
                // pose exists; the impostor holds the model during rendering.
                if (pose.isValid() && index >= 0 && index < static_cast<std::int16_t>(pose->boneCount()))
                    item.bone = &pose->bone(static_cast<std::uint32_t>(index));
                attachments.push_back(item);
            }
        }
    } else {
        impostor->body = character->body;
        impostor->model = character->model;
        impostor->animLogic = character->animLogic;
        attachments = character->heldItems;
    }

    const std::string name =
        description.impostorSubstitute.empty() ? description.meshes[0] : description.impostorSubstitute;
    LibraryModule& m = libraryModule();
    Ref<ImpostorLibrary> library;
    auto found = m.libraries.find(name);
    if (found != m.libraries.end())
        library = found->second;
    if (description.skeleton.empty() || description.animationLogic.empty())
        return {};
    if (library.isNull())
        library = createImpostorLibrary(description, impostor, attachments);
    if (library.isNull())
        return {};
    // Stored only after success, so a library that could not be made is tried again at the next
    // call.
    m.libraries[name] = library;
    impostor->library = library;
    return impostor;
}

// Layout comes before the cache lookup, because the expected sheet size decides whether cached
// sheets still belong to this character's animations. The frame ranges are not stored with the
// sheets and are worked out anew each time.
Ref<ImpostorLibrary> createImpostorLibrary(const ImpostorDescription& description,
                                           const Ref<CharacterImpostor>& impostor,
                                           const std::vector<ImpostorAttachment>& attachments) {
    if (impostor.isNull() || impostor->animLogic.isNull() || impostor->body.isNull())
        return {};
    std::string basePath = description.name;
    getImpostorCachePath(basePath);
    AnimLogic& logic = *impostor->animLogic;
    const std::size_t stateCount = logic.getDefinition() ? logic.getDefinition()->size() : 0;
    const ImpostorLayout layout = layoutImpostorFrames(impostorStatesOf(logic), stateCount, description.name);
    if (layout.total == 0)
        return {};

    Ref<ImpostorLibrary> library(new ImpostorLibrary);
    library->frameRanges = layout.frameRanges;
    library->defaultState = layout.defaultState;
    library->columns = layout.width / impostorCellWidth;
    library->rows = layout.height / impostorCellHeight;
    library->uStep = 1.0f / static_cast<float>(library->columns);
    library->vStep = 1.0f / static_cast<float>(library->rows);
    // The picture covers 1.5 r by 2 r around the sphere's centre. The renderer uses the same half
    // sizes for its projection, so a square drawn with them shows the character at its true scale.
    const float r = impostor->body->getWorldSphere().radius;
    library->halfWidth = 0.75f * r;
    library->halfHeight = r;

    if (loadImpostorCache(*library, basePath, layout.width, layout.height)) {
        for (Texture* texture : {library->colorTexture.get(), library->normalTexture.get()}) {
            texture->setMaxAnisotropy(8.0f);
            texture->contextUpload(true);
        }
        return library;
    }

    const std::uint64_t need = static_cast<std::uint64_t>(layout.total) * cellPixels;
    // For 3,000,000 needed pixels on a 2048 x 2048 sheet this comes to about 28.5 %.
    const float wasted = (1.0f - static_cast<float>(need) / static_cast<float>(static_cast<std::uint64_t>(layout.width) *
                                                                               layout.height)) *
                         100.0f;
    debugLog.write("----------------------\n");
    debugLog.write("Creating impostor lib: ", description.name, "\n");
    debugLog.write("Using ", layout.total, " frames, on a ", layout.width, "x", layout.height, " texture\n");
    debugLog.write(wasted, "% of that space is wasted.\n");
    const bool rendered = renderImpostorLibrary(impostor, library, attachments, basePath);
    debugLog.write("Done.\n");
    debugLog.write("----------------------\n");
    return rendered ? library : Ref<ImpostorLibrary>();
}

// Draws each frame from each direction into its cell, colour and normals at once. Sheets that the
// library already holds are drawn over in place; only newly created ones are read back, compressed
// and cached at the end. Needs a current GL context, and puts back the matrices, saved attributes
// and mixer channels it changes.
bool renderImpostorLibrary(const Ref<CharacterImpostor>& impostor, const Ref<ImpostorLibrary>& library,
                           const std::vector<ImpostorAttachment>& attachments, const std::string& basePath) {
    if (library.isNull())
        return false;
    if (impostor.isNull() || impostor->animLogic.isNull() || impostor->model.isNull() || impostor->body.isNull())
        return false;
    LibraryModule& m = libraryModule();
    const std::uint32_t width = library->columns * impostorCellWidth;
    const std::uint32_t height = library->rows * impostorCellHeight;

    bool made = false;
    if (library->colorTexture.isNull()) {
        library->colorTexture = createTexture(width, height, GL_RGBA, false, 2);
        library->normalTexture = createTexture(width, height, GL_RGBA, false, 2);
        if (library->colorTexture.isNull() || library->normalTexture.isNull())
            return false;
        library->colorTexture->setName(basePath + ".tga", library->colorTexture);
        library->normalTexture->setName(basePath + "_normals.tga", library->normalTexture);
        for (Texture* texture : {library->colorTexture.get(), library->normalTexture.get()}) {
            texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
            texture->contextUpload(false);
        }
        made = true;
    }
    ++m.rendered;

    Ref<FrameBuffer> frameBuffer = createFrameBuffer(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    frameBuffer->attachTexture(library->colorTexture, GL_COLOR_ATTACHMENT0_EXT);
    frameBuffer->attachTexture(library->normalTexture, GL_COLOR_ATTACHMENT1_EXT);
    frameBuffer->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);
    frameBuffer->bind();
    const GLenum targets[2] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT};
    glDrawBuffersARB(2, targets);

    const float r = impostor->body->getWorldSphere().radius;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The camera looks along negative z at the origin. Anything beyond 0.75 r sideways or r up and
    // down is cut off, while the deep near and far range keeps limbs and held items that reach out
    // towards the viewer.
    glOrtho(-library->halfWidth, library->halfWidth, -library->halfHeight, library->halfHeight, -10.0f * r, 10.0f * r);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    Material::unbindAll();
    ShaderProgram::unbind();
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_SCISSOR_BIT | GL_VIEWPORT_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);

    SkinnedModel& model = *impostor->model;
    AnimLogic& logic = *impostor->animLogic;
    const Vector4& localCentre = impostor->body->getHighMesh()->getSphereCentre();
    // The position in the ranges is also the state index, as layoutImpostorFrames stored them.
    for (std::size_t i = 0; i < library->frameRanges.size(); ++i) {
        const ImpostorFrameRange range = library->frameRanges[i];
        if (range.first < 0)
            continue;
        // The mixer may belong to a living character. Its channels are set aside and later put
        // back in the same order, so that only the state being drawn shapes the pose.
        std::vector<Ref<Animator>> saved;
        for (unsigned c = 0;; ++c) {
            Ref<Animator> channel = model.mixer.getChannel(c);
            if (channel.isNull())
                break;
            saved.push_back(channel);
        }
        model.mixer.clear();

        AnimState* state = logic.getState(static_cast<std::int16_t>(i));
        float step = 0.0f;
        Ref<Animator> animator = state ? state->animator : Ref<Animator>();
        if (animator.isValid()) {
            model.mixer.addChannel(animator);
            animator->restart();
            // An update by zero seconds sets the pose of the first frame before anything is drawn.
            model.update(0.0f, true);
            // Two seconds over 40 frames give steps of 0.05 s, so each picture shows the start of
            // its time slice. This matches the rounding down in getFrameRect.
            step = animator->getDuration() / static_cast<float>(range.last - range.first + 1);
        }
        for (std::int32_t k = range.first; k <= range.last; ++k) {
            glPushMatrix();
            // Issued before the rotation, so it acts on the vertices after it: the model turns
            // about its own vertical axis and is then shifted to bring the sphere's centre to the
            // origin.
            glTranslatef(-localCentre.x, -localCentre.y, -localCentre.z);
            for (std::uint32_t d = 0; d < impostorDirections; ++d) {
                glPushMatrix();
                // Turning the model replaces moving the eye. For view 1 the turn by 45 degrees
                // brings the model-space direction (-0.707, 0.707) round to (0, 1), towards the
                // camera, which agrees with directionVectors.
                glRotatef(45.0f * static_cast<float>(d), 0.0f, 1.0f, 0.0f);
                const std::uint32_t n = static_cast<std::uint32_t>(k) * impostorDirections + d;
                const GLint x = static_cast<GLint>((n % library->columns) * impostorCellWidth);
                const GLint y = static_cast<GLint>((n / library->columns) * impostorCellHeight);
                glViewport(x, y, impostorCellWidth, impostorCellHeight);
                // The viewport places the picture and the scissor box confines it, so neighbouring
                // cells stay untouched.
                glScissor(x, y, impostorCellWidth, impostorCellHeight);
                if (m.skinnedProgram.isValid() && impostor->body->getMesh().isValid()) {
                    m.skinnedProgram->bind();
                    setLibraryUniformUnit(m.skinnedDiffuse, 0);
                    setActiveTextureUnit(GL_TEXTURE0);
                    setSkinAttributes(m.skinnedBones);
                    drawTexturedChunks(*impostor->body->getMesh(), vertexPositions | vertexTexCoord0 | vertexNormals |
                                                                       vertexBoneWeights | vertexPaletteIndices);
                }
                if (m.plainProgram.isValid()) {
                    m.plainProgram->bind();
                    setLibraryUniformUnit(m.plainDiffuse, 0);
                    setActiveTextureUnit(GL_TEXTURE0);
                    for (const ImpostorAttachment& item : attachments) {
                        if (!item.bone || item.instance.isNull() || item.instance->getMesh().isNull())
                            continue;
                        glPushMatrix();
                        Matrix4 placed;
                        // The bone's matrix follows the pose of the current frame, so held items
                        // move with the animation. The item's local placement is applied first,
                        // then the bone.
                        Matrix4::multiply(placed, item.bone->world, item.local);
                        glMultMatrixf(placed.M);
                        drawTexturedChunks(*item.instance->getMesh(), vertexPositions | vertexTexCoord0 | vertexNormals);
                        glPopMatrix();
                    }
                }
                glPopMatrix();
            }
            glPopMatrix();
            // Advances only after all directions are drawn, so every view of a frame shows the
            // same pose.
            model.update(step, true);
        }
        if (animator.isValid())
            animator->restart();
        model.mixer.clear();
        for (const Ref<Animator>& channel : saved)
            model.mixer.addChannel(channel);
    }

    Material::unbindAll();
    ShaderProgram::unbind();
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    frameBuffer->unbind();
    frameBuffer.release();
    glDrawBuffer(GL_BACK);
    forgetBoundTextures();

    if (made) {
        std::error_code ignored;
        // A failure here is ignored: the textures in memory do not depend on the folder.
        std::filesystem::create_directories(cacheFolder, ignored);
        // With compression on, the upload leaves the card's compressed
        // bytes beside each sheet's name; with it off, nothing is compressed
        // and the sheets are written as they are, so a later run still reads
        // them instead of rendering them again.
        const bool writePictures = textureCacheEnabled && !Texture::isCompressionEnabled();
        Texture& color = *library->colorTexture;
        // The picture exists only on the card after rendering. It has to be fetched before the
        // texture can be written out or uploaded again in compressed form.
        color.downloadImage();
        if (Ref<ImageResource> image = color.getImage(); writePictures && image.isValid())
            image->write(basePath + ".tga");
        color.setCompressed(true, true, true);
        color.contextUpload(true);
        color.setMaxAnisotropy(8.0f);

        Texture& normals = *library->normalTexture;
        normals.downloadImage();
        Ref<ImageResource> image = normals.getImage();
        if (image.isValid()) {
            // Halving comes before writing, so that the cached file has the size loadImpostorCache
            // checks for. The format is set to RGB below to suit an image without alpha; the
            // colour sheet keeps its alpha.
            image->dropAlpha();
            image->halve();
            if (writePictures)
                image->write(basePath + "_normals.tga");
        }
        normals.setContextFormat(GL_RGB);
        normals.setCompressed(true, true, true);
        normals.contextUpload(true);
    }
    return true;
}

// Builds two variants of the same shader pair, with skinning for the body and without it for held
// items. If a variant is not available, renderImpostorLibrary leaves out the part it would draw.
void initImpostorShaders() {
    LibraryModule& m = libraryModule();
    m.skinnedProgram = getShaderProgram("base/shaders/passthrough.vert", "base/shaders/passthrough.frag",
                                        shaderVertexSkin | shaderGeneric0);
    if (m.skinnedProgram.isValid()) {
        m.skinnedDiffuse = m.skinnedProgram->getUniform("diffuseMap");
        m.skinnedBones = m.skinnedProgram->getUniform("bones");
    }
    m.plainProgram = getShaderProgram("base/shaders/passthrough.vert", "base/shaders/passthrough.frag", shaderGeneric0);
    if (m.plainProgram.isValid())
        m.plainDiffuse = m.plainProgram->getUniform("diffuseMap");
}

// Drops the module's own references only; a library still held by a character impostor lives until
// that one lets go. The render count carries on.
void releaseImpostorLibraries() {
    LibraryModule& m = libraryModule();
    m.libraries.clear();
    m.skinnedProgram.release();
    m.skinnedDiffuse.release();
    m.skinnedBones.release();
    m.plainProgram.release();
    m.plainDiffuse.release();
}

std::vector<Ref<ImpostorLibrary>> getImpostorLibraries() {
    std::vector<Ref<ImpostorLibrary>> libraries;
    for (const auto& [name, library] : libraryModule().libraries)
        if (library.isValid())
            libraries.push_back(library);
    return libraries;
}

// Counts renderings that got as far as having their textures, including those over existing
// sheets. Libraries read from the cache do not add to it.
std::uint32_t getImpostorLibraryRenderCount() {
    return libraryModule().rendered;
}

} // namespace zv
