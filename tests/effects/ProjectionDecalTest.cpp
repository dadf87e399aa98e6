// Projected decals as level objects: the kind-44 record across data
// versions, the "vines2" rule, decal files and their cache, refused paths,
// the chain links, scaling and the distance at which a decal is drawn.

#include <gtest/gtest.h>

#include <filesystem>

#include "DecalFixture.h"
#include "core/Stream.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

using decaltest::DecalLevel;
using zv::ByteArray;
using zv::ProjectionDecalObject;
using zv::Ref;

// The version is set on the stream before writing because it decides which fields the record
// contains.
ByteArray recordOf(zv::Object& object, int version) {
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(version);
    object.writeLevel(out);
    return bytes;
}

// Gives null when the factory refuses the record. The test's list holds a reference to a decal
// that was read, so it lasts until the level is torn down.
Ref<ProjectionDecalObject> readDecal(const ByteArray& bytes, int version) {
    zv::MemReadStream in(&bytes);
    in.setName("decals.hab");
    in.setVersion(version);
    Ref<zv::Object> object = zv::createLevelObject(ProjectionDecalObject::kind, in);
    if (object.isNull())
        return {};
    worldtest::madeObjects().push_back(object);
    // Going through the block of the object gives a typed reference that shares its count with the
    // first one, instead of a second, independent owner.
    return zv::WeakRef<ProjectionDecalObject>(object.block()).lock();
}

class ProjectionDecalTest : public DecalLevel {
protected:
    // The base fixture has to run first, because it sets up the folder that the material is
    // written to.
    void SetUp() override {
        DecalLevel::SetUp();
        folder->write("base/decals/plain.mat", "MadeOf Wood\n");
    }
};

TEST_F(ProjectionDecalTest, TheRecordKeepsItsFieldsAcrossDataVersions) {
    struct Case {
        int version;
        bool onRoomsStored;
        bool geometryByte;
    };
    // The versions stand on both sides of each change: 85 and 86 for the on-rooms byte, 90 and 91
    // for the geometry byte, and then the current one.
    const Case cases[] = {{85, false, false}, {86, true, false}, {90, true, false}, {91, true, true},
                          {static_cast<int>(zv::levelFileVersion), true, true}};
    for (const Case& c : cases) {
        Ref<ProjectionDecalObject> decal = worldtest::adopt(new ProjectionDecalObject);
        decal->load("base/decals/plain.mat");
        decal->setName("mark");
        decal->setScale({2.0f, 3.0f, 4.0f});
        // The switches are set against their defaults where it matters. A value of false for
        // mOnRooms can only come back from a stored byte, so the version 85 record returns true.
        decal->mOnRooms = false;
        decal->mOnObjects = true;
        decal->mReserved = true;
        decal->mAlignToGround = true;
        const ByteArray bytes = recordOf(*decal, c.version);
        // Version 85 and before have no on-rooms byte, 90 and before no
        // geometry byte.
        const ByteArray shorter = recordOf(*decal, 85);
        // Version 85 has neither byte and serves as the base length. The difference is 0 for 85, 1
        // for 86 and 90, and 2 from 91 on.
        EXPECT_EQ(bytes.size() - shorter.size(), std::size_t(c.onRoomsStored) + std::size_t(c.geometryByte))
            << c.version;
        Ref<ProjectionDecalObject> read = readDecal(bytes, c.version);
        ASSERT_TRUE(read.isValid()) << c.version;
        EXPECT_EQ(read->getName(), "mark");
        EXPECT_EQ(read->getDecalPath(), "base/decals/plain.mat");
        EXPECT_FLOAT_EQ(read->getScale().z, 4.0f);
        EXPECT_TRUE(read->mOnObjects);
        EXPECT_TRUE(read->mReserved);
        EXPECT_TRUE(read->mAlignToGround);
        EXPECT_EQ(read->mOnRooms, !c.onRoomsStored) << "an old record keeps the default: onto rooms";
        EXPECT_TRUE(read->getMesh().isNull());
        // Writing the read decal again must give the same bytes. This also covers fields with no
        // check of their own.
        EXPECT_EQ(recordOf(*read, c.version), bytes) << c.version;
    }
}

