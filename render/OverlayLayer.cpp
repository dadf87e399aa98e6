// Overlay layers: the two stacks, their aging and drawing.

#include "render/OverlayLayer.h"

#include "render/GL.h"
#include "render/RenderGlobals.h"

namespace zv {

namespace {

// The blend word whose fade darkens the colour instead of its alpha
// (multiply by one minus the source colour).
constexpr std::uint32_t darkeningBlend = 0x00000301;

} // namespace

// A duration of 0 or less is kept as given while the time left starts at 0, because the other
// methods recognise an untimed layer by its duration not being above 0.
BlurLayer::BlurLayer(Ref<Texture> layerTexture, float layerDuration)
    : timeLeft(layerDuration > 0.0f ? layerDuration : 0.0f), duration(layerDuration),
      texture(std::move(layerTexture)) {}

// Linear in the time left: alpha 0.8 with 0.25 of 0.5 seconds left gives 0.4. In the draw after
// the time has run out the result can be below zero, which GL clamps to 0.
float BlurLayer::fade() const {
    return duration > 0.0f ? alpha * timeLeft / duration : alpha;
}

void BlurLayer::apply() {
    // In the darkening case the destination is multiplied by one minus the source colour, so
    // shrinking the colour toward black brings that factor back to 1; a change of alpha alone
    // would not show.
    const float f = fade();
    if (blend == darkeningBlend)
        glColor4f(f * colour.x, f * colour.y, f * colour.z, f);
    else
        glColor4f(colour.x, colour.y, colour.z, f);
    if (texture.isValid())
        texture->bind();
    // The default 0x03020303 splits into 0x0302 (source alpha) and 0x0303 (one minus source
    // alpha).
    glBlendFunc(blend >> 16, blend & 0xFFFF);
}

OverlayStack& getBlurLayers() {
    static OverlayStack stack;
    return stack;
}

OverlayStack& getColorLayers() {
    static OverlayStack stack;
    return stack;
}

Ref<BlurLayer> pushBlurLayer(const Ref<Texture>& texture, float duration) {
    if (texture.isNull())
        return Ref<BlurLayer>();
    Ref<BlurLayer> layer(new BlurLayer(texture, duration));
    getBlurLayers().push_back(layer);
    return layer;
}

Ref<ColorLayer> pushColorLayer(const Ref<Texture>& texture, float duration, std::uint32_t blend) {
    if (texture.isNull())
        return Ref<ColorLayer>();
    Ref<ColorLayer> layer(new ColorLayer(texture, duration));
    layer->blend = blend;
    getColorLayers().push_back(layer);
    return layer;
}

void updateOverlayLayers(OverlayStack& stack, float seconds) {
    std::size_t i = 0;
    while (i < stack.size()) {
        BlurLayer* layer = stack[i].get();
        if (layer && !layer->visible) {
            ++i;
            continue;
        }
        // The test comes before the ageing: a 0.5 second layer updated in steps of 0.3 goes to
        // 0.2, then to -0.1, and the third call removes it. An untimed layer is updated too, but
        // its negative time left is ignored.
        if (layer && (!(layer->duration > 0.0f) || !(layer->timeLeft < 0.0f))) {
            layer->update(seconds);
            ++i;
            continue;
        }
        // Expired (or empty): the last entry takes its place and is handled
        // next.
        stack[i] = stack.back();
        stack.pop_back();
    }
}

void drawOverlayLayers(const OverlayStack& stack) {
    if (stack.empty())
        return;
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, 1.0, -1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    setActiveTextureUnit(GL_TEXTURE0);

    const AppSettings& settings = getAppSettings();
    const float aspect = settings.height ? float(settings.width) / float(settings.height) : 1.0f;
    // Half the extra width, in texture units. At 16:9 this is about 0.389, so with scale 1 and
    // offset 0 u runs from -0.389 to 1.389 while v runs from 0 to 1. On a view taller than wide it
    // is negative and the sides are cropped.
    const float a = (aspect - 1.0f) * 0.5f;
    for (const Ref<BlurLayer>& entry : stack) {
        BlurLayer* layer = entry.get();
        if (!layer || !layer->visible)
            continue;
        layer->apply();
        const float ou = layer->textureOffset.x, ov = layer->textureOffset.y;
        const float su = layer->textureScale.x, sv = layer->textureScale.y;
        float u0 = ou, u1 = ou + su;
        if (layer->keepAspect) {
            u0 = ou - a * su;
            u1 = ou + (1.0f + a) * su;
        }
        glBegin(GL_QUADS);
        glTexCoord2f(u0, ov);
        glVertex2f(0.0f, 0.0f);
        glTexCoord2f(u1, ov);
        glVertex2f(1.0f, 0.0f);
        glTexCoord2f(u1, ov + sv);
        glVertex2f(1.0f, 1.0f);
        glTexCoord2f(u0, ov + sv);
        glVertex2f(0.0f, 1.0f);
        glEnd();
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

// Tests the alpha that was set and not fade(), so a timed layer counts until an update removes it.
bool hasVisibleBlurLayer() {
    for (const Ref<BlurLayer>& layer : getBlurLayers())
        if (layer.isValid() && layer->visible && layer->alpha > 0.0f)
            return true;
    return false;
}

void clearOverlayLayers(OverlayStack& stack) {
    OverlayStack().swap(stack);
}

} // namespace zv
