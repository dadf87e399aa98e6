// The screen-space passes: ambient occlusion in the middle of the frame;
// at its end the velocity image for motion blur, the two bloom passes at
// 256 x 256, the final combine and the additive god rays.

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/ConsoleVariable.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/OverlayLayer.h"
#include "render/RenderGlobals.h"
#include "scene/Renderer.h"
#include "scene/Renderer_local.h"

namespace zv {

namespace {

// Both bloom passes take these as the texture coordinate of unit 1. The first pass uses them as
// they are, the second at 0.7 of their value, 0.021 for the default 0.03.
float bloomWidth = 0.03f;
float bloomHeight = 0.03f;
// Half-life in seconds of the camera's blur once it stops turning.
float blurDecay = 0.0475f;
// When this is off, drawAmbientOcclusion leaves blending as it finds it instead of multiplying the
// filtered shading into the frame.
bool aoBlend = true;

// The function-local static runs its lambda on the first call only, so the passes can call this at
// their start at no further cost. The console keeps the addresses, which is why the variables have
// static storage.
void bindPostVariables() {
    static const bool bound = [] {
        bindConsoleVariable("render.post.bloom.width", &bloomWidth);
        bindConsoleVariable("render.post.bloom.height", &bloomHeight);
        bindConsoleVariable("camera.blurdecay", &blurDecay);
        bindConsoleVariable("render.ao.blend", &aoBlend);
        return true;
    }();
    (void)bound;
}

} // namespace

// Covers -1..1 in x and y with 0..1 texture coordinates, counter-clockwise. Only unit 0's
// coordinate changes from corner to corner: a coordinate set on another unit beforehand stays
// current for all four, which is how the bloom passes hand over their width and height.
void drawFullScreenRectangle() {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}

// Looks the uniform up by name and dereferences the result unchecked. The location belongs to this
// program alone, and a value set through it reaches the program only while that program is bound.
GLint uniformLocation(ShaderProgram& program, const char* name) {
    return program.getUniform(name)->location;
}

// Leaves the given unit active. Code that binds several textures therefore ends with unit 0 or
// selects it again, or a later plain bind would replace the texture on the last unit used. The
// texture must not be null; callers test the optional ones first.
void bindTextureOnUnit(const Ref<Texture>& texture, std::uint32_t unit) {
    setActiveTextureUnit(GL_TEXTURE0 + unit);
    texture->bind();
}

// Copies the lower left of the framebuffer being read into the texture, over the texture's own
// size rather than the window's. The copy either stays in GL or goes through mFrameBytes in main
// memory; a null texture is ignored.
void Renderer::copyScreenToTexture(const Ref<Texture>& texture) {
    if (texture.isNull())
        return;
    Material::unbindAll();
    // Both ways of copying write to the texture bound on the active unit, so the unit is chosen
    // before the bind.
    setActiveTextureUnit(GL_TEXTURE0);
    texture->bind();
    const GLsizei width = static_cast<GLsizei>(texture->getWidth());
    const GLsizei height = static_cast<GLsizei>(texture->getHeight());
    const std::int32_t format = texture->getContextFormat();
    // Only 8-bit colour targets may take the way through memory. A depth or floating-point target
    // would lose precision and range if it passed through bytes, so it stays with the GL copy.
    const bool bytes = format == GL_RGB || format == GL_RGB8 || format == GL_RGBA || format == GL_RGBA8;
    if (!copyThroughMemory || !bytes || width <= 0 || height <= 0) {
        glCopyTexSubImage2D(texture->getType(), 0, 0, 0, 0, 0, width, height);
        return;
    }
    // RGBA bytes: what the software rasteriser reads from an 8-bit window
    // and stores into an RGBA target fastest. Nothing is scaled, mapped or
    // clamped on the way for bytes, so the texels are the frame's own.
    mFrameBytes.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // The pixel store settings are client state, which glPushAttrib does not save. They are pushed
    // here so that the caller's own settings come back after the transfer.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // A row length of 0 means that rows are as long as the transfer is wide. With the skips and
    // byte swapping at 0 too, the buffer holds exactly width * height * 4 bytes, the size it was
    // given.
    for (const GLenum name : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                              GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES})
        glPixelStorei(name, 0);
    // A row of RGBA bytes is a multiple of 4 long whatever the width (3 pixels make 12 bytes), so
    // this alignment adds no padding to either transfer.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, mFrameBytes.data());
    glTexSubImage2D(texture->getType(), 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, mFrameBytes.data());
    glPopClientAttrib();
}

