/*
 * A turret that holds an NPC weapon and fires it by itself, along its own axis or at a target
 * object. The level record gives the weapon type, switches, spread and target name; the name is
 * turned into an object later by resolveReferences, or replaced by an attack event. Each update
 * turns the turret towards the target, counts the fire timer down and fires as many shots as the
 * elapsed time has made due. Activate and deactivate events start and stop the firing.
 */
#include "world/AutoTurretObject.h"

#include <cmath>

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "effects/PEffect.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "weapon/NPCProjectileWeapon.h"
#include "weapon/NPCWeapon.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

// Records from this version store the weapon's switches and exact aim; from
// the second the placement box.
constexpr int switchesVersion = 62;
constexpr int boxVersion = 68;
// A box this small (squared length) is not used.
constexpr float smallestBox = 0.001f;

float debugTurretSize = 8.0f;

// The weapons that lob projectiles at a target share the turret's target.
bool lobsAtTarget(WeaponType type) {
    // For these types setTarget also passes the target on to the weapon; the others are aimed by
    // the muzzle matrix alone.
    switch (type) {
    case weaponBow:
    case weaponMA22Artillery:
    case weaponArtillery:
    case weaponTrenchRocket:
    case weaponLavaBombNear:
    case weaponLavaBombMedium:
    case weaponLavaBombFar:
        return true;
    default:
        return false;
    }
}

bool readFlag(FileReadStream& in, bool& flag) {
    std::uint8_t byte = 0;
    if (!readValue(in, byte))
        return false;
    flag = byte != 0;
    return true;
}

} // namespace

AutoTurretObject::AutoTurretObject() {
    makeUniqueName();
}

AutoTurretObject::~AutoTurretObject() {
    targetName.clear();
    target.release();
    weapon.release();
}

Ref<AutoTurretObject> AutoTurretObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<AutoTurretObject>(in);
}

// Must succeed before the weapon's switches can be set, since they live on the weapon created
// here. On failure the turret has no weapon and update does nothing.
bool AutoTurretObject::initWeapon(WeaponType type, const Matrix4& placement) {
    setTransform(placement);
    weapon = NPCWeapon::create(type, true);
    if (weapon.isNull()) {
        errorLog.write("Rize-Dezedo 5000 failed to initialize: NPCWeapon::create failed on type ", type, "\n");
        return false;
    }
    // The turret's own spread and box decide where its shots go; they
    // alert nobody.
    weapon->makeNoise = 0;
    weapon->muzzleOffset = Vector4();
    weapon->exact = 1;
    if (weapon->muzzleEffect.isValid())
        weapon->muzzleEffect->clearOffsets(true, true, true);
    return true;
}

// Scatters the direction and rebuilds the three axis rows of the matrix around it; the translation
// in M[12] to M[14] stays as it was. Each random number in 0 to 1 is mapped to -1 to 1 and scaled
// by the spread: with a horizontal spread of 0.1, a draw of 0.75 adds 0.05 to x. Horizontal spread
// acts on world x and z, vertical on y. Three numbers are drawn even when both spreads are 0.
void AutoTurretObject::aimAlong(Matrix4& m, Vector4 d, float horizontal, float vertical) {
    d.normalize();
    const float r1 = globalRandom.nextFloat();
    const float r2 = globalRandom.nextFloat();
    const float r3 = globalRandom.nextFloat();
    d.x += horizontal * (2.0f * r3 - 1.0f);
    d.y += vertical * (2.0f * r2 - 1.0f);
    d.z += horizontal * (2.0f * r1 - 1.0f);
    d.normalize();
    const Vector4 side(-d.z, 0.0f, d.x, 0.0f);
    const Vector4 up = Vector4::cross(d, side);
    const float axes[3][4] = {{side.x, side.y, side.z, 0.0f}, {up.x, up.y, up.z, 0.0f}, {d.x, d.y, d.z, d.w}};
    for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 4; ++c)
            m.M[4 * a + c] = axes[a][c];
}

void AutoTurretObject::setTarget(const Ref<Object>& object) {
    target = object;
    // Projectile weapons aim their own shells at the target, scattered by
    // the turret's horizontal spread.
    if (weapon.isValid() && lobsAtTarget(weapon->getType())) {
        // The launcher takes the spread times 100, so a horizontal spread of 0.05 becomes 5.
        weapon->setTarget(object);
        if (auto* launcher = dynamic_cast<NPCProjectileWeapon*>(weapon.get()))
            launcher->aimSpread = spread[0] * 100.0f;
    }
}

