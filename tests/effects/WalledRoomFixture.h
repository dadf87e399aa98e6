#pragma once
// A current level over a started physics world with a floor (a static box
// of the room group, 3) and four walls and a ceiling 40 up around the
// origin (static boxes of the object group, 1), every one owned by one target object that keeps the
// hits it takes.

#include <memory>
#include <vector>

#include "character/DamageInfo.h"
#include "physics/PhysicsNode.h"
#include "tests/world/PhysicsLevelFixture.h"

namespace zv::test {

class HitTarget : public worldtest::TestObject {
public:
    void applyDamage(zv::DamageInfo& damage, void* extra) override {
        (void)extra;
        hits.push_back(damage);
    }
    std::vector<zv::DamageInfo> hits;
};

class WalledRoomTest : public worldtest::PhysicsLevelFixture {
protected:
    static constexpr std::uint16_t wallGroup = 1;
    static constexpr std::uint16_t floorGroup = 3;

    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        walls = worldtest::adopt(new HitTarget);
        // Walls 20 units out on each side, 40 high; the floor at y = -1.
        box(zv::Vector4(20.5f, 0.0f, 0.0f, 1.0f), zv::Vector4(0.5f, 40.0f, 21.0f, 0.0f));
        box(zv::Vector4(-20.5f, 0.0f, 0.0f, 1.0f), zv::Vector4(0.5f, 40.0f, 21.0f, 0.0f));
        box(zv::Vector4(0.0f, 0.0f, 20.5f, 1.0f), zv::Vector4(21.0f, 40.0f, 0.5f, 0.0f));
        box(zv::Vector4(0.0f, 0.0f, -20.5f, 1.0f), zv::Vector4(21.0f, 40.0f, 0.5f, 0.0f));
        box(zv::Vector4(0.0f, -1.5f, 0.0f, 1.0f), zv::Vector4(21.0f, 0.5f, 21.0f, 0.0f), floorGroup);
        box(zv::Vector4(0.0f, 40.5f, 0.0f, 1.0f), zv::Vector4(21.0f, 0.5f, 21.0f, 0.0f));
    }

    // A static box of half extents e at c, owned by the walls' target.
    NxActor* box(const zv::Vector4& c, const zv::Vector4& e, std::uint16_t group = wallGroup) {
        NxBoxShapeDesc shape;
        shape.dimensions = NxVec3(e.x, e.y, e.z);
        shape.group = group;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose.t = NxVec3(c.x, c.y, c.z);
        NxActor* actor = zv::createActor(desc);
        EXPECT_NE(actor, nullptr);
        if (actor) {
            mUserData.push_back(std::make_unique<zv::ActorUserData>());
            const zv::Ref<zv::Object> base = walls;
            mUserData.back()->set(base.weak(), base.weak());
            actor->userData = mUserData.back().get();
        }
        return actor;
    }

    zv::Ref<HitTarget> walls;

private:
    std::vector<std::unique_ptr<zv::ActorUserData>> mUserData;
};

} // namespace zv::test
