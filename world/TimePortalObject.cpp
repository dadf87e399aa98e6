/*
 * Runs a portal through four states, closed, opening, open and closing, and sends the player to
 * another level when they stay inside an open one. Events, setDestination and openFor only start a
 * change of state; update then carries it on each frame through stateTimer, with setOpening
 * turning progress into the sphere's size and its refraction. While the portal is open, updateWarp
 * watches the player's distance and starts teleportCountdown, and update calls finishWarp when
 * that runs out. Sounds, light, sphere and refraction can each be missing, so the code tests them
 * at each use. The refraction pointer is borrowed from the sphere's material and has to be renewed
 * whenever that material changes.
 */
#include "world/TimePortalObject.h"

#include <cmath>
#include <utility>

#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "effects/EffectObject.h"
#include "effects/PEffect.h"
#include "physics/PhysicsNodeDesc.h"
#include "render/Material.h"
#include "render/RefractionModel.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/PlayerEvents.h"
#include "world/SavedGame.h"
#include "world/World.h"
#include "world/WorldDraw.h"

namespace zv {

// Shared by all portals. The console variables point straight at these fields, so a changed value
// acts on running portals at their next update.
PortalSettings portalSettings;

namespace {

// The physical materials of the scene's material order: the sphere's shape
// is "Silent" when made; the node then takes the portal's own.
constexpr std::uint16_t silentMaterial = 9;
constexpr std::uint16_t portalMaterial = 11;
// The collision group of portals made at run time.
constexpr std::uint32_t portalShapeGroup = 2;

// The first level record that carries the enemy flag.
constexpr int enemyFlagVersion = 96;

// The function-local statics make each binding happen once, on the first call, and hold it from
// then on. Later portals run through here without binding again.
void bindTimeVariables() {
    static auto open = bindConsoleVariable("portal.openTime", &portalSettings.openTime);
    static auto close = bindConsoleVariable("portal.closeTime", &portalSettings.closeTime);
}

// Bound at the first setOpening rather than in the constructor; the statics again make repeated
// calls harmless to the bindings.
void bindOpeningVariables() {
    static auto exponent = bindConsoleVariable("portal.exp", &portalSettings.exponent);
    static auto speedStart = bindConsoleVariable("portal.speed.start", &portalSettings.speedStart);
    static auto speedEnd = bindConsoleVariable("portal.speed.end", &portalSettings.speedEnd);
    static auto ampStart = bindConsoleVariable("portal.amp.start", &portalSettings.ampStart);
    static auto ampEnd = bindConsoleVariable("portal.amp.end", &portalSettings.ampEnd);
    static auto freqStart = bindConsoleVariable("portal.freq.start", &portalSettings.freqStart);
    static auto freqEnd = bindConsoleVariable("portal.freq.end", &portalSettings.freqEnd);
}

// Returns null when the file cannot be loaded, which the helpers below and the methods accept.
Ref<SoundEffect> portalSound(const char* file) {
    Ref<SoundEffect> sound = loadSoundEffect(file, false);
    if (sound.isValid())
        sound->setLoudness(2400.0f);
    return sound;
}

void cancelSound(const Ref<SoundEffect>& sound) {
    if (sound.isValid())
        sound->cancel();
}

void playAt(const Ref<SoundEffect>& sound, const Vector4& at) {
    if (sound.isNull())
        return;
    sound->setPosition(at);
    sound->play();
}

void setPlayerSlowed(bool slowed) {
    if (Player* player = Player::current())
        player->slowed = slowed;
}

// Gives null when there is no material, no refraction channel or one of another class. The pointer
// is not counted: it is good only as long as something else holds the material.
PortalRefractionModel* refractionOf(const Ref<Material>& material) {
    if (material.isNull())
        return nullptr;
    return dynamic_cast<PortalRefractionModel*>(material->getChannel(channelRefraction));
}

} // namespace

// The references are dropped again at once, since only the loading matters here. init calls this
// before loadResources asks for the same files.
void preloadPortalResources() {
    Ref<Mesh> mesh = Mesh::load(TimePortalObject::sphereMesh);
    mesh.release();
    for (const char* material : {TimePortalObject::normalMaterial, TimePortalObject::enemyMaterial}) {
        Ref<Material> loaded = loadMaterial(material, true);
        loaded.release();
    }
    for (const char* file : {TimePortalObject::humSoundFile, TimePortalObject::enterSoundFile,
                             TimePortalObject::exitSoundFile, TimePortalObject::teleportSoundFile}) {
        Ref<SoundEffect> sound = loadSoundEffect(file, false);
        sound.release();
    }
    Ref<PEffect> effect = PEffect::get(TimePortalObject::openEffectFile, true);
    effect.release();
}

TimePortalObject::TimePortalObject() {
    makeUniqueName();
    bindTimeVariables();
}

// The sounds are cancelled as well as released, because the looping hum would not end by itself.
TimePortalObject::~TimePortalObject() {
    destination.clear();
    sphere.release();
    light.release();
    openEffect.release();
    for (Ref<SoundEffect>* sound : {&humSound, &enterSound, &exitSound, &teleportSound}) {
        cancelSound(*sound);
        sound->release();
    }
}

// The handle is set only after init has succeeded; a portal that fails is deleted explicitly and
// an empty reference returned.
Ref<TimePortalObject> TimePortalObject::createFromLevel(FileReadStream& in) {
    Ref<TimePortalObject> portal(new TimePortalObject);
    if (!portal->init(in)) {
        portal.deleteObject();
        return {};
    }
    portal->setHandle(portal);
    return portal;
}

Ref<TimePortalObject> TimePortalObject::create() {
    Ref<TimePortalObject> portal(new TimePortalObject);
    if (!portal->createDefaultPhysics()) {
        portal.deleteObject();
        return {};
    }
    portal->setHandle(portal);
    return portal;
}

// Only the sphere decides the result; a missing sound or effect is tolerated. The light is made
// last, so it stays null when the sphere fails. init ignores the result and carries on without a
// sphere, while createDefaultPhysics refuses, because it takes its shape from the mesh.
bool TimePortalObject::loadResources() {
    humSound = portalSound(humSoundFile);
    enterSound = portalSound(enterSoundFile);
    exitSound = portalSound(exitSoundFile);
    teleportSound = portalSound(teleportSoundFile);
    openEffect = PEffect::get(openEffectFile, true);
    if (teleportSound.isValid()) {
        teleportSound->setFlat(true);
        teleportSound->setVolume(2.0f);
    }
    if (humSound.isValid()) {
        // Looping keeps the hum going until it is cancelled. updateWarp also uses a playing hum as
        // the sign that the player's entry has already been handled.
        humSound->setLoop(true);
        humSound->setVolume(2.0f);
        humSound->setPitch(0.5f);
    }

    Ref<Mesh> mesh = Mesh::load(sphereMesh);
    if (mesh.isValid()) {
        mesh->freeVertexArrays(false);
        // The portal's own copy: setEnemy gives its chunks another material.
        sphere = MeshInstance::create(Mesh::clone(mesh, true), Ref<Mesh>());
    }
    // The chunk count has to be tested as well, since the first chunk's material is read just
    // below.
    if (sphere.isNull() || sphere->getHighMesh()->getChunkCount() == 0) {
        refraction = nullptr;
        return false;
    }
    refraction = refractionOf(sphere->getHighMesh()->chunk(0).material);
    light = Ref<Light>(new Light);
    light->setColor(0.0f, 0.2f, 0.6f);
    light->setIntensity(2.0f);
    light->setRadius(20.0f);
    light->setFlickerAmount(0.2f);
    light->setFlickerSpeed(0.5f);
    light->setFlickerMode(5);
    return true;
}

// With collision off, the player can walk into the portal, while raycasts still find it. Fails
// when the base class made no node.
bool TimePortalObject::setupNode() {
    if (mNode.isNull())
        return false;
    mNode->setCollisionEnabled(false);
    mNode->setRaycastEnabled(true);
    return true;
}

// The resources come first because setOpening works on the sphere and its refraction. The portal
// starts fully shut. The enemy flag is read only after the base record has succeeded, as the
// stream position means nothing otherwise; records below version 96 leave the flag and material as
// they were.
bool TimePortalObject::init(FileReadStream& in) {
    preloadPortalResources();
    loadResources();
    bool ok = PhysicsObject::init(in) && setupNode();
    if (ok) {
        mNode->setMaterial(portalMaterial);
        setOpening(0.0f);
        updateLod();
    }
    if (ok && in.getVersion() >= enemyFlagVersion) {
        std::uint8_t flag = 0;
        if (!readValue(in, flag)) {
            errorLog.write("TimePortalObject: ", in.name(), ": file ends inside a time portal record\n");
            return false;
        }
        setEnemy(flag != 0);
    }
    return ok;
}

// Builds the physics without a level record, from one sphere shape that takes its centre and
// radius from the loaded mesh. From the node onwards it follows the same steps as init, so both
// kinds of portal begin shut and with the same material.
bool TimePortalObject::createDefaultPhysics() {
    PhysicsNodeDesc desc;
    desc.shapeGroup = portalShapeGroup;
    desc.createActor = true;
    if (!loadResources())
        return false;
    const Ref<Mesh>& mesh = sphere->getHighMesh();
    const Vector4& centre = mesh->getSphereCentre();
    if (desc.addSphere(sphere->getWorldSphere().radius, Vector4(centre.x, centre.y, centre.z, 1.0f), silentMaterial,
                       false)
            .isNull())
        return false;
    if (!PhysicsObject::init(desc) || !setupNode())
        return false;
    mNode->setMaterial(portalMaterial);
    setOpening(0.0f);
    updateLod();
    return true;
}

// All chunks of the portal's own mesh get the same material. refraction is fetched anew from it
// because the old pointer belongs to the material being replaced.
void TimePortalObject::setEnemy(bool on) {
    enemy = on;
    if (sphere.isValid() && sphere->getHighMesh().isValid()) {
        Ref<Material> material = loadMaterial(on ? enemyMaterial : normalMaterial, true);
        refraction = refractionOf(material);
        Mesh& mesh = *sphere->getHighMesh();
        for (std::uint32_t i = 0; i < mesh.getChunkCount(); ++i)
            mesh.chunk(i).material = material;
    }
    if (light.isValid()) {
        if (on)
            light->setColor(0.0f, 0.5f, 0.5f);
        else
            light->setColor(0.0f, 0.2f, 0.6f);
    }
}

// The path also works as the switch: a filled one opens the portal and an empty one closes it. A
// new path for a portal already opening or open changes only the target, and finishWarp reads it
// when the countdown ends.
void TimePortalObject::setDestination(const std::string& path) {
    destination = path;
    if (!destination.empty()) {
        if (state != opening && state != open)
            beginOpening();
    } else if (state != closing && state != closed) {
        beginClosing();
    }
}

// The seconds are counted only in the open state, so the opening time comes on top: 5 seconds with
// an openTime of 1 closes after about 6. With 0 the portal sets itself no time limit.
void TimePortalObject::openFor(float seconds) {
    if (state != opening && state != open)
        beginOpening();
    openDuration = seconds;
}

// t runs from 0 for shut to 1 for fully open. The size follows 1 - (1 - t)^exponent, which for
// exponents above 1 grows fast at first and then settles: with exponent 2, t = 0.5 gives 0.75. Any
// positive exponent keeps the ends at 0 and 1.
void TimePortalObject::setOpening(float t) {
    bindOpeningVariables();
    const PortalSettings& s = portalSettings;
    const float scale = 1.0f - std::pow(1.0f - t, s.exponent);
    if (sphere.isValid()) {
        Matrix4 m = getTransform();
        for (int axis = 0; axis < 3; ++axis) {
            Vector4 column(m.M[4 * axis], m.M[4 * axis + 1], m.M[4 * axis + 2], 0.0f);
            // Each axis is brought to length 1 before scaling, so scale already present in the
            // transform does not count: an axis of (0, 2, 0) at scale 0.75 gets k = 0.375 and
            // becomes (0, 0.75, 0). An axis of length 0 stays 0 instead of dividing by it.
            const float length = column.length();
            const float k = length > 0.0f ? scale / length : 0.0f;
            m.M[4 * axis] = column.x * k;
            m.M[4 * axis + 1] = column.y * k;
            m.M[4 * axis + 2] = column.z * k;
            m.M[4 * axis + 3] = 0.0f;
        }
        // The old placement has to be copied before moveTo replaces it.
        sphere->previousWorld = sphere->world;
        sphere->moveTo(m);
        // The culling sphere stands where the portal does: its node lies
        // still, so no physics update ever moves the sphere there.
        centre = getPosition();
        centre.w = 1.0f;
        // This radius is also the distance at which updateWarp takes the player as inside, so
        // changing it moves the trigger as well as the culling sphere.
        radius = warpRadius;
    }
    // A straight blend from the start to the end value: a start of 4 and an end of 1 give 3.25 at
    // t = 0.25. The speed is kept in a member because update needs it each frame.
    refractionSpeed = s.speedEnd * t + s.speedStart * (1.0f - t);
    if (refraction) {
        refraction->setSpeed(refractionSpeed);
        refraction->setAmplitude(s.ampEnd * t + s.ampStart * (1.0f - t));
        refraction->setFrequency(s.freqEnd * t + s.freqStart * (1.0f - t));
    }
}

// The effect becomes an object of its own in the level, so the portal keeps no hold on it. It is
// placed before it is added; a file that does not load is passed over.
void TimePortalObject::placeEffectObject(const char* file) {
    Ref<EffectObject> effect = EffectObject::createFromFile(file, true);
    if (effect.isNull())
        return;
    effect->setTransform(getTransform());
    effect->addToLevel();
}

// Callers first check that the portal is not already opening or open, since a second call would
// restart the timer and place the effect again. The node is left alone here; update enables it
// once the opening is complete.
void TimePortalObject::beginOpening() {
    stateTimer = portalSettings.openTime;
    // A fresh copy of the cached effect for every opening; the old one's
    // copies go with it.
    openEffect = PEffect::get(openEffectFile, true);
    if (openEffect.isValid())
        openEffect->createInstance(getTransform());
    placeEffectObject(openingEffectFile);
    state = opening;
}

// Also breaks off a warp in progress: with the countdown at 0, finishWarp is not reached, and the
// player gets normal movement back. The hum is left to closeCompletely.
void TimePortalObject::beginClosing() {
    if (openEffect.isValid())
        openEffect->clearInstances();
    stateTimer = portalSettings.closeTime;
    placeEffectObject(closingEffectFile);
    teleportCountdown = 0.0f;
    setPlayerSlowed(false);
    playerInside = false;
    state = closing;
}

// Shuts the portal at once, without a closing effect. It serves both the end of a normal closing
// and the reset event, which may arrive in any other state, so it clears the warp and the slowed
// player again.
void TimePortalObject::closeCompletely() {
    if (mNode.isValid())
        mNode->setEnabled(false);
    cancelSound(humSound);
    stateTimer = 0.0f;
    setOpening(0.0f);
    teleportCountdown = 0.0f;
    setPlayerSlowed(false);
    playerInside = false;
    state = closed;
}

// A request for the state the portal is already in or heading for is ignored, so repeated activate
// events do not restart the opening. The base class gets every event afterwards, and because the
// event is moved into that call, its text must be read before.
bool TimePortalObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    switch (type) {
    case eventActivate:
        if (state != opening && state != open)
            beginOpening();
        break;
    case eventDeactivate:
        if (state != closing && state != closed)
            beginClosing();
        break;
    case eventReset:
        if (state != closed)
            closeCompletely();
        break;
    case eventNextLevel:
        if (const auto* next = dynamic_cast<const NextLevelEvent*>(event.get()))
            setDestination(next->text);
        break;
    default:
        break;
    }
    return PhysicsObject::handleEvent(std::move(event), type);
}

