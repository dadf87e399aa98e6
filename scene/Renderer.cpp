// The renderer's set-up: programs, render targets, the option defines.

#include "scene/Renderer.h"

#include <cmath>
#include <cstring>

#include "core/Random.h"
#include "render/GL.h"
#include "render/Light.h"
#include "render/OverlayLayer.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"
#include "scene/Impostor.h"

namespace zv {

namespace {

// One program of the renderer with the uniforms its passes set, looked up
// once in this order.
Ref<ShaderProgram> buildProgram(const char* vertexFile, const char* fragmentFile, std::uint32_t flags,
                                std::initializer_list<const char*> uniforms) {
    // A null fragmentFile is passed on as it is; the two passthrough programs without a fragment
    // stage use this.
    Ref<ShaderProgram> program = getShaderProgram(vertexFile, fragmentFile, flags);
    // A program that could not be had stays null and its uniforms are skipped, so users of the
    // result must test it.
    if (program.isValid())
        for (const char* name : uniforms)
            program->getUniform(name);
    return program;
}

// Whether the GL draws with Mesa's software rasteriser, whose textures and
// frame lie in main memory.
bool softwareRasteriser() {
    // glGetString gives null when no context is current; that counts as not being the software
    // rasteriser.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer && std::strstr(renderer, "llvmpipe");
}

// A viewport-sized colour target of 8-bit colours (GL_RGB or GL_RGBA),
// clamped at its edges so that the full-screen passes never sample across
// the border.
Ref<Texture> createColourTarget(std::uint32_t width, std::uint32_t height, const char* name,
                                std::uint32_t format = GL_RGB) {
    Ref<Texture> texture = createTexture(width, height, format, false, 2);
    // A failed creation is returned as null; createRenderTargets tests for it before attaching the
    // texture to a frame buffer.
    if (texture.isNull())
        return texture;
    texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
    texture->setName(name, texture);
    // The upload comes after the wrap modes have been set on the texture.
    texture->contextUpload(true);
    return texture;
}

// Lets go of the texture's GL side but leaves the handle pointing at it; callers overwrite the
// handle straight afterwards with the new target.
void releaseTarget(Ref<Texture>& texture) {
    if (texture.isValid())
        texture->contextRelease();
}

} // namespace

Renderer::Renderer() = default;

// Makes GL calls, so the context must still be current when the renderer is destroyed.
Renderer::~Renderer() {
    if (mFrameFence)
        glDeleteSync(static_cast<GLsync>(mFrameFence));
    // Frame buffers go before the textures attached to them, which are released at the end.
    bloomFrameBuffer.release();
    reflectionFrameBuffer.release();
    refractionFrameBuffer.release();
    Ref<ShaderProgram>* programs[] = {
        &ambientOcclusionFilterProgram, &ambientOcclusionProgram, &velocitySkinnedProgram, &velocityProgram,
        &bloom2Program,     &bloom1Programs[1], &bloom1Programs[0],
        &postRenderPrograms[15], &postRenderPrograms[14],
        &postRenderPrograms[13], &postRenderPrograms[12], &postRenderPrograms[11], &postRenderPrograms[10],
        &postRenderPrograms[9], &postRenderPrograms[8], &postRenderPrograms[7], &postRenderPrograms[6],
        &postRenderPrograms[5], &postRenderPrograms[4], &postRenderPrograms[3], &postRenderPrograms[2],
        &postRenderPrograms[1], &postRenderPrograms[0], &shieldProgram,    &godRaysProgram,
        &bloodProgram,      &particleCompositeProgram, &passthroughProgram, &passthroughSkinnedProgram,
        &treeBillboardProgram,
        &leavesShadowProgram, &leavesDirectProgram, &leavesPrograms[1], &leavesPrograms[0], &barkShadowPrograms[1],
        &barkShadowPrograms[0], &barkDirectProgram, &barkProgram,
    };
    for (Ref<ShaderProgram>* program : programs)
        program->release();
    softParticleFrameBuffer.release();
    Ref<Texture>* textures[] = {&softParticleTarget, &shieldTexture, &vectorNoise,      &depthTexture,    &bloomTarget1,
                                &bloomTarget0,  &refractionTarget, &reflectionTarget};
    for (Ref<Texture>* texture : textures)
        texture->release();
}

void Renderer::init() {
    // Fence sync objects are core from GL 3.2, which epoxy reports as 32; an older context can
    // still offer them through the extension.
    mFences = epoxy_gl_version() >= 32 || epoxy_has_gl_extension("GL_ARB_sync");
    copyThroughMemory = softwareRasteriser();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    // With GL_LEQUAL a later pass can draw the same surface again at equal depth; GL_LESS would
    // reject it.
    glDepthFunc(GL_LEQUAL);
    // Colours are never clamped to 0 ... 1: the lighting passes add up
    // beyond 1 and the post effects grade the result.
    if (epoxy_has_gl_extension("GL_ARB_color_buffer_float")) {
        // Vertex, fragment and read-back clamping are separate switches, so each is turned off by
        // itself. A fixed-point buffer still clamps what is stored in it, so values beyond 1 need
        // a floating-point target to survive.
        glClampColorARB(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE);
        glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
        glClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_FALSE);
    }

