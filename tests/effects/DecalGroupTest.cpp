// Decal groups: editing one decal of the set (move, turn, scale), the
// distance at which the group is drawn, and the kind-30 record.

#include <gtest/gtest.h>

#include <cmath>

#include "../world/PhysicsLevelFixture.h"
#include "DecalFixture.h"
#include "core/Stream.h"
#include "effects/DecalGroup.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

using zv::DecalGroup;
using zv::Ref;
using zv::Vector3;
using zv::Vector4;

// Edits are checked on corner positions: group() overwrites the corners of a freshly loaded set
// with known rectangles, so the expected numbers don't depend on how the set places its decals.
// The three sets written in SetUp differ in entry count and in whether they have FlatSprite, which
// gives the tests one set to edit and two where the edits must do nothing.
class DecalGroupTest : public decaltest::DecalLevel {
protected:
    // The base class has to run first, because it creates the scratch folder the sets are written
    // to.
    void SetUp() override {
        DecalLevel::SetUp();
        zv::clearParticleCache();
        folder->write("base/decals/holes.part", "Count 2 FlatSprite Size 0.2\n");
        folder->write("base/decals/points.part", "Count 2\n");
        folder->write("base/decals/none.part", "Count 0 FlatSprite\n");
    }
    void TearDown() override {
        zv::clearParticleCache();
        DecalLevel::TearDown();
    }
    // A group whose first decal is a 2 x 1 rectangle upright in the plane
    // z = 3, centred at (10, 5, 3): corner1 - corner0 along +x, corner1 -
    // corner2 along -y.
    Ref<DecalGroup> group(const std::string& set = "base/decals/holes.part") {
        // EXPECT_TRUE rather than ASSERT_TRUE, since an ASSERT can't be used in a function that
        // returns a value. After a failed load the next line still dereferences the set.
        Ref<DecalGroup> g = worldtest::adopt(new DecalGroup);
        EXPECT_TRUE(g->loadDecalSet(set));
        zv::PSystem& s = *g->getDecalSet();
        if (s.corners.exists()) {
            const Vector3 c[4] = {{9, 5.5f, 3}, {11, 5.5f, 3}, {11, 4.5f, 3}, {9, 4.5f, 3}};
            // Entry i is shifted by 10 * i along x, so corner 0 of entry 1 lies at (19, 5.5, 3).
            for (std::uint32_t i = 0; i < s.Count; ++i)
                for (int k = 0; k < 4; ++k)
                    s.corners[i].corner[k] = Vector3(c[k].x + 10.0f * float(i), c[k].y, c[k].z);
            for (std::uint32_t i = 0; i < s.Count; ++i)
                s.flags[i] = 0;
        }
        return g;
    }
    // There is no check here: the group must have a set with corners, and entry must be below its
    // Count.
    static Vector3 corner(const DecalGroup& g, int k, std::uint32_t entry = 0) {
        return g.getDecalSet()->corners[entry].corner[k];
    }
};

