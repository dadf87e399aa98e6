/*
 * Builds weapons, health packs and mounted guns from a table row and lets the player take or
 * operate them. Both create and init go through initByType, which copies the row's values,
 * describes the physics body and loads a mesh. update then watches the distance to the player and
 * reports a touch, while pickUp hands over the contents and ends the item. Mounted guns are never
 * picked up; they use canBeMountedBy, setUser and the stored aim instead. The mount points, body
 * settings and pickup sound are shared by all items.
 */
#include "world/ItemObject.h"

#include <cmath>
#include <utility>
#include <vector>

#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "physics/PhysicsNode.h"
#include "world/Event.h"
#include "world/LevelLoader.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

// Item types and weapon types are separate numberings: item type 5 carries weapon type 12, for
// example. A weapon type of 0 means the item is no weapon, and where several meshes are listed one
// is picked at random.
struct ItemTypeRow {
    ItemType type;
    std::int32_t weaponType;
    std::vector<const char*> meshes;
    const char* displayName;
    std::int32_t carried;
    std::int32_t loaded; // -1: the construction value
    float range;         // 0: the construction value
    bool mounted;
    bool npcUsable;
};

const std::vector<ItemTypeRow>& itemTypeTable() {
    static const std::vector<ItemTypeRow> rows = {
        {1, 1, {"base/weapon/coltnavy/colt_npc.mesh"}, "a Colt Navy Revolver", 12, 6, 0, false, false},
        {2, 2, {"base/weapon/springfield/springfieldLOW.mesh"}, "a Springfield Musket", 1, 1, 0, false, false},
        {3, 20, {"base/weapon/m7rifle/m7LOW.mesh"}, "an M7 Combat Rifle", 76, 38, 0, false, false},
        {5, 12, {"base/prop/ww1/zeppelin/maxim_gun.mesh"}, "a Mounted Maxim Machine Gun", 2500, 2500, 49.0f, true,
         false},
        {6, 3, {"base/weapon/morganjames/morgan_jamesLOW.mesh"}, "a Morgan James Sniper Rifle", 10, 1, 0, false,
         false},
        {7, 7, {"base/weapon/mp34/mp34_npc.mesh"}, "an MP34 Sub Machine Gun", 50, 50, 0, false, false},
        {8, 11, {"base/weapon/ar55/ar55.mesh"}, "an AR55 Assault Rifle", 120, 40, 0, false, false},
        {9, 4, {"base/weapon/henryrifle/henryLOW.mesh"}, "a Henry Repeating Rifle", 30, 15, 0, false, false},
        {10, 10, {"base/weapon/nagant/nagantlod.mesh", "base/weapon/nagant/nagantlod_bayonet.mesh"},
         "a Nagant Rifle", 10, 5, 0, false, false},
        {11, 9, {"base/weapon/gewehr/gewehr.mesh", "base/weapon/gewehr/gewehr_bayonet.mesh"}, "a Gewehr 98 Rifle",
         10, 5, 0, false, false},
        {12, 6, {"base/weapon/c96/c96_npc.mesh"}, "a Mauser C96 Pistol", 40, 10, 0, false, false},
        {13, 5, {"base/weapon/luger/luger_npc.mesh"}, "a Luger Pistol", 32, 8, 0, false, false},
        {14, 8, {"base/prop/maxim/maxim_lod.mesh"}, "a Maxim Machine Gun", 2500, 2500, 49.0f, true, true},
        {15, 0, {"base/prop/healthpack/healthpack.mesh"}, "a Health Pack", 1, -1, 0, false, false},
        {16, 16, {"base/weapon/ma22artillery/npc_artillery.mesh"}, "an MA22 Artillery Launcher", 40, 40, 0, false,
         false},
        {17, 17, {"base/weapon/shotgun/shotgun_npc.mesh"}, "an Automatic Shotgun", 30, 12, 0, false, false},
        {18, 15, {"base/weapon/stickgrenade/stick_grenade.mesh"}, "a Stick Grenade", 1, -1, 0, false, false},
        {20, 18, {"base/weapon/98k/98kLOW.mesh"}, "a 98k Rifle", 8, 8, 0, false, false},
        {21, 22, {"base/weapon/handbomb/handbomb.mesh"}, "a Hand Bomb", 1, -1, 0, false, false},
        {22, 23, {"base/weapon/smg/smg_npc.mesh"}, "an AMP60 Machine Pistol", 300, 300, 0, false, false},
        {23, 24, {"base/prop/ww1/germanartillery/ger_howitzer.mesh"}, "a Howitzer", 40, 1, 100.0f, true, false},
        {24, 25, {"base/prop/ww1/trenchrocket/trenchrocketbase2.mesh"}, "a Trench Rocket Launcher", 1, 1, 0, true,
         false},
        {25, 26, {"base/weapon/sniper/tripod.mesh"}, "a DNGr Sniper Rifle", 2500, 2500, 0, true, false},
        {26, 27, {"base/weapon/futurepistol/pistolLOW.mesh"}, "a DNGr Pistol", 60, 30, 0, false, false},
        {27, 28, {"base/weapon/cannon/cannon.mesh"}, "a Cannon", 1, 1, 100.0f, true, false},
        {28, 19, {"base/weapon/fmg/fmg_npc.mesh"}, "an FMG Experiment", 40, 40, 0, false, false},
    };
    return rows;
}

