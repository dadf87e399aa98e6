// The particle lists' passes. Every system draws itself through the game's
// hook; a system whose sprites are large on the screen and soft (smoke,
// dust, fire clouds) draws into a target of a quarter of the frame's width
// and height instead, which is then laid over the frame: a sprite that
// fills the screen costs a sixteenth of the pixels it would, and a soft one
// looks the same, its edge against nearer things a little softer.
//
// The reduced target keeps in its colour what the sprites add to the frame
// and in its alpha the share of the frame that still shows through them, so
// that laying it over the frame (colour + frame x alpha) gives what
// blending them one after another would. Its depth is the frame's, taken
// pixel by pixel at the reduced size, so the sprites stop where they did.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/LogChannel.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "scene/Renderer.h"
#include "scene/Renderer_local.h"
#include "scene/VisibleSet.h"

namespace zv {

ParticlePassHooks particlePassHooks;

namespace {

// The frame's side against the reduced target's.
constexpr int reduction = 4;
// A system goes to the reduced target when its largest sprite spans at least
// this share of the view's height.
constexpr float largeSprite = 1.0f / 8.0f;

// Set while the reduced target is drawn (blendParticles reads it).
bool drawingReduced = false;

// The systems of a particle list that pick takes, in list order; a system
// without blending leaves the depth mask off, so the mask the pass found is
// put back.
template <class Pick> void drawParticleList(const std::vector<VisibleSet::ParticleEntry>& list, Pick pick) {
    if (list.empty() || !particlePassHooks.drawSystem)
        return;
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    Material::unbindAll();
    setActiveTextureUnit(GL_TEXTURE0);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].system && pick(i))
            particlePassHooks.drawSystem(*list[i].system);
    Material::unbindAll();
    glDepthMask(depthMask);
}

// The product a x b of two column-major 4 x 4 matrices.
void multiply(const float* a, const float* b, float* out) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = sum;
        }
}

} // namespace

void blendParticles(std::uint32_t source, std::uint32_t destination) {
    if (!drawingReduced) {
        glBlendFunc(source, destination);
        return;
    }
    // The alpha keeps what shows through: a sprite blended over takes its
    // own alpha's share away, an added one takes nothing.
    glBlendFuncSeparate(source, destination, GL_ZERO,
                        destination == GL_ONE ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
}

std::size_t Renderer::pickReducedParticles(int box[4]) {
    const std::vector<VisibleSet::ParticleEntry>& list = currentSet->particleSystems;
    mReducedMarks.assign(list.size(), 0);
    std::size_t first = list.size();
    if (!particlePassHooks.softCover)
        return first;
    float view[16], projection[16], clip[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    multiply(projection, view, clip);
    // The eye in the world: the view's translation turned back.
    const Vector4 eye(-(view[0] * view[12] + view[1] * view[13] + view[2] * view[14]),
                      -(view[4] * view[12] + view[5] * view[13] + view[6] * view[14]),
                      -(view[8] * view[12] + view[9] * view[13] + view[10] * view[14]), 1.0f);
    constexpr float inf = 1.0e30f;
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    for (std::size_t i = 0; i < list.size(); ++i) {
        ParticleCover cover;
        if (!list[i].system || !particlePassHooks.softCover(*list[i].system, eye, cover) ||
            (cover.largest * projection[5] < largeSprite && !mReduceEverySoftSystem))
            continue;
        mReducedMarks[i] = 1;
        first = std::min(first, i);
        const float a[3] = {cover.lo.x, cover.lo.y, cover.lo.z}, b[3] = {cover.hi.x, cover.hi.y, cover.hi.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], a[k]);
            hi[k] = std::max(hi[k], b[k]);
        }
    }
    if (first == list.size())
        return first;

    // Where the marked systems' box lands in the viewport; all of it when
    // the box reaches behind the eye.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    float x0 = 1.0f, y0 = 1.0f, x1 = -1.0f, y1 = -1.0f;
    bool whole = false;
    for (int corner = 0; corner < 8 && !whole; ++corner) {
        const float p[3] = {(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1],
                            (corner & 4) ? hi[2] : lo[2]};
        float c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = clip[r] * p[0] + clip[4 + r] * p[1] + clip[8 + r] * p[2] + clip[12 + r];
        if (c[3] <= 1.0e-3f) {
            whole = true;
            break;
        }
        x0 = std::min(x0, c[0] / c[3]);
        x1 = std::max(x1, c[0] / c[3]);
        y0 = std::min(y0, c[1] / c[3]);
        y1 = std::max(y1, c[1] / c[3]);
    }
    if (whole) {
        x0 = y0 = -1.0f;
        x1 = y1 = 1.0f;
    }
    // In pixels of the viewport, widened by one reduced pixel for the
    // filtering and laid on the reduced pixels' grid.
    const auto toPixels = [](float ndc, int size) {
        return (std::clamp(ndc, -1.0f, 1.0f) * 0.5f + 0.5f) * static_cast<float>(size);
    };
    const auto down = [](float v) {
        return std::max(0, (static_cast<int>(std::floor(v)) / reduction - 1) * reduction);
    };
    const auto up = [](float v, int size) {
        return std::min(size, (static_cast<int>(std::ceil(v)) / reduction + 2) * reduction);
    };
    box[0] = down(toPixels(x0, viewport[2]));
    box[1] = down(toPixels(y0, viewport[3]));
    box[2] = up(toPixels(x1, viewport[2]), viewport[2]);
    box[3] = up(toPixels(y1, viewport[3]), viewport[3]);
    if (box[2] <= box[0] || box[3] <= box[1])
        std::fill(mReducedMarks.begin(), mReducedMarks.end(), 0);
    return box[2] <= box[0] || box[3] <= box[1] ? list.size() : first;
}

