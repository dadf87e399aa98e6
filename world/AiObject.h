#pragma once
// Level objects that exist for the AI only: formations and AI hints derive
// from zv::AiObject. Such an object has no mesh and no physics; it is a
// placed transform with a marker colour for the debug view, kept in step
// with its navigation agent both ways: each frame it first takes the
// agent's transform (update), and after the physics step hands its own back
// when it was moved (updateFromPhysics).
//
// Level record: the object head, then the transform (16 f32 in element
// order). Subclasses append their own fields; the AI hint writes its own
// layout instead. AI objects are never written to saved games.
//
// Main thread only.

#include "core/Matrix.h"
#include "core/Vector.h"
#include "world/Object.h"

namespace zv {

class AiObject : public Object {
public:
    static constexpr ObjectKind kind = 23;

    AiObject();
    ~AiObject() override;

    ObjectKind getKind() const override { return kind; }
    Vector4 getPosition() const override;
    void setPosition(const Vector4& position) override;
    // Angles in radians. worldAxes: turn in place about a world axis;
    // otherwise about the object's own axis.
    void rotateAboutAxis(int axis, float angle, bool worldAxes) override;
    void scaleAlongAxis(int, float) override {}
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override { return transform; }
    void setVelocity(const Vector4&) override {}
    bool isPhysical() const override { return false; }
    void updateLod() override {}
    void update(float dt) override;
    void lateUpdate() override {}
    void updateVisible(float) override {}
    void updateFromPhysics() override;
    void addToLevel() override;
    void onAddedToLevel() override {}
    void onRemovedFromLevel() override {}
    void addToVisibleSet(VisibleSet&) override {}
    void drawDebug() override;
    void applyDamage(DamageInfo&, void*) override {}
    bool writeLevel(FileWriteStream& out) override;
    const char* getTypeName() const override { return "AiObject"; }
    void pushTransformToAgent() override;
    void pullTransformFromAgent() override;
    bool isSavable() const override { return false; }
    void resolveReferences() override {}
    // The object head and the transform; false (nothing applied) when the
    // head does not read or the stream ends inside the matrix.
    bool init(FileReadStream& in) override;

    // Places the object by the matrix, radius 1; true.
    virtual bool applyTransform(const Matrix4& m);

    Matrix4 transform;
    Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    Vector4 secondaryVector{0.0f, 0.0f, 0.0f, 0.0f};
    float circleRadius = 4.5f;
    bool showDirection = true;
    bool showCircle = false;

protected:
    // The marker, its drop and direction lines and the circle.
    void drawMarkerAndCircle();
};

} // namespace zv