// The types have gaps, 4 and 19 among them, so the rows are searched instead of indexed. A type
// without a row gives null.
const ItemTypeRow* findItemType(ItemType type) {
    for (const ItemTypeRow& row : itemTypeTable())
        if (row.type == type)
            return &row;
    return nullptr;
}

// Mount and pivot points of the mounted guns, by weapon type; the console
// variables "<prefix>.mount.x" and so on tune them.
struct MountPoints {
    std::int32_t weaponType;
    const char* prefix;
    float mount[3];
    float pivot[3];
    // Becomes the w of both the mount and the pivot point.
    float w;
};

// Not const, because the console variables write straight into these rows. The bound addresses
// stay good since the array lives as long as the program.
MountPoints mountPoints[] = {
    {8, "maxim", {-0.1f, 2.5f, 3.6f}, {0.0f, 0.0f, 1.0f}, 1.0f},
    {12, "zepmaxim", {-0.08f, 1.0f, 2.8f}, {0.0f, 0.0f, 0.0f}, 1.0f},
    {26, "dngr", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f},
    {28, "cannon", {-1.0f, 2.0f, 5.0f}, {0.0f, 1.1f, 1.3f}, 0.0f},
    {24, "howitzer", {-3.0f, 5.0f, 20.0f}, {0.0f, -1.28f, 0.0f}, 0.0f},
    {25, "rocket", {0.0f, 2.0f, 5.0f}, {0.0f, 1.1f, 1.3f}, 0.0f},
};

MountPoints* findMountPoints(std::int32_t weaponType) {
    for (MountPoints& points : mountPoints)
        if (points.weaponType == weaponType)
            return &points;
    return nullptr;
}

void bindMountPoints(MountPoints& points) {
    const std::string prefix = points.prefix;
    const char* axes[3] = {".x", ".y", ".z"};
    for (int i = 0; i < 3; ++i) {
        bindConsoleVariable(prefix + ".mount" + axes[i], &points.mount[i]);
        bindConsoleVariable(prefix + ".pivot" + axes[i], &points.pivot[i]);
    }
}

struct ItemBodyVariables {
    float linearDamp = 0.5f;
    float angularDamp = 0.5f;
    float sleepEnergy = 10.0f;
    float sleepDamp = 0.0f;
    std::uint32_t iterations = 2;
} itemBody;

// Binds once, however many items are made. initByType copies the values into each new body's
// description, so a change shows in items created after it.
void bindItemBodyVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    bindConsoleVariable("item.linear-damp", &itemBody.linearDamp);
    bindConsoleVariable("item.angular-damp", &itemBody.angularDamp);
    bindConsoleVariable("item.sleep.energy", &itemBody.sleepEnergy);
    bindConsoleVariable("item.sleep.damp", &itemBody.sleepDamp);
    bindConsoleVariable("item.iterations", &itemBody.iterations);
}

// One handle for all items, made on first use and returned by reference so that loading and
// releasing can replace it.
Ref<SoundEffect>& pickupSoundHandle() {
    static Ref<SoundEffect> sound;
    return sound;
}

bool itemFault(FileReadStream& in) {
    errorLog.write("Item: ", in.name(), ": file ends inside an item's record\n");
    return false;
}

} // namespace

