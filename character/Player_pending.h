#pragma once
// Stand-ins for the player's post-effect queue and per-level resources until
// that work lands; the time battle and the portal warp call them by their
// own names. Removed together with Player_pending.cpp at merge.

#include <vector>

#include "core/Ref.h"
#include "render/PostEffectSettings.h"

namespace zv {

struct PostEffectEntry {
    float fade = 0.0f;
    float duration = 0.0f;
    float remaining = 0.0f;
    Ref<PostEffectSettings> effect;
    bool hold = false;
};

struct PostEffectQueue {
    bool locked = false;
    std::vector<PostEffectEntry> entries;

    void push(const Ref<PostEffectSettings>& effect, float fade, float duration);
    Ref<PostEffectSettings> newestEffect() const;
    void popNewest();
    void clear() { entries.clear(); }
};

struct PlayerResources {
    Ref<PostEffectSettings> warp;
    Ref<PostEffectSettings> paradox;
    Ref<PostEffectSettings> agentFight;
};

PlayerResources& playerResources();
void loadPortalEffects();

} // namespace zv
