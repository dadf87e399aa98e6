#pragma once
// Underbrush objects: the level objects that place underbrush fields.
//
// The object's matrix places and turns a rectangle of its width (along its
// x axis) and depth (along its z axis), centred on it; its record names the
// underbrush definition file. The object owns the field (nature/Underbrush.h),
// registers it in the level's underbrush list while it is in the level, so
// that the renderer, shots and the environment reset find it, and updates it
// every frame with the world's view.
//
// Level record (kind 32), after the object head: the 16 floats of the matrix
// (rotation re-orthonormalised when written), the file name (zero-
// terminated), then little-endian f32 width and depth. A file that cannot be
// read leaves the object without a field; the level loads on.
//
// Main thread only.

#include <string>

#include "core/Ref.h"
#include "nature/Underbrush.h"
#include "world/MatrixObject.h"

namespace zv {

class UnderBrushObject : public MatrixObject {
public:
    static constexpr ObjectKind kind = 32;

    static Ref<Object> createFromLevel(FileReadStream& in);

    UnderBrushObject();
    ~UnderBrushObject() override;

    ObjectKind getKind() const override { return kind; }
    // Visible updates only.
    std::uint16_t getListFlags() const override { return 0x87; }
    void updateVisible(float dt) override;
    void addToLevel() override;
    void removeFromLevel() override;
    bool writeLevel(FileWriteStream& out) override;
    const char* getTypeName() const override { return "UnderBrush"; }
    bool init(FileReadStream& in) override;
    using MatrixObject::init;

    // (Re)loads the field from the file name, the matrix, width and depth.
    void loadUnderbrush();

    const Ref<Underbrush>& getField() const { return field; }

    Ref<Underbrush> field;
    float width = 50.0f;
    float depth = 50.0f;
    std::string fileName;
};

} // namespace zv