// One bit for each optional step of the combine: blur with bloom but no sharpening gives 1 | 4 =
// 5. blurDrawn is the result of drawMotionBlur, not the option, so a frame without a velocity
// image gets a variant without blur.
int Renderer::postRenderVariant(const RenderOptions& options, bool blurDrawn) {
    return (blurDrawn ? 1 : 0) | (options.sharpen ? 2 : 0) | (options.bloom ? 4 : 0);
}

// Index into postRenderPrograms, from 0 to 15. Adding 8 selects the variant without grading:
// sharpening alone with neutral settings gives 2 | 8 = 10. With fullPasses the bit stays clear
// even when the settings would change nothing.
int Renderer::combineProgram(const RenderOptions& options, bool blurDrawn) {
    const bool keepsColours = !options.fullPasses && !grades(options.postEffects);
    return postRenderVariant(options, blurDrawn) | (keepsColours ? 8 : 0);
}

// Works in two steps: the shading is drawn from the depth texture into the refraction buffer, then
// filtered and laid over the frame. The refraction target is only borrowed, since drawPostEffects
// later overwrites it with the frame copy.
void Renderer::drawAmbientOcclusion(const RenderOptions& options) {
    (void)options;
    bindPostVariables();
    if (refractionFrameBuffer.isNull() || ambientOcclusionProgram.isNull())
        return;
    // Two separate pushes, because they end at different times. The viewport, pushed last, comes
    // back as soon as the shading is drawn, while the enable flags stay saved until the filter
    // pass is done too.
    glPushAttrib(GL_ENABLE_BIT);
    glPushAttrib(GL_VIEWPORT_BIT);
    refractionFrameBuffer->bind();
    glViewport(0, 0, refractionFrameBuffer->getWidth(), refractionFrameBuffer->getHeight());

    ShaderProgram& shading = *ambientOcclusionProgram;
    shading.bind();
    if (vectorNoise.isValid()) {
        glUniform1iARB(uniformLocation(shading, "noiseMap"), 1);
        bindTextureOnUnit(vectorNoise, 1);
    }
    if (depthTexture.isValid()) {
        glUniform1iARB(uniformLocation(shading, "depthMap"), 0);
        bindTextureOnUnit(depthTexture, 0);
    }
    // The matrix is stored by columns: elements 0 and 5 scale x and y, 8 and 9 shift an off-centre
    // view, and 10 and 14 shape the depth.
    const float* p = getProjectionMatrix()->M;
    int viewportWidth = 1, viewportHeight = 1;
    getViewportSize(viewportWidth, viewportHeight);
    glUniform2fARB(uniformLocation(shading, "depth_constants"), p[14] * 0.5f, p[10] - 0.001f);
    // The reciprocals of the x and y scales undo the projection's stretching. The first two values
    // are zero for a view centred on its axis.
    glUniform4fARB(uniformLocation(shading, "unproject_constants"), p[8], p[9], 1.0f / p[0], 1.0f / p[5]);
    // The steps from one pixel to the next, with the vertical one first: a 1280 x 720 viewport
    // gives 1/720 and then 1/1280.
    glUniform4fARB(uniformLocation(shading, "screen_constants"), 0.0f, 1.0f / static_cast<float>(viewportHeight),
                   1.0f / static_cast<float>(viewportWidth), 0.0f);

    // The noise tiles once per 4 x 4 pixels.
    float sx = 1.0f, sy = 1.0f;
    // The scale is the number of times the noise repeats across the target: 1024 pixels over a
    // noise 4 texels wide give 256 repeats. Without a noise texture the coordinates stay at 0..1.
    if (vectorNoise.isValid()) {
        sx = static_cast<float>(refractionTarget->getWidth()) / static_cast<float>(vectorNoise->getWidth());
        sy = static_cast<float>(refractionTarget->getHeight()) / static_cast<float>(vectorNoise->getHeight());
    }
    // The two tables are read with the same index, so each corner must stay paired with its
    // coordinate. Both the shading and the filter rectangle use them.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float coords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glMultiTexCoord2f(GL_TEXTURE0, coords[i][0], coords[i][1]);
        glMultiTexCoord2f(GL_TEXTURE1, coords[i][0] * sx, coords[i][1] * sy);
        glVertex2f(corners[i][0], corners[i][1]);
    }
    glEnd();

    // The shading must be complete and its buffer unbound before the filter samples the same
    // image. The pop that follows restores the frame's viewport, without which the filter would
    // cover an area of the buffer's size.
    refractionFrameBuffer->unbind();
    glPopAttrib();

    if (aoBlend) {
        // The frame is multiplied by the filtered shading.
        glEnable(GL_BLEND);
        // The result is the frame's colour times the shading: a shading of 0.5 over a colour of
        // 0.8 leaves 0.4, and white leaves the frame unchanged.
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    }
    glDisable(GL_DEPTH_TEST);

    ShaderProgram& filter = *ambientOcclusionFilterProgram;
    filter.bind();
    glUniform1iARB(uniformLocation(filter, "shadingMap"), 1);
    bindTextureOnUnit(refractionTarget, 1);
    glUniform1iARB(uniformLocation(filter, "depthMap"), 0);
    if (depthTexture.isValid()) {
        bindTextureOnUnit(depthTexture, 0);
        // Eight neighbours at one and a half texels, listed row by row with the centre left out.
        // For a depth texture 1200 texels wide, dx is 1.5 / 1200 = 0.00125.
        const float dx = 1.5f / static_cast<float>(depthTexture->getWidth());
        const float dy = 1.5f / static_cast<float>(depthTexture->getHeight());
        const float offsets[16] = {-dx, dy, 0, dy, dx, dy, -dx, 0, dx, 0, -dx, -dy, 0, -dy, dx, -dy};
        glUniform2fvARB(uniformLocation(filter, "offsets"), 8, offsets);
    }
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glMultiTexCoord2f(GL_TEXTURE0, coords[i][0], coords[i][1]);
        glVertex4f(corners[i][0], corners[i][1], 0.0f, 1.0f);
    }
    glEnd();
    glPopAttrib();
    ShaderProgram::unbind();
}

