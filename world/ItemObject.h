#pragma once
// Items: weapons, grenades and health packs lying in the world, and the
// mounted guns a character steps behind and operates.
//
// An item is a mesh object typed by its item type (not the weapon type it
// hands over). Every frame, once its pick-up delay has run out, it offers
// itself to the player when the player is within its pick-up range; the
// player picks ordinary items up and mounts mounted guns.
//
//     zv::Ref<zv::ItemObject> dropped = zv::ItemObject::createForNpcWeapon(weaponType);
//     if (dropped) { dropped->setRounds(loaded, carried); dropped->setPickUpDelay(1.0f); }
//
// Without a player in the level no offer is made.
//
// Level record (kind 14): the object head, the transform (16 f32), u32 item
// type, then from version 54 the loaded and carried rounds (i16 each) and
// from version 88 the enabled byte.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "sound/SoundEffect.h"
#include "world/MeshObject.h"

namespace zv {

using ItemType = std::int32_t;

class Player;

// The item type a dropped weapon of that type becomes; 0 when it has none.
ItemType itemTypeForWeapon(std::int32_t weaponType);

class ItemObject : public MeshObject {
public:
    static constexpr ObjectKind kind = 14;
    static constexpr const char* pickupSoundName = "base/sound/interaction/kachunk.wav";

    ItemObject();
    ~ItemObject() override;

    static Ref<ItemObject> createFromLevel(FileReadStream& in);
    static Ref<ItemObject> create(ItemType type);
    static Ref<ItemObject> createForNpcWeapon(std::int32_t weaponType);
    static void loadPickupSound();
    static void releasePickupSound();
    static const Ref<SoundEffect>& pickupSound();

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return listFlagNoLateUpdate; }
    void update(float dt) override;
    void addToVisibleSet(VisibleSet& set) override;
    bool writeLevel(FileWriteStream& out) override;
    const char* getTypeName() const override { return "Item"; }
    bool init(FileReadStream& in) override;
    using MeshObject::init;

    virtual bool initByType(ItemType type);

    void pickUp(Player& player);
    bool canBeMountedBy(const Object* character) const;
    void setUser(const Ref<Object>& user);
    Ref<Object> getUser() const { return mUser; }
    bool isMountedGun() const { return mMounted; }
    bool isNpcUsable() const { return mNpcUsable; }
    const Vector4& getMountPoint() const { return mMountPoint; }
    const Vector4& getPivotPoint() const { return mPivotPoint; }
    void setRounds(std::int32_t loaded, std::int32_t carried) {
        mLoadedRounds = loaded;
        mCarriedRounds = carried;
    }
    void setStoredAim(float a, float b);
    void getStoredAim(float& a, float& b) const;

    const std::string& getDisplayName() const { return mDisplayName; }
    ItemType getItemType() const { return mItemType; }
    std::int32_t getWeaponType() const { return mWeaponType; }
    // The weapon id picking the item up hands the player (0 for a health
    // pack and a mounted gun, which hand none).
    std::int32_t handedWeaponType() const;
    float getPickUpDelay() const { return mPickUpDelay; }
    void setPickUpDelay(float seconds) { mPickUpDelay = seconds; }
    std::int32_t getLoadedRounds() const { return mLoadedRounds; }
    std::int32_t getCarriedRounds() const { return mCarriedRounds; }
    float getPickUpRange() const { return mPickUpRange; }
    bool isEnabled() const { return mEnabled; }
    float getHeat() const { return mHeat; }
    void setHeat(float heat) { mHeat = heat; }
    bool isOverheated() const { return mOverheated; }
    void setOverheated(bool on) { mOverheated = on; }

private:
    std::string mDisplayName = "item";
    ItemType mItemType = 0;
    std::int32_t mWeaponType = 0;
    float mPickUpDelay = 0.0f;
    std::int32_t mCarriedRounds = 0;
    std::int32_t mLoadedRounds = 0;
    float mPickUpRange = 81.0f;
    bool mNpcUsable = false;
    bool mMounted = false;
    Vector4 mMountPoint;
    Vector4 mPivotPoint;
    bool mOverheated = false;
    float mHeat = 0.0f;
    float mStoredAim[2] = {0.0f, 0.0f};
    bool mStoredAimValid = false;
    bool mEnabled = true;
    Ref<Object> mUser;
};

} // namespace zv