void AutoTurretObject::update(float dt) {
    if (!active || weapon.isNull()) {
        // Keeping the timer at 0 while idle means no firing debt builds up, and the first active
        // update fires at once.
        fireTimer = 0.0f;
        return;
    }
    // Without a target this axis is the aim, and mTransform itself is not scattered, so the spread
    // does not add up from frame to frame.
    Vector4 direction = mTransform.column(2);
    if (Object* aimed = target.get()) {
        Vector4 at = aimed->getPosition();
        if (aimed->getKind() == npcObjectKind)
            at.y += turretCharacterAimHeight;
        const Vector4 toTarget = at - getPosition();
        // A target at the turret's own point gives no direction: the turret
        // keeps firing along its own axis.
        if (toTarget.lengthSquared() > 0.0f) {
            // The unscattered direction is kept for the shots below, while the turret's visible
            // transform gets a scatter of its own.
            direction = toTarget.normalized();
            aimAlong(mTransform, direction, spread[0], spread[1]);
            setAwake(true);
        }
    }
    fireTimer -= dt;
    const bool useBox = placementBox.lengthSquared() > smallestBox;
    Vector4 box;
    if (useBox)
        box = Vector4::transformed(mTransform, Vector4(placementBox.x, placementBox.y, placementBox.z, 0.0f));
    if (fireTimer > 0.0f)
        return;
    // Each shot pays one interval back into the timer until it is positive again. With an interval
    // of 0.1 and a rate scale of 2, a shot costs 0.05: from 0, an update of 0.12 takes the timer
    // to -0.12, then -0.07, -0.02 and 0.03, which is three shots if the cap allows them. The cap
    // bounds the work after a long frame; time still owed carries over to the next update.
    for (int shot = 0; shot < turretMaxShotsPerUpdate; ++shot) {
        fireTimer += weapon->getShotInterval() / rateScale;
        Matrix4 muzzle = mTransform;
        aimAlong(muzzle, direction, exactAim ? 0.0f : spread[0], exactAim ? 0.0f : spread[1]);
        if (useBox) {
            const Vector4 half = box * 0.5f;
            const Vector4 offset =
                Random::pointInBox(Vector4(-half.x, -half.y, -half.z, 0.0f), Vector4(half.x, half.y, half.z, 0.0f));
            // The offset shifts only the muzzle copy, so the turret stays in place while its shots
            // start from random points.
            muzzle.M[12] += offset.x;
            muzzle.M[13] += offset.y;
            muzzle.M[14] += offset.z;
        }
        weapon->setTransform(muzzle);
        weapon->fire(exactAim, nullptr);
        // Turns the turret off after a single shot, even if more are due; another activation fires
        // one more.
        if (fireOnce) {
            active = false;
            return;
        }
        if (fireTimer > 0.0f)
            return;
    }
}

// Needs the level's objects to exist, which is why init only stores the name. The name is cleared
// after the lookup, so a second call does nothing. A name that is not found clears the target.
void AutoTurretObject::resolveReferences() {
    if (targetName.empty())
        return;
    Ref<Object> found;
    if (Level* level = currentLevelPointer())
        found = level->findObject(targetName);
    setTarget(found);
    targetName.clear();
}

bool AutoTurretObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventActivate) {
        active = true;
    } else if (type == eventDeactivate) {
        active = false;
    } else if (type == eventCharacterAttack && event.isValid()) {
        targetName = static_cast<CharacterAttackEvent&>(*event).target;
        resolveReferences();
        // An attack order for an object that cannot be found stops the turret instead of leaving
        // it firing along its axis.
        active = target.isValid();
    }
    return Object::handleEvent(event, type);
}

// The field order has to match init, with the matrix-object part last. A turret without a weapon
// writes type 0 and all four weapon switches on.
bool AutoTurretObject::writeLevel(FileWriteStream& out) {
    const bool armed = weapon.isValid();
    writeValue(out, static_cast<std::uint16_t>(armed ? weapon->getType() : 0));
    writeValue(out, static_cast<std::uint8_t>(active ? 1 : 0));
    writeValue(out, static_cast<std::uint8_t>(fireOnce ? 1 : 0));
    writeValue(out, rateScale);
    writeString(out, target.isValid() ? target->getName() : std::string());
    for (float s : spread)
        writeValue(out, s);
    for (std::uint8_t flag : {armed ? weapon->playFireSound : std::uint8_t(1), armed ? weapon->showMuzzle : std::uint8_t(1),
                              armed ? weapon->showTracer : std::uint8_t(1), armed ? weapon->showBrass : std::uint8_t(1)})
        writeValue(out, static_cast<std::uint8_t>(flag ? 1 : 0));
    writeValue(out, static_cast<std::uint8_t>(exactAim ? 1 : 0));
    writeValue(out, placementBox.x);
    writeValue(out, placementBox.y);
    writeValue(out, placementBox.z);
    MatrixObject::writeLevel(out);
    return true;
}