// Returns true when the reflection buffer holds a velocity image for this frame. On false the
// caller must pick a combine without blur, as the buffer then keeps older content. The camera's
// blur direction and speed are updated before the emptiness test, so the decay goes on through
// frames that draw no image.
bool Renderer::drawMotionBlur(const RenderOptions& options) {
    bindPostVariables();
    // The blur option is the master switch. Beneath it, either motion blur itself or a visible
    // blur layer is reason enough to draw the image.
    if (!options.blur || !(options.motionBlur || hasVisibleBlurLayer()))
        return false;
    if (reflectionFrameBuffer.isNull())
        return false;

    // The camera's own turning blurs the whole view along its direction on
    // the screen; once it slows, the last direction is kept while the speed
    // dies away.
    const float* camera = getCameraMatrix()->M;
    const float* previousCamera = getPreviousCameraMatrix()->M;
    // The change of the camera's z axis since the last frame. The camera's position is in another
    // column, so moving without turning gives zero here. Transformed into view space, x and y tell
    // which way the view turned on the screen.
    Vector4 d(camera[8] - previousCamera[8], camera[9] - previousCamera[9], camera[10] - previousCamera[10],
              camera[11] - previousCamera[11]);
    d.transform(*getViewMatrix());
    // For small turns this length is close to the angle in radians, leaving out any roll about the
    // viewing axis.
    const float m = std::sqrt(d.x * d.x + d.y * d.y);
    // The direction follows only turns of at least 1 per second, which at 60 frames per second
    // means m of about 0.0167. The threshold also keeps the division away from an m of zero.
    if (m / frameTime >= 1.0f)
        blurDirection = Vector4(d.x / m, d.y / m, 0.0f, d.w);
    // 0.6931472 is the natural logarithm of 2, so the speed halves every blurDecay seconds: a
    // frame of 0.0475 s gives 0.5, one of 0.095 s gives 0.25. The fading therefore takes equally
    // long at any frame rate.
    const float decay = std::exp(-0.6931472f / blurDecay * frameTime);
    // A faster turn takes effect at once; a slower one shows only after the old speed has decayed
    // below it.
    blurSpeed = std::max(blurSpeed * decay, m);
    // The offset works as a dead zone. At 60 frames per second and a time scale of 1, a blurSpeed
    // of 0.05 gives 0.05 * 60 * 0.06 - 0.1 = 0.08, and turns slower than about 1.83 per second
    // stay below the 0.01 tested further down.
    const float strength = blurSpeed * timeScale / frameTime * 0.06f - 0.1f;
    // An image that would hold no movement anywhere blurs nothing: the
    // combine then runs without it.
    if (!options.fullPasses && strength <= 0.01f && !hasVisibleBlurLayer() && velocityImageEmpty(options))
        return false;

    reflectionFrameBuffer->bind();
    glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT);
    glViewport(0, 0, reflectionFrameBuffer->getWidth(), reflectionFrameBuffer->getHeight());
    // 0.5 is no movement; blue marks a written pixel.
    glClearColor(0.5f, 0.5f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    // Dividing by the frame time turns movement per frame into movement per second. The factor is
    // 36 at 60 frames per second and 18 at 30, so an object of steady speed gets the same blur at
    // both.
    const float velocityScale = timeScale * 0.6f / frameTime;

    drawVelocityImage(options, velocityScale);
    ShaderProgram::unbind();

    if (strength > 0.01f) {
        glPushAttrib(GL_ENABLE_BIT);
        // No program is bound at this point, so the rectangle passes through the fixed-function
        // matrices. Both are saved and replaced by a plain 0..1 space, and the mode is left at
        // modelview afterwards.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glColor4f(blurDirection.x, blurDirection.y, 0.0f, strength);
        glEnable(GL_BLEND);
        // The strength is the alpha here, so at 0.08 each pixel keeps 92 percent of what
        // drawVelocityImage left there.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBegin(GL_QUADS);
        glVertex2f(0, 0);
        glVertex2f(1, 0);
        glVertex2f(1, 1);
        glVertex2f(0, 1);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        // The current colour is not among the enable flags popped below, so it is set back to
        // white by hand.
        glColor4f(1, 1, 1, 1);
        glPopAttrib();
    }

    // The layers go on top of both the objects' and the camera's movement, so they are drawn last,
    // while the buffer is still bound.
    drawOverlayLayers(getBlurLayers());
    reflectionFrameBuffer->unbind();
    glPopAttrib();
    return true;
}