// Goes from weapon type to item type and gives 0 for a weapon with no entry. Weapon type 9 gives
// item type 11, the Gewehr 98; weapon types 15 and 22 have no entry, so createForNpcWeapon returns
// an empty handle for them.
ItemType itemTypeForWeapon(std::int32_t weaponType) {
    static const std::pair<std::int32_t, ItemType> table[] = {
        {1, 1},   {2, 2},   {3, 6},   {4, 9},   {5, 13},  {6, 12},  {7, 7},   {8, 14},
        {9, 11},  {10, 10}, {11, 8},  {12, 5},  {16, 16}, {17, 17}, {18, 20}, {19, 28},
        {20, 3},  {23, 22}, {24, 23}, {25, 24}, {26, 25}, {27, 26}, {28, 27}};
    for (const auto& [weapon, item] : table)
        if (weapon == weaponType)
            return item;
    return 0;
}

ItemObject::ItemObject() {
    makeUniqueName();
}

ItemObject::~ItemObject() = default;

Ref<ItemObject> ItemObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<ItemObject>(in);
}

// An unknown type or a mesh that fails to load gives an empty handle.
Ref<ItemObject> ItemObject::create(ItemType type) {
    Ref<ItemObject> item(new ItemObject);
    if (!item->initByType(type))
        return {};
    item->setHandle(item);
    return item;
}

Ref<ItemObject> ItemObject::createForNpcWeapon(std::int32_t weaponType) {
    const ItemType type = itemTypeForWeapon(weaponType);
    if (type == 0)
        return {};
    return create(type);
}

// If loading fails the handle stays invalid, and pickUp then goes without the sound.
void ItemObject::loadPickupSound() {
    Ref<SoundEffect>& sound = pickupSoundHandle();
    sound = loadSoundEffect(pickupSoundName, false);
    if (sound.isValid()) {
        sound->setLoudness(1000.0f);
        sound->setRelative(true);
    }
}

void ItemObject::releasePickupSound() {
    pickupSoundHandle() = Ref<SoundEffect>();
}

const Ref<SoundEffect>& ItemObject::pickupSound() {
    return pickupSoundHandle();
}

// Fills the item from its row and then loads the mesh. The order matters: the mounted flag picks
// the body, the shape and the cull distance further down. A type of 0 or one without a row returns
// false, with the display name left as "item".
bool ItemObject::initByType(ItemType type) {
    mDisplayName = "item";
    if (type == 0)
        return false;
    const ItemTypeRow* row = findItemType(type);
    if (!row) {
        errorLog.write("unknown item type", type, "!\n");
        return false;
    }
    mWeaponType = row->weaponType;
    mDisplayName = row->displayName;
    mCarriedRounds = row->carried;
    // The health pack, stick grenade and hand bomb rows hold -1 and so keep the loaded count set
    // at construction.
    if (row->loaded >= 0)
        mLoadedRounds = row->loaded;
    if (row->range > 0.0f)
        mPickUpRange = row->range;
    mMounted = row->mounted;
    mNpcUsable = row->npcUsable;
    mItemType = type;
    // Registers the weapon with the level; the health pack has weapon type 0 and is left out.
    if (mWeaponType != 0)
        addLevelWeaponType(mWeaponType);

    PhysicsNodeDesc desc(mMounted ? 0 : 1);
    desc.setDensity(60.0f);
    desc.shapeGroup = mMounted ? 1 : 12;
    // Just loose items get body settings. A mounted gun has none, as it is not meant to be pushed
    // about.
    if (!mMounted) {
        bindItemBodyVariables();
        if (NxBodyDesc* body = desc.setBodyKind(1)) {
            body->solverIterationCount = itemBody.iterations;
            body->linearDamping = itemBody.linearDamp;
            body->angularDamping = itemBody.angularDamp;
            body->sleepEnergyThreshold = itemBody.sleepEnergy;
            body->sleepDamping = itemBody.sleepDamp;
        }
    }
    const auto n = static_cast<std::int32_t>(row->meshes.size());
    // Both ends of the range can come up: two meshes give 0 or 1, a single mesh gives 0.
    const std::int32_t chosen = globalRandom.rangeInt(0, n - 1);
    // A mounted gun collides with its full triangle mesh, a loose item with a plain box.
    const std::uint16_t shape = mMounted ? meshShapeTriangleMesh : meshShapeBox;
    // Every variant is loaded once so that a level package records them all.
    if (n > 1)
        for (const char* mesh : row->meshes) {
            // Each init gets its own copy, so whatever it does to the description does not reach
            // the next one.
            PhysicsNodeDesc copy(desc);
            MeshObject::init(mesh, shape, copy);
        }
    PhysicsNodeDesc copy(desc);
    // The chosen mesh is loaded last, so it is the one the item ends up with after the loop has
    // gone through the variants.
    const bool ok = MeshObject::init(row->meshes[static_cast<std::size_t>(chosen)], shape, copy);
    if (mMounted)
        mCullDistance *= 3.0f;
    else if (mNode.isValid())
        mNode->setMaterial(9);
    return ok;
}

