#pragma once
// Drawing helpers shared by the heads-up display's files.

#include <string>

#include "core/Ref.h"
#include "core/Vector.h"
#include "gui/Font.h"
#include "gui/PlayerHUD.h"
#include "render/Texture.h"

namespace zv {

void setDrawColour(const Vector4& c);
// The colour with its alpha times the factor.
Vector4 fadedColour(const Vector4& c, float alphaFactor);
// A textured rectangle with texture (0, 1) at its top left; nothing without
// a texture.
void drawImage(const Ref<Texture>& texture, const HudRect& r);
// The HUD GL state of a group of 2D elements: texturing and premultiplied
// blending on, depth test off; popped by endHudState.
void beginHudState();
void endHudState();
// Text drawn with the font so that it starts at (x, y), the pen reset.
void drawTextAt(Font& font, float x, float y, const std::u16string& text);
// A band of rectangles between two radii through count + 1 point pairs from
// angle start over span, or its outline.
void drawBand(float start, float span, int count, float inner, float outer);
void drawBandOutline(float start, float span, int count, float inner, float outer);

// The font's size, wrapping and column count, set for a while and put back
// when it ends.
class FontLayout {
public:
    FontLayout(Font& font, float size, bool wrapping, std::uint32_t columns);
    ~FontLayout();
    FontLayout(const FontLayout&) = delete;
    FontLayout& operator=(const FontLayout&) = delete;

private:
    Font& mFont;
    float mSize;
    bool mWrapping;
    std::uint32_t mColumns;
};

} // namespace zv
