#include "character/Player.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "ai/AiEntity.h"
#include "character/CharacterHitReport.h"
#include "character/GuyDesc.h"
#include "character/PlayerResources.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/PadOption.h"
#include "core/Stream.h"
#include "gui/MomMenu.h"
#include "states/GameState.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsServices.h"
#include "platform/SdlWindow.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "sound/SoundFilter.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"
#include "physics/PhysicsWorld.h"
#include "world/World.h"

namespace zv {

PlayerSettings playerSettings;

namespace {

// The duck key held while a level is written stores the player standing.
constexpr float duckRaise = 3.0f;
// The save version from which the first-pick-up record is stored.
constexpr int pickupRecordVersion = 105;

bool writeFlag(FileWriteStream& out, bool flag) {
    return writeValue(out, std::uint8_t(flag ? 1 : 0));
}

bool readFlag(FileReadStream& in, bool& flag) {
    std::uint8_t b = 0;
    if (!readValue(in, b))
        return false;
    flag = b != 0;
    return true;
}

bool stateCut(FileReadStream& in) {
    errorLog.write("Player: ", in.name(), ": saved state cut short\n");
    return false;
}

// The pitch the last player record read stored. A level starts looking
// level; a saved game, whose player state is read right after its record,
// goes on looking where it was saved.
float recordedPitch = 0.0f;

// The gun slots a player's inventories are packed into when a level or a
// saved game hands them over: two, or more where "player.gunslots" gives
// more, so that a gun held in a further slot is not dropped by a load.
int keptGunSlots() {
    return std::max(2, static_cast<int>(playerGunSlots));
}

} // namespace

void bindPlayerVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    PlayerSettings& s = playerSettings;
    static auto god = bindConsoleVariable("god", &s.god);
    static auto duck = bindConsoleVariable("player.duck", &s.duck);
    static auto duckSpeed = bindConsoleVariable("player.duckspeed", &s.duckSpeed);
    static auto ghost = bindConsoleVariable("player.ghost", &s.ghost);
    static auto fov = bindConsoleVariable("player.fov", &s.fov);
    static auto slide = bindConsoleVariable("player.slide", &s.slide);
    static auto threshold = bindConsoleVariable("player.slidethreshold", &s.slideThreshold);
    static auto tether = bindConsoleVariable("player.tether", &s.tether);
    static auto unsafe = bindConsoleVariable("player.unsafefall", &s.unsafeFall);
    static auto terminal = bindConsoleVariable("player.terminalvel", &s.terminalVelocity);
    static auto maxDamage = bindConsoleVariable("player.maxfalldmg", &s.maxFallDamage);
    static auto landing = bindConsoleVariable("player.landing", &s.landing);
    static auto leanHeight = bindConsoleVariable("player.cliffLean.height", &s.cliffLeanHeight);
    static auto leanForward = bindConsoleVariable("player.cliffLean.forward", &s.cliffLeanForward);
    static auto leanSpeed = bindConsoleVariable("player.lean.speed", &s.leanSpeed);
    static auto padLook = bindConsoleVariable("gamepad.lookScale", &s.padLookScale);
    static auto mouseLook = bindConsoleVariable("mouse.lookScale", &s.mouseLookScale);
}

namespace {

// The players alive. Without one there is no current player to look for;
// with one, the place where the last look-up found it is tried first.
std::atomic<int> livePlayers{0};
std::atomic<std::uint32_t> lastPlayerIndex{0};

// Every player is counted by its constructor and destructor.
static_assert(!std::is_copy_constructible_v<Player> && !std::is_move_constructible_v<Player>);

} // namespace

Player::Player() {
    livePlayers.fetch_add(1, std::memory_order_relaxed);
    bindPlayerVariables();
    installPlayerHooks();
    fieldOfView = targetFieldOfView = playerSettings.fov;
    // Collision groups 7, 13, 14 and 18 besides the character's.
    activeGroups |= 0x46080u;
    minMoveFactor = 0.0f;
    viewSway.clearLookLimit();
    // The player's clothes rustle as it walks.
    footsteps.setRustle(true);
}