bool Renderer::makeReducedTarget(int width, int height) {
    if (softParticleFrameBuffer.isValid() && softParticleFrameBuffer->getWidth() == width &&
        softParticleFrameBuffer->getHeight() == height)
        return true;
    softParticleFrameBuffer.release();
    if (softParticleTarget.isValid())
        softParticleTarget->contextRelease();
    softParticleTarget = createTexture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                       GL_RGBA, false, 2);
    if (softParticleTarget.isNull())
        return false;
    softParticleTarget->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
    softParticleTarget->setFilters(GL_LINEAR, GL_LINEAR);
    softParticleTarget->setName("Reduced Particle Target", softParticleTarget);
    if (!softParticleTarget->contextUpload(true))
        return false;
    // The depth comes from the frame by a copy, which wants the frame's own
    // depth format.
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    const GLenum depthFormat = depthBits <= 16
                                   ? GL_DEPTH_COMPONENT16
                                   : (depthBits <= 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT32);
    softParticleFrameBuffer = createFrameBuffer(width, height);
    softParticleFrameBuffer->attachTexture(softParticleTarget, GL_COLOR_ATTACHMENT0_EXT);
    softParticleFrameBuffer->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, depthFormat);
    softParticleFrameBuffer->bind();
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    softParticleFrameBuffer->unbind();
    return status == GL_FRAMEBUFFER_COMPLETE_EXT;
}