// Runs the end of the frame in a fixed order: velocity image, frame copy, bloom, combine, god
// rays. The later steps read the copy in refractionTarget, because a pass cannot read the frame it
// is drawing into. Both ways out after the copy leave no program bound and the depth test on.
void Renderer::drawPostEffects(const RenderOptions& options) {
    bindPostVariables();
    if (refractionTarget.isNull())
        return;
    const PostEffectSettings& settings = options.postEffects;
    // The velocity image goes to its own target: drawn first, it says
    // whether the combine blurs.
    const bool blur = drawMotionBlur(options);
    // The combine changes the frame only when it blurs, sharpens, blooms or
    // grades; the god rays read the frame copy and add onto the frame. With
    // neither there is nothing to copy or draw; with the rays alone the copy
    // is for them and the frame stays as drawn beneath them.
    const bool combined = options.fullPasses || blur || options.sharpen || options.bloom || grades(settings);
    const bool rays = options.godRays && godRaysShow();
    if (!combined && !rays)
        return;
    // Taken after drawMotionBlur has unbound its buffer, so that the read comes from the frame,
    // and before any pass here draws over the frame.
    copyScreenToTexture(refractionTarget);
    glDisable(GL_DEPTH_TEST);
    if (!combined) {
        drawGodRays(refractionTarget, options);
        ShaderProgram::unbind();
        glEnable(GL_DEPTH_TEST);
        return;
    }

    // One framebuffer serves both passes by changing its attachment: the frame copy is spread into
    // bloomTarget0, then bloomTarget0 into bloomTarget1. Each pass thus samples a texture that is
    // not attached at the time, and the combine reads bloomTarget1.
    if (options.bloom && bloomFrameBuffer.isValid()) {
        glPushAttrib(GL_VIEWPORT_BIT);
        glViewport(0, 0, static_cast<GLsizei>(bloomTarget0->getWidth()),
                   static_cast<GLsizei>(bloomTarget0->getHeight()));
        bloomFrameBuffer->bind();
        bloomFrameBuffer->attachTexture(bloomTarget0, GL_COLOR_ATTACHMENT0_EXT);
        // The comparison is exact: a gamma of 2 picks program 1, and another value, even 2.01,
        // picks program 0.
        ShaderProgram& spread = *bloom1Programs[settings.bloomGamma == 2.0f ? 1 : 0];
        spread.bind();
        bindTextureOnUnit(refractionTarget, 0);
        glUniform1iARB(uniformLocation(spread, "bloomMap"), 0);
        glUniform1fARB(uniformLocation(spread, "bloom_gamma"), settings.bloomGamma);
        glMultiTexCoord2f(GL_TEXTURE1, bloomWidth, bloomHeight);
        drawFullScreenRectangle();

        bloomFrameBuffer->attachTexture(bloomTarget1, GL_COLOR_ATTACHMENT0_EXT);
        bloom2Program->bind();
        bindTextureOnUnit(bloomTarget0, 0);
        glUniform1iARB(uniformLocation(*bloom2Program, "bloomMap"), 0);
        glMultiTexCoord2f(GL_TEXTURE1, 0.7f * bloomWidth, 0.7f * bloomHeight);
        drawFullScreenRectangle();
        bloomFrameBuffer->unbind();
        glPopAttrib();
    }

    // A grading that keeps every colour is left out of the combine's
    // arithmetic (the full frame grades whatever the settings).
    ShaderProgram& combine = *postRenderPrograms[combineProgram(options, blur)];
    combine.bind();
    if (blur) {
        glUniform1iARB(uniformLocation(combine, "blurMap"), 1);
        bindTextureOnUnit(reflectionTarget, 1);
    }
    if (options.bloom) {
        glUniform1iARB(uniformLocation(combine, "bloomMap"), 2);
        bindTextureOnUnit(bloomTarget1, 2);
    }
    if (depthTexture.isValid()) {
        glUniform1iARB(uniformLocation(combine, "depthMap"), 3);
        bindTextureOnUnit(depthTexture, 3);
    }
    glUniform1iARB(uniformLocation(combine, "imageMap"), 0);
    // The frame copy is bound last so that unit 0 is the active one when the combine draws.
    bindTextureOnUnit(refractionTarget, 0);

    const float width = static_cast<float>(refractionTarget->getWidth());
    const float height = static_cast<float>(refractionTarget->getHeight());
    float c[3], b[3], g[3];
    for (int i = 0; i < 3; ++i) {
        // The fourth component is a common factor for the other three: a contrast of {1, 1, 1,
        // 1.2} gives 1.2 in each channel.
        c[i] = settings.contrast[i] * settings.contrast[3];
        b[i] = settings.bias[i] * settings.bias[3];
        g[i] = settings.brightness[i] * settings.brightness[3];
    }
    glUniform1fARB(uniformLocation(combine, "blurmag"), 0.012f);
    // Contrast turns about the bias and brightness scales the result: g * (c * (x - b) + b),
    // multiplied out into a factor and an offset. With c = 2, b = 0.5 and g = 1 these are 2 and
    // -0.5, so 0.5 stays 0.5 and 0.75 becomes 1. The function grades tests the same two terms and
    // must change along with them.
    glUniform4fARB(uniformLocation(combine, "contrast_mul"), g[0] * c[0], g[1] * c[1], g[2] * c[2], 1.0f);
    glUniform4fARB(uniformLocation(combine, "contrast_bias"), g[0] * (b[0] - c[0] * b[0]),
                   g[1] * (b[1] - c[1] * b[1]), g[2] * (b[2] - c[2] * b[2]), 0.0f);
    glUniform3fARB(uniformLocation(combine, "saturation"), settings.saturation[0] * settings.saturation[3],
                   settings.saturation[1] * settings.saturation[3], settings.saturation[2] * settings.saturation[3]);
    glUniform3fARB(uniformLocation(combine, "sharpness"), settings.sharpness, settings.sharpness * 0.25f,
                   settings.sharpnessClamp);
    // Two offsets in texture coordinates, the first purely horizontal and the second purely
    // vertical. A kernel of 1 on a 1280 x 720 copy steps by 1/1280 and 1/720, one texel each way.
    glUniform4fARB(uniformLocation(combine, "sharp_kernel"), settings.sharpnessKernel / width, 0.0f, 0.0f,
                   settings.sharpnessKernel / height);
    glUniform3fARB(uniformLocation(combine, "bloom_color"), settings.bloomColor[0] * settings.bloomColor[3],
                   settings.bloomColor[1] * settings.bloomColor[3], settings.bloomColor[2] * settings.bloomColor[3]);
    drawFullScreenRectangle();

    // The rays come after the combine, which would otherwise cover them. They are computed from
    // the copy taken before it, so they do not contain its bloom or grading.
    if (options.godRays)
        drawGodRays(refractionTarget, options);
    ShaderProgram::unbind();
    glEnable(GL_DEPTH_TEST);
}