void TimePortalObject::update(float dt) {
    PhysicsObject::update(dt);
    if (openEffect.isValid())
        openEffect->update(dt);
    const Vector4 at = getPosition();
    if (light.isValid()) {
        light->setPosition(at);
        light->update(dt);
    }
    // The phase is summed up frame by frame instead of being worked out as time times speed, so a
    // change of speed during opening does not make the pattern jump.
    refractionTime += refractionSpeed * dt;
    if (refraction)
        refraction->setPhase(refractionTime);
    // Runs on in every state and may go below 0; only opening and closing look at it, and both set
    // it when they begin.
    stateTimer -= dt;
    if (humSound.isValid())
        humSound->setPosition(at);

    switch (state) {
    case opening:
        if (stateTimer > 0.0f) {
            // Progress from 0 to 1: with an openTime of 2 and 0.5 left, f is 0.75. The division is
            // reached only while time is left, so an openTime of 0 goes straight to the other
            // branch.
            const float f = 1.0f - stateTimer / portalSettings.openTime;
            if (light.isValid()) {
                // The light starts wide, bright and unsteady and calms down to the values
                // loadResources gave it. At f = 0.75 the radius is 30, the intensity 2.5 and the
                // flicker 0.95; at 1 they are 20, 2 and 0.2.
                light->setRadius(60.0f - 40.0f * f);
                light->setIntensity(4.0f - 2.0f * f);
                light->setFlickerAmount(3.2f - 3.0f * f);
            }
            setOpening(f);
        } else {
            stateTimer = 0.0f;
            setOpening(1.0f);
            // The node takes part only once the portal is fully open; closeCompletely turns it off
            // again.
            if (mNode.isValid())
                mNode->setEnabled(true);
            state = open;
        }
        break;
    case closing:
        if (stateTimer > 0.0f) {
            // Runs from 1 down to 0, so setOpening plays backwards. The light's radius falls from
            // 20 to 10 and its intensity from 2 to 0, while the flicker rises from 0.2 to 3.2.
            const float f = stateTimer / portalSettings.closeTime;
            setOpening(f);
            if (light.isValid()) {
                light->setRadius(10.0f * f + 10.0f);
                light->setIntensity(2.0f * f);
                light->setFlickerAmount(3.2f - 3.0f * f);
            }
        } else {
            // The lifetime is set only here, after closing has run its course; a reset event shuts
            // the portal without removing it.
            closeCompletely();
            if (deleteWhenClosed)
                setLifetime(0.0f);
        }
        break;
    case open:
        // Repeated each frame so that changed console variables show at once, and so that a portal
        // loaded in the open state gets its full size, which readState does not set.
        setOpening(1.0f);
        if (light.isValid())
            light->setRadius(20.0f);
        if (openDuration > 0.0f) {
            openDuration -= dt;
            if (openDuration < 0.0f)
                beginClosing();
        }
        break;
    default:
        break;
    }

    // Counted down before updateWarp, so a countdown started in this frame first loses time in the
    // next one.
    if (teleportCountdown > 0.0f) {
        teleportCountdown -= dt;
        if (teleportCountdown <= 0.0f) {
            teleportCountdown = 0.0f;
            finishWarp();
        }
    }
    updateWarp(dt);
}