Player::~Player() {
    livePlayers.fetch_sub(1, std::memory_order_relaxed);
}

Ref<Object> Player::createFromLevel(FileReadStream& in) {
    return makeFromLevel<Player>(in);
}

Player* Player::current() {
    Level* level = currentLevelPointer();
    if (!level)
        return nullptr;
    const int live = livePlayers.load(std::memory_order_relaxed);
    if (live == 0)
        return nullptr;
    const auto usable = [](Object* object) -> Player* {
        if (object && object->getKind() == playerKind && !object->isDeleteFlagged())
            return dynamic_cast<Player*>(object);
        return nullptr;
    };
    // The only player alive, found where it was last time, is the first
    // of the level's objects that the walk below would answer.
    const std::uint32_t last = lastPlayerIndex.load(std::memory_order_relaxed);
    if (live == 1 && last < level->allObjects.count)
        if (Player* player = usable(level->allObjects[last].get()))
            return player;
    for (std::uint32_t i = 0; i < level->allObjects.count; ++i)
        if (Player* player = usable(level->allObjects[i].get())) {
            lastPlayerIndex.store(i, std::memory_order_relaxed);
            return player;
        }
    return nullptr;
}

bool Player::init(FileReadStream& in) {
    const bool head = Object::init(in);
    float p[3] = {0.0f, 0.0f, 0.0f};
    float pitchYaw[2] = {0.0f, 0.0f};
    for (float& v : p)
        if (!readValue(in, v))
            return false;
    for (float& v : pitchYaw)
        if (!readValue(in, v))
            return false;
    // A level starts looking level; the stored pitch is kept for a saved
    // game's state, read next.
    const float angles[4] = {0.0f, pitchYaw[1], 0.0f, 0.0f};
    recordedPitch = std::isfinite(pitchYaw[0]) ? pitchYaw[0] : 0.0f;
    return head && init(Vector4(p[0], p[1], p[2], 1.0f), angles);
}

bool Player::init(const Vector4& position, const float angles[4]) {
    registerActions();
    actions.readBindings(controlsPath, false);
    if (isGamepadEnabled())
        mapPadButtons();
    for (int i = 0; i < 4; ++i)
        viewAngles[i] = angles[i];

    Ref<GuyDesc> guy = zv::getGuyDesc(guyPath);
    if (guy.isNull()) {
        errorLog.write("Player::init failed to load player.guy file\n");
        return false;
    }
    guy->placement.M[12] = position.x;
    guy->placement.M[13] = position.y;
    guy->placement.M[14] = position.z;
    if (!load(guy))
        return false;
    teamMask = guy->teamMask;
    orientation.setRotation3x3(viewAngles[1], 0.0f, 1.0f, 0.0f);
    hud.setPlayer(this);

    bodySize = guy->boundsMax - guy->boundsMin;
    bodySize.w = guy->boundsMax.w - guy->boundsMin.w;
    eyeOffset = guy->eyeOffset;
    setControllerExtents(Vector3(bodySize.x * 0.5f, bodySize.y * 0.5f, bodySize.z * 0.5f));
    if (mNode.get())
        mNode->setGroup(4);
    fieldOfView = targetFieldOfView = playerSettings.fov;
    loadSounds();

    if (mainWeapons.getUpgradePoints() > 0)
        hud.addSubtitle(getActionBindingText(u"You have unused points for weapons upgrades."));
    mainWeapons.compactSlots(keptGunSlots());
    secondWeapons.compactSlots(keptGunSlots());
    mainWeapons.refreshArmsMaterial();
    // The map is held in the same arms as the weapons.
    hud.loadMapModel();
    secondWeapons.refreshArmsMaterial();
    woundedEyeFactor = 0.33f;
    updateCliffLean();
    return true;
}

