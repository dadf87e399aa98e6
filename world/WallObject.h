#pragma once
// Walls: invisible collision boxes placed by level designers. A wall is a
// static box actor in one collision group, so it blocks only what that group
// blocks; groups 16 and 17 answer ray casts and other queries but collide
// with nothing. Activate and deactivate events switch the wall on and off
// (the actor follows at the next LOD pass). A wall can instead be shown as a
// stretched block mesh ("base/prop/block/block.mesh"), which makes it an
// ordinary collision box (group 1).
//
// Level record (kind 25): the object head (version 36 on), half extents
// (3 x f32), the pose (16 x f32, column-major), then u16 group and u8
// enabled (version 44 on; group 14, enabled before), u8 block shown
// (version 49 on). Group-28 walls belong to the destruction layer: with it
// in use ("UseApex" on and the layer running) they are ordinary boxes in
// group 28, without it they are refused.
//
// Main thread only.

#include <cstdint>

#include "anim/MeshInstance.h"
#include "world/PhysicsObject.h"

namespace zv {

class WallObject : public PhysicsObject {
public:
    static constexpr ObjectKind kind = 25;
    static constexpr std::int32_t defaultGroup = 14;
    static constexpr std::int32_t clothGroup = 28;

    WallObject();
    ~WallObject() override;

    static Ref<WallObject> createFromLevel(FileReadStream& in);

    // Activation and deactivation are the wall's own: consumed here.
    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return mBlock.isValid() ? 0x8E : 0x9E; }
    void updateLod() override;
    void update(float) override {}
    void addToVisibleSet(VisibleSet& set) override;
    void drawDebug() override { drawWall(); }
    bool writeLevel(FileWriteStream& out) override;
    bool init(FileReadStream& in) override;
    using PhysicsObject::init;
    const char* getTypeName() const override { return "Wall"; }
    bool isSavable() const override { return true; }

    virtual bool initWall(const Vector4& halfExtents, const Matrix4& pose, std::int32_t group);
    virtual void drawWall();
    void showBlock();
    void updateBlock();

    const Vector4& getHalfExtents() const { return mHalfExtents; }
    std::int32_t getGroup() const { return mGroup; }
    bool isEnabled() const { return mEnabled; }
    bool isBlockShown() const { return mBlockShown; }
    const Ref<MeshInstance>& getBlock() const { return mBlock; }
    // Red, green, blue and alpha of the debug box.
    Vector4 debugColour() const;

private:
    Vector4 mHalfExtents;
    std::int32_t mGroup = defaultGroup;
    bool mEnabled = true;
    Ref<MeshInstance> mBlock;
    bool mBlockShown = false;
};

} // namespace zv