    createRenderTargets();
    // The frame's shadow pass passes the live option; this is its default.
    shadowMap.create(RenderOptions().shadowMapSize);

    // The uniform names must match those in the shader sources; a new uniform that a pass sets
    // belongs in its program's list too.
    barkProgram = buildProgram("base/shaders/bark.vert", "base/shaders/bark.frag", 0,
                               {"diffuseMap", "normalMap", "lightDIM", "shadowDIM", "shadowMap", "L", "S",
                                "shadowfade", "windMatrices", "bigShadow", "bigShadowMap", "occlusionMap",
                                "occlusion_scale", "occlusion_offset"});
    barkDirectProgram = buildProgram("base/shaders/bark_direct.vert", "base/shaders/bark_direct.frag", 0,
                                     {"diffuseMap", "normalMap", "light_color", "light_radius", "windMatrices"});
    for (std::uint32_t variant = 0; variant < 2; ++variant)
        barkShadowPrograms[variant] =
            buildProgram("base/shaders/bark_shadow.vert", "base/shaders/bark_shadow.frag", variant,
                         {"diffuseMap", "windMatrices", "alphaTest"});
    // The variant's bit is the program's GENERIC0 flag (leaf cards).
    for (std::uint32_t variant = 0; variant < 2; ++variant)
        leavesPrograms[variant] =
            buildProgram("base/shaders/leaves.vert", "base/shaders/leaves.frag", variant,
                         {"diffuseMap", "vs_lightDir", "scatterParams", "windMatrices", "leafMatrices", "shadowMap",
                          "shadowMatrix", "occlusion_scale", "occlusion_offset", "occlusionMap", "light_color",
                          "shadow_color", "shadow_fade"});
    leavesShadowProgram = buildProgram("base/shaders/leaves_shadow.vert", "base/shaders/leaves_shadow.frag", 0,
                                       {"diffuseMap", "horizontal", "vertical", "windMatrices", "leafMatrices",
                                        "alphaTest"});
    leavesDirectProgram =
        buildProgram("base/shaders/leaves_direct.vert", "base/shaders/leaves_direct.frag", 0,
                     {"diffuseMap", "light_radius", "light_color", "windMatrices", "leafMatrices"});
    treeBillboardProgram =
        buildProgram("base/shaders/treebillboard.vert", "base/shaders/treebillboard.frag", 0,
                     {"diffuseMap", "normalMap", "DIM", "occlusion_scale", "occlusion_offset", "occlusionMap",
                      "light_color", "shadow_color", "shadow_matrix", "shadowMap", "shadow_opacity"});
    // The skinned and the plain version share one vertex file; the flag selects skinning, which is
    // why the bones uniform is looked up here and not for the plain one.
    passthroughSkinnedProgram = buildProgram("base/shaders/passthrough.vert", nullptr, shaderVertexSkin, {"bones"});
    passthroughProgram = buildProgram("base/shaders/passthrough.vert", nullptr, 0, {});
    particleCompositeProgram =
        buildProgram("base/shaders/passthrough.vert", "base/shaders/passthrough.frag", 0, {"diffuseMap"});
    // Takes the same steps as buildProgram, written out: the program is fetched, and its uniforms
    // are looked up if it is valid.
    bloodProgram = getShaderProgram("base/shaders/passthrough.vert", "base/shaders/blood.frag", shaderVertexSkin);
    if (bloodProgram.isValid())
        for (const char* name : {"bones", "map", "uvscale", "color"})
            bloodProgram->getUniform(name);
    // The variant's bits are the program's GENERIC0 ... GENERIC3 flags.
    for (std::uint32_t variant = 0; variant < 16; ++variant)
        postRenderPrograms[variant] =
            buildProgram("base/shaders/postrender.vert", "base/shaders/postrender.frag", variant,
                         {"imageMap", "blurMap", "bloomMap", "blurmag", "contrast_mul", "contrast_bias",
                          "saturation", "sharpness", "sharp_kernel", "bloom_color", "bloom_gamma", "depthMap"});
    // The variant's bit is the program's GENERIC0 flag (gamma 2).
    for (std::uint32_t variant = 0; variant < 2; ++variant)
        bloom1Programs[variant] = buildProgram("base/shaders/bloom.vert", "base/shaders/bloom1.frag", variant,
                                               {"bloomMap", "bloom_gamma"});
    bloom2Program = buildProgram("base/shaders/bloom.vert", "base/shaders/bloom2.frag", 0, {"bloomMap"});
    velocityProgram =
        buildProgram("base/shaders/velocity.vert", "base/shaders/velocity.frag", 0, {"V", "vel_scale"});
    // Shares the fragment shader with the unskinned program, so a change to velocity.frag affects
    // both; the skinned one additionally needs the bones.
    velocitySkinnedProgram = buildProgram("base/shaders/velocityskinned.vert", "base/shaders/velocity.frag", 0,
                                          {"V", "vel_scale", "bones"});
    godRaysProgram = buildProgram("base/shaders/godrays.vert", "base/shaders/godrays.frag", 0,
                                  {"image", "sunpos", "brightness", "raylen"});
    ambientOcclusionProgram =
        buildProgram("base/shaders/ambientocc.vert", "base/shaders/ambientocc.frag", 0,
                     {"depthMap", "noiseMap", "depth_constants", "unproject_constants", "screen_constants"});
    ambientOcclusionFilterProgram = buildProgram("base/shaders/ambientocc.vert", "base/shaders/ambientoccfilter.frag",
                                                 0, {"depthMap", "shadingMap", "offsets"});