HitReport* Player::createHitReport() {
    return new PlayerHitReport<Player>(this);
}

void Player::setTransform(const Matrix4& m) {
    PlayerBase::setTransform(m);
    if (!yawLocked)
        viewAngles[1] = std::atan2(m.M[8], m.M[10]) * (180.0f / 3.1415927f);
}

void Player::setHealth(float health) {
    description.health = std::min(health, description.maxHealth);
    if (description.health > 0.0f)
        killBooked = false;
}

void Player::setCamera(CharacterCamera* c) {
    camera = c;
    if (c) {
        Matrix4 projection;
        c->setProjection(projection, fieldOfView, 0.4f, -1.0f);
        setProjectionMatrix(projection);
    }
}

void Player::onAddedToLevel() {
    Object::onAddedToLevel();
    // The player's agent stands in the AI's way but steers around nobody.
    Ref<AiEntity> agent = createAiEntity();
    agent->setSolid(true);
    agent->setAvoids(false);
    agent->setRadius(1.0f);
    agent->addTeam(teamMask);
    setAiEntity(agent);
    pushTransformToAgent();
    Level* level = currentLevelPointer();
    if (level && level->characterCamera.isValid())
        level->characterCamera->setCharacter(copyHandle());
}

void Player::removeFromLevel() {
    Level* level = currentLevelPointer();
    if (level && level->characterCamera.isValid() && level->characterCamera->getCharacter().get() == this)
        level->characterCamera->setCharacter(Ref<Object>());
    camera = nullptr;
    PlayerBase::removeFromLevel();
}

void Player::pushTransformToAgent() {
    // The AI entity takes the transform turned half about the vertical.
    if (cutsceneActive || inFormation || getAiEntity().isNull())
        return;
    agentMatrix = getTransform();
    for (int i : {0, 1, 2, 8, 9, 10})
        agentMatrix.M[i] = -agentMatrix.M[i];
    getAiEntity()->setTransform(agentMatrix);
    lastSetPosition = getPosition();
}

void Player::revive() {
    // Unlike another character's revival, the death timer, the agent and
    // the animation are left alone.
    if (getHealth() <= 0.0f) {
        postEffects.locked = false;
        // The death effect fades back out by itself; anything else queued
        // since is dropped and the base grade returns over a second.
        const Ref<PostEffectSettings> death = playerResources().death;
        if (death.isValid() && postEffects.newestEffect().get() == death.get()) {
            postEffects.popNewest();
            if (postEffects.entries.empty())
                postBlendTime = postBlendDuration = 1.0f;
        } else {
            postEffects.clear();
            postBlendTime = postBlendDuration = 1.0f;
        }
    }
    nearDeathCooldown = 0.0f;
    healDelay = 0.0f;
    setHealth(description.maxHealth);
    clearOverlayLayers(getBlurLayers());
    clearOverlayLayers(getColorLayers());
    viewSway.stopSink();
}

void Player::settleAfterLoad() {
    readPosition = getPosition();
    refreshController();
    settledPosition = getPosition();
    keepReadPosition = true;
}

bool Player::writeLevel(FileWriteStream& out) {
    bool ok = Object::writeLevel(out);
    Vector4 p = getPosition();
    const auto same = [](const Vector4& a, const Vector4& b) {
        return std::memcmp(&a.x, &b.x, sizeof(float)) == 0 && std::memcmp(&a.y, &b.y, sizeof(float)) == 0 &&
               std::memcmp(&a.z, &b.z, sizeof(float)) == 0;
    };
    if (keepReadPosition && same(p, settledPosition)) {
        // Saved again before a frame moved him: where he was read, not the
        // settling's lift.
        p = readPosition;
    } else if (const Action* duck = findAction(actDuck); duck && duck->isActive()) {
        keepReadPosition = false;
        p.y += duckRaise;
    } else {
        keepReadPosition = false;
    }
    for (float v : {p.x, p.y, p.z, viewAngles[0], viewAngles[1]})
        ok = writeValue(out, v) && ok;
    return ok;
}