// Draws once with each post program in the state its pass will use, so that the driver's work at a
// first draw is done before the program is needed. The 1 x 1 viewport limits each draw to the
// lower left pixel of its target. If one of the four targets is missing, nothing is warmed.
void Renderer::warmPostPrograms() {
    if (refractionTarget.isNull() || reflectionTarget.isNull() || bloomTarget0.isNull() || bloomTarget1.isNull())
        return;
    // The state the end of a frame leaves for the post passes.
    glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT |
                 GL_STENCIL_BUFFER_BIT);
    glEnable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -1.0f);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    if (bloomFrameBuffer.isValid() && bloom1Programs[0].isValid() && bloom1Programs[1].isValid() &&
        bloom2Program.isValid()) {
        glViewport(0, 0, 1, 1);
        bloomFrameBuffer->bind();
        bloomFrameBuffer->attachTexture(bloomTarget0, GL_COLOR_ATTACHMENT0_EXT);
        // Both gamma variants are drawn, since the setting that chooses between them can change
        // later.
        for (Ref<ShaderProgram>& spread : bloom1Programs) {
            spread->bind();
            bindTextureOnUnit(refractionTarget, 0);
            glUniform1iARB(uniformLocation(*spread, "bloomMap"), 0);
            drawFullScreenRectangle();
        }
        bloomFrameBuffer->attachTexture(bloomTarget1, GL_COLOR_ATTACHMENT0_EXT);
        bloom2Program->bind();
        bindTextureOnUnit(bloomTarget0, 0);
        glUniform1iARB(uniformLocation(*bloom2Program, "bloomMap"), 0);
        drawFullScreenRectangle();
        bloomFrameBuffer->unbind();
    }
    glViewport(0, 0, 1, 1);
    // The options can select another variant from one frame to the next, so all that exist are
    // drawn. Each gets the full set of maps, whichever bits its index has.
    for (Ref<ShaderProgram>& variant : postRenderPrograms) {
        if (variant.isNull())
            continue;
        ShaderProgram& combine = *variant;
        combine.bind();
        glUniform1iARB(uniformLocation(combine, "blurMap"), 1);
        bindTextureOnUnit(reflectionTarget, 1);
        glUniform1iARB(uniformLocation(combine, "bloomMap"), 2);
        bindTextureOnUnit(bloomTarget1, 2);
        if (depthTexture.isValid()) {
            glUniform1iARB(uniformLocation(combine, "depthMap"), 3);
            bindTextureOnUnit(depthTexture, 3);
        }
        glUniform1iARB(uniformLocation(combine, "imageMap"), 0);
        bindTextureOnUnit(refractionTarget, 0);
        drawFullScreenRectangle();
    }
    if (godRaysProgram.isValid()) {
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        // The same additive blending and disabled culling as in drawGodRays.
        glBlendFunc(GL_ONE, GL_ONE);
        bindTextureOnUnit(refractionTarget, 0);
        godRaysProgram->bind();
        glUniform1iARB(uniformLocation(*godRaysProgram, "image"), 0);
        drawFullScreenRectangle();
    }
    // Ambient occlusion: the frame's depth copy, the shading into the frame
    // copy's target and the filter multiplied over the frame, as the pass
    // draws them once it is switched on.
    if (depthTexture.isValid() && refractionFrameBuffer.isValid() && ambientOcclusionProgram.isValid() &&
        ambientOcclusionFilterProgram.isValid()) {
        // The god rays block above may have left blending on, while the shading is drawn without
        // it.
        glDisable(GL_BLEND);
        setActiveTextureUnit(GL_TEXTURE0);
        depthTexture->bind();
        glCopyTexSubImage2D(depthTexture->getType(), 0, 0, 0, 0, 0, 1, 1);
        refractionFrameBuffer->bind();
        ambientOcclusionProgram->bind();
        glUniform1iARB(uniformLocation(*ambientOcclusionProgram, "noiseMap"), 1);
        if (vectorNoise.isValid())
            bindTextureOnUnit(vectorNoise, 1);
        glUniform1iARB(uniformLocation(*ambientOcclusionProgram, "depthMap"), 0);
        bindTextureOnUnit(depthTexture, 0);
        drawFullScreenRectangle();
        refractionFrameBuffer->unbind();
        // Mid-frame the view-space meshes' stencil marks still hold.
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, 0, ~0u);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        // With a write mask of zero the draw tests the stencil marks but cannot change them.
        glStencilMask(0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        ambientOcclusionFilterProgram->bind();
        glUniform1iARB(uniformLocation(*ambientOcclusionFilterProgram, "shadingMap"), 1);
        bindTextureOnUnit(refractionTarget, 1);
        glUniform1iARB(uniformLocation(*ambientOcclusionFilterProgram, "depthMap"), 0);
        bindTextureOnUnit(depthTexture, 0);
        drawFullScreenRectangle();
    }
    ShaderProgram::unbind();
    Material::unbindAll();
    glPopAttrib();
}