// Adds nothing to the Object part: the fire timer, target and active switch are not written here.
bool AutoTurretObject::writeState(FileWriteStream& out) {
    Object::writeState(out);
    return true;
}

bool AutoTurretObject::readState(FileReadStream& in) {
    Object::readState(in);
    return true;
}

bool AutoTurretObject::init(FileReadStream& in) {
    std::uint16_t type = 0;
    // Records older than version 62 carry no switches, so sound, muzzle, tracer and brass all stay
    // on for them.
    bool switches[4] = {true, true, true, true};
    bool read = readValue(in, type) && readFlag(in, active) && readFlag(in, fireOnce) && readValue(in, rateScale) &&
                readStringInto(in, targetName);
    for (float& s : spread)
        read = read && readValue(in, s);
    if (read && in.getVersion() >= switchesVersion) {
        for (bool& flag : switches)
            read = read && readFlag(in, flag);
        read = read && readFlag(in, exactAim);
    }
    if (in.getVersion() >= boxVersion)
        read = read && readValue(in, placementBox.x) && readValue(in, placementBox.y) && readValue(in, placementBox.z);
    else
        placementBox = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    if (!read) {
        errorLog.write("Level: ", in.name(), ": file ends inside an automatic turret record\n");
        return false;
    }
    // Read before the weapon type is checked, so that a bad type is reported with the turret's
    // name and the record has been consumed to its end.
    if (!MatrixObject::init(in))
        return false;
    if (type >= weaponTypeCount) {
        errorLog.write("Level: ", in.name(), ": automatic turret ", getName(), " has weapon type ", type,
                       ", which is no weapon\n");
        return false;
    }
    if (!initWeapon(type, mTransform))
        return false;
    weapon->playFireSound = switches[0] ? 1 : 0;
    weapon->showMuzzle = switches[1] ? 1 : 0;
    weapon->showTracer = switches[2] ? 1 : 0;
    weapon->showBrass = switches[3] ? 1 : 0;
    return true;
}

void AutoTurretObject::drawDebug() {
    static const auto sizeVariable = bindConsoleVariable("debug.turret.size", &debugTurretSize);
    drawMarker(mTransform, Vector3(1.0f, 0.2f, 0.0f), false, false, false);
    const float s = debugTurretSize;
    const float h = spread[0], v = spread[1];
    // The spread pyramid's base lies at distance s, with half-widths of s times the spread: size 8
    // and spread 0.1 give 0.8. The corners run around the rim, so neighbouring indices share an
    // edge.
    const float corners[4][3] = {{-s * h, -s * v, s}, {-s * h, s * v, s}, {s * h, s * v, s}, {s * h, -s * v, s}};
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glMultMatrixf(mTransform.M);
    glEnable(GL_BLEND);
    // Additive blending makes a vertex with alpha 0 contribute nothing, which is how the lines and
    // faces fade out with distance.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_CULL_FACE);
    glBegin(GL_LINES);
    const auto fadingLine = [](float x, float y, float z) {
        glColor4f(1.0f, 0.2f, 0.0f, 1.0f);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glColor4f(1.0f, 0.2f, 0.0f, 0.0f);
        glVertex3f(x, y, z);
    };
    fadingLine(0.0f, 0.0f, 4.0f * s);
    for (const auto& c : corners)
        fadingLine(c[0], c[1], c[2]);
    glEnd();
    glColor4f(1.0f, 0.2f, 0.0f, 0.2f);
    drawBox(placementBox.x, placementBox.y, placementBox.z);
    glDepthMask(GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor4f(1.0f, 0.2f, 0.0f, 1.0f);
    drawBox(placementBox.x, placementBox.y, placementBox.z);
    // The polygon mode and the current colour are not among the pushed attribute groups, so both
    // are set back by hand.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDepthMask(GL_TRUE);
    // The spread pyramid's faces: top and bottom with vertical spread, the
    // sides with horizontal spread.
    glBegin(GL_TRIANGLES);
    const auto face = [&](int a, int b) {
        glColor4f(1.0f, 0.2f, 0.0f, 0.6f);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glColor4f(1.0f, 0.2f, 0.0f, 0.0f);
        glVertex3fv(corners[a]);
        glVertex3fv(corners[b]);
    };
    // With no vertical spread the top and bottom faces would coincide, and with additive blending
    // they would show twice as bright; the same holds for the sides.
    if (v > 0.0f) {
        face(1, 2);
        face(0, 3);
    }
    if (h > 0.0f) {
        face(0, 1);
        face(2, 3);
    }
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopMatrix();
    glPopAttrib();
}

} // namespace zv