void expectNear(const Vector3& a, const Vector3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_F(DecalGroupTest, TheSelectedDecalMovesTurnsAndScalesInItsOwnFrame) {
    // The frame: x along +x, z = normalise(c1 - c2) = +y, y = z x x = -z.
    struct Case {
        const char* what;
        void (*edit)(DecalGroup&);
        Vector3 corners[4];
    };
    // The scale amount is added to 1: 0.5 makes the width 2 into 3, so x runs over 10 ± 1.5, and
    // axis 1 also takes the height from 1 to 1.5, so y runs over 5 ± 0.75. Turns go about the
    // centre: a quarter turn about world y takes corner 0's offset (-1, 0.5, 0) to (0, 0.5, 1),
    // hence (10, 5.5, 4).
    const Case cases[] = {
        {"world move along z", [](DecalGroup& g) { g.moveAlongAxis(2, 2.0f, true); },
         {{9, 5.5f, 5}, {11, 5.5f, 5}, {11, 4.5f, 5}, {9, 4.5f, 5}}},
        {"own move along z (world +y)", [](DecalGroup& g) { g.moveAlongAxis(2, 2.0f, false); },
         {{9, 7.5f, 3}, {11, 7.5f, 3}, {11, 6.5f, 3}, {9, 6.5f, 3}}},
        {"even scale along axis 1", [](DecalGroup& g) { g.scaleAlongAxis(1, 0.5f); },
         {{8.5f, 5.75f, 3}, {11.5f, 5.75f, 3}, {11.5f, 4.25f, 3}, {8.5f, 4.25f, 3}}},
        {"width only along axis 0", [](DecalGroup& g) { g.scaleAlongAxis(0, 0.5f); },
         {{8.5f, 5.5f, 3}, {11.5f, 5.5f, 3}, {11.5f, 4.5f, 3}, {8.5f, 4.5f, 3}}},
        {"a quarter turn about world y", [](DecalGroup& g) { g.rotateAboutAxis(1, 3.1415927f / 2.0f, true); },
         {{10, 5.5f, 4}, {10, 5.5f, 2}, {10, 4.5f, 2}, {10, 4.5f, 4}}},
        {"a half turn about its own y (world -z)", [](DecalGroup& g) { g.rotateAboutAxis(1, 3.1415927f, false); },
         {{11, 4.5f, 3}, {9, 4.5f, 3}, {9, 5.5f, 3}, {11, 5.5f, 3}}},
    };
    for (const Case& c : cases) {
        // A new group for each case, as edits on a shared one would add up. No entry is selected
        // here, so the edits act on entry 0.
        Ref<DecalGroup> g = group();
        c.edit(*g);
        for (int k = 0; k < 4; ++k)
            expectNear(corner(*g, k), c.corners[k], std::string(c.what) + " corner " + std::to_string(k));
        // The other decal is left alone.
        expectNear(corner(*g, 0, 1), {19, 5.5f, 3}, c.what);
        g.deleteObject();
    }
}

TEST_F(DecalGroupTest, WithoutAValidEntryTheEditsDoNothing) {
    struct Case {
        const char* set;
        std::int32_t entry;
    };
    // With Count 2 the valid entries are 0 and 1, so 2 is just past the end and -1 just before the
    // start. The last two sets fail even at entry 0: one has no entries, the other is not made of
    // FlatSprite.
    for (const Case& c : {Case{"base/decals/holes.part", 2}, Case{"base/decals/holes.part", -1},
                          Case{"base/decals/none.part", 0}, Case{"base/decals/points.part", 0}}) {
        Ref<DecalGroup> g = group(c.set);
        g->setSelectedEntry(c.entry);
        zv::Matrix4 stored;
        // Set after the entry is selected, so it is the last transform before the edits. The world
        // move by 1 along x would turn the position's 1 into 2 if it got through.
        stored.setTranslation({1, 2, 3});
        g->setTransform(stored);
        const zv::ByteArray before = worldtest::levelRecord(*g);
        g->moveAlongAxis(0, 1.0f, true);
        g->rotateAboutAxis(0, 1.0f, false);
        g->scaleAlongAxis(1, 1.0f);
        EXPECT_EQ(worldtest::levelRecord(*g), before) << c.set << " " << c.entry;
        EXPECT_EQ(g->getPosition().x, 1.0f) << c.set << " " << c.entry;
        g.deleteObject();
    }
    // With a valid entry the transform is the entry's frame.
    Ref<DecalGroup> g = group();
    // 10 is the middle of the corners' x values 9 and 11. Column 2 is the frame's z axis, corner1
    // - corner2 normalised, which is (0, 1, 0).
    EXPECT_FLOAT_EQ(g->getPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(g->getTransform().column(2).y, 1.0f);
}

TEST_F(DecalGroupTest, DrawnWithin250UnitsAsLastSeen) {
    Ref<DecalGroup> g = group();
    g->addToLevel();
    const Vector4 at = g->getPosition();
    struct Step {
        float distance;
        bool seen;
        bool culled;
    };
    // The distance only counts in a step where the group is seen; otherwise the last result stays.
    // So at 100 unseen it is still culled from the 251 step, and at 300 unseen it is still drawn
    // from the 100 step before.
    for (const Step& s : {Step{249, true, false}, Step{251, true, true}, Step{100, false, true}, Step{100, true, false},
                          Step{300, false, false}}) {
        // The frame count and camera are set before the visibility is raised and updated, so each
        // step is judged as a frame of its own.
        ++zv::worldFrameCount;
        zv::setCameraPosition(Vector4(at.x + s.distance, at.y, at.z, 1));
        if (s.seen)
            g->raiseVisibility(1);
        g->updateVisible(0.02f);
        EXPECT_EQ(g->isCulled(), s.culled) << s.distance << " seen " << s.seen;
        zv::VisibleSet set;
        g->addToVisibleSet(set);
        // Either list will do, but a drawn group must be in just one of them, and only once.
        EXPECT_EQ(set.particleSystems.size() + set.blurParticleSystems.size(), s.culled ? 0u : 1u);
    }
}

TEST_F(DecalGroupTest, TheRecordComesBackWithItsDecalsAndBounds) {
    Ref<DecalGroup> g = group();
    g->setName("holes");
    // Changes entry 0 before writing, so the corners read back have to come from the edited group.
    g->scaleAlongAxis(1, 0.5f);
    const zv::ByteArray bytes = worldtest::levelRecord(*g);
    Ref<zv::Object> read = worldtest::readIntoLevel(DecalGroup::kind, bytes, "holes.hab");
    ASSERT_TRUE(read.isValid());
    auto* back = static_cast<DecalGroup*>(read.get());
    EXPECT_STREQ(back->getTypeName(), "DecalGroup");
    EXPECT_FALSE(back->isSavable());
    for (int k = 0; k < 4; ++k)
        expectNear(corner(*back, k), corner(*g, k), "corner " + std::to_string(k));
    // Writing the copy again and comparing bytes also covers fields that have no check of their
    // own here.
    EXPECT_EQ(worldtest::levelRecord(*back), bytes);
    // Bounded by its decals, not by the set's emitter at the origin.
    EXPECT_GT(back->centre.x, 8.0f);
    // Both entries are centred at y = 5, and the scaling keeps that centre.
    EXPECT_NEAR(back->centre.y, 5.0f, 1.0f);
    back->update(0.02f);
    EXPECT_EQ(back->getDecalSet()->alive, 2u);
}

TEST_F(DecalGroupTest, ARecordThatDoesNotReadGivesNoGroup) {
    Ref<DecalGroup> g = group();
    const zv::ByteArray bytes = worldtest::levelRecord(*g);
    // Tries each shorter length from 0 to one byte short of the full record, so a cut inside any
    // field is covered.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        worldtest::ErrorListener errors;
        const zv::ByteArray cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_TRUE(worldtest::readIntoLevel(DecalGroup::kind, cut, "cut.hab").isNull()) << length;
    }
    // A set that does not load, or one outside the game's data.
    for (const char* path : {"base/decals/missing.part", "/etc/holes.part"}) {
        DecalGroup other;
        EXPECT_FALSE(other.loadDecalSet(path)) << path;
    }
    // A group without a set writes nothing.
    DecalGroup empty;
    zv::ByteArray nothing;
    zv::MemWriteStream out(&nothing);
    EXPECT_FALSE(empty.writeLevel(out));
    // The refusal must come before the first byte goes out, or a partial record would be left in
    // the stream.
    EXPECT_TRUE(nothing.empty());
}

} // namespace