// Tries every length from nothing up to one byte short of the whole record, so each field is the
// one cut at some point. A failed read must return null, mark the record as unreadable and log
// something, whichever field it stops in.
TEST_F(ProjectionDecalTest, ARecordCutShortGivesNoDecalAndSaysSo) {
    Ref<ProjectionDecalObject> decal = addDecal("cut", {1, 2, 3, 1}, {1, 1, 1});
    const ByteArray bytes = recordOf(*decal, static_cast<int>(zv::levelFileVersion));
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        worldtest::ErrorListener errors;
        const ByteArray cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_TRUE(readDecal(cut, static_cast<int>(zv::levelFileVersion)).isNull()) << length;
        EXPECT_TRUE(zv::lastLevelRecordUnreadable()) << length;
        EXPECT_FALSE(errors.text().empty()) << length;
    }
}

// A decal stored with its geometry: the record written by hand with a one
// triangle mesh after the switches.
ByteArray recordWithGeometry(const std::string& material, bool withGeometry) {
    ProjectionDecalObject decal;
    decal.load(material);
    ByteArray bytes = recordOf(decal, static_cast<int>(zv::levelFileVersion));
    // The geometry byte is the last one of a record without a mesh, so it can be overwritten in
    // place and the mesh data appended right behind it. A field added after that byte would break
    // this helper.
    bytes.back() = withGeometry ? 1 : 0;
    if (withGeometry) {
        ByteArray mesh;
        zv::MemWriteStream out(&mesh);
        decaltest::triangleMesh({{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}}})->write(out);
        bytes.insert(bytes.end(), mesh.begin(), mesh.end());
    }
    return bytes;
}

// The name and the stored geometry are both needed for the removal. The two other cases each lack
// one of them and the decal stays.
TEST_F(ProjectionDecalTest, StoredGeometryNamedVines2GoesAfterTheFirstFrame) {
    folder->write("base/decals/vines2.mat", "MadeOf Wood\n");
    struct Case {
        const char* material;
        bool geometry;
        bool removed;
    };
    for (const Case& c : {Case{"base/decals/vines2.mat", true, true}, Case{"base/decals/vines2.mat", false, false},
                          Case{"base/decals/plain.mat", true, false}}) {
        Ref<ProjectionDecalObject> decal =
            readDecal(recordWithGeometry(c.material, c.geometry), static_cast<int>(zv::levelFileVersion));
        ASSERT_TRUE(decal.isValid()) << c.material;
        // Reading only marks the decal for deletion; it is still returned and can be examined
        // here.
        EXPECT_EQ(decal->isDeleteFlagged(), c.removed) << c.material << " " << c.geometry;
        EXPECT_EQ(decal->getMesh().isValid(), c.geometry);
        if (c.geometry) {
            // Read, on the card and its arrays gone; the material is the
            // decal's.
            EXPECT_EQ(decal->getMesh()->vertexCount(), 0u);
            EXPECT_TRUE(decal->getMeshInstance().isValid());
            ASSERT_TRUE(decal->getMesh()->chunk(0).material.isValid());
            EXPECT_EQ(decal->getMesh()->chunk(0).material->getName(), c.material);
        }
    }
}

// A chain decal naming neighbours that are not in the level drops those
// links once the level has loaded, whether its record brought the geometry
// (no build then) or not; either way it writes the same record, and the
// geometry, gone from memory, is not stored again.
TEST_F(ProjectionDecalTest, AChainDropsLinksToNothingAlsoWhenItsGeometryWasStored) {
    const int version = static_cast<int>(zv::levelFileVersion);
    ProjectionDecalObject decal;
    decal.load("base/decals/plain.mat");
    decal.setName("link");
    decal.mChain = true;
    decal.setNext("gone");
    decal.setPrev("lost");
    // The same decal is recorded twice, with and without its links, so the two records differ in
    // nothing but the links.
    const ByteArray linked = recordOf(decal, version);
    decal.setNext("");
    decal.setPrev("");
    const ByteArray unlinked = recordOf(decal, version);
    ByteArray mesh;
    zv::MemWriteStream meshOut(&mesh);
    decaltest::triangleMesh({{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}}})->write(meshOut);
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        ByteArray bytes = linked;
        if (stored) {
            // Turns the record into one with geometry, in the same way as recordWithGeometry does.
            bytes.back() = 1;
            bytes.insert(bytes.end(), mesh.begin(), mesh.end());
        }
        Ref<ProjectionDecalObject> read = readDecal(bytes, version);
        ASSERT_TRUE(read.isValid());
        // Reading alone keeps the name, since the neighbour might come later in the level file.
        // The links are checked only in resolveReferences, so the decal must be in the level
        // before that call.
        EXPECT_EQ(read->nextName(), "gone");
        read->addToLevel();
        zv::currentLevel()->resolveReferences();
        EXPECT_EQ(read->nextName(), "");
        EXPECT_EQ(read->prevName(), "");
        // The expected record has a geometry byte of 0, so this also holds the decal that came
        // with a mesh to writing none.
        EXPECT_EQ(recordOf(*read, version), unlinked);
        // Taken out again so that the second pass does not meet another decal with the same name
        // in the level.
        read->removeFromLevel();
    }
}