// In action mode the player goes back to the menu whether or not a destination is set. Otherwise
// an empty destination ends the warp here without a level change.
void TimePortalObject::finishWarp() {
    if (actionMode) {
        requestReturnToMenu();
        return;
    }
    if (destination.empty())
        return;
    debugLog.write("Portal sending you to:\n", destination, "\n");
    // Has to come before the level change is requested, as it judges the level being left by its
    // path.
    unlockLeavingAchievements();
    setCarryPlayerState(true);
    requestLevelChange(destination.c_str());
}

// The path tests form one chain, so at most one level matches. The test of the kill counters
// stands outside it and applies to every level.
void TimePortalObject::unlockLeavingAchievements() {
    Player* player = Player::current();
    const Level* level = currentLevelPointer();
    if (!player || !level)
        return;
    const auto unlock = [player](unsigned index) { player->achievements.unlock(index); };
    const std::string& path = level->filePath;
    if (pathEquals(path, "base/level/Antietam/AntietamI/AntietamI.hab"))
        unlock(0);
    else if (pathEquals(path, "base/level/trestle/beenhere.hab"))
        unlock(1);
    else if (pathEquals(path, "base/level/pow_1/pow_2.hab"))
        unlock(2);
    else if (pathEquals(path, "base/level/new_pompeii/pompeiiB.hab")) {
        // The steps add up: difficulty 2 unlocks both 4 and 5, difficulty 1 only 4.
        if (difficulty >= 1)
            unlock(4);
        if (difficulty >= 2)
            unlock(5);
    }
    // The level's own counters: the clean kills and those that wounded or
    // struck with the alternate blow.
    if (player->killCounters[4] >= 6 && player->killCounters[3] == 0)
        unlock(9);
}