    shieldProgram = buildProgram("base/shaders/shield.vert", "base/shaders/shield.frag", shaderVertexSkin,
                                 {"bones", "fade", "hit", "tex"});
    shieldTexture = getTexture("base/texturelib/shield.tga", true);
    if (shieldTexture.isValid()) {
        // Resolution and compression are settled before the upload, which is when the texels go to
        // GL.
        shieldTexture->applyLowResolution(false);
        shieldTexture->setCompressed(true, false, true);
        shieldTexture->contextUpload(true);
    }
    // These two come last, when the programs and render targets above have been set up.
    initImpostors();
    warmPostPrograms();
}

// Makes the targets that depend on the viewport again when its size differs from the recorded one;
// otherwise they are kept. A 1280 x 720 viewport gets a 640 x 360 reflection target, and
// refraction and depth textures of 1280 x 720. The bloom targets have a fixed size and are handled
// separately at the end.
void Renderer::createRenderTargets() {
    int viewportWidth = 0, viewportHeight = 0;
    getViewportSize(viewportWidth, viewportHeight);
    // A minimised window has no pixels to draw into: keep what we have
    // rather than make targets of no size.
    if (viewportWidth > 0 && viewportHeight > 0 &&
        (static_cast<std::uint32_t>(viewportWidth) != targetWidth ||
         static_cast<std::uint32_t>(viewportHeight) != targetHeight)) {
        // Half of a 1-pixel side would be 0; two pixels keep every target
        // at least one pixel on a side.
        const std::uint32_t width = viewportWidth < 2 ? 2u : static_cast<std::uint32_t>(viewportWidth);
        const std::uint32_t height = viewportHeight < 2 ? 2u : static_cast<std::uint32_t>(viewportHeight);
        targetWidth = width;
        targetHeight = height;

        // The old texture's GL side goes before the new texture is made, so the two need not fit
        // into video memory together.
        releaseTarget(reflectionTarget);
        reflectionTarget = createColourTarget(width / 2, height / 2, "Reflection Render Target");
        // The old frame buffer has the old texture attached and the old size, so it is dropped
        // even when the new texture fails; the handle then stays empty.
        reflectionFrameBuffer.release();
        if (reflectionTarget.isValid()) {
            reflectionFrameBuffer = createFrameBuffer(static_cast<std::int32_t>(reflectionTarget->getWidth()),
                                                      static_cast<std::int32_t>(reflectionTarget->getHeight()));
            reflectionFrameBuffer->attachTexture(reflectionTarget, GL_COLOR_ATTACHMENT0_EXT);
            // The reflection buffer has a depth buffer of its own for depth testing; the
            // refraction buffer below gets a colour attachment alone.
            reflectionFrameBuffer->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);
        }

        releaseTarget(refractionTarget);
        // RGBA: the frame copy's upload is then a plain memory copy (no
        // shader reads the copy's alpha).
        refractionTarget = createColourTarget(width, height, "Refraction Render Target", GL_RGBA);
        // The screen passes read the frame copy texel for texel; nearest
        // sampling costs a software rasteriser half of what blending four
        // texels does.
        if (refractionTarget.isValid())
            refractionTarget->setFilters(GL_NEAREST, GL_NEAREST);
        refractionFrameBuffer.release();
        if (refractionTarget.isValid()) {
            refractionFrameBuffer = createFrameBuffer(static_cast<std::int32_t>(refractionTarget->getWidth()),
                                                      static_cast<std::int32_t>(refractionTarget->getHeight()));
            refractionFrameBuffer->attachTexture(refractionTarget, GL_COLOR_ATTACHMENT0_EXT);
        }

        releaseTarget(depthTexture);
        depthTexture = createTexture(width, height, GL_DEPTH_COMPONENT24, false, 2);
        if (depthTexture.isValid()) {
            // Blending depths across an edge would give a depth that belongs to neither surface,
            // so texels are read unblended.
            depthTexture->setFilters(GL_NEAREST, GL_NEAREST);
            depthTexture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
            depthTexture->contextUpload(true);
            // Sampled as plain depth values by ambient occlusion and water.
            depthTexture->disableCompare();
        }

        // The noise stays 4 x 4 whatever the viewport, but it is filled with new random vectors
        // whenever the targets are remade.
        createVectorNoiseTexture(vectorNoise, 4);
    }

    // Target 0 stands for the whole bloom set, since the three are made together: they are remade
    // when it is missing or has no GL texture. This runs for a minimised window too, as 256 x 256
    // does not depend on the viewport. The frame buffer gets no attachment here.
    if (bloomTarget0.isNull() || bloomTarget0->getTextureID() == 0) {
        bloomTarget0 = createColourTarget(256, 256, "Bloom Render Target 0");
        bloomTarget1 = createColourTarget(256, 256, "Bloom Render Target 1");
        bloomFrameBuffer = createFrameBuffer(256, 256);
    }
}

