#pragma once
// Overlay layers: full-screen textured rectangles drawn over the view.
//
// Blur layers (the gas mask's blurred rim, scope masks) live on the blur
// stack, which the motion-blur pass draws into its blur input, so their
// texture decides where the screen gets blurred. Colour layers (hit and pain
// flashes, timed fades of the heads-up display) live on the colour stack,
// drawn over the finished frame. A layer either stays until its owner hides
// or drops it, or fades out over its duration and then removes itself:
//
//     zv::Ref<zv::ColorLayer> flash = zv::pushColorLayer(red, 0.5f, zv::blendAlpha);
//     ...                                  // fades out over half a second
//     zv::Ref<zv::BlurLayer> mask = zv::pushBlurLayer(rim, -1.0f);
//     mask->setVisible(false);             // untimed: stays until dropped
//
// A timed layer is drawn once more after its time runs out and removed by
// the following update; a hidden layer does not age. The owner's handle
// keeps a removed layer alive, but it is no longer drawn. Main thread only;
// drawing needs the GL context.

#include <cstdint>
#include <vector>

#include "core/Ref.h"
#include "core/Vector.h"
#include "render/Texture.h"

namespace zv {

class BlurLayer {
public:
    // A duration of 0 or less: no timing.
    BlurLayer(Ref<Texture> texture, float duration);
    virtual ~BlurLayer() = default;
    BlurLayer(const BlurLayer&) = delete;
    BlurLayer& operator=(const BlurLayer&) = delete;

    virtual void update(float seconds) { timeLeft -= seconds; }
    // Colour, texture and blend factors for drawing the layer.
    virtual void apply();
    // The layer fades out over that many seconds from now.
    virtual void setDuration(float seconds) { duration = timeLeft = seconds; }
    virtual void setAlpha(float value) { alpha = value; }
    // The texture stays square and centred on a wide screen.
    virtual void setKeepAspect(bool keep) { keepAspect = keep; }
    void setVisible(bool value) { visible = value; }

    // The alpha the layer draws with: faded by the time left when timed.
    float fade() const;

    bool keepAspect = false;
    float timeLeft = 0.0f;
    float duration = 0.0f;
    float alpha = 1.0f;
    // Source factor << 16 | destination factor.
    std::uint32_t blend = 0x03020303;
    bool visible = true;
    Vector4 textureOffset{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 textureScale{1.0f, 1.0f, 0.0f, 0.0f};
    // rgb used.
    Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    Ref<Texture> texture;
};

class ColorLayer : public BlurLayer {
public:
    using BlurLayer::BlurLayer;
};

using OverlayStack = std::vector<Ref<BlurLayer>>;

OverlayStack& getBlurLayers();
OverlayStack& getColorLayers();

// A new layer on its stack; a null handle, and nothing pushed, without a
// texture.
Ref<BlurLayer> pushBlurLayer(const Ref<Texture>& texture, float duration);
Ref<ColorLayer> pushColorLayer(const Ref<Texture>& texture, float duration, std::uint32_t blend);

// Ages the visible layers and removes timed layers whose time ran out on an
// earlier update (and empty slots); the order of the rest may change.
void updateOverlayLayers(OverlayStack& stack, float seconds);
// Every visible layer over the whole view, in stack order. The enable state
// and the matrices are restored afterwards; the blend factors are not.
void drawOverlayLayers(const OverlayStack& stack);
// Some blur layer is visible with alpha above 0.
bool hasVisibleBlurLayer();
// Releases every layer (level unload; the player's reset for the blur stack).
void clearOverlayLayers(OverlayStack& stack);

} // namespace zv