// Tells whether rays would be visible at all: the brightness must reach 0.0001 and the sun must be
// in the half of space the camera faces. A camera with z axis (0, 0, 1) looks along -z; light
// travelling along (0, 0, 1) comes from there and gives 1. A sun exactly to the side gives 0 and
// counts as out of view.
bool Renderer::godRaysShow() {
    if (getGodRayBrightness() < 0.0001f)
        return false;
    const Vector4& light = *getLightDirection();
    const float* camera = getCameraMatrix()->M;
    // The view looks along the camera's negated z axis; the sun lies against
    // the light's direction.
    return camera[8] * light.x + camera[9] * light.y + camera[10] * light.z > 0.0f;
}

// True if the settings would change some colour. A bias has no effect while the contrast is 1,
// since b - c * b is then zero, so it does not count by itself. The comparisons are exact: a
// product that misses 1 by rounding selects the grading program, which costs time but no accuracy.
bool Renderer::grades(const PostEffectSettings& settings) {
    for (int i = 0; i < 3; ++i) {
        const float c = settings.contrast[i] * settings.contrast[3];
        const float b = settings.bias[i] * settings.bias[3];
        const float g = settings.brightness[i] * settings.brightness[3];
        // The combine's colour * (g c) + g (b - c b), then a mix towards grey
        // by the saturation: the identity only for 1, 0 and 1.
        if (g * c != 1.0f || g * (b - c * b) != 0.0f || settings.saturation[i] * settings.saturation[3] != 1.0f)
            return true;
    }
    return false;
}