// Compares the options with the defines last set, so calling it with unchanged options does no
// shader work.
void Renderer::applyOptions(const RenderOptions& options) {
    bool changed = false;
    if (mShadowsDefined != options.shadows) {
        if (options.shadows)
            setShaderDefine("SHADOWS", nullptr);
        else
            removeShaderDefine("SHADOWS");
        mShadowsDefined = options.shadows;
        changed = true;
    }
    if (mLowDetailDefined != options.lowDetail) {
        if (options.lowDetail)
            setShaderDefine("LOWDETAIL", nullptr);
        else
            removeShaderDefine("LOWDETAIL");
        mLowDetailDefined = options.lowDetail;
        changed = true;
    }
    // Both defines are settled before the one rebuild: switching shadows and low detail in the
    // same call rebuilds the programs once, not twice.
    if (changed)
        rebuildShaderPrograms();
}

// Prepares the shader programs for the opposite of the present shadow setting. The present state
// is read from the define list itself rather than from mShadowsDefined.
void Renderer::warmShadowSwitch() {
    const Array<Ref<ShaderDefine>>& defines = getShaderDefines();
    bool defined = false;
    for (std::uint32_t i = 0; i < defines.count; ++i)
        defined = defined || defines[i]->name == "SHADOWS";
    // The second argument is the state to prepare for: false when SHADOWS is defined now, true
    // when it is not.
    warmShaderDefine("SHADOWS", !defined);
    mSwitchedFrameIn = 1;
}

