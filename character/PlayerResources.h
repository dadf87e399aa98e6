#pragma once
// What the player's screen and sound effects share across a level: the
// teleport and snap-back sounds, the fixed post effects (death, failure,
// warp, paradox, overcast, agent fight), the underwater blur image and the
// gas-mask sounds. Loaded once while a level loads (loadPortalEffects, which
// also loads the heads-up display's resources) and released when it unloads
// (releasePlayerResources, the display's too); a file that does not load
// leaves its handle empty and whatever uses it does nothing.
//
// Main thread only.

#include "core/Ref.h"
#include "render/PostEffectSettings.h"
#include "render/Texture.h"
#include "sound/SoundEffect.h"

namespace zv {

struct PlayerResources {
    Ref<SoundEffect> teleportIn;
    Ref<SoundEffect> snapBack;
    Ref<PostEffectSettings> death;
    Ref<PostEffectSettings> failure;
    Ref<PostEffectSettings> warp;
    Ref<PostEffectSettings> paradox;
    Ref<PostEffectSettings> overcast;
    Ref<PostEffectSettings> agentFight;
    Ref<Texture> underwaterBlur;
    Ref<SoundEffect> gasMaskOn;
    Ref<SoundEffect> gasMaskOff;
};

PlayerResources& playerResources();

void loadPortalEffects();
// Also releases the time-battle sounds and the upgrade texts.
void releasePlayerResources();

} // namespace zv
