#pragma once
// The heads-up display's choices and colours, kept outside the display
// itself: the HUD colour index (HudColor), the reticle choice (GunReticle),
// the subtitle switch, the colours every HUD element is drawn in and the
// reticle images. The preferences file reads and writes the choices, the
// settings page edits them through their addresses, and the console mirrors
// them as "player.hudcolor", "player.reticle" and "player.subtitles" (bound by
// the display's first update, bindHudSettingVariables).
//
// Colours are premultiplied: every HUD element is drawn with the blend
// (one, one minus source alpha) and its colour set by setHudDrawColor, so a
// texel adds (r, g, b) x a while the background is only dimmed by
// a x "hud.addAlpha". 0.5 makes the display half additive, 1.0 plain alpha
// blending, 0 purely additive.
//
// The five selectable colours are console variables ("hud.orange.r" ...
// "hud.violet.b"); a change reaches the table at the next setHudColor.
//
// Main thread only.

#include <cstdint>

#include "core/Ref.h"
#include "core/Vector.h"
#include "render/Texture.h"

namespace zv {

// 0 orange, 1 blue, 2 grey, 3 green, 4 violet; an index out of range
// selects 0 and is stored as 0. The current HUD colour becomes that entry.
void setHudColor(std::uint32_t index);
std::uint32_t getHudColorSetting();
std::uint32_t* hudColorSettingRef();

// The image is index / 2 (four images), the centre dot is drawn for even
// indices; an index whose image does not exist selects 0 and is stored as 0.
// With reload the reticle's textures are loaded (the preferences file passes
// false).
void setReticle(std::uint32_t index, bool reload);
std::uint32_t getReticleSetting();
std::uint32_t* reticleSettingRef();
// GunReticle is even: the centre dot is drawn.
bool reticleHasDot();
// The chosen reticle image and the centre dot; empty until a reload.
Ref<Texture>& hudReticleTexture();
Ref<Texture>& hudReticleDotTexture();

void setSubtitlesEnabled(bool enabled);
bool areSubtitlesEnabled();
bool* subtitlesSettingRef();

// The current HUD colour, the HUD red and the HUD green (r, g, b, a).
Vector4& getHudColor();
Vector4& getHudRed();
Vector4& getHudGreen();

// The GL colour (r·a, g·a, b·a, a·"hud.addAlpha").
void setHudDrawColor(float r, float g, float b, float a);
// The colour setHudDrawColor gives (r, g, b, a).
Vector4 hudDrawColor(float r, float g, float b, float a);

// Binds "player.reticle", "player.hudcolor" and "player.subtitles" to the
// settings (once; the defaults are the values the settings hold then).
void bindHudSettingVariables();
// Drops the reticle textures, the colour table and the reticle path list
// (level unload).
void releaseHudSettingTables();

} // namespace zv
