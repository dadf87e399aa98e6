// The stun marbles weapon: the hand of marbles in view, the throw and the
// marbles in flight it keeps track of.

#include <algorithm>

#include "anim/AnimLogic.h"
#include "anim/AnimMixer.h"
#include "anim/ModifyAnimator.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "character/Player.h"
#include "weapon/GrenadeDesc.h"
#include "weapon/StunMarble.h"

namespace zv {

namespace {

// The value lives in a static that the console writes to; update() reads it each time, so a change
// takes effect on the next frame.
float& falconPunch() {
    static float value = 400.0f;
    static const auto bound = bindConsoleVariable("falcon.punch", &value);
    (void)bound;
    return value;
}

// The i-th marble counted in the hand.
const char* const marbleBones[StunMarbles::handSize] = {
    "chaser_jt_01", "chaser_jt_03", "chaser_jt_05", "chaser_jt_04", "chaser_jt_08",
    "chaser_jt_10", "chaser_jt_02", "chaser_jt_06", "chaser_jt_07", "chaser_jt_09",
};

} // namespace

StunMarbles::StunMarbles() : GrenadeWeapon("base/weapon/stunmarble.gren") {
    // Every asset of a marble is loaded before the first throw.
    if (Ref<GrenadeDesc> desc = grenadeDescCache.get(descPath, true); desc.isValid()) {
        // Creating a marble runs its whole set-up, which fetches the sounds and effects. This one
        // is deleted right away and never enters liveMarbles, so it does not count as being out.
        Ref<MarbleObject> preload = MarbleObject::create(desc);
        if (preload.isValid())
            preload.deleteObject();
    }
    // Has to come before the rest: the animation logic is tied to the view model's mixer, and
    // createHideModifier() looks its bones up in the skeleton.
    const bool model = setupViewModel("base/weapon/chasers/player_chasers.mesh",
                                      "base/weapon/chasers/animation/player_chasers.skel", std::string());
    if (model)
        animLogic = AnimLogic::load("base/weapon/chasers/animation/chasers.alogic", &viewModel->mixer);
    if (!model || animLogic.isNull())
        errorLog.write("failed to init ", grenadeName, " animations!\n");
    // A modifier that could not be made is stored as an empty handle, so index i still stands for
    // the i-th marble in animate().
    for (const char* bone : marbleBones)
        hideModifiers.push_back(createHideModifier(bone));
    Ref<Animator> modify = ModifyAnimator::create();
    for (const Ref<BoneModifier>& modifier : hideModifiers)
        if (modifier.isValid())
            static_cast<ModifyAnimator*>(modify.get())->addModifier(modifier);
    if (viewModel.isValid())
        viewModel->mixer.addChannel(modify);

    weaponType = weaponStunMarbles;
    weaponLength = 2.0f;
    meleeEnabled = true;
    meleeDamage.amount = 200.0f;
    meleeDamage.countedKill = 1;
}

StunMarbles::~StunMarbles() {
    // Marbles still out are ended together with the weapon.
    for (const Ref<MarbleObject>& marble : liveMarbles)
        if (marble.isValid())
            marble->setLifetime(0.0f);
    liveMarbles.clear();
    hideModifiers.clear();
}

// Returns an empty handle when the skeleton or the bone is missing. The modifier starts disabled,
// so its marble shows until animate() first compares it with the count in hand.
Ref<BoneModifier> StunMarbles::createHideModifier(const std::string& bone) {
    const std::int16_t index = mSkeleton.isValid() ? findBoneIndex(mSkeleton, bone) : -1;
    if (index < 0) {
        errorLog.write("failed to attach modifier to bone '", bone, "'\n");
        return {};
    }
    Ref<BoneModifier> modifier(new BoneModifier);
    modifier->boneIndex = index;
    // Replacing the bone's position with one 1000 units down takes the marble out of view without
    // touching the mesh.
    modifier->offset = Vector4(0.0f, -1000.0f, 0.0f, 0.0f);
    modifier->mode = BoneModifier::replacePosition;
    modifier->enabled = false;
    return modifier;
}

const std::u16string& StunMarbles::getDisplayName() {
    // Looked up on the first call and kept, so later calls return the stored text.
    if (displayName.empty())
        displayName = getTranslation(messageTable, "weapon_name_chasers");
    return displayName;
}

void StunMarbles::aimIn(bool cancelReload) {
    (void)cancelReload;
    // The marbles cannot aim: the button calls every marble out back.
    for (const Ref<MarbleObject>& marble : liveMarbles)
        if (marble.isValid())
            marble->recall();
}

// An empty hand is not an empty weapon while marbles are out, since they can still come back as
// rounds.
bool StunMarbles::isEmpty() const {
    return Weapon::isEmpty() && liveMarbles.empty();
}

void StunMarbles::fireShot() {
    playDryFire();
    GrenadeWeapon::fireShot();
}

Ref<ExplosiveObject> StunMarbles::spawnExplosive(const Ref<GrenadeDesc>& desc) {
    Ref<MarbleObject> marble = MarbleObject::create(desc);
    if (marble.isValid() && Player::current())
        marble->getDamageRecord().attacker = Player::current();
    // A marble that failed to be created is listed too, as an empty handle; the sweep in update()
    // drops it.
    liveMarbles.push_back(marble);
    return marble;
}

const char* StunMarbles::idleStateFor(std::int32_t inHand) {
    if (inHand <= 3)
        return "Idle3";
    if (inHand <= 6)
        return "Idle2";
    return "Idle";
}

int StunMarbles::hiddenCount() const {
    int n = 0;
    for (const Ref<BoneModifier>& modifier : hideModifiers)
        if (modifier.isValid() && modifier->enabled)
            ++n;
    return n;
}

// Checks each handle because marbles that have gone stay listed until the next update(). The count
// is capped at 0xFFFF to fit the 16 bits it is saved in.
std::uint16_t StunMarbles::liveCount() const {
    std::size_t n = 0;
    for (const Ref<MarbleObject>& marble : liveMarbles)
        if (marble.isValid())
            ++n;
    return static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF));
}