// Acts only in the open state. Entering starts the countdown, staying inside shakes the view more
// and more, and leaving calls the warp off as long as the countdown is above pointOfNoReturn.
void TimePortalObject::updateWarp(float dt) {
    if (state != open)
        return;
    Player* player = Player::current();
    if (!player)
        return;
    const Vector4 at = getPosition();
    const Vector4 eye = player->getEyePosition();
    const Vector4 offset(eye.x - at.x, eye.y - at.y, eye.z - at.z, 0.0f);
    const float d2 = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    // Compares squares, which avoids a square root. The distance is measured from the player's
    // eye, not the feet.
    if (d2 < radius * radius) {
        const bool humming = humSound.isValid() && humSound->isPlaying();
        // A countdown of 0 alone does not mean a new entry, since it is also 0 after finishWarp.
        // The hum, still playing then, keeps the sequence from starting over while the player
        // stands inside.
        if (teleportCountdown == 0.0f && !humming) {
            player->slowed = true;
            playAt(enterSound, at);
            playAt(humSound, at);
            teleportCountdown = warpTime;
            playerInside = true;
            if (!destination.empty()) {
                if (teleportSound.isValid())
                    teleportSound->restart();
                startSoundFade(0.0f, 3.0f, 300.0f);
            }
        }
        if (!destination.empty()) {
            // Looks one step ahead: with the point at 1.0, a countdown of 1.01 and a dt of 0.02
            // would reach 0.99, so the player's warp-out begins now and their speed drops to 0.
            if (teleportCountdown > pointOfNoReturn && teleportCountdown - dt < pointOfNoReturn) {
                player->viewSway.addRattle(60.0f);
                player->beginWarpOut();
                player->speedFactor = 0.0f;
            } else {
                // The shaking grows as time runs out: with a warpTime of 4 and 1 second left, the
                // amount is 0.75.
                player->viewSway.addRattle(1.0f - teleportCountdown / warpTime);
            }
        }
    } else if (playerInside && teleportCountdown > pointOfNoReturn) {
        // Takes back what entering started: the slowed movement, the fade and the three sounds.
        // Below pointOfNoReturn this branch is not reached, so the countdown runs to its end even
        // if the player is outside.
        player->slowed = false;
        startSoundFade(1.0f, 0.0f, 0.0f);
        cancelSound(teleportSound);
        cancelSound(humSound);
        cancelSound(enterSound);
        if (exitSound.isValid())
            exitSound->play();
        teleportCountdown = 0.0f;
        playerInside = false;
    }
}

