#pragma once
// Object groups: trees of a level gathered into one object.
//
// The group owns its members: they are in none of the level's lists or its
// name map; the group carries them through the level-of-detail and
// visibility passes, hands them to visible sets, writes them in its own
// level record and destroys them with itself. Beyond the group distance the
// whole group counts as one object, which saves the per-tree work. As the
// target of an event a group stands for its first member.
//
// Level record (kind 20): the object head, each tree as u32 3 and the
// tree's record, then the end marker 0x0B00B1E5. Groups are not saved.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/Matrix.h"
#include "world/Object.h"

namespace zv {

class frustum;

class GroupObject : public Object {
public:
    static constexpr ObjectKind kind = 20;
    static constexpr ObjectKind treeKind = 3;
    static constexpr std::uint32_t endMarker = 0x0B00B1E5u;
    // Squared group distance at a global level-of-detail factor of 1.
    static constexpr float farDistanceSquared = 250000.0f;

    static Ref<GroupObject> create();
    static Ref<Object> createFromLevel(FileReadStream& in);

    ~GroupObject() override;

    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return 0x86; }
    Vector4 getPosition() const override { return mTransform.column(3); }
    void setPosition(const Vector4& position) override;
    void rotateAboutAxis(int, float, bool) override {}
    void scaleAlongAxis(int, float) override {}
    void setVelocity(const Vector4&) override {}
    // A plain record: the members stay where they are.
    void setTransform(const Matrix4& transform) override { mTransform = transform; }
    Matrix4 getTransform() const override { return mTransform; }
    void updateLod() override;
    bool hasLevelOfDetail() const override { return true; }
    void updateVisible(float dt) override;
    void onAddedToLevel() override {}
    void drawDebug() override {}
    void addToVisibleSet(VisibleSet& set) override;
    bool writeLevel(FileWriteStream& out) override;
    Ref<Object> copyHandle() const override;
    Array<Ref<Object>> getTargets() const override;
    const char* getTypeName() const override { return "Group"; }
    bool init(FileReadStream& in) override;
    std::uint32_t getGroupMemberCount() const override { return static_cast<std::uint32_t>(mMembers.size()); }
    Cullable* getGroupMember(std::uint32_t index) const override { return mMembers[index]; }
    // The culling pass met the group: its members are tested against the
    // same view.
    void markGroupMembers(const frustum& view) override { cullMembers(view); }

    // False for an empty handle or an object already a member. The member's
    // name is cleared so it never enters the level's name map.
    bool addMember(Ref<Object> member);
    // Every member, untested (the static shadow bake).
    void addMembersToVisibleSet(VisibleSet& set);
    // The members of a partly visible near group against the view.
    void cullMembers(const frustum& view);
    // The sphere around every member's sphere; radius 10 at the origin
    // without members.
    void computeBounds();

    const std::vector<Object*>& members() const { return mMembers; }
    bool isFar() const { return mFar; }
    void setFar(bool far);

private:
    std::vector<Object*> mMembers;
    bool mFar = false;
    bool mWasFar = false;
    std::int32_t mLastVisibleCount = -1;
    Matrix4 mTransform;
};

} // namespace zv
