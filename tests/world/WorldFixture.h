#pragma once
// A small concrete object and a fixture with a current level.

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "core/LogChannel.h"
#include "tests/support/LogCapture.h"
#include "world/Level.h"
#include "world/Object.h"
#include "world/World.h"

namespace worldtest {

// Objects keep themselves alive through their own handle; only a forced
// destruction ends them. Tests register what they make here and end it.
inline std::vector<zv::Ref<zv::Object>>& madeObjects() {
    static std::vector<zv::Ref<zv::Object>> objects;
    return objects;
}

inline void destroyMadeObjects() {
    for (zv::Ref<zv::Object>& object : madeObjects())
        object.deleteObject();
    madeObjects().clear();
}

// The factory's steps: a handle, then the object keeps a copy of it.
template <class T> zv::Ref<T> adopt(T* raw) {
    zv::Ref<T> object(raw);
    object->setHandle(object);
    madeObjects().push_back(object);
    return object;
}

class TestObject : public zv::Object {
public:
    explicit TestObject(std::uint16_t listFlags = zv::listFlagNoLateUpdate) : mFlags(listFlags) {}
    zv::ObjectKind getKind() const override { return 99; }
    std::uint16_t getListFlags() const override { return mFlags; }
    zv::Vector4 getPosition() const override { return mTransform.column(3); }
    void setPosition(const zv::Vector4& p) override {
        mTransform.M[12] = p.x;
        mTransform.M[13] = p.y;
        mTransform.M[14] = p.z;
        mTransform.M[15] = p.w;
    }
    void setTransform(const zv::Matrix4& m) override { mTransform = m; }
    zv::Matrix4 getTransform() const override { return mTransform; }

    static zv::Ref<TestObject> make(std::uint16_t listFlags = zv::listFlagNoLateUpdate);

private:
    std::uint16_t mFlags;
    zv::Matrix4 mTransform;
};

// Listens to the error channel for the length of a test.
struct ErrorListener : zv::test::LogCapture {
    ErrorListener() : LogCapture(zv::errorLog) {}
};

inline zv::Ref<TestObject> TestObject::make(std::uint16_t listFlags) {
    return adopt(new TestObject(listFlags));
}

class LevelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        level = zv::createLevel();
        zv::setCurrentLevel(level);
    }
    void TearDown() override {
        zv::unloadLevel(false);
        destroyMadeObjects();
    }

    zv::Ref<zv::Level> level;
};

} // namespace worldtest
