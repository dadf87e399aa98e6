// Stand-ins until the player's post-effect work lands (see Player_pending.h).

#include "character/Player_pending.h"

#include "character/Player.h"

namespace zv {

void PostEffectQueue::push(const Ref<PostEffectSettings>& effect, float fade, float duration) {
    // While locked is set, new effects are dropped, not stored for later.
    if (locked || effect.isNull())
        return;
    PostEffectEntry entry;
    entry.fade = fade < 0.0f ? 0.0f : fade;
    entry.duration = duration < 0.0f ? 0.0f : duration;
    // A duration of zero or less makes the effect hold, and remaining then covers the fade alone:
    // fade 1 with duration -1 gives 1, while fade 0.1 with duration 0.5 gives 0.6.
    entry.hold = !(duration > 0.0f);
    entry.remaining = entry.hold ? entry.fade : entry.fade + entry.duration;
    entry.effect = effect;
    entries.push_back(entry);
}

Ref<PostEffectSettings> PostEffectQueue::newestEffect() const {
    return entries.empty() ? Ref<PostEffectSettings>() : entries.back().effect;
}

// Takes no notice of locked, which bars only push.
void PostEffectQueue::popNewest() {
    if (!entries.empty())
        entries.pop_back();
}

PlayerResources& playerResources() {
    static PlayerResources resources;
    return resources;
}

void loadPortalEffects() {
    PlayerResources& r = playerResources();
    r.warp = getPostEffectSettings("base/post/warp.post", true);
    r.paradox = getPostEffectSettings("base/post/paradox.post", true);
    r.agentFight = getPostEffectSettings("base/post/agentfight2.post", true);
}

void Player::pushPostEffect(const Ref<PostEffectSettings>& effect, float fade, float duration) {
    postEffects.push(effect, fade, duration);
}

void Player::beginWarpOut() {
    pushPostEffect(playerResources().warp, 1.0f, -1.0f);
    // Locking must follow the push, or the queue would refuse the warp itself.
    postEffects.locked = true;
}

} // namespace zv
