#pragma once
// The images, fonts and sound the heads-up display draws and plays with,
// held in global handles so that every display and the weapons' own overlays
// share them. loadHudResources runs with the player's resources at every
// level load and also puts the HUD colours and the HUD pulse to their start
// values (the colour chosen in HudColor wins over the default); the level
// unload drops everything with releaseHudResources.
//
// A file that does not load leaves its handle empty (its loader logs why);
// drawing steps bind whatever their handle holds. Without a GL context (a
// server, a test) images are read but not uploaded, and the fonts, which
// need the context, stay empty.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "gui/Font.h"
#include "render/Texture.h"
#include "sound/SoundEffect.h"

namespace zv {

struct HudResources {
    Ref<Texture> damageDirection;
    Ref<Texture> smallSplats;
    Ref<Texture> painColour;
    Ref<Texture> painBlur;
    Ref<Texture> bigSplats;
    Ref<Texture> zeppelinHealth;
    Ref<Texture> marblesIcon;
    Ref<Texture> grenadeIcon;
    Ref<Texture> ammoDot;
    Ref<Texture> saveNotice;
    Ref<Texture> compassRose;
    Ref<Texture> useAction;
    Ref<Texture> grenadeWarning;
    Ref<Texture> grenadeWarningArrow;
    Ref<Texture> damageIndicator;
    Ref<Texture> objectiveMarker;
    Ref<Font> font;
    Ref<Font> smallFont;
    Ref<SoundEffect> heartbeat;
};
HudResources& hudResources();

// The HUD's files.
namespace hudfiles {
constexpr char font[] = "base/interface/cvlfont.tga";
constexpr char smallFont[] = "base/interface/courier_tiny.tga";
constexpr char heartbeat[] = "base/sound/player/heartbeat.wav";
} // namespace hudfiles

void loadHudResources();
void releaseHudResources();
// A copy of the HUD font handle; empty between an unload and the next load.
Ref<Font> getHudFont();

// Low-health timers of the danger warnings, both -1 after a level load.
struct HudLowHealthTimers {
    float flash = -1.0f;
    float heartbeat = -1.0f;
};
HudLowHealthTimers& hudLowHealthTimers();

// How a HUD image is prepared before its upload.
enum HudTextureStyle : std::uint32_t {
    hudTexturePlain = 0,
    // Mipmapped with linear blending between levels.
    hudTextureLinear = 1,
    // Clamped at the edges in s and t (repeat in r).
    hudTextureClamped = 2,
    // Anisotropic filtering of 4.
    hudTextureAnisotropic = 4,
};
// The cached texture of the image, prepared and uploaded (dropping the
// image) when a GL context exists; empty when the image does not load.
Ref<Texture> loadHudTexture(const std::string& path, std::uint32_t style);

} // namespace zv
