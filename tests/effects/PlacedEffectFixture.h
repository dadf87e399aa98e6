#pragma once
// A current level over the effect test folder: particle and effect files are
// written under base/ in the folder, which is the working directory, and the
// objects made are ended with the level.

#include "EffectFixture.h"
#include "core/Stream.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "tests/world/WorldFixture.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace zv::test {

class PlacedEffectTest : public EffectTest {
protected:
    void SetUp() override {
        EffectTest::SetUp();
        zv::levelOfDetail = zv::LevelOfDetail();
        zv::setCameraPosition(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
        folder.write("base/particle/burst.part", shortBurst);
        folder.write("base/particle/glow.part", endlessGlow);
        level = zv::createLevel();
        zv::setCurrentLevel(level);
    }
    void TearDown() override {
        zv::unloadLevel(false);
        worldtest::destroyMadeObjects();
        EffectTest::TearDown();
    }

    // The object's record as a level of the given version stores it.
    static zv::ByteArray recordOf(zv::Object& object, int version = static_cast<int>(zv::levelFileVersion)) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        EXPECT_TRUE(object.writeLevel(out));
        return bytes;
    }
    // Read by the level factory, as a level of that version does.
    static zv::Ref<zv::Object> readRecord(zv::ObjectKind kind, const zv::ByteArray& bytes,
                                          int version = static_cast<int>(zv::levelFileVersion)) {
        zv::MemReadStream in(&bytes);
        in.setName("test.lvl");
        in.setVersion(version);
        zv::Ref<zv::Object> object = zv::createLevelObject(kind, in);
        if (object.isValid())
            worldtest::madeObjects().push_back(object);
        return object;
    }

    zv::Ref<zv::Level> level;
};

} // namespace zv::test