TEST_F(ProjectionDecalTest, StoredGeometryThatDoesNotReadFailsTheRecord) {
    ByteArray bytes = recordWithGeometry("base/decals/plain.mat", true);
    // The six bytes come off the mesh at the end. The decal's own fields are whole, so the failure
    // can come only from the geometry.
    bytes.resize(bytes.size() - 6);
    worldtest::ErrorListener errors;
    EXPECT_TRUE(readDecal(bytes, static_cast<int>(zv::levelFileVersion)).isNull());
    EXPECT_NE(errors.text().find("stored geometry"), std::string::npos) << errors.text();
}

// A decal file is a run of words in which unknown ones are skipped and a later material replaces
// an earlier one. Without a usable material the path of the decal file itself is used, and without
// a complete defscale the x scale stays 5. "defscale 2 3" lacks its third number, so the 2 is not
// taken either.
TEST_F(ProjectionDecalTest, DecalFilesSetMaterialScaleAndFlip) {
    struct Case {
        const char* text;
        const char* material;
        float scaleX;
        bool flip;
    };
    const Case cases[] = {
        {"material base/a.mat defscale 1 2 3", "base/a.mat", 1.0f, false},
        {"texflip // a comment\nmaterial base/a.mat /* block */ material base/b.mat", "base/b.mat", 5.0f, true},
        {"unknown 7 words material base/a.mat texflip", "base/a.mat", 5.0f, true},
        // A value that does not read ends the text.
        {"defscale abc material base/a.mat texflip", "base/decals/t.dcl", 5.0f, false},
        {"defscale 2 3", "base/decals/t.dcl", 5.0f, false},
        // Paths outside base/ are refused.
        {"material /etc/passwd", "base/decals/t.dcl", 5.0f, false},
        {"material base/../../secret.mat", "base/decals/t.dcl", 5.0f, false},
        {"material", "base/decals/t.dcl", 5.0f, false},
    };
    for (const Case& c : cases) {
        // Each case writes a different text under one name, and the cache would keep answering
        // with the first.
        zv::clearDecalCaches();
        folder->write("base/decals/t.dcl", c.text);
        ProjectionDecalObject decal;
        decal.load("base/decals/t.dcl");
        EXPECT_EQ(decal.getMaterialPath(), c.material) << c.text;
        EXPECT_FLOAT_EQ(decal.getScale().x, c.scaleX) << c.text;
        EXPECT_EQ(decal.mTexFlip, c.flip) << c.text;
        EXPECT_EQ(decal.getDecalPath(), "base/decals/t.dcl");
    }
}

TEST_F(ProjectionDecalTest, ADecalFileIsReadFromDiskOncePerLevel) {
    folder->write("base/decals/once.dcl", "material base/decals/plain.mat defscale 1 2 3");
    ProjectionDecalObject first, second, third;
    first.load("base/decals/once.dcl");
    // With the file gone from disk, the second load can get its material and scale only from the
    // cache.
    std::filesystem::remove(folder->path("base/decals/once.dcl"));
    second.load("base/decals/once.dcl");
    EXPECT_EQ(second.getMaterialPath(), "base/decals/plain.mat");
    EXPECT_FLOAT_EQ(second.getScale().y, 2.0f);
    // Unloading the level empties the cache.
    zv::unloadLevel(false);
    worldtest::ErrorListener errors;
    third.load("base/decals/once.dcl");
    // With neither cache nor file the decal falls back on the path it was given, and the error
    // names the file.
    EXPECT_EQ(third.getMaterialPath(), "base/decals/once.dcl");
    EXPECT_NE(errors.text().find("once.dcl"), std::string::npos);
}

// The check is on the place a path leads to as well as on how it starts: "base/../outside.mat"
// begins with base/ and is refused, and "other/x.mat" is refused although it never climbs.
TEST_F(ProjectionDecalTest, PathsOutsideBaseAreRefusedAndNothingLoads) {
    for (const char* path : {"/etc/passwd.dcl", "base/../outside.mat", "../base/x.dcl", "other/x.mat"}) {
        worldtest::ErrorListener errors;
        ProjectionDecalObject decal;
        decal.load(path);
        EXPECT_EQ(decal.getMaterialPath(), "") << path;
        EXPECT_NE(errors.text().find("refused path"), std::string::npos) << path << errors.text();
    }
}