// Refreshes the gun's mount points and heat, runs the physics update, and then looks for a player
// close enough to touch the item.
void ItemObject::update(float dt) {
    if (MountPoints* points = findMountPoints(mWeaponType)) {
        static bool bound[std::size(mountPoints)] = {};
        // The distance from the start of the array is the row's index, so each row's console
        // variables are bound once, when the first item of that weapon type updates.
        const auto index = static_cast<std::size_t>(points - mountPoints);
        if (!bound[index]) {
            bindMountPoints(*points);
            bound[index] = true;
        }
        // Copied on each update, so a console change reaches guns already in the level.
        mMountPoint = Vector4(points->mount[0], points->mount[1], points->mount[2], points->w);
        mPivotPoint = Vector4(points->pivot[0], points->pivot[1], points->pivot[2], points->w);
        // Heat halves about every 3.2 seconds, whatever the frame rate.
        if (mWeaponType == 8 || mWeaponType == 12)
            mHeat *= std::exp(static_cast<float>(-0.21660849129246934 * dt));
    }
    PhysicsObject::update(dt);
    // No touch is reported while the delay runs. The update that uses it up goes on to the
    // distance test: with 0.5 left and steps of 0.25, the first returns and the second tests.
    if (mPickUpDelay > 0.0f) {
        mPickUpDelay -= dt;
        if (mPickUpDelay > 0.0f)
            return;
    }
    Player* player = Player::current();
    if (!player)
        return;
    const Vector4 p = player->getPosition(), q = getPosition();
    const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    // mPickUpRange is compared with the squared distance and so holds a square: the table's 49
    // reaches 7 units, its 100 reaches 10.
    if (dx * dx + dy * dy + dz * dz < mPickUpRange)
        player->touchItem(copyHandle());
}

// Gives 0 for what cannot be handed over as a weapon, mounted guns and the health pack. Item type
// 18 is fixed at 15, the same number its table row holds.
std::int32_t ItemObject::handedWeaponType() const {
    if (mMounted || mItemType == 15)
        return 0;
    return mItemType == 18 ? 15 : mWeaponType;
}

// The item type decides where the contents go: a health pack's carried count becomes health kits,
// stick grenades go to the second weapons, the rest to the main weapons. A fresh Colt Navy hands
// over weapon type 1 with 6 rounds loaded and 12 carried.
void ItemObject::pickUp(Player& player) {
    if (mMounted || !mEnabled)
        return;
    bool taken = true;
    if (mItemType == 15)
        player.mainWeapons.addHealthKits(mCarriedRounds);
    else if (mItemType == 18)
        taken = player.secondWeapons.addWeapon(handedWeaponType(), mCarriedRounds, 0);
    else
        taken = player.mainWeapons.addWeapon(handedWeaponType(), mLoadedRounds, mCarriedRounds);
    // A refused weapon stays in the level with its rounds untouched and makes no sound.
    if (!taken)
        return;
    // The sound is shared, so a second pickup soon after the first starts it over.
    if (pickupSoundHandle().isValid())
        pickupSoundHandle()->restart();
    setLifetime(0.0f);
}

bool ItemObject::canBeMountedBy(const Object* character) const {
    if (!mMounted || !mEnabled || !character)
        return false;
    const Matrix4 own = getTransform(), theirs = character->getTransform();
    auto flat = [](float x, float z) {
        const float length = std::sqrt(x * x + z * z);
        // An axis pointing straight up or down has no length on the ground; it stays zero, the dot
        // product is 0 and the test fails.
        return length > 0.0f ? Vector4(x / length, 0.0f, z / length, 0.0f) : Vector4(x, 0.0f, z, 0.0f);
    };
    const Vector4 a = flat(own.M[8], own.M[10]);
    const Vector4 b = flat(-theirs.M[8], -theirs.M[10]);
    return a.x * b.x + a.z * b.z > std::cos(0.7853982f);
}

