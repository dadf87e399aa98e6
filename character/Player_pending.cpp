// Stand-ins for the player's post effects, gas mask, time battle and squad
// until their own files exist: each counts its call and does nothing else.
#include "character/Player.h"
#include "character/PlayerUpgrades.h"
#include "render/PostEffectSettings.h"

namespace zv {

void Player::setBasePostEffect(const Ref<PostEffectSettings>& settings, float blendTime) {
    (void)settings;
    (void)blendTime;
    ++pendingCalls;
}

void Player::pushPostEffect(const Ref<PostEffectSettings>& settings, float fade, float duration) {
    (void)settings;
    (void)fade;
    (void)duration;
    ++pendingCalls;
}

void Player::setGasMask(bool on) {
    (void)on;
    ++pendingCalls;
}

void Player::startTimeBattle(std::int32_t punishmentLevel) {
    (void)punishmentLevel;
    ++pendingCalls;
}

void Player::disbandSquad() {
    ++pendingCalls;
}

void releasePlayerResources() {
    clearPlayerUpgradeTexts();
}

} // namespace zv
