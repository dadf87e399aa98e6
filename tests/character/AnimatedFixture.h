/*
 * Supplies a character that can be loaded, killed and inspected without any game data. The pieces
 * depend on each other by name: writeTestBody writes the files, testGuyText refers to them by the
 * same relative paths, and makeAnimated loads such a description, puts the character in the level
 * and sets its position. AnimatedFixture ties them together, resetting global settings before a
 * test and emptying the asset caches after it.
 */
#pragma once
// Animated characters over the character fixture's physics level, with a
// small body written to a scratch folder: a three-bone skeleton (SpineBase,
// Head above it, LeftKnee below), a skinned box mesh, a ragdoll mesh of one
// box per bone, a joint file and an animation logic with the wounded states.

#include <cstdint>
#include <string>
#include <vector>

#include "../anim/AnimFiles.h"
#include "CharacterFixture.h"
#include "anim/AnimLogic.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "character/AnimatedCharacter.h"
#include "character/GuyDesc.h"
#include "core/Stream.h"
#include "physics/JointFile.h"
#include "tests/support/TestFolder.h"

namespace chartest {

class TestAnimated : public zv::AnimatedCharacter {
public:
    explicit TestAnimated(zv::ObjectKind kind = zv::npcKind) : mKind(kind) {}
    zv::ObjectKind getKind() const override { return mKind; }
    // Answers from the public field, so a test can choose the stance, and with it the kind of
    // death, by assigning to it.
    std::int32_t getStance() const override { return stance; }
    using zv::AnimatedCharacter::startRagdollDeath;
    std::int32_t stance = 0;

private:
    zv::ObjectKind mKind;
};

// What the impostor module would give: it only records its state.
class FakeImpostor : public zv::ImpostorLink {
public:
    void setActive(bool on) override { active = on; }
    bool isActive() const override { return active; }
    void setVisible(bool seen) override { visible = seen; }
    // Keeps the last sphere given; an earlier one is overwritten.
    void setBoundingSphere(const zv::Vector4& c, float r) override {
        centre = c;
        radius = r;
    }
    bool active = false;
    bool visible = false;
    zv::Vector4 centre;
    float radius = 0.0f;
};

// Makes a new fake on each call, so two characters never share recorded state.
inline zv::Ref<zv::ImpostorLink> makeFakeImpostor() {
    return zv::Ref<zv::ImpostorLink>(new FakeImpostor);
}

// Copies the values into an array made with new[]; it belongs to whoever receives the pointer.
template <class T> T* arrayOf(const std::vector<T>& values) {
    T* a = new T[values.size()];
    for (std::size_t i = 0; i < values.size(); ++i)
        a[i] = values[i];
    return a;
}

// Fills a chunk with a box from lo to hi (8 corners, 12 triangles), every
// vertex skinned to one bone.
// With a middle ring, four more vertices half way up the sides.
inline void boxChunk(zv::MeshChunk& c, const float lo[3], const float hi[3], std::int32_t bone,
                     bool middleRing = false) {
    std::vector<float> p;
    // The bits of i pick the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 (binary 101)
    // is therefore high x, low y, high z. The index list below relies on this numbering.
    for (int i = 0; i < 8; ++i) {
        p.push_back((i & 1) ? hi[0] : lo[0]);
        p.push_back((i & 2) ? hi[1] : lo[1]);
        p.push_back((i & 4) ? hi[2] : lo[2]);
    }
    if (middleRing) {
        for (int i = 0; i < 4; ++i) {
            // With y fixed at the middle, the second bit now picks z. For the test body, ring
            // vertex 2 is (-0.5, 2, 0.5).
            p.push_back((i & 1) ? hi[0] : lo[0]);
            p.push_back(0.5f * (lo[1] + hi[1]));
            p.push_back((i & 2) ? hi[2] : lo[2]);
        }
    }
    c.vertexCount = static_cast<std::uint32_t>(p.size() / 3);
    c.positions = arrayOf(p);
    // Two triangles per side, wound so that their right-hand normals point out of the box. The
    // ring vertices, 8 to 11, belong to no triangle: they add points for code that looks at
    // vertices, not surface.
    const std::vector<std::uint32_t> idx = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                            2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    c.indexCount = static_cast<std::uint32_t>(idx.size());
    c.indices = arrayOf(idx);
    // One influence per vertex keeps both skinning arrays at vertexCount entries, and a single
    // bone must then carry the full weight of 1.
    c.boneInfluences = 1;
    c.boneIndices = arrayOf(std::vector<std::int32_t>(c.vertexCount, bone));
    c.boneWeights = arrayOf(std::vector<float>(c.vertexCount, 1.0f));
}

// The bounds are computed first so that they match the vertices being written. Closing is part of
// the result because buffered data may fail to reach the disk only then.
inline bool writeMesh(const std::string& path, const zv::Ref<zv::Mesh>& mesh) {
    mesh->computeBounds();
    zv::FileWriteStream out(path);
    return out.isOpen() && mesh->write(out) && out.close() == 0;
}

inline void writeTestBytes(zv::test::TestFolder& folder, const std::string& relative, const zv::ByteArray& bytes) {
    // The size is passed explicitly, since binary data may hold zero bytes that would otherwise
    // end the string early.
    folder.write(relative, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The description lines of a body-less character at its defaults, and with
// withBody the lines naming the body writeTestBody writes.
inline std::string testGuyText(bool withBody) {
    // The AiConfig entry names a file called none, which writeTestBody creates, so it is a real
    // file name here.
    std::string text = "Bounds -0.5 0 -0.5 0.5 2 0.5\nHead 0 1.8 0\nStepOffset 0.5\nHealth 100\nMaxHealth 100\n"
                       "AiConfig none\n";
    if (withBody)
        text += "Mesh body/body.mesh\nSkeleton body/body.skel\nAnimationLogic body/body.alogic\n"
                "Ragdoll body/ragdoll.mesh\nJoints body/body.joint\nHeadBone Head\n";
    return text;
}

// Bones: 0 SpineBase at height 2, 1 Head 1.5 above it, 2 LeftKnee 1
// below it.
inline void writeTestBody(zv::test::TestFolder& folder) {
    using zv::test::SkelBone;
    // Positions are relative to the parent, so the bones stand at heights 2, 2 + 1.5 = 3.5 and 2 -
    // 1 = 1.
    std::vector<SkelBone> bones(3);
    bones[0].name = "SpineBase";
    bones[0].position[1] = 2.0f;
    bones[1].name = "Head";
    bones[1].position[1] = 1.5f;
    bones[1].parent = 0;
    bones[2].name = "LeftKnee";
    bones[2].position[1] = -1.0f;
    bones[2].parent = 0;
    writeTestBytes(folder, "body/body.skel", zv::test::skeletonBytes(bones));

    // Idle and the wounded states, one frame each.
    std::vector<zv::test::AnimFrame> frames(1);
    // One key per bone, in skeleton order, repeating the rest positions, so that playing any state
    // leaves the body in its rest shape.
    frames[0].keys.resize(3);
    frames[0].keys[0].position[1] = 2.0f;
    frames[0].keys[1].position[1] = 1.5f;
    frames[0].keys[2].position[1] = -1.0f;
    writeTestBytes(folder, "body/idle.anim", zv::test::animBytes(1.0f, frames));

    zv::Ref<zv::Mesh> body = zv::Mesh::createSingleChunk();
    const float lo[3] = {-0.5f, 0.0f, -0.5f}, hi[3] = {0.5f, 4.0f, 0.5f};
    boxChunk(body->chunk(0), lo, hi, 0, true);
    // A failed assertion returns from this function only, leaving the remaining files unwritten.
    ASSERT_TRUE(writeMesh(folder.path("body/body.mesh"), body));

    zv::Ref<zv::Mesh> ragdoll = zv::Mesh::createSingleChunk();
    // Each ragdoll box encloses its bone's height without touching the others: 1.5 to 2.7 around
    // 2, 3.3 to 3.9 around 3.5, and 0.2 to 1.4 around 1.
    const float l0[3] = {-0.6f, 1.5f, -0.4f}, h0[3] = {0.6f, 2.7f, 0.4f};
    boxChunk(ragdoll->chunk(0), l0, h0, 0);
    ragdoll->addChunk();
    const float l1[3] = {-0.3f, 3.3f, -0.3f}, h1[3] = {0.3f, 3.9f, 0.3f};
    boxChunk(ragdoll->chunk(1), l1, h1, 1);
    ragdoll->addChunk();
    const float l2[3] = {-0.2f, 0.2f, -0.2f}, h2[3] = {0.2f, 1.4f, 0.2f};
    boxChunk(ragdoll->chunk(2), l2, h2, 2);
    ASSERT_TRUE(writeMesh(folder.path("body/ragdoll.mesh"), ragdoll));

    // Only the two child bones get a joint; SpineBase is the root and has no parent to hang from.
    folder.write("body/body.joint", "SphericalJoint Head { }\nRevoluteJoint LeftKnee { Limit -120 0 }\n");
    // Every state plays the same clip, so tests tell them apart by name alone. The names must
    // match those passed to findState.
    folder.write("body/body.alogic",
             "Using body\nLayer {\n"
             "    S Idle { Default Anim idle.anim }\n"
             "    S Idle0 { Anim idle.anim }\n"
             "    S WoundedFallLeftLeg { Anim idle.anim }\n"
             "    S WoundedStabbed { Anim idle.anim }\n"
             "    S WoundedLeftArm { Anim idle.anim }\n"
             "    S WoundedRightArm { Anim idle.anim }\n"
             "    S WoundedLeftLeg { Anim idle.anim }\n"
             "    S WoundedRightLeg { Anim idle.anim }\n"
             "}\n");
    // Has Idle alone, for a character without wounded states.
    folder.write("body/plain.alogic", "Using body\nLayer {\n    S Idle { Default Anim idle.anim }\n}\n");
    // The descriptions' AI profile: the defaults.
    folder.write("none", "// every value at its default\n");
}

class AnimatedFixture : public CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        folder = std::make_unique<zv::test::TestFolder>("animchar", true);
        zv::fullModelSlots = 7;
        zv::animatedCharacterSettings = zv::AnimatedCharacterSettings();
        writeBody();
    }
    // The caches outlive the fixture, and the next test writes files under the same names, so
    // without clearing them it could be handed this test's assets.
    void TearDown() override {
        CharacterFixture::TearDown();
        zv::clearGuyCache();
        zv::AnimLogic::clearCache();
        zv::Mesh::clearCache();
        zv::Skeleton::clearCache();
        folder.reset();
    }

    void writeBody() { writeTestBody(*folder); }

    void writeBytes(const std::string& relative, const zv::ByteArray& bytes) {
        folder->write(relative, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // A description file; extra lines are appended.
    std::string writeGuy(const std::string& name, const std::string& extra, bool withBody = true) {
        folder->write(name, testGuyText(withBody) + extra);
        return name;
    }

    // Returns a character in every case: a function with a result cannot use ASSERT, so a missing
    // description is reported and the character comes back unloaded.
    zv::Ref<TestAnimated> makeAnimated(const std::string& guy, const zv::Vector4& at, bool add = true) {
        zv::Ref<TestAnimated> c = worldtest::adopt(new TestAnimated);
        zv::Ref<zv::GuyDesc> desc = zv::getGuyDesc(guy);
        EXPECT_TRUE(desc.isValid());
        if (desc.isNull())
            return c;
        desc->placement.M[12] = at.x;
        desc->placement.M[13] = at.y;
        desc->placement.M[14] = at.z;
        EXPECT_TRUE(c->load(desc));
        if (add)
            c->addToLevel();
        // Set again after joining the level, so the character ends exactly at the requested point.
        c->setPosition(zv::Vector4(at.x, at.y, at.z, 1.0f));
        return c;
    }

    std::unique_ptr<zv::test::TestFolder> folder;
};

} // namespace chartest