bool Player::writeState(FileWriteStream& out) {
    bool ok = PlayerBase::writeState(out);
    for (const WeaponInventory* w : {&mainWeapons, &secondWeapons, &thirdWeapons}) {
        ok = w->writeState(out) && ok;
        ok = w->writeUpgradeTable(out) && ok;
    }
    // The agent's team mask (the description's until the level gave the
    // player an agent).
    if (getAiEntity().isValid())
        ok = getAiEntity()->writeTeam(out) && ok;
    else
        ok = writeValue(out, teamMask) && ok;
    ok = writeValue(out, getHealth()) && ok;
    // The followers by name, those still in the level only; names read from
    // a save and not looked up yet are kept as they were read.
    std::vector<std::string> names = followerNames;
    for (const Ref<Object>& follower : followers) {
        if (follower.isValid() && !follower->getName().empty())
            names.push_back(follower->getName());
    }
    ok = writeValue(out, static_cast<std::uint16_t>(names.size())) && ok;
    for (const std::string& name : names)
        writeString(out, name);
    writeString(out, renderOptions.postEffects.name);
    writeString(out, basePost.name);
    writeString(out, blendPost.name);
    ok = writeValue(out, postBlendTime) && ok;
    ok = writeValue(out, postBlendDuration) && ok;
    ok = postEffects.writeState(out) && ok;
    ok = writeValue(out, getFogDensity()) && ok;
    ok = writeValue(out, getFogLimit()) && ok;
    const float* colour = getFogColor();
    for (int i = 0; i < 4; ++i)
        ok = writeValue(out, colour[i]) && ok;
    ok = writeValue(out, aiVisionDistanceMultiplier) && ok;
    ok = writeValue(out, mistakes) && ok;
    ok = hud.writeSaveState(out) && ok;
    ok = momMenu.writeSaveState(out) && ok;
    ok = writeFlag(out, cutsceneFlag) && ok;
    ok = writeValue(out, nearDeathCooldown) && ok;
    ok = writeValue(out, healDelay) && ok;
    ok = writeFlag(out, noPickUp) && ok;
    ok = writeFlag(out, noSprint) && ok;
    ok = writeFlag(out, yawLocked) && ok;
    ok = writeFlag(out, lowerWeapons) && ok;
    writeString(out, mountedObject.isValid() ? mountedObject->getName() : std::string());
    ok = writeFlag(out, earthquake != nullptr) && ok;
    if (earthquake)
        earthquake->writeState(out);
    ok = writeFlag(out, wasGrounded) && ok;
    ok = writeValue(out, peakFallSpeed) && ok;
    ok = writeFlag(out, savable) && ok;
    for (std::uint16_t c : killCounters)
        ok = writeValue(out, c) && ok;
    ok = writeFlag(out, pickupPending) && ok;
    ok = writeValue(out, static_cast<std::int16_t>(pickupTypes[0])) && ok;
    ok = writeValue(out, static_cast<std::int16_t>(pickupTypes[1])) && ok;
    return writeValue(out, pickupShare) && ok;
}