// The scale is stored but not applied here: the overlay layers and the light time are given the
// seconds exactly as passed in.
void Renderer::setFrameTime(float seconds, float scale) {
    frameTime = seconds;
    timeScale = scale;
    updateOverlayLayers(getBlurLayers(), seconds);
    updateOverlayLayers(getColorLayers(), seconds);
    advanceLightTime(seconds);
}

// Swaps the handle alone; refractionFrameBuffer keeps the texture it had attached. The caller gets
// the previous texture back and should put it back before createRenderTargets runs at a new size,
// since that releases whichever texture is in place.
Ref<Texture> Renderer::exchangeRefractionTexture(const Ref<Texture>& texture) {
    Ref<Texture> previous = refractionTarget;
    refractionTarget = texture;
    return previous;
}

// Fills a size x size texture with random unit vectors packed into bytes. It leaves out untouched
// when the size is not positive or the image cannot be made, and null when the texture cannot be
// made. A run takes three numbers per texel from globalRandom, 48 for size 4, which shifts what
// later users of that generator get.
void createVectorNoiseTexture(Ref<Texture>& out, int size) {
    if (size <= 0)
        return;
    const std::uint32_t n = static_cast<std::uint32_t>(size);
    Ref<ImageResource> image = ImageResource::create(n, n, 3, 2, true);
    if (image.isNull())
        return;
    std::uint8_t* texels = image->getData();
    for (std::uint32_t x = 0; x < n; ++x) {
        for (std::uint32_t y = 0; y < n; ++y) {
            // Separate statements fix the order of the draws; inside the constructor call C++
            // would leave the order of the arguments open, and the same seed could give different
            // vectors.
            const float u1 = globalRandom.nextFloat();
            const float u2 = globalRandom.nextFloat();
            const float u3 = globalRandom.nextFloat();
            // Maps 0 ... 1 to -1 ... 1 on each axis. With w at 0, the normalising concerns x, y
            // and z alone.
            Vector4 v(2.0f * u3 - 1.0f, 2.0f * u2 - 1.0f, 2.0f * u1 - 1.0f, 0.0f);
            v.normalize();
            // Rows are packed without padding, three bytes a texel: for size 4, x = 2 and y = 1
            // start at byte 3 * (1 * 4 + 2) = 18.
            std::uint8_t* texel = texels + 3 * (y * n + x);
            const float components[3] = {v.x, v.y, v.z};
            // Packs -1 ... 1 into a byte, truncating: -1 becomes 0, 0 becomes 127 (from 127.5) and
            // 1 becomes 255. A reader has to undo this with value * 2 - 1.
            for (int c = 0; c < 3; ++c)
                texel[c] = static_cast<std::uint8_t>((components[c] + 1.0f) * 0.5f * 255.0f);
        }
    }
    out = createTextureFromImage(image, "VectorNoise", false);
    if (out.isNull())
        return;
    // Nearest sampling returns the vectors as stored; blending neighbours would shorten them.
    out->setFilters(GL_NEAREST, GL_NEAREST);
    out->contextUpload(true);
}

} // namespace zv