// The base class runs first so that the sphere is placed from the node's new transform. A sleeping
// node leaves the sphere where setOpening put it.
void TimePortalObject::updateFromPhysics() {
    PhysicsObject::updateFromPhysics();
    if (sphere.isValid() && isAwake()) {
        sphere->previousWorld = sphere->world;
        sphere->moveTo(getTransform());
    }
}

// A closed portal adds nothing, not even its light. The set gets a plain pointer to the sphere, so
// the portal has to outlive the set's use of it.
void TimePortalObject::addToVisibleSet(VisibleSet& set) {
    if (state == closed)
        return;
    if (openEffect.isValid())
        openEffect->collectActiveSystems(set);
    if (light.isValid())
        set.addLight(light);
    if (sphere.isValid())
        set.meshes.append(sphere.get());
}

// The flag follows the base record, where init looks for it, and under the same version limit.
bool TimePortalObject::writeLevel(FileWriteStream& out) {
    const bool ok = PhysicsObject::writeLevel(out);
    if (out.getVersion() >= enemyFlagVersion)
        writeValue(out, std::uint8_t(enemy ? 1 : 0));
    return ok;
}

// Holds only the portal's own five values, in the order readState takes them; the timer is stored
// as time left, not as progress.
bool TimePortalObject::writeState(FileWriteStream& out) {
    writeValue(out, std::uint8_t(deleteWhenClosed ? 1 : 0));
    writeValue(out, static_cast<std::uint8_t>(state));
    writeValue(out, stateTimer);
    writeValue(out, openDuration);
    writeString(out, destination);
    return true;
}

// Everything is read into locals first, so a stream that ends early leaves the portal as it was.
bool TimePortalObject::readState(FileReadStream& in) {
    std::uint8_t del = 0;
    std::uint8_t storedState = 0;
    float timer = 0.0f;
    float duration = 0.0f;
    std::string path;
    if (!readValue(in, del) || !readValue(in, storedState) || !readValue(in, timer) || !readValue(in, duration) ||
        !readStringInto(in, path)) {
        errorLog.write("TimePortalObject: ", in.name(), ": file ends inside a time portal's saved state\n");
        return false;
    }
    deleteWhenClosed = del != 0;
    // A state beyond the four the portal knows is read as closing, which the
    // next update finishes.
    state = storedState <= closing ? storedState : std::uint8_t(closing);
    stateTimer = timer;
    openDuration = duration;
    destination = std::move(path);
    // A portal saved open glows again once loaded: its running effect is
    // not part of the saved state.
    if (openEffect.isValid()) {
        // Cleared first so that loading over a portal that is already glowing does not leave two
        // instances running.
        openEffect->clearInstances();
        if (state == opening || state == open)
            openEffect->createInstance(getTransform());
    }
    return true;
}

} // namespace zv