bool Player::readState(FileReadStream& in) {
    bool ok = PlayerBase::readState(in);
    if (!ok)
        return false;
    for (WeaponInventory* w : {&mainWeapons, &secondWeapons, &thirdWeapons}) {
        if (!w->readState(in))
            return false;
        if (!w->readUpgradeTable(in))
            return stateCut(in);
    }
    std::uint16_t teams = 0, followerCount = 0;
    float savedHealth = 0.0f;
    if (!readValue(in, teams) || !readValue(in, savedHealth) || !readValue(in, followerCount))
        return stateCut(in);
    teamMask = teams;
    if (getAiEntity().isValid()) {
        getAiEntity()->removeTeam(0xFFFF);
        getAiEntity()->addTeam(teams);
    }
    std::string name;
    followers.clear();
    followerNames.clear();
    for (std::uint16_t i = 0; i < followerCount; ++i) {
        if (!readStringInto(in, name))
            return stateCut(in);
        followerNames.push_back(name);
    }
    // A save restores full health whatever it held.
    setHealth(description.maxHealth);
    std::string renderPost, baseName, blendName;
    float blendTime = 0.0f, blendDuration = 0.0f;
    if (!readStringInto(in, renderPost) || !readStringInto(in, baseName) || !readStringInto(in, blendName) ||
        !readValue(in, blendTime) || !readValue(in, blendDuration))
        return stateCut(in);
    if (!postEffects.readState(in))
        return false;
    if (!renderPost.empty())
        renderOptions.postEffects.loadByName(renderPost);
    if (!baseName.empty())
        basePost.loadByName(baseName);
    if (!blendName.empty())
        blendPost.loadByName(blendName);
    postBlendTime = blendTime;
    postBlendDuration = blendDuration;
    float fog[6];
    float vision = 1.0f;
    for (float& f : fog)
        if (!readValue(in, f))
            return stateCut(in);
    if (!readValue(in, vision) || !readValue(in, mistakes))
        return stateCut(in);
    aiVisionDistanceMultiplier = vision;
    if (sdlHasCurrentGLContext()) {
        setFogDensity(fog[0]);
        setFogLimit(fog[1]);
        setFogColor(fog[2], fog[3], fog[4]);
    }
    if (!hud.readSaveState(in))
        return false;
    composePostEffect(renderOptions);
    if (!momMenu.readSaveState(in))
        return false;
    float cooldown = 0.0f;
    std::uint8_t quake = 0;
    std::string mounted;
    if (!readFlag(in, cutsceneFlag) || !readValue(in, cooldown) || !readValue(in, healDelay) ||
        !readFlag(in, noPickUp) || !readFlag(in, noSprint) || !readFlag(in, yawLocked) ||
        !readFlag(in, lowerWeapons) || !readStringInto(in, mounted) || !readValue(in, quake))
        return stateCut(in);
    // Near death is held off for a while after a load.
    nearDeathCooldown = 10.0f;
    if (quake) {
        auto restored = std::make_unique<Earthquake>();
        if (!restored->readState(in))
            return stateCut(in);
        restored->loadRumble();
        // A quake saved while running shakes on with its rumble.
        if (restored->isActive() && restored->rumble.isValid())
            restored->rumble->restart();
        earthquake = std::move(restored);
    } else {
        earthquake.reset();
    }
    // A mount that no longer exists leaves the player on foot.
    Level* level = currentLevelPointer();
    const Ref<Object> mount = (level && !mounted.empty()) ? level->findObject(mounted) : Ref<Object>();
    if (mount.isValid())
        restoreMount(mount);
    else if (mountedObject.isValid())
        leaveMount();
    if (!readFlag(in, wasGrounded) || !readValue(in, peakFallSpeed) || !readFlag(in, savable))
        return stateCut(in);
    for (std::uint16_t& c : killCounters)
        if (!readValue(in, c))
            return stateCut(in);
    mainWeapons.compactSlots(keptGunSlots());
    secondWeapons.compactSlots(keptGunSlots());
    if (in.getVersion() >= pickupRecordVersion) {
        std::int16_t first = 0, second = 0;
        if (!readFlag(in, pickupPending) || !readValue(in, first) || !readValue(in, second) ||
            !readValue(in, pickupShare))
            return stateCut(in);
        pickupTypes[0] = first;
        pickupTypes[1] = second;
    }
    // Only a saved game reads a player's state: it looks where it was saved.
    setViewAngles(recordedPitch, viewAngles[1]);
    return ok;
}

