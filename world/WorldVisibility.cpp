#include "world/WorldVisibility.h"

#include <algorithm>
#include <vector>

#include "anim/ArmsMaterial.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "effects/ConsoleParticles.h"
#include "effects/ExplosionBlast.h"
#include "effects/PSystem.h"
#include "nature/Grass.h"
#include "effects/Impacts.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "scene/Culling.h"
#include "scene/VisibleSet.h"
#include "weapon/LaserNode.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponFactory.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/RoomObject.h"
#include "world/World.h"

namespace zv {

bool dumpVisibleSets = false;
bool sortTrees = true;

namespace {

// The current level as the culling passes see it; with no level loaded it
// holds nothing.
class LevelCullingScene final : public CullingScene {
public:
    std::uint32_t getRoomCount() const override {
        const Level* level = currentLevelPointer();
        return level ? level->rooms.size() : 0u;
    }
    CullingRoom* getCullingRoom(std::uint32_t index) const override {
        return currentLevelPointer()->rooms[index].get();
    }
    CullingRoom* findRoomAt(const Vector4& point) const override {
        return zv::findRoomAt(point, true).get();
    }
    std::uint32_t getSeparateCount() const override {
        const Level* level = currentLevelPointer();
        return level ? level->everywhereList.size() : 0u;
    }
    Cullable* getSeparate(std::uint32_t index) const override {
        return currentLevelPointer()->everywhereList[index];
    }
    // The level's player: his weapons and arms are drawn whatever the
    // frustum says.
    Cullable* getPlayer() const override { return Player::current(); }
    std::int32_t getFrameNumber() const override { return worldFrameCount; }
};

LevelCullingScene levelScene;

// The mirror of the plane y = h: x and z stay, y becomes 2h - y.
Matrix4 mirrorMatrix(float h) {
    Matrix4 m;
    m.setIdentity();
    m.M[5] = -1.0f;
    m.M[13] = 2.0f * h;
    return m;
}

// The view's straight-ahead direction: the mean of its four edges.
Vector4 aheadOf(const frustum& view) {
    Vector4 ahead(0.0f, 0.0f, 0.0f, 0.0f);
    for (int corner = 0; corner < 4; ++corner)
        ahead = ahead + view.getEdge(corner).normalized();
    return ahead.normalized();
}

// Every kind of particle system the level has loaded, one live particle
// each ahead of the eye, in the list that systems of that kind are drawn
// from (cloneEveryParticleKind).
void gatherEveryParticleKind(VisibleSet& set, const frustum& view) {
    for (const Ref<PSystem>& system : cloneEveryParticleKind(view.getEye(), aheadOf(view))) {
        if (pmaterial::isImpactDecalSystem(*system))
            set.impactDecalSystems.append(system.get());
        else
            set.addParticleSystem(system.get());
    }
}

// A weapon of every kind the level's items hand over, made once while the
// unseen start frames are due and let go after them: its view model (and
// whatever else the weapon draws in hand) is drawn in those frames, so that
// picking the first of its kind up does not wait for the driver to make the
// code of the held weapon's passes.
std::vector<Ref<Weapon>> handedWeapons;
bool handedWeaponsMade = false;

void gatherEveryHandedWeapon(VisibleSet& set) {
    // The unseen guns leave the game's random sequence as they found it (a
    // gun draws its first fidget's time when it is made): the level plays
    // the same draws with them as without.
    const std::uint32_t randomState = globalRandom.state;
    if (!handedWeaponsMade) {
        handedWeaponsMade = true;
        // The thrown and launched explosives are left out: making one of
        // their weapons makes and deletes an explosive object to load its
        // files, a body and an object number the level's play would feel.
        std::vector<std::int32_t> types;
        if (const Level* level = currentLevelPointer())
            for (std::uint32_t i = 0; i < level->allObjects.size(); ++i) {
                const auto* item = dynamic_cast<const ItemObject*>(level->allObjects[i].get());
                const std::int32_t type = item ? item->handedWeaponType() : 0;
                if (isPlayerWeaponType(type) && !isExplosiveWeaponType(type) &&
                    std::find(types.begin(), types.end(), type) == types.end())
                    types.push_back(type);
            }
        for (const std::int32_t type : types)
            if (Ref<Weapon> weapon = createWeapon(type); weapon.isValid()) {
                // Held, a gun's arms wear the level's arms material, whose
                // maps the driver's code is made for too.
                weapon->setArmMaterial(getArmsMaterial());
                handedWeapons.push_back(std::move(weapon));
            }
    }
    for (const Ref<Weapon>& weapon : handedWeapons)
        weapon->addToVisibleSet(set);
    globalRandom.state = randomState;
}

// A laser beam through the eye from a foot ahead of it, drawn on the unseen
// start frames: its sheath, its core and its glare over the screen are then
// made by the driver before a sight's beam first shows or first shines into
// the player's eye. Its sheath draws from the game's random sequence, which
// it leaves as it found it.
class UnseenLaser final : public LaserNode {
public:
    void draw() override {
        const std::uint32_t randomState = globalRandom.state;
        LaserNode::draw();
        globalRandom.state = randomState;
    }
};
Ref<UnseenLaser> unseenLaser;

void gatherUnseenLaser(VisibleSet& set, const frustum& view) {
    if (unseenLaser.isNull())
        unseenLaser = Ref<UnseenLaser>(new UnseenLaser);
    const Vector4 ahead = aheadOf(view);
    unseenLaser->start = view.getEye() + ahead;
    unseenLaser->end = view.getEye() - ahead;
    unseenLaser->color[0] = unseenLaser->color[1] = unseenLaser->color[2] = unseenLaser->color[3] = 1.0f;
    set.addRenderNode(unseenLaser.get());
}

} // namespace

void forgetHandedWeapons() {
    handedWeapons.clear();
    handedWeaponsMade = false;
    unseenLaser.release();
}

Weapon* firstHandedWeapon() {
    return handedWeapons.empty() ? nullptr : handedWeapons.front().get();
}

void initWorldVisibility() {
    static const bool bound = [] {
        bindConsoleVariable("world.dumpvis", &dumpVisibleSets);
        bindConsoleVariable("render.sort.trees", &sortTrees);
        return true;
    }();
    (void)bound;
    setCullingScene(&levelScene);
}

void gatherWorldVisibleSets(const frustum& view, bool environmentAllowsShadows, bool unseenFramePending) {
    Ref<Room> cameraRoom = findCameraRoom(view);
    setCameraRoom(cameraRoom);

    std::vector<Room*> inside, crossing;
    classifyRooms(cameraRoom, view, inside, crossing);
    if (unseenFramePending) {
        gatherEveryObject(visibleSet, view);
        gatherEveryParticleKind(visibleSet, view);
        gatherEveryHandedWeapon(visibleSet);
        gatherUnseenLaser(visibleSet, view);
    } else {
        forgetHandedWeapons();
        gatherVisibleObjects(inside, crossing, visibleSet, view);
    }
    collectConsoleParticles(visibleSet);
    // Grass fields cull their own patches.
    if (Level* level = currentLevelPointer())
        for (const Ref<Grass>& field : level->grass)
            if (field.isValid())
                visibleSet.grass.append(field.get());
    pmaterial::collectImpactSystems(visibleSet);
    collectWorldEffectSystems(visibleSet);
    visibleSet.sortAll(renderOptions.sort, sortTrees, true, true);

    const VisibleSetQueries& queries = getVisibleSetQueries();
    WaterSurface* water = visibleSet.nearestWater;
    if (renderOptions.reflections && water && queries.waterReflects && queries.waterReflects(*water)) {
        frustum mirrored = view;
        mirrored.transform(mirrorMatrix(queries.waterHeight ? queries.waterHeight(*water) : 0.0f));
        if (cameraRoom.isValid()) {
            inside.clear();
            crossing.clear();
            classifyRooms(cameraRoom, mirrored, inside, crossing);
            gatherVisibleObjects(inside, crossing, reflectedSet, mirrored);
            reflectedSet.sortAll(renderOptions.sort, sortTrees, false, false);
        }
    }

    if ((renderOptions.shadows || unseenFramePending) && environmentAllowsShadows) {
        if (unseenFramePending)
            gatherEveryObject(shadowSet, view);
        else
            gatherShadowCasters(shadowSet, view, *getLightDirection(), renderOptions.shadowDistance);
        shadowSet.sortAll(false, sortTrees, false, false);
    }
}

void dumpWorldVisibleSets() {
    if (!dumpVisibleSets)
        return;
    dumpVisibleSets = false;
    visibleSet.dump("visibleSet.txt");
    reflectedSet.dump("reflectedSet.txt");
    shadowSet.dump("shadowSet.txt");
}

void clearWorldVisibleSets() {
    visibleSet.clear();
    reflectedSet.clear();
    shadowSet.clear();
}

} // namespace zv
