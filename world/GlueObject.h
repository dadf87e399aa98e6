#pragma once
// Glue: makes one object (the child) follow another (the parent), both
// named in the level. In the late-update pass the child takes the parent's
// translation, rotation or both, with or without the offset the two had when
// glued, and loses any velocity of its own. Activate glues (taking the offset
// anew), deactivate lets go. Explosives glue what they touch to themselves:
//
//     zv::Ref<zv::GlueObject> glue = zv::GlueObject::create(touched->getName(), getName());
//     glue->resolveReferences();
//     glue->addToLevel();
//
// Level record (kind 37): the matrix-object record, the child and parent
// names (zero-terminated), attached and keep-offset bytes, and from version
// 65 the follow-translation and follow-rotation bytes (true before).
// Saved state: the object state, a byte (1 when glued with both ends
// present) and then the offset in use (16 f32).
//
// Main thread only.

#include <string>

#include "world/MatrixObject.h"

namespace zv {

class GlueObject : public MatrixObject {
public:
    static constexpr ObjectKind kind = 37;

    GlueObject();
    ~GlueObject() override;

    static Ref<GlueObject> createFromLevel(FileReadStream& in);
    static Ref<GlueObject> create(const std::string& childName, const std::string& parentName);

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return 155; }
    void lateUpdate() override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    const char* getTypeName() const override { return "GlueObject"; }
    void resolveReferences() override;
    bool init(FileReadStream& in) override;

    virtual bool setup(const std::string& childName, const std::string& parentName, bool attached, bool keepOffset,
                       bool followTranslation, bool followRotation);

    void link();
    void computeOffset();
    void setAttached(bool attached) { mAttached = attached; }
    void setKeepOffset(bool keep) { mKeepOffset = keep; }

    const std::string& getChildName() const { return mChildName; }
    const std::string& getParentName() const { return mParentName; }
    const Ref<Object>& getChild() const { return mChild; }
    const Ref<Object>& getParent() const { return mParent; }
    const Matrix4& getOffset() const { return mOffset; }
    bool isAttached() const { return mAttached; }
    bool keepsOffset() const { return mKeepOffset; }
    bool followsTranslation() const { return mFollowTranslation; }
    bool followsRotation() const { return mFollowRotation; }

private:
    std::string mParentName;
    std::string mChildName;
    Matrix4 mSavedOffset;
    bool mSavedOffsetPending = false;
    Ref<Object> mParent;
    Ref<Object> mChild;
    Matrix4 mOffset;
    bool mAttached = false;
    bool mKeepOffset = false;
    bool mFollowTranslation = true;
    bool mFollowRotation = true;
};

} // namespace zv