void Player::loadSounds() {
    const auto single = [](const char* name, bool loop, float loudness) {
        Ref<SoundEffect> sound = loadSoundEffect(name, false);
        if (sound.isValid()) {
            sound->setLoop(loop);
            sound->setRelative(true);
            sound->setLoudness(loudness);
        }
        return sound;
    };
    pantSound = single("base/sound/player/pant.wav", true, 1000.0f);
    underwaterSound = single("base/sound/player/underwater.wav", true, 10000.0f);
    surfaceSound = single("base/sound/impact/leavewater.wav", false, 1000.0f);
    jumpSound = single("base/sound/player/crappyjump.wav", false, 1000.0f);
    const auto fill = [](SoundPool& pool, const char* stem, int count, bool echo) {
        for (int i = 0; i < count; ++i)
            pool.addFileWith(stem + std::to_string(i) + ".wav", 1000.0f, 1.0f);
        pool.setRelative(true);
        for (int i = 0; i < pool.size(); ++i)
            pool.at(i)->setEcho(echo);
    };
    fill(painSounds, "base/sound/pain/player_ow", 3, false);
    fill(impactSounds, "base/sound/pain/player_impact", 3, false);
    fill(fallSounds, "base/sound/pain/player_fall", 3, false);
    fill(drownSounds, "base/sound/pain/drown", 2, true);
    // The dream filter is made once so that it is cached; outdoors stays.
    setSoundFilter("base/sound/filter/trippingballs.fil");
    setSoundFilter("base/sound/filter/outside.fil");
}

void Player::startEarthquake(float magnitude, float duration) {
    if (!earthquake) {
        earthquake = std::make_unique<Earthquake>();
        earthquake->loadRumble();
    }
    earthquake->start(magnitude, duration);
}

int Player::countKill(int counter) {
    if (counter < 0 || counter > 2)
        return 0;
    ++killCounters[counter + 3];
    return ++killCounters[counter];
}

bool Player::writeCarryState(FileWriteStream& out) {
    // The next level counts its own kills; the totals carry on.
    killCounters[3] = killCounters[4] = killCounters[5] = 0;
    mainWeapons.writeUpgradeTable(out);
    secondWeapons.writeUpgradeTable(out);
    thirdWeapons.writeUpgradeTable(out);
    writeValue(out, getHealth());
    writeValue(out, mistakes);
    writeValue(out, nearDeathCooldown);
    writeValue(out, healDelay);
    for (std::uint16_t c : killCounters)
        writeValue(out, c);
    return true;
}

bool Player::readCarryState(FileReadStream& in) {
    float health = 0.0f;
    std::int32_t carriedMistakes = 0;
    float cooldown = 0.0f, delay = 0.0f;
    std::uint16_t counters[6] = {};
    bool whole = mainWeapons.readUpgradeTable(in) && secondWeapons.readUpgradeTable(in) &&
                 thirdWeapons.readUpgradeTable(in) && readValue(in, health) && readValue(in, carriedMistakes) &&
                 readValue(in, cooldown) && readValue(in, delay);
    for (std::uint16_t& c : counters)
        whole = whole && readValue(in, c);
    if (!whole) {
        // Only what was read whole is kept.
        errorLog.write("Player: ", in.name(), ": carried state cut short\n");
        return true;
    }
    // Stored as it was, health included.
    description.health = health;
    mistakes = carriedMistakes;
    nearDeathCooldown = cooldown;
    healDelay = delay;
    for (int i = 0; i < 6; ++i)
        killCounters[i] = counters[i];
    return true;
}

// ---- hooks --------------------------------------------------------------

void installPlayerHooks() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    // The physics debug ray test starts at the player.
    physicsServices.playerPosition = [](Vector4& position) {
        Player* p = Player::current();
        if (!p)
            return false;
        position = p->getPosition();
        position.w = 1.0f;
        return true;
    };
}

} // namespace zv
