#pragma once
// Objects placed by one stored 4x4 transform and nothing else: no physics
// node and no mesh of their own. Cameras, turrets, spawn points, decals,
// glue and the like derive from it and add their own fields after its level
// record (the automatic turret stores its own fields first).
//
// The bounding-sphere centre follows the matrix's position whenever the
// position or the whole transform is set here; derived classes that replace
// those setters decide for themselves.
//
// Level record: the object head, then the 16 floats of the matrix in element
// order. The writer stores the matrix settled (settledPose: orthonormalised
// twice unless it already is, so drift from repeated editing settles and an
// unmoved object keeps its bytes) without touching the object's own matrix;
// the reader repairs a degenerate matrix once.

#include "core/Matrix.h"
#include "world/Object.h"

namespace zv {

class MatrixObject : public Object {
public:
    MatrixObject();
    ~MatrixObject() override;

    Vector4 getPosition() const override;
    // Moves the translation only; the axes stay as they are.
    void setPosition(const Vector4& position) override;
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override;
    bool writeLevel(FileWriteStream& out) override;
    const char* getTypeName() const override { return "Object"; }
    // Leaves the matrix as it was and reads no further when the object head
    // fails.
    bool init(FileReadStream& in) override;

    // Places the object by the given matrix; true when it took it.
    virtual bool applyTransform(const Matrix4& transform);

protected:
    Matrix4 mTransform;

private:
    void centreOnPosition();
};

} // namespace zv
