/*
 * Starts a real physics world with the destruction layer at different levels and checks what each
 * level brings up, then plays breaking boxes, sprite emitters and footstep fields through it. Most
 * tests follow one path: an asset is made or loaded, an actor is created in the layer's scene, the
 * world is stepped, and the actor's state or the collected render batch is read. The world, the
 * visible and shadow sets and the option variables are global, so each fixture puts them back when
 * it ends. Files and options that startup reads must be in place before the world is started.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/LogChannel.h"
#include "physics/ApexIntegration.h"
#include "physics/ApexRenderBuffers.h"
#include "physics/ApexResources.h"
#include "physics/FootstepForceFields.h"
#include "platform/ApexDestructible.h"
#include "render/GLCaps.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "tests/physics/ApexFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "tests/support/BlankDriver.h"

namespace zv {
namespace {

using zv::test::BlankDriver;

// With level 0 the world itself still starts; only the layer, both fluid compartments and the
// footstep fields are missing.
TEST(ApexStartup, OffMeansNoLayerNoFluidsNoFootstepFields) {
    test::resetPhysics();
    physxOptions.threaded = false;
    apexLevel = 0;
    ASSERT_TRUE(initPhysics());
    EXPECT_EQ(apexSdk(), nullptr);
    EXPECT_EQ(physicsFluidCompartment(), nullptr);
    EXPECT_EQ(physicsSphFluidCompartment(), nullptr);
    EXPECT_EQ(footstepFieldState().playerField, nullptr);
    EXPECT_EQ(NxGetForceFieldCount(), 0u);
    test::resetPhysics();
}

// Both levels give the SDK, its two modules and a fluid compartment, but the SPH compartment
// exists at level 1 only. Running both in one process also shows that the layer can start again
// after a full shutdown.
TEST(ApexStartup, LevelOneAddsTheSphCompartmentAndShutdownIsRepeatable) {
    test::resetPhysics();
    physxOptions.threaded = false;
    for (std::uint32_t level : {1u, 2u}) {
        apexLevel = level;
        ASSERT_TRUE(initPhysics());
        EXPECT_NE(apexSdk(), nullptr);
        EXPECT_NE(apexModule("Destructible"), nullptr);
        EXPECT_NE(apexModule("Emitter"), nullptr);
        EXPECT_EQ(apexModule("Wind"), nullptr); // optional, not part of the layer
        ASSERT_NE(physicsFluidCompartment(), nullptr);
        EXPECT_EQ(physicsFluidCompartment()->getDesc().type, NX_SCT_FLUID);
        EXPECT_EQ(physicsSphFluidCompartment() != nullptr, level == 1);
        EXPECT_EQ(apexScene()->getLODResourceBudget(), 19000.0f);
        test::resetPhysics();
        EXPECT_EQ(apexSdk(), nullptr);
        // The reset above has already taken the SDK down, so this is a second shutdown with
        // nothing left to release, and it must do no harm.
        shutdownApex();
    }
    apexLevel = 0;
}

// The driver is registered before the world starts and removed only after the world is gone, so it
// is there for the layer's whole life. The two sets are cleared as well, because they are global
// and would carry collected entries into the next test.
struct ApexWorld : test::StartedApex {
    BlankDriver driver;
    void SetUp() override {
        setGLDriverInfo(&driver);
        test::StartedApex::SetUp();
    }
    void TearDown() override {
        test::StartedApex::TearDown();
        setGLDriverInfo(nullptr);
        visibleSet.clear();
        shadowSet.clear();
    }
};

TEST_F(ApexWorld, RendererCollectsIntoTheCurrentBatch) {
    APEX::OurRenderer& renderer = *apexRenderer();
    ApexResourceManager manager;
    NxUserRenderSpriteBufferDesc spriteDesc;
    spriteDesc.maxSprites = 2;
    NxUserRenderSpriteBuffer* sprites = manager.createSpriteBuffer(spriteDesc);
    NxUserRenderResourceDesc spriteResource;
    spriteResource.spriteBuffer = sprites;
    NxUserRenderResource* withSprites = manager.createResource(spriteResource);
    NxUserRenderResource* mesh = manager.createResource(NxUserRenderResourceDesc());
    NxApexRenderContext context;
    // Marks the transform, so that the check on the last collected mesh can show that the
    // context's matrix reached the entry.
    context.local2world[9] = 5.0f;

    visibleSet.clear();
    context.renderResource = mesh;
    renderer.renderResource(context); // no batch yet after start: nothing
    EXPECT_EQ(visibleSet.apexMeshes.size(), 0u);
    setApexRenderBatch(visibleSet);
    // Forty entries pass the first 32 and force a second growth, which gives the capacity of 64
    // checked below.
    for (int i = 0; i < 40; ++i)
        renderer.renderResource(context);
    // A resource with a sprite buffer goes to the sprite list instead of the mesh list, so the
    // mesh count stays at 40.
    context.renderResource = withSprites;
    renderer.renderResource(context);
    ASSERT_EQ(visibleSet.apexMeshes.size(), 40u);
    EXPECT_EQ(visibleSet.apexMeshes.capacity, 64u); // grown by 32 at a time
    ASSERT_EQ(visibleSet.apexSprites.size(), 1u);
    EXPECT_EQ(visibleSet.apexSprites[0]->renderResource, withSprites);
    EXPECT_EQ(visibleSet.apexMeshes[39]->local2world[9], 5.0f);
    EXPECT_FALSE(isApexShadowPass());
    // The resource goes before the sprite buffer it refers to, so it never points at a released
    // buffer.
    manager.releaseResource(withSprites);
    manager.releaseResource(mesh);
    manager.releaseSpriteBuffer(sprites);
}

TEST_F(ApexWorld, BrokenDestructibleChunksFlyApartAndComeToRest) {
    // A floor to land on.
    NxBoxShapeDesc floorShape;
    // Dimensions are half sizes: a half height of 1 around y = -1 puts the top of the floor at y =
    // 0. The box, also 1 in half height, starts at y = 1.5 with its underside at 0.5, and so comes
    // to rest at y = 1.
    floorShape.dimensions = NxVec3(50.0f, 1.0f, 50.0f);
    NxActorDesc floorDesc;
    floorDesc.shapes.push_back(&floorShape);
    floorDesc.globalPose.t = NxVec3(0.0f, -1.0f, 0.0f);
    ASSERT_NE(createActor(floorDesc), nullptr);

    NxDestructibleAsset* asset = test::slabBoxAsset(4, 100.0f);
    ASSERT_NE(asset, nullptr);
    NxDestructibleActorDesc desc;
    desc.globalPose.t = NxVec3(0.0f, 1.5f, 0.0f);
    // Without accumulation each hit would be weighed alone. With it, the first 60 stays under the
    // limit of 100 and the second brings the sum to 120, which breaks the box.
    desc.destructibleParameters.flags = NX_DESTRUCTIBLE_ACCUMULATE_DAMAGE;
    desc.actorDescTemplate.density = 1.0f;
    NxDestructibleActor* actor = asset->createDestructibleActor(desc, *apexScene());
    ASSERT_NE(actor, nullptr);

    const NxVec3 hit(0.0f, 1.5f, 1.0f), back(0.0f, 0.0f, -1.0f);
    actor->applyDamage(60.0f, 5.0f, hit, back);
    EXPECT_FALSE(actor->isFractured());
    int chunk = -1;
    // Before the break the chunks are shapes of one shared actor, in chunk order, so shape 2 must
    // lead back to chunk 2. After the break each chunk is looked up through its own actor.
    NxShape* shape = actor->getChunkActor(0)->getShapes()[2];
    auto* module = static_cast<NxModuleDestructible*>(apexModule("Destructible"));
    EXPECT_EQ(module->getDestructibleAndChunk(shape, &chunk), actor);
    EXPECT_EQ(chunk, 2);
    actor->applyDamage(60.0f, 5.0f, hit, back);
    ASSERT_TRUE(actor->isFractured());
    for (std::uint32_t c = 0; c < 4; ++c) {
        ASSERT_NE(actor->getChunkActor(c), nullptr);
        EXPECT_TRUE(actor->getChunkActor(c)->isDynamic());
    }
    EXPECT_NE(actor->getChunkActor(0), actor->getChunkActor(1));
    // The bound of 600 steps, 20 seconds at 1/30 each, keeps a box that never settles from hanging
    // the test. The lower bound below catches one that claims to be at rest before it has fallen.
    int steps = 0;
    for (; steps < 600 && !actor->isAtRest(); ++steps)
        test::StartedApex::step();
    EXPECT_TRUE(actor->isAtRest()) << "after " << steps << " steps";
    EXPECT_GT(steps, 5);
    for (std::uint32_t c = 0; c < 4; ++c) {
        const NxVec3 p = actor->getChunkPose(c).t;
        // Fallen the half unit onto the floor, not through it.
        EXPECT_NEAR(p.y, 1.0f, 0.1f) << c;
    }
    // The renderable covers the chunks where they lie.
    NxBounds3 bounds = actor->getRenderable()->getBounds();
    // Empty bounds in this library have their minimum above their maximum, so this shows that the
    // bounds were filled in.
    EXPECT_LE(bounds.min.y, bounds.max.y);
    actor->release();
}

TEST_F(ApexWorld, RadiusDamageBreaksOnlyWithinReach) {
    NxDestructibleAsset* asset = test::slabBoxAsset(2, 40.0f, "two.pda");
    ASSERT_NE(asset, nullptr);
    NxDestructibleActorDesc desc;
    NxDestructibleActor* actor = asset->createDestructibleActor(desc, *apexScene());
    ASSERT_NE(actor, nullptr);
    // The box is at the origin and its nearest face is at z = 1, which is 29 away from the blast
    // at z = 30. A radius of 10 falls short, though the damage of 100 is well over the limit of
    // 40.
    actor->applyRadiusDamage(100.0f, 1.0f, NxVec3(0.0f, 0.0f, 30.0f), 10.0f, false);
    EXPECT_FALSE(actor->isFractured());
    actor->applyRadiusDamage(100.0f, 1.0f, NxVec3(0.0f, 0.0f, 30.0f), 1000000.0f, false);
    EXPECT_TRUE(actor->isFractured());
}

TEST_F(ApexWorld, EmittersThrowSpritesThatDie) {
    test::TestFolder folder("apex-emit", true);
    folder.write("hit.iea", test::emitterBytes({"0", "tinyForce"}, 10));
    void* resource = apexSdk()->getNamedResourceProvider()->getResource("ImpactEmitterAsset", "hit.iea");
    ASSERT_NE(resource, nullptr);
    auto* asset = static_cast<NxEmitterAsset*>(resource);
    // The index is the set's place in the file, and names are matched with case. A name that is
    // not found gives -1.
    EXPECT_EQ(asset->getSetIndex("tinyForce"), 1);
    EXPECT_EQ(asset->getSetIndex("TINYFORCE"), -1);
    NxEmitterActor* actor = asset->createActor(*apexScene(), NxMat34());
    ASSERT_NE(actor, nullptr);
    // Set 1 adds its burst of 10. Index 7 lies past the two sets and must add nothing, so the
    // total stays 10. The position at z = -5 is in front of the camera set below, so no sprite is
    // lost to culling.
    actor->emit(NxVec3(0, 0, -5), NxVec3(0, 1, 0), NxVec3(0, 0, 1), 1);
    actor->emit(NxVec3(0, 0, -5), NxVec3(0, 1, 0), NxVec3(0, 0, 1), 7); // no such set
    EXPECT_EQ(actor->getLiveSprites(), 10u);
    setCameraMatrix(Matrix4(), false);
    NxApexRenderable* renderable = actor->getRenderable();
    // Updating fills the sprite buffer, and dispatching then hands the resource to the renderer,
    // which files it in the batch chosen in between.
    renderable->updateRenderResources(false);
    setApexRenderBatch(visibleSet);
    renderable->dispatchRenderResources(*apexRenderer());
    ASSERT_EQ(visibleSet.apexSprites.size(), 1u);
    auto* resourceDrawn = static_cast<ApexRenderResource*>(visibleSet.apexSprites[0]->renderResource);
    ASSERT_NE(resourceDrawn->spriteBuffer, nullptr);
    EXPECT_EQ(resourceDrawn->spriteBuffer->uploadCount, 10u);
    EXPECT_EQ(resourceDrawn->spriteCount, 10u);
    // Forty steps of 1/30 second make about 1.33 seconds, by which time the whole burst must have
    // died.
    for (int i = 0; i < 40; ++i)
        test::StartedApex::step();
    EXPECT_EQ(actor->getLiveSprites(), 0u);
    actor->release();
}

// Each test calls start itself instead of having the world started in SetUp, because the field
// file must be written, or left out, before startup loads it. The folder is removed only after the
// world is down.
struct FootstepWorld : ::testing::Test {
    std::unique_ptr<test::TestFolder> folder;
    void start(bool withFile) {
        folder = std::make_unique<test::TestFolder>("footsteps", true);
        if (withFile) {
            NxForceFieldDesc field;
            field.kernelConstant = NxVec3(0.0f, 3.0f, 0.0f);
            std::vector<std::uint8_t> bytes;
            NXU::writeCollection({field}, bytes);
            folder->write("base/apex/footstep.pff", std::string(bytes.begin(), bytes.end()));
        }
        test::resetPhysics();
        physxOptions.threaded = false;
        apexLevel = 2;
        apexPlayerFeetFF = false;
        ASSERT_TRUE(initPhysics());
    }
    void TearDown() override {
        test::resetPhysics();
        apexLevel = 0;
        apexPlayerFeetFF = false;
        folder.reset();
    }
};

TEST_F(FootstepWorld, PoolOfNinetyNineAfterThePlayersField) {
    start(true);
    const FootstepFieldState& s = footstepFieldState();
    ASSERT_NE(s.playerField, nullptr);
    // One field for the player and 99 for the others.
    EXPECT_EQ(s.fieldCount, 100u);
    EXPECT_NE(s.npcFields[98], nullptr);
    EXPECT_EQ(s.playerField->getGroup(), 26u);
    EXPECT_EQ(s.playerField->getPose().t, NxVec3(0.0f, 5.0f, 0.0f));
    // Placements take the pool's fields in order. The one at x = 98 takes the last, and the 21
    // after it are dropped without moving any field already placed.
    for (int i = 0; i < 120; ++i)
        placeFootstepForceField(Vector4(float(i), 0.0f, 0.0f, 1.0f), false);
    EXPECT_EQ(s.fieldsUsed, 99u);
    EXPECT_EQ(s.npcFields[98]->getPose().t, NxVec3(98.0f, 0.0f, 0.0f));
    EXPECT_EQ(s.npcFields[98]->getFluidType(), NX_FF_TYPE_OTHER);
    // The step ends the footsteps' effect: the whole pool becomes free again and its fields stop
    // acting on fluids.
    test::StartedApex::step();
    EXPECT_EQ(s.fieldsUsed, 0u);
    EXPECT_FALSE(s.resetPending);
    EXPECT_EQ(s.npcFields[98]->getFluidType(), NX_FF_TYPE_NO_INTERACTION);

    // Loading again makes nothing new.
    loadFootstepForceFields(Vector4(0.0f, 5.0f, 0.0f, 1.0f));
    EXPECT_EQ(s.fieldCount, 100u);
    EXPECT_EQ(NxGetForceFieldCount(), 100u);
}

TEST_F(FootstepWorld, PlayerFeetOnlyWithTheVariable) {
    start(true);
    const FootstepFieldState& s = footstepFieldState();
    NxForceField& player = *s.playerField;
    // A type that the step would overwrite, used as a marker: while the variable is off, neither
    // the placement nor the step may touch the player's field.
    player.setFluidType(NX_FF_TYPE_GRAVITATIONAL);
    placeFootstepForceField(Vector4(7.0f, 0.0f, 0.0f, 1.0f), true);
    EXPECT_EQ(player.getPose().t, NxVec3(0.0f, 5.0f, 0.0f));
    test::StartedApex::step();
    EXPECT_EQ(player.getFluidType(), static_cast<std::uint32_t>(NX_FF_TYPE_GRAVITATIONAL)); // never reset
    apexPlayerFeetFF = true;
    placeFootstepForceField(Vector4(7.0f, 0.0f, 0.0f, 1.0f), true);
    EXPECT_EQ(player.getPose().t, NxVec3(7.0f, 0.0f, 0.0f));
    // The player's field is moved directly and takes nothing from the pool.
    EXPECT_EQ(s.fieldsUsed, 0u);
    test::StartedApex::step();
    EXPECT_EQ(player.getFluidType(), static_cast<std::uint32_t>(NX_FF_TYPE_NO_INTERACTION));
}

TEST_F(FootstepWorld, MissingFileMeansNoFields) {
    // The capture has to exist before the start, since the message is written while the world is
    // coming up.
    test::LogCapture errors(errorLog);
    start(false);
    EXPECT_NE(errors.text().find("PhysX: Could not load footstep force field file.\n"), std::string::npos);
    EXPECT_EQ(footstepFieldState().playerField, nullptr);
    placeFootstepForceField(Vector4(), false);
    EXPECT_EQ(footstepFieldState().fieldsUsed, 0u);
}

} // namespace
} // namespace zv