// Adds the rays onto whatever is in the current framebuffer. It repeats the godRaysShow test
// because drawPostEffects calls it after a combine on the option alone.
void Renderer::drawGodRays(const Ref<Texture>& image, const RenderOptions& options) {
    if (image.isNull() || !godRaysShow())
        return;
    const float brightness = getGodRayBrightness();
    const Vector4& light = *getLightDirection();
    const Vector4 toSun(-light.x, -light.y, -light.z, light.w);

    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    bindTextureOnUnit(image, 0);
    ShaderProgram& rays = *godRaysProgram;
    rays.bind();
    glUniform1iARB(uniformLocation(rays, "image"), 0);
    Vector4 p = toSun;
    p.transform(*getViewMatrix());
    p.transform(*getProjectionMatrix());
    // Dividing by w gives the sun's place in -1..1; halving and adding 0.5 moves it to the image's
    // 0..1, so the middle of the screen becomes 0.5.
    glUniform2fARB(uniformLocation(rays, "sunpos"), p.x / p.w * 0.5f + 0.5f, p.y / p.w * 0.5f + 0.5f);
    glUniform1fARB(uniformLocation(rays, "brightness"), brightness);
    const float length = getGodRayLength();
    // Half the length and its reciprocal, 0.25 and 4 for a length of 0.5. The length must not be
    // zero.
    glUniform2fARB(uniformLocation(rays, "raylen"), length * 0.5f, 1.0f / (length * 0.5f));
    if (options.fullPasses) {
        drawFullScreenRectangle();
    } else {
        // The rays fade to nothing at their length from the sun's place (in
        // the image's coordinates): only the square around it is drawn.
        const float sunX = p.x / p.w * 0.5f + 0.5f, sunY = p.y / p.w * 0.5f + 0.5f;
        // The square is clipped to the image: a sun at 0.9 with length 0.3 gives 0.6 to 1. With
        // the sun at 1.5 the lower bound is 1.2 and the upper 1, so the test below draws nothing.
        const float u0 = std::max(sunX - length, 0.0f), u1 = std::min(sunX + length, 1.0f);
        const float v0 = std::max(sunY - length, 0.0f), v1 = std::min(sunY + length, 1.0f);
        if (u0 < u1 && v0 < v1) {
            glBegin(GL_QUADS);
            for (const auto& [u, v] : {std::pair{u0, v0}, std::pair{u1, v0}, std::pair{u1, v1}, std::pair{u0, v1}}) {
                glTexCoord2f(u, v);
                // The position is the texture coordinate stretched from 0..1 to -1..1, so 0.6
                // lands at 0.2. The partial rectangle thus shows the same texels at the same
                // pixels as the full one.
                glVertex2f(2.0f * u - 1.0f, 2.0f * v - 1.0f);
            }
            glEnd();
        }
    }
    glPopAttrib();
}

} // namespace zv
