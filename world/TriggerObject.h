#pragma once
// Trigger volumes: physics objects whose shapes are trigger shapes.
//
// The physics reports every actor entering, leaving or staying inside the
// volume's shapes; the volume hands those reports, the events it receives,
// its per-frame update and the trigger's part of its level and saved
// records to its logic trigger (world/Trigger.h). It answers the player's
// use action through the trigger's use countdown and keeps a summary of its
// first shape for debug drawing.
//
// Level record (kind 18): the physics object's record, then the trigger's.
// Saved state: the object's state, then the trigger's.
//
// Main thread only.

#include <vector>

#include "core/Ref.h"
#include "world/PhysicsObject.h"
#include "world/Trigger.h"

namespace zv {

// Shape kinds of the summary (zv::shapeKindOf).
enum TriggerShapeKind : int {
    triggerShapeNone = 0,
    triggerShapeConvex = 1,
    triggerShapeTriangleMesh = 2,
    triggerShapeBox = 3,
    triggerShapeCapsule = 4,
    triggerShapeSphere = 5,
};

int shapeKindOf(const NxShapeDesc& shape);

// The colours debug drawing uses for a volume.
struct TriggerDebugColours {
    Vector4 fill;
    Vector4 line;
};

class TriggerObject : public PhysicsObject {
public:
    static constexpr ObjectKind kind = 18;

    static Ref<Object> createFromLevel(FileReadStream& in);

    ~TriggerObject() override;

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return 0x9D; }
    void setPosition(const Vector4& position) override;
    void scaleAlongAxis(int axis, float amount) override;
    void setTransform(const Matrix4& transform) override;
    // Never switched off by distance.
    void updateLod() override {}
    bool hasLevelOfDetail() const override { return false; }
    void update(float dt) override;
    void lateUpdate() override {}
    void updateVisible(float) override {}
    // With "debug.trigger" on (the default): drawShapes.
    void drawDebug() override;
    void onRemovedFromLevel() override {}
    void removeFromLevel() override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    const char* getTypeName() const override { return "Trigger"; }
    bool isSavable() const override { return true; }
    void resolveReferences() override;
    // The use prompt and the texts of the messages and objectives it sends.
    void addMessageTexts(std::vector<std::string>& texts) const override;
    bool init(FileReadStream& in) override;
    using PhysicsObject::init;
    void setHandle(const Ref<Object>& self) override;

    // The physics reports; other: the shape inside the volume.
    virtual void onEnter(NxShape& other);
    virtual void onLeave(NxShape& other);
    virtual void onStay(NxShape& other);
    // Builds the node from a description of trigger shapes.
    virtual bool setShapesFromDesc(PhysicsNodeDesc desc);

    Ref<Trigger> getTrigger() const { return mTrigger; }
    // Without a trigger the volume's node is disabled.
    void setTrigger(const Ref<Trigger>& trigger);
    void updateShapeBounds();
    int firstShapeKind() const;
    // The player's use action on the volume, when it offers a prompt.
    void beginUse();
    void cancelUse();
    TriggerDebugColours debugColours(float alpha) const;
    // The first shape in the state colours ("debug.trigger.alpha" scales
    // them) and a line to each resolved target; a volume without a trigger
    // draws its shape only.
    void drawShapes();

    Vector4 pointA{0.0f, 0.0f, 0.0f, 1.0f};
    float radiusA = 1.0f;
    Vector4 pointB{0.0f, 0.0f, 0.0f, 1.0f};
    float radiusB = 1.0f;
    Vector3 boxSize{10.0f, 10.0f, 10.0f};

private:
    Ref<Trigger> mTrigger;
};

// The objects a trigger volume stands for: a plain object is itself; a
// volume gives its connections' targets, volumes among them followed
// further. Nothing is collected deeper than 6.
void collectTriggerTargets(const Ref<Object>& object, std::vector<Ref<Object>>& out, int depth);

} // namespace zv