void StunMarbles::animate(float dt, bool skin) {
    if (skin) {
        // With 7 rounds loaded, the modifiers 7, 8 and 9 are enabled and three marbles are hidden;
        // with 10 none is.
        for (std::size_t i = 0; i < hideModifiers.size(); ++i)
            if (hideModifiers[i].isValid())
                hideModifiers[i]->enabled = static_cast<std::int32_t>(i) >= loadedRounds;
        if (animLogic.isValid()) {
            AnimState* idle = animLogic->findState(idleStateFor(loadedRounds));
            // Entered once: playing it again every frame would restart it.
            if (idle && !animLogic->isStatePlaying(idle))
                animLogic->enterState(idle, false);
        }
    }
    // Advanced even when the hand is not skinned, so its animation keeps time while out of view.
    if (animLogic.isValid())
        animLogic->update(dt, true);
}

void StunMarbles::update(float dt, bool visible) {
    meleeForce = falconPunch();
    animate(dt, visible);
    GrenadeWeapon::update(dt, visible);
    // A dead entry is overwritten by the last one and the list shortened. The index then stays
    // put, because the entry moved in has not been checked yet. The order of the list is not kept.
    for (std::size_t i = 0; i < liveMarbles.size();) {
        if (liveMarbles[i].isValid()) {
            ++i;
            continue;
        }
        liveMarbles[i] = liveMarbles.back();
        liveMarbles.pop_back();
    }
}

bool StunMarbles::writeState(FileWriteStream& out) {
    return writeValue(out, liveCount());
}

// Turns the marbles that were out into rounds: a saved count of 3 adds three to the hand and puts
// none back in flight. A record cut short adds nothing and reports failure.
bool StunMarbles::readState(FileReadStream& in) {
    std::uint16_t n = 0;
    if (!readValue(in, n)) {
        errorLog.write("StunMarbles: ", in.name(), ": the saved count of marbles out is cut short\n");
        return false;
    }
    if (n > 0)
        addAmmo(n);
    return true;
}

} // namespace zv