bool Renderer::drawReducedParticles(const int box[4]) {
    const std::vector<VisibleSet::ParticleEntry>& list = currentSet->particleSystems;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = (viewport[2] + reduction - 1) / reduction,
              height = (viewport[3] + reduction - 1) / reduction;
    if (width <= 0 || height <= 0 || !makeReducedTarget(width, height)) {
        mReducedBroken = true;
        warningLog.write("Renderer: no reduced particle target of ", width, " x ", height,
                         "; large particles draw at full size\n");
        return false;
    }
    const GLuint frame = boundFrameBuffer();
    const int rx0 = box[0] / reduction, ry0 = box[1] / reduction;
    const int rx1 = std::min(width, (box[2] + reduction - 1) / reduction);
    const int ry1 = std::min(height, (box[3] + reduction - 1) / reduction);

    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT |
                 GL_DEPTH_BUFFER_BIT);
    softParticleFrameBuffer->bind();
    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(rx0, ry0, rx1 - rx0, ry1 - ry0);
    // The frame's depth, one of its pixels for each reduced one.
    // Errors left by earlier work are not the copy's.
    if (!mReducedChecked)
        while (glGetError() != GL_NO_ERROR) {
        }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame);
    glBlitFramebuffer(viewport[0] + rx0 * reduction, viewport[1] + ry0 * reduction,
                      viewport[0] + rx1 * reduction, viewport[1] + ry1 * reduction, rx0, ry0, rx1, ry1,
                      GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, softParticleFrameBuffer->getName());
    if (!mReducedChecked) {
        mReducedChecked = true;
        if (glGetError() != GL_NO_ERROR) {
            softParticleFrameBuffer->unbind();
            glPopAttrib();
            mReducedBroken = true;
            warningLog.write(
                "Renderer: the frame's depth does not copy into the reduced particle target; large "
                "particles draw at full size\n");
            return false;
        }
    }
    // Nothing added yet, all of the frame showing through; one texel beyond
    // the box too, which the filtering reads along the box's edge as the
    // target is laid over the frame: left as an earlier frame drew it, it
    // would show as a seam.
    const int cx0 = std::max(0, rx0 - 1), cy0 = std::max(0, ry0 - 1);
    const int cx1 = std::min(width, rx1 + 1), cy1 = std::min(height, ry1 + 1);
    glScissor(cx0, cy0, cx1 - cx0, cy1 - cy0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(rx0, ry0, rx1 - rx0, ry1 - ry0);
    drawingReduced = true;
    drawParticleList(list, [this](std::size_t i) { return mReducedMarks[i] != 0; });
    drawingReduced = false;
    softParticleFrameBuffer->unbind();
    glPopAttrib();

    // Over the frame: the sprites' colour plus the frame times what shows
    // through; the view-space meshes' stencil still keeps them clear.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
    Material::unbindAll();
    particleCompositeProgram->bind();
    glUniform1iARB(uniformLocation(*particleCompositeProgram, "diffuseMap"), 0);
    bindTextureOnUnit(softParticleTarget, 0);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const float u0 = static_cast<float>(box[0]) / static_cast<float>(viewport[2]);
    const float v0 = static_cast<float>(box[1]) / static_cast<float>(viewport[3]);
    const float u1 = static_cast<float>(box[2]) / static_cast<float>(viewport[2]);
    const float v1 = static_cast<float>(box[3]) / static_cast<float>(viewport[3]);
    glBegin(GL_QUADS);
    glMultiTexCoord2f(GL_TEXTURE0, u0, v0);
    glVertex2f(u0 * 2.0f - 1.0f, v0 * 2.0f - 1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, u1, v0);
    glVertex2f(u1 * 2.0f - 1.0f, v0 * 2.0f - 1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, u1, v1);
    glVertex2f(u1 * 2.0f - 1.0f, v1 * 2.0f - 1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, u0, v1);
    glVertex2f(u0 * 2.0f - 1.0f, v1 * 2.0f - 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    ShaderProgram::unbind();
    glPopAttrib();
    return true;
}

void Renderer::drawParticles(const RenderOptions& options) {
    reducedParticleSystems = 0;
    if (!currentSet || currentSet->particleSystems.empty())
        return;
    const std::vector<VisibleSet::ParticleEntry>& list = currentSet->particleSystems;
    int box[4] = {0, 0, 0, 0};
    std::size_t first = list.size();
    // The reference frame and off-screen views draw every sprite whole.
    if (!options.fullPasses && !options.offscreen && !mReducedBroken && particleCompositeProgram.isValid() &&
        hasFrameBufferObjects())
        first = pickReducedParticles(box);
    if (first == list.size()) {
        drawParticleList(list, [](std::size_t) { return true; });
        return;
    }
    // The target goes over the frame where the nearest reduced system lies
    // in the order: the others farther than it before, the nearer ones
    // after (a small sprite between two clouds goes under both).
    std::size_t last = first;
    for (std::size_t i = first; i < list.size(); ++i)
        if (mReducedMarks[i] != 0)
            last = i;
    drawParticleList(list, [this, last](std::size_t i) { return i < last && mReducedMarks[i] == 0; });
    if (drawReducedParticles(box))
        reducedParticleSystems = static_cast<std::uint32_t>(
            std::count(mReducedMarks.begin(), mReducedMarks.end(), std::uint8_t(1)));
    else
        drawParticleList(list, [this](std::size_t i) { return mReducedMarks[i] != 0; });
    drawParticleList(list, [this, last](std::size_t i) { return i > last && mReducedMarks[i] == 0; });
}

void Renderer::drawBlurParticles() {
    if (currentSet)
        drawParticleList(currentSet->blurParticleSystems, [](std::size_t) { return true; });
}

} // namespace zv