// The old user is dealt with before mUser changes, since its kind tells whether the body was
// switched off. Passing an empty handle therefore frees the gun and brings its collision back.
// Users other than the player leave the body alone.
void ItemObject::setUser(const Ref<Object>& user) {
    if (mUser.isValid() && mUser->getKind() == playerObjectKind && mNode.isValid()) {
        mNode->setRaycastEnabled(true);
        mNode->setCollisionEnabled(true);
    }
    mUser = user;
    // The player's own view draws the gun it operates; rays and bodies pass.
    if (mUser.isValid() && mUser->getKind() == playerObjectKind && mNode.isValid()) {
        mNode->setRaycastEnabled(false);
        mNode->setCollisionEnabled(false);
    }
}

void ItemObject::setStoredAim(float a, float b) {
    mStoredAim[0] = a;
    mStoredAim[1] = b;
    mStoredAimValid = true;
}

// Leaves a and b as they are until an aim has been stored, so a caller should set them beforehand.
void ItemObject::getStoredAim(float& a, float& b) const {
    if (!mStoredAimValid)
        return;
    a = mStoredAim[0];
    b = mStoredAim[1];
}

// Both events end here and do not reach the base class. mEnabled gates pickUp and canBeMountedBy;
// update still reports touches while it is false.
bool ItemObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventActivate) {
        mEnabled = true;
        return true;
    }
    if (type == eventDeactivate) {
        mEnabled = false;
        return true;
    }
    return PhysicsObject::handleEvent(std::move(event), type);
}

// Hidden just while the player operates it; a gun used by another character is still drawn.
void ItemObject::addToVisibleSet(VisibleSet& set) {
    if (mUser.isValid() && mUser->getKind() == playerObjectKind)
        return;
    MeshObject::addToVisibleSet(set);
}

bool ItemObject::writeLevel(FileWriteStream& out) {
    Object::writeLevel(out);
    // An item that has not moved keeps the pose it was read with.
    for (float value : settledPose(storedPose()).M)
        writeValue(out, value);
    writeValue(out, static_cast<std::uint32_t>(mItemType));
    // The counts take 16 bits and init reads them back as signed, so 0 to 32767 survive the round
    // trip. The largest in the table is 2500.
    writeValue(out, static_cast<std::uint16_t>(mLoadedRounds));
    writeValue(out, static_cast<std::uint16_t>(mCarriedRounds));
    writeValue(out, std::uint8_t(mEnabled ? 1 : 0));
    return true;
}

bool ItemObject::init(FileReadStream& in) {
    // The result is kept for the end instead of returned at once, so the rest of the record is
    // still read and the stream stands at its end. typed is treated the same way.
    const bool head = Object::init(in);
    Matrix4 transform;
    for (float& value : transform.M)
        if (!readValue(in, value))
            return itemFault(in);
    std::uint32_t type = 0;
    if (!readValue(in, type))
        return itemFault(in);
    const bool typed = initByType(static_cast<ItemType>(type));
    // Stored counts replace those initByType took from the table, so this must come after it.
    // Older records keep the table's counts.
    if (in.getVersion() >= 54) {
        std::int16_t loaded = 0, carried = 0;
        if (!readValue(in, loaded) || !readValue(in, carried))
            return itemFault(in);
        mLoadedRounds = loaded;
        mCarriedRounds = carried;
        // Stored Maxim counts are not trusted: the guns are always full.
        if (mItemType == 14 || mItemType == 5)
            mLoadedRounds = mCarriedRounds = 2500;
    }
    repairStoredPose(in, transform);
    // The pose is set after initByType has built the body, and is left out when that failed.
    if (typed)
        setTransform(transform);
    // Records before version 88 hold no such byte, and mEnabled keeps the value it had.
    if (in.getVersion() >= 88) {
        std::uint8_t enabled = 1;
        if (!readValue(in, enabled))
            return itemFault(in);
        mEnabled = enabled != 0;
    }
    return head && typed;
}

} // namespace zv
