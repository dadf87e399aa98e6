#pragma once
// Decal groups: decals laid out beforehand, kept in the level as one decal
// set (a flat-sprite particle system) whose particles are the decals.
//
// The group loads its ".part" file and then takes the particles saved in the
// level: every decal keeps the four corners, normal, tangent and binormal it
// was stored with. Designers edit one decal at a time: the selected entry is
// moved, turned and scaled through the object's transform operations, each
// acting on that decal's four corners in its own frame (origin the corners'
// mean, x along corner1 - corner0, z along corner1 - corner2). Without a
// valid selected entry the operations do nothing and the transform is the
// stored matrix.
//
// A group is drawn while the camera is within 250 units; the distance is
// tested only in frames in which the group was seen.
//
// Level record (kind 30): the object head, the set's path (zero-terminated)
// and the set's state record (effects/PSystem_state.cpp). Groups are not
// written into saved games.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "effects/PSystem.h"
#include "world/Object.h"

namespace zv {

class DecalGroup : public Object {
public:
    static constexpr ObjectKind kind = 30;
    // Drawn within 250 units of the camera.
    static constexpr float drawDistanceSquared = 62500.0f;

    DecalGroup();
    ~DecalGroup() override;

    // Reads a group; empty (the object destroyed) when its record fails.
    static Ref<DecalGroup> createFromLevel(FileReadStream& in);

    ObjectKind getKind() const override { return kind; }
    Vector4 getPosition() const override;
    void setPosition(const Vector4& position) override;
    void rotateAboutAxis(int axis, float angle, bool worldAxes) override;
    void scaleAlongAxis(int axis, float amount) override;
    void moveAlongAxis(int axis, float distance, bool worldAxes) override;
    // The stored matrix only: the decals stay where they are.
    void setTransform(const Matrix4& transform) override { mStoredMatrix = transform; }
    Matrix4 getTransform() const override;
    void setVelocity(const Vector4&) override {}
    bool isPhysical() const override { return false; }
    void updateLod() override {}
    void update(float dt) override;
    void updateVisible(float dt) override;
    void addToVisibleSet(VisibleSet& set) override;
    void drawDebug() override;
    void applyDamage(DamageInfo&, void*) override {}
    bool writeLevel(FileWriteStream& out) override;
    const char* getTypeName() const override { return "DecalGroup"; }
    bool isSavable() const override { return false; }
    bool init(FileReadStream& in) override;

    // Loads and starts the set of the ".part" file; false when it does not
    // load (or the path leaves the game's data).
    bool loadDecalSet(const std::string& path);

    const Ref<PSystem>& getDecalSet() const { return mDecalSet; }
    bool isCulled() const { return mCulled; }
    std::int32_t getSelectedEntry() const { return mSelectedEntry; }
    void setSelectedEntry(std::int32_t entry) { mSelectedEntry = entry; }

private:
    // A selected entry inside the set, whose set has corners to edit.
    bool hasSelection() const;
    // The selected entry's frame: origin the corners' mean, axes from its
    // edges.
    Matrix4 entryFrame() const;
    // Each corner of the selected entry taken as a point through the matrix.
    void transformEntry(const Matrix4& matrix);

    Matrix4 mStoredMatrix;
    Ref<PSystem> mDecalSet;
    bool mCulled = false;
    std::int32_t mSelectedEntry = 0;
};

} // namespace zv