// The material has no texture to take a width and height from, so the ratio falls back to 1.
TEST_F(ProjectionDecalTest, AMaterialWithoutTextureKeepsASquareAspect) {
    ProjectionDecalObject decal;
    decal.load("base/decals/plain.mat");
    EXPECT_FLOAT_EQ(decal.getTextureAspect(), 1.0f);
    EXPECT_EQ(decal.getMaterialPath(), "base/decals/plain.mat");
}

// The axis is multiplied by 1 plus the amount, and that factor is not allowed below 0.01. From the
// starting scale of 5, 10, 5, an amount of -5 on axis 0 gives 5 * 0.01 = 0.05, not a negative
// size. Axis numbers wrap around in threes, so 4 means y and -1 means z.
TEST_F(ProjectionDecalTest, ScalingMultipliesOneAxisAndNeverReachesZero) {
    struct Case {
        int axis;
        float amount;
        zv::Vector3 scale;
    };
    const Case cases[] = {{0, -5.0f, {0.05f, 10, 5}}, {4, 1.0f, {5, 20, 5}}, {2, 0.5f, {5, 10, 7.5f}},
                          {-1, 1.0f, {5, 10, 10}}, {1, -0.99f, {5, 0.1f, 5}}};
    for (const Case& c : cases) {
        ProjectionDecalObject decal;
        decal.load("base/decals/plain.mat");
        decal.scaleAlongAxis(c.axis, c.amount);
        EXPECT_NEAR(decal.getScale().x, c.scale.x, 1e-5f) << c.axis << " " << c.amount;
        EXPECT_NEAR(decal.getScale().y, c.scale.y, 1e-5f) << c.axis << " " << c.amount;
        EXPECT_NEAR(decal.getScale().z, c.scale.z, 1e-5f) << c.axis << " " << c.amount;
    }
}

// The limit itself is already out of range: at 20.0 the decal is not drawn.
TEST_F(ProjectionDecalTest, ADecalOfRadiusOneIsDrawnWithinTwentyUnits) {
    Ref<ProjectionDecalObject> decal = addDecal("near", {0, 0, 0, 1}, {1, 1, 1});
    decal->centre = zv::Vector4(0, 0, 0, 1);
    decal->radius = 1.0f;
    for (const auto& [distance, drawn] : {std::pair{19.9f, true}, std::pair{20.0f, false}, std::pair{20.1f, false}}) {
        // The decal stays at the origin and the camera moves, so the z of the camera is the
        // distance. updateLod must follow each move, because the visible set goes by the range
        // found there.
        zv::setCameraPosition(zv::Vector4(0, 0, distance, 1));
        decal->updateLod();
        EXPECT_EQ(decal->isInRange(), drawn) << distance;
        zv::VisibleSet set;
        decal->addToVisibleSet(set);
        EXPECT_EQ(set.projectionDecals.count, drawn ? 1u : 0u) << distance;
    }
}

// Links are stored as names, so a rename has to be carried over to the neighbours that use the old
// name.
TEST_F(ProjectionDecalTest, ChainLinksFollowRenamesAndForgetOldNeighbours) {
    Ref<ProjectionDecalObject> a = addDecal("a", {0, 0, 0, 1}, {1, 1, 1});
    Ref<ProjectionDecalObject> b = addDecal("b", {1, 0, 0, 1}, {1, 1, 1});
    Ref<ProjectionDecalObject> c = addDecal("c", {2, 0, 0, 1}, {1, 1, 1});
    a->setNext("a");
    EXPECT_EQ(a->nextName(), "") << "a decal is not its own neighbour";

    a->setNext("b");
    // Both directions are set by hand here, since setting a's next does not set b's previous.
    b->setPrev("a");
    b->setName("b2");
    EXPECT_EQ(a->nextName(), "b2");
    EXPECT_EQ(b->prevName(), "a");
    EXPECT_EQ(zv::currentLevel()->findObject("b2").get(), b.get());

    // Moving a's next from b2 to c clears b2's previous, which named a ...
    a->setNext("c");
    EXPECT_EQ(b->prevName(), "");
    // ... but not a previous naming another decal.
    a->setPrev("c");
    b->setNext("a");
    // Moving b's next from a to c looks at a's previous. It names c and not b2, so it belongs to
    // another link and has to stay.
    b->setNext("c");
    EXPECT_EQ(a->prevName(), "c");
}

} // namespace
